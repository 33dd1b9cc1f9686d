// What every mesh a model reader returns must keep, checked by the model fuzz targets: positions
// and indices present, whole triangles whose indices name vertices, one normal per position,
// colours empty or one per position; and it must voxelize (or be refused) at a small resolution
// in little memory, so that a long thin model is refused rather than allocated.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "io/models/mesh.hpp"
#include "io/voxelizer/voxelizer.hpp"

inline void check_mesh_invariants(const quarrend::io::models::Mesh& m) {
  using namespace quarrend;
  if (m.positions.empty() || m.indices.empty() || m.indices.size() % 3 || m.normals.size() != m.positions.size() ||
      (!m.colors.empty() && m.colors.size() != m.positions.size())) {
    std::abort();
  }
  for (const uint32_t i : m.indices) {
    if (i >= m.positions.size()) std::abort();
  }
  const core::planes::MemFigures memory{uint64_t{1} << 26, uint64_t{1} << 26};
  auto s = io::voxelizer::voxelize_mesh_within(m, 4, true, memory);
  if (s && !s->validate()) std::abort();
}
