#include "core/text/trim.hpp"

#include <gtest/gtest.h>

namespace quarrend::core {
namespace {

TEST(TrimAscii, TrimsTheSixAsciiSpacesAtBothEndsOnly) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {" minecraft:stone\t", "minecraft:stone"},
      {"\ra b\f", "a b"},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break space is not ASCII
      {"\x1Fx\x7F", "\x1Fx\x7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_ascii(c.in), c.out) << c.in;
  static_assert(trim_ascii("  a ") == "a");
}

}  // namespace
}  // namespace quarrend::core
