// Feeds arbitrary bytes to the GLB reader: nothing may crash, read out of bounds or allocate
// without a bound, and a mesh it returns must keep the readers' invariants (mesh_invariants.hpp).
#include <cstdint>

#include "mesh_invariants.hpp"
#include "io/models/gltf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto mesh = quarrend::io::models::load_gltf_bytes(quarrend::ByteSpan(data, size));
  if (mesh) check_mesh_invariants(*mesh);
  return 0;
}
