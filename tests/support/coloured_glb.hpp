// A GLB cube of side `side` from the origin whose every corner carries one RGBA colour, for the
// model import's tests: it loads with colours, so it voxelizes into one wool colour.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/glb_writer.hpp"

namespace quarrend::test {

inline Bytes coloured_cube_glb(std::array<float, 4> rgba, float side = 1.0f) {
  GlbWriter glb;
  std::vector<float> positions, colours;
  for (int i = 0; i < 8; ++i) {
    for (int a = 0; a < 3; ++a) positions.push_back((i >> a) & 1 ? side : 0.0f);
    colours.insert(colours.end(), rgba.begin(), rgba.end());
  }
  const std::vector<uint16_t> indices = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                         2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
  const int pos = glb.add_floats(positions, "VEC3");
  const int col = glb.add_floats(colours, "VEC4");
  const int idx = glb.add_indices<uint16_t>(indices);
  glb.doc["meshes"] = {{{"primitives", {{{"attributes", {{"POSITION", pos}, {"COLOR_0", col}}}, {"indices", idx}}}}}};
  glb.doc["nodes"] = {{{"mesh", 0}}};
  glb.doc["scenes"] = {{{"nodes", {0}}}};
  glb.doc["scene"] = 0;
  return glb.bytes();
}

}  // namespace quarrend::test
