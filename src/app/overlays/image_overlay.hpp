// Pictures laid over the 2D map: the overlay record (its stored placement and its picture), the
// picture's upload into the interface's textures and its drawing as a turned, scaled quad.
//
// Interface thread (textures and painters).
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/options.hpp"
#include "app/views/painter.hpp"
#include "core/image/image.hpp"
#include "core/result.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

// One image overlay with its picture. `placement` is the stored record (centre, size, rotation,
// transparency, visibility); its path is written from `source` when the options are saved, and an
// overlay without a source file is never saved.
struct ImageOverlay {
  std::string name;
  std::optional<std::filesystem::path> source;
  SavedOverlay placement = [] {
    SavedOverlay shown;
    shown.visible = true;
    return shown;
  }();
  // The picture waiting for upload (empty once uploaded); the size is the picture's own, before
  // any reduction for the texture.
  core::image::Rgba8Image image;
  uint32_t image_width = 0, image_height = 0;
  std::optional<render::UiTexture> texture;

  // The four screen corners (top left, top right, bottom right, bottom left of the picture) in a
  // 2D view placing cell (x, z) at origin + (x, z) × zoom.
  std::array<ImVec2, 4> corners(float origin_x, float origin_y, float zoom) const;
};

}  // namespace quarrend::app

namespace quarrend::app::overlay {

// Uploads the picture as the texture `name` (unmultiplied RGBA, linear filtering), first reduced
// with the triangle filter to fit `max_side` in both directions at its own aspect ratio when its
// larger side exceeds it.
[[nodiscard]] Result<render::UiTexture> upload(render::UiTextureStore& store, std::string_view name,
                                               const core::image::Rgba8Image& image, uint32_t max_side);

// The texture over the four corners, white at opacity (0 … 1) premultiplied into every channel.
void paint_quad(Painter& painter, ImTextureID texture, const std::array<ImVec2, 4>& corners, float opacity);

// cos and sin of a rotation, exact at quarter turns (a rotation that is not a number counts as 0).
std::array<float, 2> quarter_exact_cos_sin(float rot);

}  // namespace quarrend::app::overlay
