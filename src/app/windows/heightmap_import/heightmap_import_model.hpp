// The heightmap import dialog's record and what it does without a window: the dialog opened on one
// picture or on a set of tiles, the tile arrangement (read from the names, flipped, moved by hand,
// stitched), the reduced preview and its colours, and the plan the job start and the completion
// share (target grid, progress total, zone, the name shown). The window itself is drawn by
// heightmap_import_window.cpp.
//
// Sections: preview · tiles · dialog · job plan.
//
// UI thread only, except the worker body, which only reads the shared picture, and the preview
// colouring, which spreads its rows over the shared TBB pool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <span>
#include <vector>

#include "app/windows/world_edit/preview.hpp"
#include "core/image/image.hpp"
#include "core/result.hpp"
#include "core/store/plane_storage.hpp"
#include "io/heightmap/decode.hpp"
#include "io/heightmap/resample.hpp"
#include "io/heightmap/tiles.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

// ---- preview ----------------------------------------------------------------------------------

// The dialog values a preview's colours depend on.
struct HeightmapPreviewKey {
  int16_t pixel_min_height = 0;
  int16_t pixel_max_height = 0;
  bool full_range = false;
  int16_t sea_level = 0;
  friend bool operator==(const HeightmapPreviewKey&, const HeightmapPreviewKey&) = default;
};

// The picture reduced to at most 512 pixels on its longer side (nearest sample) and the texture
// coloured from it for `key`.
struct HeightmapPreview {
  static constexpr const char* kTextureName = "heightmap_import_preview";

  std::optional<render::UiTexture> texture;
  std::vector<uint16_t> samples;  // width × height, row-major
  size_t width = 1;
  size_t height = 1;
  std::optional<HeightmapPreviewKey> key;  // colouring of the image now in `texture`

  static HeightmapPreview reduce(const io::heightmap::DecodedHeightmap& picture);
};

// The colours of one preview row: grey over the picture's own min..max, tinted by the water the
// chosen mapping puts over each sample. `rgba` holds 4 bytes per sample.
void heightmap_preview_image(std::span<uint8_t> rgba, std::span<const uint16_t> samples, uint16_t min, uint16_t max,
                             const HeightmapPreviewKey& key);
// Every row of the preview coloured, rows in parallel; the same for any thread count.
core::image::Rgba8Image colour_heightmap_preview(const HeightmapPreview& preview, uint16_t min, uint16_t max,
                                                 const HeightmapPreviewKey& key);

// ---- tiles ------------------------------------------------------------------------------------

// Tiles of one picture, all of one size, with their cells in the grid. After every change the
// smallest column and row are 0 and no two tiles share a cell.
struct TileSet {
  std::optional<size_t> dragging;  // the tile being dragged on the tile canvas
  std::vector<io::heightmap::DecodedHeightmap> tiles;  // in picking order
  std::vector<io::heightmap::TilePosition> positions;  // one per tile
  size_t overlap = 0;  // pixel rows and columns neighbours share

  // The arrangement read from the tiles' names.
  void auto_layout();
  // Columns and rows of the grid (1 × 1 without positions).
  std::pair<size_t, size_t> grid() const;
  void flip_x();
  void flip_y();
  // Moves tile `index` to `target`, the tile there (if any) to the moved one's old cell, then
  // shifts every cell so the smallest column and row are 0. False when nothing moved.
  bool move_tile(size_t index, io::heightmap::TilePosition target);
  // The largest shared edge the tiles allow (one less than the first tile's smaller side).
  size_t max_overlap() const;
};

// The grid cell under screen point `p` of a tile canvas whose picture starts at `origin` and whose
// cells are `step` points apart, clamped into columns × rows.
io::heightmap::TilePosition tile_cell_at(ImVec2 p, ImVec2 origin, ImVec2 step, size_t columns, size_t rows);

// ---- dialog -----------------------------------------------------------------------------------

