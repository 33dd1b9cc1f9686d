// Feeds arbitrary text to the OBJ reader: a mesh it returns must keep the readers' invariants
// (mesh_invariants.hpp) and carry no colours.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mesh_invariants.hpp"
#include "io/models/obj.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto mesh = quarrend::io::models::load_obj_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!mesh) return 0;
  if (!mesh->colors.empty()) std::abort();
  check_mesh_invariants(*mesh);
  return 0;
}
