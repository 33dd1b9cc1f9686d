// Feeds arbitrary bytes to the project-file index decoder; an index it accepts must encode back to
// the bytes it was read from, and its end offset must cover every reserved slot.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "io/project_file/container.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  auto index = io::decode_file_index(ByteSpan(data, size));
  if (!index) return 0;
  const Bytes again = io::encode_file_index(*index);
  if (again.size() != io::file_index_size(index->regions.size(), index->objects.size())) std::abort();
  if (again.size() > size || std::memcmp(again.data(), data, again.size()) != 0) std::abort();
  const uint64_t eof = io::compute_eof(0, size, *index, 0, 0);
  for (const io::SlotEntry& e : index->regions) {
    if (e.capacity != 0 && eof - e.capacity < e.offset && eof != UINT64_MAX) std::abort();
  }
  return 0;
}
