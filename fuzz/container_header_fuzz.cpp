// Feeds arbitrary bytes to the project-file header decoder; a header it accepts must encode back to
// the 64 bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "io/project_file/container.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend;
  auto header = io::decode_header(ByteSpan(data, size));
  if (!header) return 0;
  if (size < io::kHeaderSize || header->version > io::kProjectVersion) std::abort();
  const auto again = io::encode_header(*header);
  if (std::memcmp(again.data(), data, io::kHeaderSize) != 0) std::abort();
  return 0;
}
