// Feeds arbitrary text to the OBJ reader: a mesh it returns must keep the reader's invariants
// (positions and indices present, every index naming a vertex, one normal per position, no
// colours) and must voxelize (or be refused) without crashing at a small resolution.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "io/models/obj.hpp"
#include "io/voxelizer/voxelizer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  auto mesh = io::models::load_obj_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!mesh) return 0;
  const auto& m = *mesh;
  if (m.positions.empty() || m.indices.empty() || m.indices.size() % 3 || m.normals.size() != m.positions.size() ||
      !m.colors.empty()) {
    std::abort();
  }
  for (const uint32_t i : m.indices) {
    if (i >= m.positions.size()) std::abort();
  }
  // Small grids only: 4 blocks along the smallest side, and little memory, so that a long thin
  // model is refused rather than allocated.
  const core::planes::MemFigures memory{uint64_t{1} << 26, uint64_t{1} << 26};
  auto s = io::voxelizer::voxelize_mesh_within(m, 4, false, memory);
  if (s && !s->validate()) std::abort();
  return 0;
}
