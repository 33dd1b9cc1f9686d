// Turning a rectangle of one page into texture uploads: the five terrain planes read from the
// project (`build_page_uploads`) and the selection plane (`build_selection_uploads`), one upload
// per plane and stored level, each holding exactly the texels the rectangle touches at that
// level. Also the per-material smoothing steps the height texels are corrected by.
//
// Reads go through core::with_row_cells, one call per texel row: dense planes are read directly,
// paged ones one tile run at a time under the tile's read lock; a tile that cannot be loaded
// answers blank cells and is reported once by the store's fault latch, so a page always uploads
// complete data.
//
// Any thread with read access to the project: the drains build several pages side by side.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "core/selection/selection_mask.hpp"
#include "core/layers/materials.hpp"
#include "core/project/terrain_project.hpp"
#include "render/terrain/page_layout.hpp"
#include "render/terrain/terrain3d.hpp"

namespace quarrend::render {

// The selected cells (flat indices x + z × width).
using SelectionCells = core::SelectionMask;

// Where a page's uploads go: its fine slot (levels 0 … 2) when it has one, and its logical index
// (the coarse levels).
struct PageTarget {
  uint32_t px = 0, pz = 0;
  std::optional<uint32_t> slot;
  uint32_t page_index = 0;
  // The coarse levels the grid's textures leave out (the renderer's plan).
  uint32_t coarse_drop = terrain3d::coarse_drop();
};

// Per material in project order: max(smooth_steps, 1) when smoothing raises its top, else none.
std::vector<std::optional<uint32_t>> smooth_materials(std::span<const core::Material> materials);

// The height texel of a cell: the height rounded half away from zero in sixteenths, corrected
// down to the material's smoothing step when `steps` is set, clamped to 16 bits.
int16_t height_texel(float height, std::optional<uint32_t> steps);

// The lowest height texel of the cells (their heights and surface values, as many as the shorter
// list), each as height_texel gives it with its material's steps from `steps` (as smooth_materials
// makes them; none past its end); 32767 for no cell. Many heights rounded at once, as the page
// uploads round a row.
int16_t lowest_height_texel(std::span<const float> heights, std::span<const uint8_t> surfaces,
                            std::span<const std::optional<uint32_t>> steps);

// Appends, for every stored level in increasing order, the five terrain-plane uploads (heights,
// surface, tile_water, overlay, fluid) of the page rectangle `rect` (inside the page and the map).
void build_page_uploads(const core::TerrainProject& project, const PageTarget& target, const CellRect& rect,
                        std::vector<terrain3d::Upload>& out);

// Appends one selection-plane upload per stored level: 1 for cells in `selection`, else 0.
void build_selection_uploads(uint64_t world_w, uint64_t world_h, const PageTarget& target, const CellRect& rect,
                             const SelectionCells& selection, std::vector<terrain3d::Upload>& out);

}  // namespace quarrend::render
