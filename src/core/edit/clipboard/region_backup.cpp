// Backups under a floating paste.
#include "core/edit/clipboard/region_backup.hpp"

#include <algorithm>

#include "core/edit/clipboard/clipboard.hpp"

namespace quarrend::core {

// Row by row, so entry k belongs to the cell that restore_rows and height_at find again as (z -
// z0) * width + (x - x0). Columns 2..3 and rows 1..2 on a map 10 cells wide give 12, 13, 22, 23.
std::vector<uint64_t> RegionBackup::cells(Area area, uint64_t map_width) {
  std::vector<uint64_t> out;
  out.reserve(area.cell_count());
  for (uint64_t z = area.z0; z <= area.z1; ++z) {
    for (uint64_t x = area.x0; x <= area.x1; ++x) out.push_back(z * map_width + x);
  }
  return out;
}

RegionBackup RegionBackup::capture(const TerrainProject& project, Area area) {
  RegionBackup b;
  b.rect = area;
  const std::vector<uint64_t> list = cells(area, project.width);
  const size_t n = list.size();
  b.heights.resize(n);
  b.surface.resize(n);
  b.water.resize(n);
  b.biome.resize(n);
  std::vector<uint8_t> unread(n, 0);
  // A read answered from the blank stand-in raises the fault count; such a cell is marked for
  // the whole backup, whichever plane met the fault.
  auto read = [&](auto&& one) {
    for (size_t k = 0; k < n; ++k) {
      const uint64_t faults = project.paging_faults();
      one(k, list[k]);
      if (project.paging_faults() != faults) unread[k] = 1;
    }
  };
  read([&](size_t k, uint64_t i) { b.heights[k] = project.height_at(i); });
  read([&](size_t k, uint64_t i) { b.surface[k] = project.surface_at(i); });
  read([&](size_t k, uint64_t i) { b.water[k] = {project.tile_water_at(i), project.fluid_at(i)}; });
  read([&](size_t k, uint64_t i) { b.biome[k] = project.biome_at(i); });
  for (size_t k = 0; k < n; ++k) b.unread_cells += unread[k];
  // Kept only when at least one cell failed, so readers must test for an empty vector before
  // indexing it.
  if (b.unread_cells != 0) b.unread = std::move(unread);
  // Stacks are collected without the fault check, so a cell marked unread still has its stack kept
  // and later restored.
  for (size_t j = 0; j < CLIPBOARD_KINDS.size(); ++j) {
    for (uint64_t i : list) {
      const StackSpan s = project.stack_at(CLIPBOARD_KINDS[j], static_cast<uint32_t>(i));
      if (!s.empty()) b.stacks[j].emplace(static_cast<uint32_t>(i), LayerStack(s));
    }
  }
  return b;
}

// The area passed as `keep` runs from 1 down to 0 on both axes, so no cell can lie in it and none
// is skipped.
void RegionBackup::restore(TerrainProject& project) const { restore_rows(project, Area{1, 0, 1, 0}, rect.z0, rect.z1); }

void RegionBackup::restore_outside(TerrainProject& project, const Area& keep) const {
  restore_rows(project, keep, rect.z0, rect.z1);
}

void RegionBackup::restore_rows(TerrainProject& project, const Area& keep, uint64_t z_first, uint64_t z_last) const {
  const uint64_t W = project.width, w = rect.width();
  // Clipped first, because z - rect.z0 below is unsigned and would wrap for a row before the area;
  // a range wholly outside leaves z_first greater than z_last and writes no cell.
  z_first = std::max(z_first, rect.z0);
  z_last = std::min(z_last, rect.z1);
  for (uint64_t z = z_first; z <= z_last; ++z) {
    const bool row_kept = z >= keep.z0 && z <= keep.z1;
    for (uint64_t x = rect.x0; x <= rect.x1; ++x) {
      if (row_kept && x >= keep.x0 && x <= keep.x1) continue;
      const size_t k = static_cast<size_t>((z - rect.z0) * w + (x - rect.x0));
      if (k >= heights.size() || (!unread.empty() && unread[k])) continue;
      const uint64_t i = x + z * W;
      project.set_height_at(i, heights[k]);
      project.set_surface_at(i, surface[k]);
      project.set_tile_water_at(i, water[k].first);
      project.set_fluid_at(i, water[k].second);
      project.set_biome_at(i, biome[k]);
    }
  }
  for (size_t j = 0; j < stacks.size(); ++j) {
    StackGrid& grid = project.stack_grid_mut(CLIPBOARD_KINDS[j]);
    for (uint64_t z = z_first; z <= z_last; ++z) {
      const bool row_kept = z >= keep.z0 && z <= keep.z1;
      for (uint64_t x = rect.x0; x <= rect.x1; ++x) {
        if (row_kept && x >= keep.x0 && x <= keep.x1) continue;
        const auto cell = static_cast<uint32_t>(x + z * W);
        if (const auto it = stacks[j].find(cell); it != stacks[j].end()) {
          grid.insert(cell, it->second);
        } else if (!grid.get(cell).empty()) {
          // A cell with no stack at capture that holds one now gets an empty stack, which takes
          // away layers added since; a cell empty both times is left untouched.
          grid.insert(cell, LayerStack{});
        }
      }
    }
  }
  // Set on every call, even when the clipped rows held nothing to write.
  project.range_dirty = true;
}

std::optional<float> RegionBackup::height_at(uint64_t x, uint64_t z) const {
  if (x < rect.x0 || x > rect.x1 || z < rect.z0 || z > rect.z1) return std::nullopt;
  const uint64_t k = (z - rect.z0) * rect.width() + (x - rect.x0);
  // Tested before the height is returned, since `heights` has an entry for such a cell too, but
  // not its real terrain.
  if (!unread.empty() && unread[k]) return std::nullopt;
  return heights[k];
}

}  // namespace quarrend::core
