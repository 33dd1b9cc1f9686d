// A flat project of side × side cells whose heights vary pseudo-randomly between 0 and 199: the
// evaluator benchmarks' input, made once per side.
#pragma once

#include <cstdint>

#include "core/project/terrain_project.hpp"

namespace quarrend::core {

template <uint64_t Side>
const TerrainProject& varied_height_project() {
  static const TerrainProject p = [] {
    TerrainProject t = TerrainProject::new_flat(Side, Side).value();
    for (uint64_t i = 0; i < Side * Side; ++i) t.set_height_at(i, static_cast<float>((i * 2654435761u) % 200));
    return t;
  }();
  return p;
}

}  // namespace quarrend::core
