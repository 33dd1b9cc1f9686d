// Decodes layer records from arbitrary bytes (the first byte picks the record type) with the
// slice and the bounded reader. Both readers agree; a record that decodes re-encodes to exactly
// the bytes it was read from, at the size the size pass computes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/codec/record_fixed.hpp"
#include "record_types.hpp"

using namespace quarrend;
using namespace quarrend::core;

namespace {

template <class T>
struct Check {
  static void run(ByteSpan in) {
    fixed::Reader slice = fixed::Reader::slice(in);
    auto a = rec::decode<T>(slice);
    fixed::Reader bounded = fixed::Reader::bounded(in, 0, in.size());
    auto b = rec::decode<T>(bounded);
    if (a.has_value() != b.has_value()) std::abort();
    if (!a) return;
    const Bytes again = rec::encode_to_bytes(*a);
    if (again.size() != slice.position() || again.size() != rec::encoded_size(*a)) std::abort();
    if (std::memcmp(again.data(), in.data(), again.size()) != 0) std::abort();
    if (rec::encode_to_bytes(*b) != again || rec::hash(*a) != rec::hash(*b)) std::abort();
  }
};

constexpr auto kChecks = fuzz::table_of<Check, void (*)(ByteSpan)>(fuzz::FixedRecordTypes{});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kChecks[data[0] % kChecks.size()](ByteSpan(data + 1, size - 1));
  return 0;
}
