// Feeds arbitrary JSON (as an agent call would pass it) to the constraint-set value-tree reader; a
// set it accepts must give back the same set from its own value tree (texts compared, as NaN
// bounds compare unequal).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/codec/json_parser.hpp"
#include "core/codec/record_json.hpp"
#include "core/layers/constraints.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = json::parse(text);
  if (!tree) return 0;
  auto read = brush::constraint_preset_from_value(std::move(*tree));
  if (!read) return 0;
  auto again = brush::constraint_preset_from_value(rec::to_json_value(*read));
  if (!again) std::abort();
  if (brush::constraint_preset_to_text(*again) != brush::constraint_preset_to_text(*read)) std::abort();
  return 0;
}