struct HeightmapImportDialog {
  std::optional<HeightmapPreview> preview;  // rebuilt whenever `heightmap` changes
  std::optional<TileSet> tiles;             // a multi-file import only
  std::optional<WorldEditPreview> world_preview;  // sampled the first time the zone mode is drawn
  std::optional<files::FrameDrag> frame_drag;
  std::filesystem::path path;  // the picked (first picked) or dropped file
  std::shared_ptr<const io::heightmap::DecodedHeightmap> heightmap;
  int64_t zone_x = 0;
  int64_t zone_z = 0;
  uint64_t zone_width = 0;
  uint64_t zone_length = 0;
  int16_t min_height = -64;
  int16_t max_height = 320;
  int16_t pixel_min_height = -64;
  int16_t pixel_max_height = 320;
  int16_t sea_level = 62;
  bool resize_project = true;
  bool full_range = false;
  bool in_zone = false;
  float split = 0.5f;  // share of the width given to the form column

  // The dialog on one picture: every field at its opening value.
  static HeightmapImportDialog single(std::filesystem::path path, io::heightmap::DecodedHeightmap picture,
                                      int16_t sea_level);
  // The dialog on two or more tiles of one size, in picking order, arranged by their names.
  static HeightmapImportDialog new_tiled(std::filesystem::path first_path,
                                         std::vector<io::heightmap::DecodedHeightmap> tiles, int16_t sea_level);
  // Stitches `heightmap` again from the tiles; the zone takes its size and the preview is
  // dropped. Nothing without tiles, nothing either when stitching fails.
  void reassemble();
  // A world bound chosen in its drop-down; the matching pixel height follows it.
  void choose_min_height(int16_t value) { min_height = pixel_min_height = value; }
  void choose_max_height(int16_t value) { max_height = pixel_max_height = value; }
  bool heights_valid() const { return min_height < max_height; }
  bool pixel_heights_valid() const { return pixel_min_height < pixel_max_height; }
  // The sea level held inside the world height bounds, as the form shows it.
  void clamp_sea_level();
  HeightmapPreviewKey preview_key() const { return {pixel_min_height, pixel_max_height, full_range, sea_level}; }
  // The preview texture for the current values: reduced again when `preview` is none, recoloured
  // only when the key differs. Fails when the store refuses the texture.
  [[nodiscard]] Result<render::UiTexture> preview_texture(render::UiTextureStore& store);
};

// ---- job plan ---------------------------------------------------------------------------------

// The name an import is shown under: the file name when it is valid UTF-8, else "heightmap.png".
std::string heightmap_import_name(const std::filesystem::path& path);

struct HeightmapImportPlan {
  std::string name;
  std::optional<std::pair<int64_t, int64_t>> zone;  // where the result's top-left cell goes
  io::heightmap::ResampleOptions options;
  uint64_t total = 0;  // output rows
};

// Zone: the zone's size at the zone's place; whole map: the project's size, or the picture's own
// with `resize_project`.
HeightmapImportPlan plan_heightmap_import(const HeightmapImportDialog& d, uint64_t project_width,
                                          uint64_t project_depth);

// Why a plan cannot run, before anything starts: a side beyond 65536 (InvalidData), or a result
// (4 bytes a cell) plus, for a whole map, new planes (9 bytes a cell) beyond four fifths of the
// available memory (OutOfMemory). Unknown memory figures refuse nothing.
[[nodiscard]] Status check_heightmap_import(const HeightmapImportPlan& plan,
                                            const std::optional<core::planes::MemFigures>& memory);

}  // namespace quarrend::app

namespace quarrend::app::files {

// The right-hand panes of the import window, drawn on a canvas `width` × `height` points. The tile
// canvas shows the picture with the tiles' frames and names and moves a tile dragged onto another
// cell (swapping with the tile there), stitching again. The zone canvas shows the map and the zone
// at one scale and drags the zone or its edges in steps of 16 cells. UI thread only.
void tiles_canvas(HeightmapImportDialog& d, const std::optional<render::UiTexture>& picture, float width, float height);
void heightmap_zone_canvas(HeightmapImportDialog& d, const std::optional<render::UiTexture>& world,
                           const std::optional<render::UiTexture>& picture, uint64_t map_width, uint64_t map_length,
                           float width, float height);

}  // namespace quarrend::app::files
