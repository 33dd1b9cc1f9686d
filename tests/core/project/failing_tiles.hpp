// A paged project whose tiles are read from an in-memory stand-in of a project file, with chosen
// tiles that cannot be read: for tests of how whole-map and batched operations meet faults. Tiles
// written back are kept, so a budget below one tile (every walk evicts and reloads) loses nothing.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/store/dense_planes.hpp"
#include "core/store/residency.hpp"

namespace quarrend::core::testing {

inline TerrainProject paged_project(uint64_t width, uint64_t depth, std::set<uint64_t> unreadable = {},
                                    uint64_t budget = uint64_t{1} << 40) {
  TerrainProject p = TerrainProject::new_flat(width, depth).value();
  auto stored = std::make_shared<std::map<uint64_t, std::vector<Bytes>>>();
  ProjectRegions regions;
  const uint64_t tiles_x = tiles_along(width);
  regions.read_region_blobs = [=](uint64_t t) -> Result<std::vector<Bytes>> {
    if (unreadable.count(t)) return Error(ErrorKind::Io, "tile " + std::to_string(t) + " is unreadable");
    if (auto it = stored->find(t); it != stored->end()) return it->second;
    const auto [w, d] = tile_extent(width, depth, t % tiles_x, t / tiles_x);
    // Kept as if written: a walk that reloads a tile many times encodes its blank once.
    QRN_TRY(std::vector<Bytes> blank, Tile::blank(w, d).encode_dense_all());
    return (*stored)[t] = std::move(blank);
  };
  regions.write_region_blobs = [=](uint64_t t, std::span<const Bytes> blobs) -> Status {
    (*stored)[t] = std::vector<Bytes>(blobs.begin(), blobs.end());
    return ok();
  };
  // Whole tiles are written back and read again: a store of planes only has no way to write into
  // a project's regions, and would keep every changed tile resident whatever the budget.
  p.planes = PlaneStorage(TileStore::with_backing(width, depth, Backing::project(std::move(regions)), budget, false));
  residency::testing::reset();
  return p;
}

}  // namespace quarrend::core::testing
