// Feeds arbitrary bytes to decode_nbt, the NBT reader with the rules for other tools' files.
// Whatever it accepts is a compound that writes back, unless a string outgrows the NBT limit once
// re-encoded in modified UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/import/schematic/schematic_nbt.hpp"

using namespace quarrend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Result<io::schems::Nbt> root = io::schems::decode_nbt(ByteSpan(data, size));
  if (!root) return 0;
  if (!root->get<io::schems::Nbt::Compound>()) std::abort();
  Result<Bytes> written = io::schems::encode_root(*root);
  if (!written && written.error().to_string().find("an NBT string can hold") == std::string::npos) std::abort();
  return 0;
}
