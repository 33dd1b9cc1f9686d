// The view bar's icons.
#include "app/views/view_icons.hpp"

#include <array>

#include "app/platform/icon.hpp"

namespace quarrend::app::view_icons {
namespace {

constexpr std::array<std::string_view, kIconCount> kFiles = {
    "tools.svg",      "quality.svg", "grid.svg",  "contour.svg", "overlay.svg",   "axes.svg",   "sun.svg",
    "compass.svg",    "viewpoints.svg", "speed.svg", "fov.svg",  "steve.svg",     "steve_inv.svg", "center.svg"};

}  // namespace

std::string_view file_name(Icon icon) { return kFiles[static_cast<size_t>(icon)]; }

std::string uri(Icon icon) { return "bytes://../../assets/icons/" + std::string(file_name(icon)); }

std::string_view svg(Icon icon) {
  for (const IconFile& f : ICON_FILES) {
    if (f.name == file_name(icon)) return f.text;
  }
  return {};
}

std::optional<render::UiTexture> texture(render::UiTextureStore& store, Icon icon, uint32_t side) {
  return texture_of(store, uri(icon), svg(icon), side);
}

std::optional<render::UiTexture> texture_of(render::UiTextureStore& store, const std::string& name, std::string_view text,
                                            uint32_t side) {
  if (auto existing = store.find(name); existing && existing->width == side) return existing;
  const auto image = platform::rasterize_svg(
      std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()), side, true);
  if (!image) return std::nullopt;
  auto stored = store.set(name, image->width, image->height, image->rgba, render::TextureFilter::Linear);
  if (!stored) return std::nullopt;
  return *stored;
}

}  // namespace quarrend::app::view_icons
