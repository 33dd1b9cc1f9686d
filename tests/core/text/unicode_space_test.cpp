#include "core/text/unicode_space.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarrend::core {
namespace {

// The UTF-8 encodings of the 25 characters with the White_Space property, written out by hand.
const char* const kSpaces[] = {"\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
                               "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
                               "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                               "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
                               "\xE3\x80\x80"};

TEST(UnicodeSpace, TrimsEveryWhiteSpaceCharacterAtBothEndsOnly) {
  ASSERT_EQ(std::size(kSpaces), 25u);
  for (const char* w : kSpaces) {
    const std::string text = std::string(w) + w + "a" + w + "b" + w;
    EXPECT_EQ(trim_unicode_space(text), "a" + std::string(w) + "b") << w;
  }
}

TEST(UnicodeSpace, KeepsOtherCharactersAndInvalidForms) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {" \xE3\x80\x80 ", ""},
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},    // zero width space has no White_Space property
      {"\xC0\xA0" "x\xC0\xA0", "\xC0\xA0" "x\xC0\xA0"},  // an overlong space is invalid text, not space
      {"x\xA0", "x\xA0"},                          // a lone continuation byte
      {"\xE2\x80", "\xE2\x80"},                    // a cut sequence
      {"\xC3\xA9 ", "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_space(c.in), c.out);
}

}  // namespace
}  // namespace quarrend::core
