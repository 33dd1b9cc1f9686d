// Feeds arbitrary bytes to the GLB reader: nothing may crash, read out of bounds or allocate
// without a bound, and a mesh it returns must keep the reader's invariants (indices naming
// vertices, one normal per position, colours empty or one per position) and voxelize at a small
// resolution.
#include <cstdint>
#include <cstdlib>

#include "io/models/gltf.hpp"
#include "io/voxelizer/voxelizer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  auto mesh = io::models::load_gltf_bytes(ByteSpan(data, size));
  if (!mesh) return 0;
  const auto& m = *mesh;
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
  return 0;
}
