#include "app/map_tools/overlays/image_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/image/resize_triangle.hpp"

namespace quarrend::app {

namespace overlay {

Result<render::UiTexture> upload(render::UiTextureStore& store, std::string_view name,
                                 const core::image::Rgba8Image& image, uint32_t max_side) {
  const uint32_t larger = std::max(image.width, image.height);
  if (max_side == 0 || larger <= max_side) {
    return store.set(name, image.width, image.height, image.pixels, render::TextureFilter::Linear);
  }
  const double f = static_cast<double>(max_side) / larger;
  const auto side = [&](uint32_t v) {
    return std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(v * f)), 1u, max_side);
  };
  const core::image::Rgba8Image fitted = core::image::resize_triangle(image, side(image.width), side(image.height));
  return store.set(name, fitted.width, fitted.height, fitted.pixels, render::TextureFilter::Linear);
}

void paint_quad(Painter& painter, ImTextureID texture, const std::array<ImVec2, 4>& corners, float opacity) {
  // A NaN opacity falls to the clamp's lower bound: a broken value hides the picture.
  const float scaled = opacity * 255.0f + 0.5f;
  const auto a = static_cast<uint32_t>(std::isnan(scaled) ? 0.0f : std::clamp(scaled, 0.0f, 255.0f));
  painter.image_quad(texture, corners, IM_COL32(a, a, a, a));
}

std::array<float, 2> quarter_exact_cos_sin(float rot) {
  const double q = static_cast<double>(rot) / (std::numbers::pi / 2.0);
  const double k = std::isfinite(q) ? std::round(q) : 0.0;
  if (std::isnan(q) || std::abs(q - k) <= 0.0001) {
    static constexpr std::array<std::array<float, 2>, 4> kQuarter{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
    const double r = std::fmod(k, 4.0);
    return kQuarter[static_cast<size_t>(r < 0 ? r + 4.0 : r)];
  }
  return {std::cos(rot), std::sin(rot)};
}

}  // namespace overlay

std::array<ImVec2, 4> ImageOverlay::corners(float origin_x, float origin_y, float zoom) const {
  const auto [c, s] = overlay::quarter_exact_cos_sin(placement.rot);
  const float cx = placement.cx, cz = placement.cz, sx = placement.sx, sz = placement.sz;
  const float w = static_cast<float>(image_width), h = static_cast<float>(image_height);
  const float left = (0.0f - w / 2) * sx, right = (w - w / 2) * sx;
  const float top = (0.0f - h / 2) * sz, bottom = (h - h / 2) * sz;
  const auto at = [&](float dx, float dz) {
    const float x = cx + c * dx - s * dz, z = cz + s * dx + c * dz;
    return ImVec2(origin_x + x * zoom, origin_y + z * zoom);
  };
  return {at(left, top), at(right, top), at(right, bottom), at(left, bottom)};
}

}  // namespace quarrend::app
