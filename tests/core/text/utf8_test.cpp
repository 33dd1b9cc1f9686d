#include "core/text/utf8.hpp"

#include <gtest/gtest.h>

namespace quarrend::utf8 {
namespace {

TEST(Utf8, ValidityAndLossyRepair) {
  struct Case {
    std::string in;
    bool valid;
    std::string lossy;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"Größe €😀", true, "Größe €😀"},
      {"a\xFF" "b", false, "a" + r + "b"},
      {"\xC0\xAF", false, r + r},                // overlong
      {"\xED\xA0\x80", false, r + r + r},        // surrogate
      {"\xF4\x90\x80\x80", false, r + r + r + r},  // past U+10FFFF
      {"\xE2\x82", false, r},                    // truncated: one maximal subpart
      {"\xE2\x82x", false, r + "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid(c.in), c.valid) << c.in;
    EXPECT_EQ(lossy(c.in), c.lossy) << c.in;
  }
}

}  // namespace
}  // namespace quarrend::utf8
