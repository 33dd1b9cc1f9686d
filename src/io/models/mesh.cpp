/*
 * Computes vertex normals by adding each triangle's cross product to its three corners, then
 * scaling each sum to unit length.
 */
#include "io/models/mesh.hpp"

#include <cmath>

namespace quarrend::io::models {

void Mesh::recompute_normals() {
  normals.assign(positions.size(), {0.0f, 0.0f, 0.0f});
  const size_t n = positions.size();
  for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
    const uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    const auto& p0 = positions[i0];
    const auto& p1 = positions[i1];
    const auto& p2 = positions[i2];
    // Corners (0, 0, 0), (2, 0, 0) and (0, 2, 0) give the face vector (0, 0, 4), whose length is
    // twice the area of 2.
    const float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
    const float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
    // Not normalized: a larger triangle weighs more in its corners' normals.
    const std::array<float, 3> face{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    for (uint32_t i : {i0, i1, i2}) {
      for (int c = 0; c < 3; ++c) normals[i][c] += face[c];
    }
  }
  for (auto& v : normals) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Also false for a NaN length, so a vertex with NaN coordinates gets the default normal.
    if (len > 1e-6f) {
      v = {v[0] / len, v[1] / len, v[2] / len};
    } else {
      v = {0.0f, 1.0f, 0.0f};
    }
  }
}

}  // namespace quarrend::io::models
