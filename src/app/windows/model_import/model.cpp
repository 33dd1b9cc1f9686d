// The import window's state and pure rules.
#include "app/windows/model_import/model.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "core/numeric.hpp"

namespace quarrend::app::model_import {

namespace {

constexpr uint32_t kMaxSide = 65535;

uint32_t scaled_side(uint32_t side, double k) {
  const double v = std::round(static_cast<double>(side) * k);
  if (std::isnan(v)) return 1;
  return std::clamp(core::saturating_cast<uint32_t>(v), uint32_t{1}, kMaxSide);
}

uint8_t channel_byte(float v) {
  const long rounded = core::round_saturating<long>(v * 255.0f);
  return static_cast<uint8_t>(std::clamp(rounded, 0L, 255L));
}

}  // namespace

BoundingSphere bounding_sphere(const io::models::Mesh& mesh) {
  std::array<float, 3> lo{}, hi{};
  std::array<bool, 3> seen{};
  for (const std::array<float, 3>& p : mesh.positions) {
    for (size_t a = 0; a < 3; ++a) {
      // A coordinate that is not finite would put the camera nowhere; it counts as absent.
      if (!std::isfinite(p[a])) continue;
      lo[a] = seen[a] ? std::min(lo[a], p[a]) : p[a];
      hi[a] = seen[a] ? std::max(hi[a], p[a]) : p[a];
      seen[a] = true;
    }
  }
  if (!seen[0] && !seen[1] && !seen[2]) return {};
  BoundingSphere s;
  double diagonal = 0.0;
  for (size_t a = 0; a < 3; ++a) {
    s.center[a] = static_cast<float>((static_cast<double>(lo[a]) + hi[a]) / 2.0);
    const double d = static_cast<double>(hi[a]) - lo[a];
    diagonal += d * d;
  }
  s.radius = std::max(static_cast<float>(std::sqrt(diagonal) / 2.0), 0.5f);
  return s;
}

ModelImportState model_state(std::filesystem::path source, std::filesystem::path folder, io::models::Mesh mesh,
                             platform::TimePoint now) {
  ModelImportState s;
  s.source_file = std::move(source);
  s.target_folder = std::move(folder);
  const BoundingSphere sphere = bounding_sphere(mesh);
  s.center = sphere.center;
  s.radius = sphere.radius;
  s.has_colors = !mesh.colors.empty() && mesh.colors.size() == mesh.positions.size();
  s.use_colors = s.has_colors;
  s.content = std::move(mesh);
  s.resolution = 8;
  s.image_mode = ImageMode::Upright;
  s.changed_at = now;
  return s;
}

ModelImportState image_state(std::filesystem::path source, std::filesystem::path folder, ImportImage image,
                             platform::TimePoint now) {
  ModelImportState s;
  s.source_file = std::move(source);
  s.target_folder = std::move(folder);
  s.content = std::move(image);
  s.resolution = 64;
  s.has_colors = true;
  s.use_colors = true;
  s.image_mode = ImageMode::Flat;
  s.changed_at = now;
  return s;
}

void mark_changed(ModelImportState& state, platform::TimePoint now) {
  state.preview_stale = true;
  state.changed_at = now;
}

Result<core::Schematic> voxelize(const ModelImportState& state) {
  if (const auto* mesh = std::get_if<io::models::Mesh>(&state.content)) {
    return io::voxelizer::voxelize_mesh(*mesh, state.resolution, state.use_colors);
  }
  return io::voxelizer::voxelize_image(std::get<ImportImage>(state.content), state.resolution, state.image_mode,
                                       state.use_colors);
}

bool step_preview(ModelImportState& state, AppContext& ctx, platform::TimePoint now) {
  if (!state.preview_stale) return false;
  const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - state.changed_at).count();
  if (elapsed < kDebounceMs) {
    ctx.status_progress_label = ctx.locale.get("model_import.voxelizing").str();
    ctx.status_progress_done = static_cast<uint64_t>(std::max<int64_t>(elapsed, 0));
    ctx.status_progress_total = static_cast<uint64_t>(kDebounceMs);
    return true;
  }
  Result<core::Schematic> made = voxelize(state);
  if (made) {
    state.preview = std::move(*made);
    state.error.reset();
  } else {
    state.preview.reset();
    state.error = made.error().to_string();
  }
  state.preview_instances.reset();
  state.preview_stale = false;
  ctx.status_progress_total = 0;
  return false;
}

core::image::Rgba8Image image_color_image(const ImportImage& image) {
  const uint32_t w = image.width, h = image.height;
  if (w == 0 || h == 0 || image.pixels.size() != size_t{w} * h) return {};
  const uint32_t step = (std::max(w, h) + kDisplaySide - 1) / kDisplaySide;
  core::image::Rgba8Image out;
  out.width = (w + step - 1) / step;
  out.height = (h + step - 1) / step;
  out.pixels.resize(out.pixel_count() * 4);
  for (uint32_t j = 0; j < out.height; ++j) {
    const uint64_t sy = std::min<uint64_t>(uint64_t{j} * step, h - 1);
    for (uint32_t i = 0; i < out.width; ++i) {
      const uint64_t sx = std::min<uint64_t>(uint64_t{i} * step, w - 1);
      const std::array<float, 4>& px = image.pixels[sx + sy * w];
      uint8_t* dst = &out.pixels[(size_t{i} + size_t{j} * out.width) * 4];
      for (size_t c = 0; c < 4; ++c) dst[c] = channel_byte(px[c]);
    }
  }
  return out;
}

std::optional<std::array<uint32_t, 3>> picture_output_size(uint32_t width, uint32_t height, uint32_t resolution,
                                                           ImageMode mode) {
  if (width == 0 || height == 0) return std::nullopt;
  const uint32_t m = std::min(width, height);
  const uint32_t r = std::max(std::min(resolution, m), uint32_t{1});
  const double k = static_cast<double>(r) / m;
  const uint32_t a = scaled_side(width, k), b = scaled_side(height, k);
  if (mode == ImageMode::Flat) return std::array<uint32_t, 3>{a, 1, b};
  return std::array<uint32_t, 3>{1, b, a};
}

std::optional<std::array<uint32_t, 3>> output_size(const ModelImportState& state) {
  if (const auto* mesh = std::get_if<io::models::Mesh>(&state.content)) {
    return io::voxelizer::grid_dims(*mesh, state.resolution);
  }
  const ImportImage& image = std::get<ImportImage>(state.content);
  return picture_output_size(image.width, image.height, state.resolution, state.image_mode);
}

uint32_t resolution_limit(const ModelImportState& state) {
  if (!state.is_image()) return kModelMaxResolution;
  const ImportImage& image = std::get<ImportImage>(state.content);
  return std::max(std::min(image.width, image.height), uint32_t{1});
}

uint32_t slider_limit(const ModelImportState& state) { return std::min(resolution_limit(state), kSliderCeiling); }

void apply_orbit(ModelImportState& state, const OrbitInput& input) {
  if (input.dragged) {
    state.yaw += input.dx * kOrbitRate;
    state.pitch = std::clamp(state.pitch + input.dy * kOrbitRate, -kPitchLimit, kPitchLimit);
  }
  if (input.hovered && input.scroll != 0.0f) {
    state.zoom = std::clamp(state.zoom * std::exp(-kZoomRate * input.scroll), kMinZoom, kMaxZoom);
  }
}

}  // namespace quarrend::app::model_import
