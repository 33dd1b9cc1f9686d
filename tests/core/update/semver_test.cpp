#include "core/update/semver.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarrend::core::update {
namespace {

SemVer must(std::string_view text) {
  Result<SemVer> v = parse_semver(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? "" : v.error().to_string());
  return v ? *v : SemVer{};
}

TEST(SemVer, ReadsEveryPart) {
  const SemVer v = must("1.10.2-rc.1+build.007");
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 10u);
  EXPECT_EQ(v.patch, 2u);
  EXPECT_EQ(v.pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(v.build, (std::vector<std::string>{"build", "007"}));
}

TEST(SemVer, RefusesTextsOutsideTheStrictForm) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"v1.10.3", "unexpected character 'v' while parsing major version number"},
      {"1.10", "unexpected end of input while parsing minor version number"},
      {"", "empty string, expected a semver version"},
      {" 1.2.3", "unexpected character ' ' while parsing major version number"},
      {"01.2.3", "invalid leading zero in major version number"},
      {"1.2.3-01", "invalid leading zero in pre-release identifier"},
      {"1.2.3-", "empty identifier in pre-release"},
      {"1.2.3-a..b", "empty identifier in pre-release"},
      {"1.2.3+", "empty identifier in build metadata"},
      {"1.2.3-a_b", "unexpected character '_' while parsing pre-release"},
      {"1.2.3x", "unexpected character 'x' while parsing patch version number"},
      {"1.2.3.4", "unexpected character '.' while parsing patch version number"},
      {"18446744073709551616.0.0", "value out of range in major version number"},
  };
  for (const Case& c : cases) {
    Result<SemVer> v = parse_semver(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().message(), c.message) << c.text;
  }
  // Leading zeros are allowed in build metadata, and the biggest number fits.
  EXPECT_TRUE(parse_semver("1.2.3+001").has_value());
  EXPECT_TRUE(parse_semver("18446744073709551615.0.0").has_value());
}

// The standard's own precedence example, each lower than the next, then the tie-break on build
// metadata that the program adds.
TEST(SemVer, PrecedenceFollowsTheStandardThenBuildMetadata) {
  const std::vector<const char*> ascending = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",  "1.0.0-beta.2", "1.0.0-beta.11",
      "1.0.0-rc.1",  "1.0.0",         "1.0.0+0",          "1.0.0+1.a",   "1.0.0+2",      "1.0.0+10",
      "1.0.0+a",     "1.0.1",         "1.9.0",            "1.10.0",      "1.11.0",       "2.0.0",
  };
  for (size_t i = 0; i < ascending.size(); ++i) {
    for (size_t j = 0; j < ascending.size(); ++j) {
      const int c = compare(must(ascending[i]), must(ascending[j]));
      const int want = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(c, want) << ascending[i] << " vs " << ascending[j];
    }
  }
}

}  // namespace
}  // namespace quarrend::core::update
