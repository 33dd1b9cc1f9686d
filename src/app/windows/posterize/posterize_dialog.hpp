// The posterize window's state: a picture reduced to a few colour groups by k-means on a copy at
// most 1024 pixels on its longer side, the rows that give each group a material, the materials
// made inside the window (pending until applied), the nearest-block suggestions and the preview
// textures. The window (posterize_window.hpp) draws and edits it; the apply step reads it.
//
//   PosterizeDialog::make(picture, k)       clusters the preview with seed 1
//   refresh / recompute_keep_locks / set_color_count / new_seed / click_pixel / unlock_row
//   intern_pending_material                  one pending material per (colour, block)
//   posterize_panel::nearest_blocks / load_block_tex / block_display_name
//
// A row's material is a `MaterialRef`: a project index, or a pending index marked with
// `kPendingFlag`, so a project list that changes while the window is open never makes a row name
// another pending material or read past them. A project index past the list counts as no
// material. The combo boxes number the pending materials after the project's (`display_index`).
//
// UI thread only; the texture operations take the interface's texture store.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/color/lab.hpp"
#include "core/image/image.hpp"
#include "core/layers/materials.hpp"
#include "core/nodes/node_graph.hpp"
#include "core/posterize/posterize.hpp"
#include "render/block_provider.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

using core::posterize::ColorGroup;
using PosterColor = core::posterize::Color;

// A decoded picture and whether its file stores 16 bits per channel (decoded to 8 bits, such a
// picture is resampled to the map by the filter when applied).
struct PosterPicture {
  core::image::Rgba8Image image;
  bool wide_channels = false;
};

// One entry of the block colour table: a block id and its CIELAB colour.
using BlockColor = std::pair<std::string, core::color::Lab>;

// A row's material value: below kPendingFlag a project index, else the flag and a pending index.
inline constexpr size_t kPendingFlag = size_t{1} << (sizeof(size_t) * 8 - 1);
// Cells store 8-bit material indices: no more materials than this may exist, pending ones counted.
inline constexpr size_t kMaxMaterials = 256;

inline bool is_pending(size_t ref) { return (ref & kPendingFlag) != 0; }
inline size_t pending_ref(size_t i) { return kPendingFlag | i; }
inline size_t pending_index(size_t ref) { return ref & ~kPendingFlag; }

struct PosterizeDialog {
  static constexpr const char* kResultTex = "posterize_result";
  static constexpr const char* kOriginalTex = "posterize_original";
  static constexpr const char* kOverlayTex = "posterize_hover_overlay";

  std::optional<size_t> focus_row;
  std::optional<size_t> hover_row;
  std::optional<size_t> picking_row;
  std::optional<render::UiTexture> result_tex;
  std::optional<render::UiTexture> original_tex;
  size_t overlay_group = 0;
  uint32_t overlay_color = 0;
  std::optional<render::UiTexture> overlay_tex;
  PosterPicture source_image;
  std::vector<PosterColor> preview_pixels;
  std::vector<size_t> pixel_groups;
  std::vector<ColorGroup> groups;
  std::vector<BlockColor> block_colors;
  std::vector<std::string> block_ids;
  std::vector<core::Material> pending_materials;
  std::map<PosterColor, std::vector<std::string>> suggestions;
  size_t color_count = 4;
  uint64_t seed = 1;
  uint32_t preview_width = 1;
  uint32_t preview_height = 1;
  float zoom = 1.0f;
  std::array<float, 2> pan{0.0f, 0.0f};
  float split = 0.45f;
  bool dirty = true;
  bool blocks_loaded = false;
  bool confirm_close = false;

  // Takes the picture; the preview is clustered into at most k groups with seed 1.
  static PosterizeDialog make(PosterPicture picture, size_t k);

