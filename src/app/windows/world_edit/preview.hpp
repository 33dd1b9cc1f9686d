// The map seen from above in the world edit dialog and the frame drawn over it: the sampled
// heights and their coloured texture (`WorldEditPreview`), the water tint and the veil around a
// frame, and the frame drag that moves a frame or resizes it by its edges. The veil and the drag
// are shared with the heightmap import dialog's zone canvas, which passes its own frame and step.
//
// Sections: preview · colouring helpers · frame drag · canvas.
//
// UI thread only, except `WorldEditPreview::sample` and `colour_preview`, which any thread may
// call; the recolouring spreads its rows over the shared TBB pool.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/kit/jobs/job.hpp"
#include "app/kit/theme/theme.hpp"
#include "core/image/image.hpp"
#include "core/project/terrain_project.hpp"
#include "core/result.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

// ---- preview ----------------------------------------------------------------------------------

// Colouring key: height offset (bits 0-15), min height (16-31), max height (32-47), water level
// (48-63), each as its 16-bit pattern.
uint64_t preview_key(int16_t height_offset, int16_t min_height, int16_t max_height, int16_t water_level);

struct WorldEditPreview {
  static constexpr const char* kTextureName = "world_edit_preview";

  std::optional<render::UiTexture> texture;  // absent until first needed
  std::vector<float> samples;                // cols × rows heights, row-major (row = z)
  uint64_t cols = 1;
  uint64_t rows = 1;
  float low = 0;   // lowest sample, NaN skipped
  float high = 0;  // highest sample, NaN skipped
  std::optional<uint64_t> key;  // colouring of the image now in `texture`

  // At most 512 × 512 samples of the project's heights, nearest cell, taken once. A paged map
  // reads every tile for them, which takes seconds: `stop`, when raised, ends the sampling
  // between rows and the samples are then incomplete.
  static WorldEditPreview sample(const core::TerrainProject& project, const std::atomic<bool>* stop = nullptr);
  // The handle of the texture, recoloured first when `key` differs from the stored key. Fails
  // when the store refuses the texture.
  [[nodiscard]] Result<render::UiTexture> texture_for(render::UiTextureStore& store, uint64_t key);
};

// A paged map's preview read on a worker from a share of the project: reading every tile takes
// seconds on a big map, so a dialog shows its values meanwhile. Let go (destroyed or assigned
// over), it raises the worker's stop flag, and the worker gives its share of the map back at its
// next row. UI thread only.
class PreviewRead {
 public:
  static PreviewRead start(std::shared_ptr<const core::TerrainProject> project);

  PreviewRead(PreviewRead&& other) noexcept = default;
  PreviewRead& operator=(PreviewRead&& other) noexcept = default;
  PreviewRead(const PreviewRead&) = delete;
  PreviewRead& operator=(const PreviewRead&) = delete;

  // Whether the worker has ended; never blocks.
  bool done() const { return read_.job.finished(); }
  // Once `done`: the samples, or none after a failure, which is logged under `what`. Once only.
  std::optional<WorldEditPreview> take(std::string_view what);
  // The flag the worker reads; raised when this reader is let go.
  const std::shared_ptr<std::atomic<bool>>& stop_flag() const { return read_.stop; }

 private:
  PreviewRead() = default;

  StopOnDropJob<WorldEditPreview> read_;
};

// The grey level of a height against the preview's sampled range (0..255).
uint8_t preview_grey(float e, float low, float high);
// The preview's colours for a key: grey from the unshifted sample, tinted by the water that would
// stand over the shifted, clamped height. Rows in parallel; the result is the same for any thread
// count.
core::image::Rgba8Image colour_preview(const WorldEditPreview& preview, uint64_t key);

}  // namespace quarrend::app

namespace quarrend::app::files {

// ---- colouring helpers ------------------------------------------------------------------------

// An opaque colour seen through `depth` blocks of water: unchanged at depth 0 or less, light blue
// at most 80 % opaque when shallow, the deep colour from 30 blocks on; mixed in linear light.
theme::Color32 water_tint(theme::Color32 colour, float depth);

struct ScreenRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The parts of `outer` outside `frame` (up to four bands, none where the frame covers it).
std::vector<ScreenRect> veil_bands(const ScreenRect& outer, const ScreenRect& frame);
// `text` 14 points high centred on `centre`, white over a black copy moved by (+1, +1), so it
// reads over any map colour.
void shadowed_label(ImDrawList* painter, ImVec2 centre, std::string_view text);

// Darkens `outer` outside `frame`: the bands of veil_bands filled black at alpha 160.
void veil_outside(ImDrawList* painter, const ScreenRect& outer, const ScreenRect& frame);

// ---- frame drag -------------------------------------------------------------------------------

// Cell (x, z) lies at ((x − low_x) × scale + origin_x, (z − low_z) × scale + origin_y).
struct CanvasLayout {
  float low_x = 0, low_z = 0, origin_x = 0, origin_y = 0, scale = 1;
};

// Offset x, offset z, width and depth of a frame in cells.
struct FrameValues {
  int64_t offset_x = 0, offset_z = 0, width = 0, depth = 0;
  friend bool operator==(const FrameValues&, const FrameValues&) = default;
};

// The view that shows the map (0, 0)–(map width, map depth) and the frame both whole, at one
// scale, centred in `inner` (screen points).
CanvasLayout fit_canvas(const ScreenRect& inner, const FrameValues& frame, uint64_t map_width, uint64_t map_depth);

struct FrameEdges {
  bool left = false, right = false, top = false, bottom = false;
  bool any() const { return left || right || top || bottom; }
  friend bool operator==(const FrameEdges&, const FrameEdges&) = default;
};

struct FrameDrag {
  FrameValues start;
  ImVec2 press;
  CanvasLayout layout;
  FrameEdges edges;  // none grabbed: the whole frame moves
};

// What a press at `p` grabs of frame `f`: the edges within 6 points (also just outside the
// frame), or the whole frame (no edge) when p lies inside it; none when p misses.
std::optional<FrameEdges> frame_hit(const ScreenRect& f, ImVec2 p);
// The values while the pointer is at `q`: the whole frame moves in steps of 16 cells; a grabbed
// edge moves in steps of `step` cells, the size staying within step..65536 and the opposite edge
// staying put.
FrameValues dragged_frame(const FrameDrag& drag, ImVec2 q, int64_t step);

// The drag on the last item (the canvas): starts on a press that hits `frame`, sets the pointer
// icon, updates `values` while the drag runs and ends it on release.
void drag_frame(const ScreenRect& frame, const CanvasLayout& layout, std::optional<FrameDrag>& drag,
                FrameValues& values, int64_t step);

}  // namespace quarrend::app::files
