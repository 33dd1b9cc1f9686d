// Decodes arbitrary bytes as a project's meta slot, as an older file's fixed-width chain when they
// are not JSON. Nothing may crash or reserve memory a count merely claims; a chain that decodes
// names at most one warning per part after the meta record, and its meta saves as the current
// JSON meta that reads back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/codec/record_json.hpp"
#include "io/project_file/meta.hpp"

using namespace quarrend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> warnings;
  Result<io::Meta> meta = io::decode_meta(ByteSpan(data, size), 2, &warnings);
  if (warnings.size() > 2) std::abort();
  if (!meta) return 0;
  const std::string text = core::rec::to_json_text(*meta);
  if (!io::decode_meta(as_bytes(text), 2).has_value()) std::abort();
  return 0;
}
