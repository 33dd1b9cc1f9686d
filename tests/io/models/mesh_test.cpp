#include "io/models/mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrend::io::models {
namespace {

TEST(MeshNormals, AreAreaWeightedWithoutDegenerateTrianglesOrLooseVertices) {
  Mesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},  // a triangle facing +z
                 {2, 0, 0}, {4, 0, 0},             // collinear with vertex 0: no area
                 {9, 9, 9},                        // no triangle
                 {0, 0, 0}, {0, 0, 4}, {4, 0, 0}}; // a larger triangle facing +y
  m.indices = {0, 1, 2, 0, 3, 4, 6, 7, 8, 6, 99, 7, 0, 1};  // out of range and partial groups skipped
  m.recompute_normals();
  ASSERT_EQ(m.normals.size(), m.positions.size());
  for (int v : {0, 1, 2}) EXPECT_EQ(m.normals[v], (std::array<float, 3>{0, 0, 1})) << v;
  EXPECT_EQ(m.normals[3], (std::array<float, 3>{0, 1, 0}));  // only the degenerate triangle: fallback
  EXPECT_EQ(m.normals[5], (std::array<float, 3>{0, 1, 0}));
  for (int v : {6, 7, 8}) EXPECT_EQ(m.normals[v], (std::array<float, 3>{0, 1, 0})) << v;
}

TEST(MeshNormals, SharedVerticesWeighLargerFacesMore) {
  Mesh m;
  // Vertex 0 is the corner of a unit triangle facing +z and of a triangle four times as large
  // facing +x.
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 0, 2}};
  m.indices = {0, 1, 2, 0, 3, 4};
  m.recompute_normals();
  const float len = std::sqrt(1.0f + 16.0f);
  EXPECT_NEAR(m.normals[0][0], 4.0f / len, 1e-6f);
  EXPECT_NEAR(m.normals[0][1], 0.0f, 1e-6f);
  EXPECT_NEAR(m.normals[0][2], 1.0f / len, 1e-6f);
}

}  // namespace
}  // namespace quarrend::io::models
