// Reads the declared inputs (first byte even) or outputs (odd) of a Script node from arbitrary
// fixed-width bytes under a byte budget, as legacy metadata holds them. What reads must encode to
// bytes that read back to the same bytes; reading never crashes and never reserves unbounded
// memory.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/codec/fixed.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/nodes/kinds/script_ports.hpp"

using namespace quarrend;
using namespace quarrend::core;

namespace {

template <class T>
void check(ByteSpan bytes) {
  fixed::Reader r = fixed::Reader::bounded(bytes, 0, bytes.size());
  auto first = rec::decode<std::vector<T>>(r);
  if (!first) return;
  const Bytes b1 = rec::encode_to_bytes(*first);
  auto again = rec::decode_bytes<std::vector<T>>(b1);
  if (!again || rec::encode_to_bytes(*again) != b1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const ByteSpan body(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    check<ScriptInput>(body);
  } else {
    check<ScriptOutput>(body);
  }
  return 0;
}
