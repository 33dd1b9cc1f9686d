// A float's look worked out on a region held apart from the project.
#include "core/edit/clipboard/float_step.hpp"

#include <algorithm>

namespace quarrend::core {

RegionBackup::Area widened(RegionBackup::Area a, uint64_t map_w, uint64_t map_d) {
  return {a.x0 > 0 ? a.x0 - 1 : 0, std::min(a.x1 + 1, map_w - 1), a.z0 > 0 ? a.z0 - 1 : 0,
          std::min(a.z1 + 1, map_d - 1)};
}

namespace {

// The terrain without the float over `area`: the project's, except where `previous` kept it.
RegionBackup base_under(const TerrainProject& project, const RegionBackup* previous, RegionBackup::Area area) {
  RegionBackup b = RegionBackup::capture(project, area);
  if (!previous) return b;
  const RegionBackup::Area& p = previous->rect;
  const uint64_t x0 = std::max(p.x0, area.x0), x1 = std::min(p.x1, area.x1);
  const uint64_t z0 = std::max(p.z0, area.z0), z1 = std::min(p.z1, area.z1);
  if (x0 > x1 || z0 > z1) return b;
  const uint64_t W = project.width;
  for (uint64_t z = z0; z <= z1; ++z) {
    for (uint64_t x = x0; x <= x1; ++x) {
      const size_t k = static_cast<size_t>((z - area.z0) * area.width() + (x - area.x0));
      const size_t q = static_cast<size_t>((z - p.z0) * p.width() + (x - p.x0));
      if (!previous->unread.empty() && previous->unread[q]) {
        // The terrain under the last look was never kept: nothing may be written back there.
        if (b.unread.empty()) b.unread.assign(area.cell_count(), 0);
        if (!b.unread[k]) ++b.unread_cells;
        b.unread[k] = 1;
      } else {
        b.heights[k] = previous->heights[q];
        b.surface[k] = previous->surface[q];
        b.water[k] = previous->water[q];
        b.biome[k] = previous->biome[q];
      }
      const auto cell = static_cast<uint32_t>(x + z * W);
      for (size_t j = 0; j < b.stacks.size(); ++j) {
        b.stacks[j].erase(cell);
        if (const auto it = previous->stacks[j].find(cell); it != previous->stacks[j].end()) {
          b.stacks[j].emplace(cell, it->second);
        }
      }
    }
  }
  return b;
}

}  // namespace

FloatStep float_step(const TerrainProject& project, const RegionBackup* previous, const FloatStepInput& in) {
  const RegionBackup::Area area = widened(in.region, project.width, project.depth);
  FloatStep out;
  out.under = base_under(project, previous, area);
  RegionTerrain t;
  t.width = project.width;
  t.depth = project.depth;
  t.min_height = project.min_height;
  t.max_height = project.max_height;
  t.x0 = area.x0;
  t.z0 = area.z0;
  t.columns = area.width();
  t.rows = area.z1 - area.z0 + 1;
  t.heights = out.under.heights;
  t.surface = out.under.surface;
  t.water = out.under.water;
  t.biome = out.under.biome;
  t.stacks = out.under.stacks;
  if (in.source) ClipboardData::lift(*in.data, t, in.source->first, in.source->second);
  ClipboardData::apply(*in.data, t, in.transform, in.blend, nullptr);
  out.shown.rect = area;
  out.shown.heights = std::move(t.heights);
  out.shown.surface = std::move(t.surface);
  out.shown.water = std::move(t.water);
  out.shown.biome = std::move(t.biome);
  out.shown.stacks = std::move(t.stacks);
  // Cells whose terrain could not be read are left as they are, as the backup leaves them.
  out.shown.unread = out.under.unread;
  out.shown.unread_cells = out.under.unread_cells;
  return out;
}

}  // namespace quarrend::core
