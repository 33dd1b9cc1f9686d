// Feeds arbitrary bytes (plain or gzip NBT) to the Sponge reader with a small memory budget. What
// it accepts must be a valid schematic.
#include <cstdint>
#include <cstdlib>

#include "io/import/schematic/sponge.hpp"

using namespace quarrend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<core::Schematic> s = io::schems::load_schematic_bytes(Bytes(data, data + size), uint64_t{64} << 20);
  if (s && !s->validate()) std::abort();
  return 0;
}
