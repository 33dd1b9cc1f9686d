// Opens arbitrary bytes as a project file the paged way, with a budget of one tile, the way the
// open thread does for a map larger than memory. Nothing may crash, write outside the map or
// allocate beyond the checked sizes; whatever opens must equal the dense open of the same file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/store/dense_planes.hpp"
#include "core/store/tile_store.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/paged_load.hpp"
#include "memory_file.hpp"
#include "same_cells.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  const std::string path = fuzz::memory_file_holding(data, size);
  // Keep runs small enough for the fuzzer's memory limit (a dense twin is opened to compare).
  auto header = io::decode_header(ByteSpan(data, size));
  if (header && uint64_t{header->regions_x} * header->regions_z > 16) return 0;
  auto paged = io::load_project_paged(path, nullptr, core::TileStore::kTileBytes);
  if (!paged) return 0;
  auto dense = io::load_project(path, nullptr);
  if (!dense) return 0;  // the dense way also checks biome indices, which pages never decode
  if (paged->index != dense->index || paged->project.width != dense->project.width) std::abort();
  auto cells = paged->project.planes.clone();
  if (!cells) return 0;
  if (!fuzz::same_cells(*cells->dense(), *dense->project.planes.dense())) std::abort();
  return 0;
}
