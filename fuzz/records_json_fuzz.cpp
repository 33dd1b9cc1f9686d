// Reads layer records from arbitrary JSON text (the first byte picks the record type). A record
// that reads must write text that reads back and writes the same text again, through the text and
// through the value tree; reading never crashes, whatever the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/codec/record_json.hpp"
#include "record_types.hpp"

using namespace quarrend;
using namespace quarrend::core;

namespace {

template <class T>
struct Check {
  static void run(std::string_view text) {
    auto first = rec::from_json_text<T>(text);
    if (!first) return;
    // Infinities become null and then NaN, so the first rewrite normalises; from then on the text
    // is stable.
    const std::string t1 = rec::to_json_text(*first);
    auto second = rec::from_json_text<T>(t1);
    if (!second) std::abort();
    if (rec::to_json_text(*second) != t1) std::abort();
    auto from_tree = rec::from_json_value<T>(rec::to_json_value(*second));
    if (!from_tree || rec::to_json_text(*from_tree) != t1) std::abort();
  }
};

constexpr auto kChecks = fuzz::table_of<Check, void (*)(std::string_view)>(fuzz::JsonRecordTypes{});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kChecks[data[0] % kChecks.size()](std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
