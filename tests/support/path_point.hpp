// A path control point at (x, z) with an optional own width, spelled briefly for tables of paths.
#pragma once

#include <optional>

#include "core/path/path_set.hpp"

namespace quarrend::test {

inline core::PathPoint path_point(float x, float z, std::optional<float> width = std::nullopt) {
  core::PathPoint p;
  p.x = x;
  p.z = z;
  p.width = width;
  return p;
}

}  // namespace quarrend::test
