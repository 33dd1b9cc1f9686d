// The image-overlay tool: adding pictures as overlays fitted to the map, removing them, picking one
// in the 2D view, moving, scaling and turning it with the pointer (its frame's handles and knob),
// the snapping of those gestures to the map's borders and to angles, and the tool's options block.
//
// Sections: records · adding and removing · snapping · the pointer · the options block.
// Interface thread only; the snapping and picking functions are pure.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/map_tools/overlays/image_overlay.hpp"
#include "app/map_tools/select_tool/float_frame.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/bytes.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::overlay {

// ---- records ----------------------------------------------------------------------------------

inline constexpr float kHandlePickRadius = 9.0f;  // pixels, handles and the rotation knob
inline constexpr float kSnapPixels = 8.0f;        // the border snap distance on the screen
inline constexpr float kEdgeTolerance = 0.001f;   // cells: an edge that does not move with the scale

// The overlay's placement as a paste transform (height scale 1, lift 0) and back; the stored
// record keeps only centre, scale and rotation.
core::PasteTransform transform_of(const SavedOverlay& placement);
void set_transform(SavedOverlay& placement, const core::PasteTransform& t);

// Min x, max x, min z, max z of the placement's four corners in map cells, with a minimum and
// maximum that skip a value that is not a number.
std::array<float, 4> bounding_box(const core::PasteTransform& t, uint32_t w, uint32_t h);

// ---- adding and removing ----------------------------------------------------------------------

// Decodes the picture (any format the codecs recognise from its content) and appends it as an
// overlay fitted to the map: centred, one scale for both axes so it fits inside, unturned, half
// transparent, visible. An undecodable picture puts "name: error" on the status line and the log
// and adds nothing. The selection is not changed.
ImageOverlay* add_overlay(OverlayState& state, AppContext& ctx, std::string_view name, ByteSpan bytes,
                          std::optional<std::filesystem::path> path);

// The overlays saved in the options, each read from its file and placed as it was saved; a file
// that cannot be read or decoded is skipped without a word.
void restore_overlays(OverlayState& state, AppContext& ctx);

// Takes overlay `index` out of the list (its texture name goes to `retired`), ends any gesture and
// keeps the selection on the same overlay (none when it was the one removed).
void remove_overlay(OverlayState& state, size_t index, std::vector<std::string>& retired);

// Stretches the overlay over the whole map, each axis on its own, unturned.
void cover_map(ImageOverlay& o, uint64_t map_w, uint64_t map_d);
// A scale field's percentage, clamped to 0.01 … 100000 (a zero scale would later be divided by),
// written as the axis' scale (x when `x_axis`, else z).
void set_scale_percent(ImageOverlay& o, bool x_axis, float percent);

// ---- snapping ---------------------------------------------------------------------------------

// Moves the centre so that an edge of the bounding box within `t` cells of a map border lies on it
// (each axis on its own; the nearer border wins, the left or top one on a tie).
void snap_move(core::PasteTransform& p, uint32_t w, uint32_t h, uint64_t map_w, uint64_t map_d, float t);
// Rescales along the grabbed handle's axes, the opposite side held, so that the bounding box edge
// nearest a map border within `t` cells lies on it.
void snap_scale(core::PasteTransform& p, uint32_t w, uint32_t h, int hx, int hz, uint64_t map_w, uint64_t map_d,
                float t);
// A turn in radians: with Shift the nearest multiple of 15°; otherwise a multiple of 45° when
// strictly within 3° of it, else unchanged.
float snap_rotation(float r, bool shift);

// The topmost visible overlay under map point (x, z), if any.
std::optional<size_t> pick(const std::vector<ImageOverlay>& overlays, float x, float z);

// ---- the pointer ------------------------------------------------------------------------------

// One frame of the 2D view's pointer for the tool.
struct OverlayPointer {
  bool press = false;         // a primary drag started or a primary click happened this frame
  bool drag = false;          // the view is dragged with the primary button down
  bool drag_stopped = false;  // the view's drag (or press) ended
  bool shift = false;
  std::optional<ImVec2> press_at;  // where the held button went down (the hover point without one)
  std::optional<ImVec2> hover;     // none while the pointer is outside the window
};

// The view: screen = map × zoom + origin; the map's size in cells; whether overlays show at all.
struct OverlayView {
  float origin_x = 0.0f, origin_y = 0.0f, zoom = 1.0f;
  uint64_t map_w = 0, map_d = 0;
  bool show = true;
};

// The selected overlay's frame in the view; none when overlays are hidden, none is selected (or
// the index is stale) or it is hidden itself.
std::optional<FloatFrame> selected_frame(const OverlayState& state, const OverlayView& view);

// Picks, starts, follows and ends a gesture. True while it moved an overlay (a repaint is due).
bool overlay_pointer(OverlayState& state, const OverlayView& view, const OverlayPointer& in);

// ---- the options block ------------------------------------------------------------------------

// The tool's block: "Add images…", one row per overlay (eye, name, context menu with Delete), and
// the selected overlay's rotation, transparency, scale and "Cover map". Removed overlays' texture
// names go to `retired`.
void draw_overlay_options(OverlayState& state, AppContext& ctx, render::UiTextureStore* textures,
                          std::vector<std::string>& retired);

}  // namespace quarrend::app::overlay
