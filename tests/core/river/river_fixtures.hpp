// Small fixtures of the river tests: a control point without its own width, depth or tangent, and
// a dense project of one height.
#pragma once

#include <optional>

#include "core/path/path_set.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::river::fixtures {

inline PathPoint pt(float x, float z) { return PathPoint{x, z, std::nullopt, std::nullopt, std::nullopt}; }

inline TerrainProject flat(uint64_t w, uint64_t d, float height) {
  TerrainProject p = TerrainProject::new_flat(w, d).value();
  for (uint64_t i = 0; i < w * d; ++i) p.set_height_at(i, height);
  return p;
}

}  // namespace quarrend::core::river::fixtures
