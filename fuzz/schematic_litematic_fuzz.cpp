// Feeds arbitrary bytes (plain or gzip NBT) to the Litematica reader with a small memory budget.
// What it accepts must be a valid schematic with air at index 0.
#include <cstdint>
#include <cstdlib>

#include "io/import/schematic/litematica.hpp"

using namespace quarrend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<core::Schematic> s = io::schems::load_litematic_bytes(Bytes(data, data + size), uint64_t{64} << 20);
  if (s && (!s->validate() || s->palette.at(0) != "minecraft:air")) std::abort();
  return 0;
}
