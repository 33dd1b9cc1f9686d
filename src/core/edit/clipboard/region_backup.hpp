// The terrain under a floating paste, kept so that each preview can be taken back: the five cell
// planes and the stacks of the three copied layer kinds of one rectangle.
//
// A cell whose tile cannot be read when the backup is taken is marked instead of keeping the
// blank stand-in values: a restore leaves it alone (writing blank values back would flatten the
// real terrain once the tile reads again), and the capture says how many there were.
//
// Interface thread only; the capture reads the project, the restore needs it alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/store/layer_inst.hpp"

namespace quarrend::core {

struct RegionBackup {
  // The inclusive area, inside the map: first and last column, then first and last row.
  struct Area {
    uint64_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    uint64_t width() const { return x1 - x0 + 1; }
    uint64_t cell_count() const { return width() * (z1 - z0 + 1); }
  };

  std::vector<float> heights;  // per cell of the area, rows z0..z1, each x0..x1
  std::vector<uint8_t> surface;
  std::vector<std::pair<int16_t, uint8_t>> water;  // level (0x8000: none), fluid
  std::vector<uint8_t> biome;
  // By flat cell index, one map per kind of CLIPBOARD_KINDS; only cells that held a stack.
  std::array<std::unordered_map<uint32_t, LayerStack>, 3> stacks;
  Area rect;
  // Per cell of the area: its tile could not be read, so its plane values are not kept. Empty
  // when every cell was read.
  std::vector<uint8_t> unread;
  uint64_t unread_cells = 0;

  static RegionBackup capture(const TerrainProject& project, Area area);
  // Writes every kept value and stack back; cells marked unread keep their planes as they are.
  void restore(TerrainProject& project) const;
  // The same, leaving the cells of `keep` as they are (a write that follows covers them anyway).
  void restore_outside(TerrainProject& project, const Area& keep) const;
  // The same for rows z_first..z_last of the area only (clipped to it), so that a big restore can
  // be made a share at a time.
  void restore_rows(TerrainProject& project, const Area& keep, uint64_t z_first, uint64_t z_last) const;
  // The kept height of cell (x, z); none outside the area or at a cell that could not be read.
  std::optional<float> height_at(uint64_t x, uint64_t z) const;
  // The flat indices of the area's cells in cell order.
  static std::vector<uint64_t> cells(Area area, uint64_t map_width);
};

}  // namespace quarrend::core
