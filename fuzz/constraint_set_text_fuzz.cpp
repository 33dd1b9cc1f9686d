// Feeds arbitrary text to the constraint-set file reader; a set it accepts must write a text that
// reads back and writes the same text again (NaN bounds read back as NaN, so texts are compared,
// not sets).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/layers/constraints.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quarrend::core::brush;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = constraint_preset_from_text(text);
  if (!read) return 0;
  const std::string written = constraint_preset_to_text(*read);
  auto again = constraint_preset_from_text(written);
  if (!again) std::abort();
  if (constraint_preset_to_text(*again) != written) std::abort();
  return 0;
}
