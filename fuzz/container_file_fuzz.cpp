// Opens arbitrary bytes as a project file the way a load does: header, index, end offset and every
// slot the index names. Nothing may crash or allocate beyond what the file holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/project_file/container.hpp"

namespace {

// One in-memory file reused by every run, reached through /proc like any path.
int memory_file() {
  static const int fd = memfd_create("container_file_fuzz", 0);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  const int fd = memory_file();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  auto file = core::File::open("/proc/self/fd/" + std::to_string(fd), core::File::Mode::Read);
  if (!file) std::abort();
  auto header = io::read_header(*file);
  if (!header) return 0;
  auto index = io::read_file_index(*file, *header);
  if (!index) return 0;
  const io::FileIndex& fi = index->index;
  if (fi.regions.size() != uint64_t{header->regions_x} * header->regions_z * header->planes_per_region) std::abort();
  const uint64_t eof =
      io::compute_eof(header->index_offset, index->tail_len, fi, header->preview.offset, header->preview.capacity);
  if (eof < header->index_offset) std::abort();
  auto touch = [&](const io::SlotEntry& e) {
    auto bytes = io::read_slot(*file, e.offset, e.len);
    if (bytes && bytes->size() != e.len) std::abort();
  };
  touch(fi.meta);
  for (const io::SlotEntry& e : fi.regions) touch(e);
  for (const io::SlotEntry& e : fi.objects) touch(e);
  if (header->preview.len != 0) touch(header->preview);
  return 0;
}
