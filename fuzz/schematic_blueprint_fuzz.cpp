// Feeds arbitrary bytes to the blueprint reader with a small memory budget, and to the thumbnail
// reader. What the reader accepts must be a valid schematic with air at index 0.
#include <cstdint>
#include <cstdlib>

#include "io/import/schematic/blueprint.hpp"

using namespace quarrend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ByteSpan bytes(data, size);
  (void)io::schems::read_thumbnail_bytes(bytes);
  Result<core::Schematic> s = io::schems::load_blueprint_bytes(bytes, uint64_t{64} << 20);
  if (s && (!s->validate() || s->palette.at(0) != "minecraft:air")) std::abort();
  return 0;
}
