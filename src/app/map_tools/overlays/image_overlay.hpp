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
#include <variant>
#include <vector>

#include "app/kit/settings/options.hpp"
#include "app/kit/view_kit/painter.hpp"
#include "core/edit/clipboard/clipboard.hpp"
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
  // Names the overlay's texture: two pictures of one file name each keep their own (0 for an
  // overlay made by hand, which then shares the texture of every other such one).
  uint64_t key = 0;

  std::string texture_name() const { return "overlay:#" + std::to_string(key); }

  // The four screen corners (top left, top right, bottom right, bottom left of the picture) in a
  // 2D view placing cell (x, z) at origin + (x, z) × zoom.
  std::array<ImVec2, 4> corners(float origin_x, float origin_y, float zoom) const;
};

// The pointer gesture on the selected overlay, from its press to the end of its drag. Each kind
// keeps the placement the overlay had when the gesture began.
struct OverlayMoveDrag {
  float x = 0.0f, z = 0.0f;  // the map point of the press
};
struct OverlayScaleDrag {
  int hx = 0, hz = 0;  // the grabbed handle: -1 left or top, 1 right or bottom, 0 the middle
};
struct OverlayRotateDrag {
  float start_angle = 0.0f;  // from the centre to the press point, radians
};
struct OverlayDrag {
  using Move = OverlayMoveDrag;
  using Scale = OverlayScaleDrag;
  using Rotate = OverlayRotateDrag;
  core::PasteTransform start;
  std::variant<Move, Scale, Rotate> kind;
};

// The overlays in drawing order (a later one over an earlier one), the one the tool and its options
// act on, and the gesture in progress.
struct OverlayState {
  std::optional<size_t> selected_overlay;
  std::vector<ImageOverlay> overlays;
  std::optional<OverlayDrag> overlay_drag;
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
