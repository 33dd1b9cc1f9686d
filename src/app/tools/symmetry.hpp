// The symmetry tool's guides (a centre and an optional second point of the mirror axis) and the
// dab positions they give: the dab itself, then its mirror image or its rotational copies.
//
// Plain data, interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quarrend::app {

// One dab position: cell x, cell z and the brush rotation in degrees.
struct SymmetryImage {
  int64_t x = 0;
  int64_t z = 0;
  float rotation = 0.0f;
  bool operator==(const SymmetryImage&) const = default;
};

struct SymmetryState {
  std::optional<std::pair<int64_t, int64_t>> centre;
  std::optional<std::pair<int64_t, int64_t>> axis;  // a second point: mirror mode
  uint32_t copies = 2;
  bool centre_selected = false;
  bool axis_selected = false;
  std::optional<size_t> dragged;

  // The dab positions of a dab at (x, z) with `rotation`; the first is the dab itself.
  std::vector<SymmetryImage> images(int64_t x, int64_t z, float rotation) const;
};

}  // namespace quarrend::app
