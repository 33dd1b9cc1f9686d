// Whether two openings of one project file hold the same cells, plane by plane.
#pragma once

#include <cstring>

#include "core/store/dense_planes.hpp"

namespace quarrend::fuzz {

// Heights compare by their bits: a NaN height is a value the file may hold.
inline bool same_cells(const core::DensePlanes& a, const core::DensePlanes& b) {
  return a.heights.size() == b.heights.size() &&
         std::memcmp(a.heights.data(), b.heights.data(), a.heights.size() * sizeof(float)) == 0 &&
         a.surface == b.surface && a.water == b.water && a.fluid == b.fluid && a.biome == b.biome;
}

}  // namespace quarrend::fuzz
