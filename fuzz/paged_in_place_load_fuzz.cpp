// Opens arbitrary bytes as a project file the way the headless export opens a map larger than
// memory: paged in place, the store reading its tiles from the file itself, with a budget of one
// tile. Nothing may crash, read outside the file or allocate beyond the checked sizes; whatever
// opens must read, tile by tile, what the dense open of the same file holds. Then the file is cut
// short under the open store, as a file truncated during an export is: every tile read after that
// fails, and none may crash.
#include <fcntl.h>
#include <unistd.h>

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
  auto paged = io::load_project_paged_in_place(path, nullptr, core::TileStore::kTileBytes);
  if (!paged) return 0;
  core::TileStore& store = *paged->project.planes.store();
  auto dense = io::load_project(path, nullptr);
  if (dense) {
    if (paged->index != dense->index || paged->project.width != dense->project.width) std::abort();
    // A tile whose slots do not decode fails the copy; the dense open refuses such a file too, but
    // the biome check of the dense way has no twin in the pages.
    if (auto cells = paged->project.planes.clone()) {
      if (!fuzz::same_cells(*cells->dense(), *dense->project.planes.dense())) std::abort();
    }
  }
  // Cut short: a tile not resident now must fail to load, whatever its slots were.
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size / 2)) != 0) std::abort();
  ::close(fd);
  for (uint64_t tz = 0; tz < store.tiles_z(); ++tz) {
    for (uint64_t tx = 0; tx < store.tiles_x(); ++tx) {
      const bool resident = store.is_resident(tx, tz);
      if (!store.get_or_fault(tx, tz) && resident) std::abort();
      if (store.is_resident(tx, tz) && !resident && size != size / 2) std::abort();
    }
  }
  return 0;
}
