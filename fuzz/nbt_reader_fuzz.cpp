// Feeds arbitrary bytes to the NBT reader. Whatever it accepts must write back (unless a string
// grows past the NBT limit when re-encoded in modified UTF-8), and what was written must read
// again and write the very same bytes: writing normalizes once (an empty list of any element type
// is written as a list of End), then reading and writing are each other's inverse.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/anvil/nbt_reader.hpp"

using quarrend::Bytes;
using quarrend::ByteSpan;
using namespace quarrend::io::anvil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto first = read_nbt(ByteSpan(data, size));
  if (!first) return 0;
  Bytes written;
  if (auto w = write_named_tag(written, first->name, first->value); !w) {
    if (w.error().to_string().find("an NBT string can hold") == std::string::npos) std::abort();
    return 0;
  }
  auto second = read_nbt(written);
  if (!second || second->name != first->name) std::abort();
  Bytes again;
  if (!write_named_tag(again, second->name, second->value) || again != written) std::abort();
  auto third = read_nbt(again);
  if (!third || !(third->value == second->value)) std::abort();
  return 0;
}
