// A small project whose every region plane holds bytes of its own, for the save tests.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/project/terrain_project.hpp"
#include "core/store/dense_planes.hpp"

namespace quarrend::io::test_projects {

// 1100 × 600 cells: three by two regions, the last column and row partial.
inline core::TerrainProject varied() {
  core::TerrainProject p = core::TerrainProject::new_flat(1100, 600).value();
  core::DensePlanes& planes = *p.planes.dense();
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      const uint64_t i = z * p.width + x;
      planes.heights[i] = 64.0f + 20.0f * std::sin(static_cast<float>(x) * 0.03f) + static_cast<float>(z % 7);
      planes.surface[i] = static_cast<uint8_t>((x / 9 + z / 4) % 5);
    }
  }
  return p;
}

}  // namespace quarrend::io::test_projects
