#include "core/worldgen/target_version.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quarrend::core::worldgen {
namespace {

TEST(TargetVersion, RowsHoldTheValuesOfEachFamily) {
  const TargetVersion a = TargetVersion::V1_19, b = TargetVersion::V1_20_5, c = TargetVersion::V26_1;
  EXPECT_EQ(a.label(), "1.19 - 1.20.4");
  EXPECT_EQ(b.label(), "1.20.5 - 1.21.11");
  EXPECT_EQ(c.label(), "26.1+");
  EXPECT_EQ(a.version_name(), "1.20.1");
  EXPECT_EQ(b.version_name(), "1.20.5");
  EXPECT_EQ(c.version_name(), "26.1");
  EXPECT_EQ(a.data_version(), 3465u);
  EXPECT_EQ(b.data_version(), 3837u);
  EXPECT_EQ(c.data_version(), 4786u);
  EXPECT_EQ(a.pack_format(), 15u);
  EXPECT_EQ(b.pack_format(), 41u);
  EXPECT_EQ(c.pack_format(), 101u);
  EXPECT_EQ(a.compression(), 2);
  EXPECT_EQ(b.compression(), 4);
  EXPECT_EQ(c.compression(), 4);
  EXPECT_FALSE(a.dimension_folders());
  EXPECT_FALSE(b.dimension_folders());
  EXPECT_TRUE(c.dimension_folders());
  EXPECT_EQ(a.min_version(), (VersionTriple{1, 19, 0}));
  EXPECT_EQ(b.max_version(), (VersionTriple{1, 21, 11}));
  EXPECT_EQ(c.max_version(), std::nullopt);
  EXPECT_EQ(c.index(), 2u);
}

TEST(TargetVersion, VersionTextsMapToTheirFamily) {
  struct Case {
    std::string text;
    std::optional<TargetVersion::Family> expected;
  };
  const std::optional<TargetVersion::Family> none;
  const Case cases[] = {
      {"1.19", TargetVersion::V1_19},
      {"1.19.4", TargetVersion::V1_19},
      {"1.20", TargetVersion::V1_19},
      {"1.20.4", TargetVersion::V1_19},
      {"1.20.5", TargetVersion::V1_20_5},
      {"1.21", TargetVersion::V1_20_5},
      {"1.21.11", TargetVersion::V1_20_5},
      {"26.1", TargetVersion::V26_1},
      {"26.1.2", TargetVersion::V26_1},
      {"27", TargetVersion::V26_1},
      {"30.0", TargetVersion::V26_1},
      {"1", none},
      {"1.18.2", none},
      {"1.21.12", none},
      {"26", none},
      {"26.0", none},
      {"2.0", none},
      {"1.22", none},
      {"25.9", none},
      {"26.1+", none},
      {"1.19 - 1.20.4", none},
      {" 1.20.1 ", TargetVersion::V1_19},
      {"\t1.20.1\xE3\x80\x80", TargetVersion::V1_19},  // tab and an ideographic space
      {"1. 20", none},
      {"1.20.1.7", TargetVersion::V1_19},
      {"1.20.1.x", TargetVersion::V1_19},
      {"1.20.", none},
      {"1..20", none},
      {"+1.+21.+3", TargetVersion::V1_20_5},
      {"-1.20", none},
      {"1.-20", none},
      {"+.20", none},
      {"1.20.4294967296", none},
      {"1.20.0004", TargetVersion::V1_19},
      {"", none},
      {"1.2a", none},
  };
  for (const Case& c : cases) {
    const auto got = TargetVersion::from_version_str(c.text);
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << "'" << c.text << "'";
      EXPECT_EQ(got->family(), *c.expected) << "'" << c.text << "'";
    } else {
      EXPECT_FALSE(got.has_value()) << "'" << c.text << "'";
    }
  }
}

TEST(TargetVersion, EachVersionNameParsesBackToItsOwnRow) {
  for (auto f : {TargetVersion::V1_19, TargetVersion::V1_20_5, TargetVersion::V26_1}) {
    const TargetVersion t = f;
    EXPECT_EQ(TargetVersion::from_version_str(t.version_name()), t);
  }
}

}  // namespace
}  // namespace quarrend::core::worldgen
