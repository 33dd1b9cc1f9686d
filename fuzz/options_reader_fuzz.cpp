// Feeds arbitrary text to the options.json reader; a record it accepts must write a text that
// reads back to the same record (NaN floats aside, which compare unequal to themselves).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/kit/settings/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = quarrend::app::Options::from_json_text(text);
  if (!read) return 0;
  const std::string written = read->to_json_text();
  auto again = quarrend::app::Options::from_json_text(written);
  if (!again) std::abort();
  if (again->to_json_text() != written) std::abort();
  return 0;
}
