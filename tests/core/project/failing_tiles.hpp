// A paged project whose tiles are read from an in-memory stand-in of a project file, with chosen
// tiles that cannot be read: for tests of how whole-map and batched operations meet faults.
#pragma once

#include <memory>
#include <set>

#include "core/project/terrain_project.hpp"
#include "core/store/dense_planes.hpp"
#include "core/store/residency.hpp"

namespace quarrend::core::testing {

inline TerrainProject paged_project(uint64_t width, uint64_t depth, std::set<uint64_t> unreadable = {}) {
  TerrainProject p = TerrainProject::new_flat(width, depth).value();
  ProjectRegions regions;
  const uint64_t tiles_x = tiles_along(width);
  regions.read_region_blobs = [=](uint64_t t) -> Result<std::vector<Bytes>> {
    if (unreadable.count(t)) return Error(ErrorKind::Io, "tile " + std::to_string(t) + " is unreadable");
    const auto [w, d] = tile_extent(width, depth, t % tiles_x, t / tiles_x);
    return Tile::blank(w, d).encode_dense_all();
  };
  regions.write_region_blobs = [](uint64_t, std::span<const Bytes>) -> Status { return ok(); };
  p.planes = PlaneStorage(TileStore::with_backing(width, depth, Backing::project(std::move(regions)),
                                                  uint64_t{1} << 40, true));
  residency::testing::reset();
  return p;
}

}  // namespace quarrend::core::testing