  // Recomputes `pixel_groups`, uploads the preview (once) and the result picture, drops the
  // overlay and clears `dirty`. A texture the store refuses stays absent.
  void refresh(render::UiTextureStore& store);
  // Reclusters with `color_count` and `seed`, locked rows kept at their place with their material
  // and smooth flag.
  void recompute_keep_locks();
  // A new k: every lock, material and smooth flag is dropped.
  void set_color_count(size_t k);
  // A seed drawn from the clock (nanoseconds since the epoch, 0 before it) and the old seed, then
  // recompute_keep_locks.
  void new_seed(uint64_t nanos_since_epoch);
  // A click on preview pixel (x, y): gives the picking row that colour and locks it, or focuses
  // the pixel's group when no row is picking.
  void click_pixel(uint32_t x, uint32_t y);
  // Unlocks the row (if it exists) and reclusters.
  void unlock_row(size_t row);

  // The pending material of that colour and single block, or a new one appended; none (nothing
  // added) when a new one would take the project's `project_count` materials and the pending ones
  // past kMaxMaterials.
  std::optional<size_t> intern_pending_material(size_t project_count, std::string block, PosterColor color,
                                                std::string name);
  // The "+ New" button: a stone material "Material <n + pending + 1>" of the row's colour. False
  // when the limit refused it (the row keeps its material).
  bool create_material_for_row(size_t row, size_t project_count);
  // A suggestion tile: a material of that block, coloured from the table ((160, 120, 90) when
  // the id is not in it). False when the limit refused it.
  bool take_suggested_block(size_t row, size_t project_count, const std::string& id);
  // The nearest 50 blocks of a colour, computed once per colour.
  const std::vector<std::string>& suggestions_for(const PosterColor& color);

  // The names the combo boxes list: the project's, then the pending materials'.
  std::vector<std::string> material_names(const std::vector<core::Material>& project_materials) const;
  // A row value as a position in that list; none for no material.
  std::optional<size_t> display_index(std::optional<size_t> ref, size_t project_count) const;
  // A position in that list as a row value.
  size_t ref_of_display(size_t index, size_t project_count) const;
  // Whether closing loses work: a pending material, or a row with a material.
  bool has_assignments() const;

  // The cached overlay hiding every preview pixel outside `group` under `cover` (0xAABBGGRR as
  // the toolkit packs colours); none for a group past the rows or before the pixel groups exist.
  std::optional<render::UiTexture> hover_overlay_tex(render::UiTextureStore& store, size_t group, uint32_t cover);

  // The names of the textures the dialog holds, for release when it closes.
  std::vector<std::string> texture_names() const;
};

namespace posterize_panel {

// The preview side for a picture of w × h: scaled so the longer side is at most 1024, each side
// at least 1.
std::pair<uint32_t, uint32_t> preview_size(uint32_t w, uint32_t h);
// The picture resized to w × h by nearest-neighbour sampling, as RGB triples row by row.
std::vector<PosterColor> sample_preview(const core::image::Rgba8Image& image, uint32_t w, uint32_t h);
// The rows after reclustering: locked old rows keep their position when a new locked group of
// the same colour is left for them; the remaining slots take the other locked groups, then the
// free ones, in k-means order.
std::vector<ColorGroup> keep_locked_rows(const std::vector<ColorGroup>& old_rows, std::vector<ColorGroup> clustered);
// The ids of the n table entries nearest to the colour in CIELAB, nearest first.
std::vector<std::string> nearest_blocks(const std::vector<BlockColor>& table, const PosterColor& color, size_t n);
// The same over the block table the node graph holds.
std::vector<std::string> nearest_blocks(const std::vector<core::BlockColor>& table, const PosterColor& color, size_t n);
// The block's texture cell uploaded as "poster_blk_<id>"; none when the provider has none.
std::optional<render::UiTexture> load_block_tex(render::UiTextureStore& store, render::BlockProvider& provider,
                                                const std::string& id);
// "minecraft:oak_planks[axis=y]" -> "Oak Planks".
std::string block_display_name(std::string_view id);

}  // namespace posterize_panel

}  // namespace quarrend::app
