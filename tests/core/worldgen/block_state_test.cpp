#include "core/worldgen/block_state.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace quarrend::core::worldgen {
namespace {

using core::BlockMix;
using core::BlockProperty;
using core::PropType;

BlockProperty prop(std::string name, PropType kind, std::string value = "", bool random = false, bool height = false,
                   int64_t min = 0, int64_t max = 0) {
  return BlockProperty{std::move(name), kind, random, height, std::move(value), min, max};
}

BlockProperty number(std::string name, int64_t min, int64_t max, bool random, bool height) {
  return prop(std::move(name), PropType::Number, "", random, height, min, max);
}

TEST(SetProperty, RewritesTheBracketedList) {
  struct Case {
    std::string_view state, key, value, expected;
  };
  const Case cases[] = {
      {"minecraft:stone", "axis", "y", "minecraft:stone[axis=y]"},
      {"minecraft:stone[]", "axis", "y", "minecraft:stone[axis=y]"},
      {"minecraft:oak_log[ axis=x , waterlogged=false ]", "axis", "y", "minecraft:oak_log[waterlogged=false,axis=y]"},
      {"minecraft:oak_log[axis=x,waterlogged=false]", "axis", "y", "minecraft:oak_log[waterlogged=false,axis=y]"},
      {"a[b", "k", "v", "a[b[k=v]"},
      {"a]x[", "k", "v", "a]x[[k=v]"},
      {"a[x=1,,y=2]tail", "z", "3", "a[x=1,y=2,z=3]"},
      {"a[axis2=1]", "axis", "y", "a[axis2=1,axis=y]"},
  };
  for (const Case& c : cases) EXPECT_EQ(set_property(c.state, c.key, c.value), c.expected) << c.state;
}

TEST(ApplyFixed, WritesFixedValuesByKind) {
  BlockMix mix{"minecraft:x", 1.0f,
               {prop("a", PropType::Boolean, "True"), prop(" b ", PropType::Boolean, " true "),
                prop("n", PropType::Number, "abc"), prop("m", PropType::Number, "  +12 "),
                prop("z", PropType::Number, "007"), prop("s", PropType::String, "  "),
                prop("t", PropType::String, " oak "), prop("  ", PropType::String, "ignored"),
                prop("neg", PropType::Number, "-9223372036854775808"), prop("big", PropType::Number, "9223372036854775808"),
                // A String marked random and a Boolean marked height are fixed.
                prop("r", PropType::String, "v", true), prop("h", PropType::Boolean, "true", false, true)}};
  EXPECT_EQ(apply_fixed(mix),
            "minecraft:x[a=false,b=true,n=0,m=12,z=7,t=oak,neg=-9223372036854775808,big=0,r=v,h=true]");
}

TEST(ApplyFixed, SkipsRandomAndHeightProperties) {
  BlockMix mix{" minecraft:snow ", 1.0f, {number("layers", 1, 8, true, false), number("h", 1, 3, false, true)}};
  EXPECT_EQ(apply_fixed(mix), " minecraft:snow ");
}

TEST(PropertyClasses, SplitIntoHeightAndRandomWithTrimmedNames) {
  const std::vector<BlockProperty> props = {
      number(" layers ", 1, 8, false, true),  // height
      number("age", 0, 3, true, false),       // random
      prop("lit", PropType::Boolean, "", true),  // random
      number("both", 0, 1, true, true),       // height wins
      prop("s", PropType::String, "x", true),  // fixed
      number("  ", 0, 3, true, false),        // no name: nothing
  };
  const auto h = height_props(props);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].name, "layers");
  EXPECT_EQ(h[1].name, "both");
  const auto r = random_props(props);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].name, "age");
  EXPECT_EQ(r[1].name, "lit");
}

TEST(ApplyHeightProps, SpreadsTheRangeOverTheFraction) {
  const std::vector<BlockProperty> p = {number("layers", 1, 8, false, true)};
  EXPECT_EQ(apply_height_props("s", p, true, 0.0f), "s[layers=1]");
  EXPECT_EQ(apply_height_props("s", p, true, 0.5f), "s[layers=5]");
  EXPECT_EQ(apply_height_props("s", p, true, 1.0f), "s[layers=8]");
  EXPECT_EQ(apply_height_props("s", p, true, 7.0f), "s[layers=8]");
  EXPECT_EQ(apply_height_props("s", p, true, std::numeric_limits<float>::quiet_NaN()), "s[layers=1]");
  EXPECT_EQ(apply_height_props("s", p, false, 0.0f), "s[layers=8]");
  const std::vector<BlockProperty> reversed = {number("n", 5, 2, false, true)};
  EXPECT_EQ(apply_height_props("s", reversed, false, 0.0f), "s[n=5]");
}

TEST(ApplyHeightProps, WholeSignedRangeStaysInRange) {
  const int64_t lo = std::numeric_limits<int64_t>::min();
  const int64_t hi = std::numeric_limits<int64_t>::max();
  const std::vector<BlockProperty> p = {number("n", hi, lo, false, true)};
  EXPECT_EQ(apply_height_props("s", p, true, 0.0f), "s[n=" + std::to_string(lo) + "]");
  // The step count saturates at 2^63 - 1, so the top of the range is not reached, but nothing wraps.
  EXPECT_EQ(apply_height_props("s", p, true, 1.0f), "s[n=-1]");
  EXPECT_EQ(apply_height_props("s", p, false, 1.0f), "s[n=" + std::to_string(hi) + "]");
}

TEST(ResolveRandom, IsAPureFunctionOfItsSeeds) {
  const std::vector<BlockProperty> p = {prop("lit", PropType::Boolean, "", true), number("age", 0, 3, true, false)};
  std::set<std::string> seen;
  for (uint32_t x = 0; x < 64; ++x) {
    for (uint32_t z = 0; z < 64; ++z) {
      const std::string a = resolve_random("minecraft:c", p, x, z);
      EXPECT_EQ(a, resolve_random("minecraft:c", p, x, z));
      seen.insert(a);
    }
  }
  // All eight combinations turn up over a few thousand cells, and nothing else does.
  EXPECT_EQ(seen.size(), 8u);
  for (const std::string& s : seen) EXPECT_EQ(s.rfind("minecraft:c[lit=", 0), 0u) << s;
}

TEST(ResolveRandom, MatchesTheHashForOneCell) {
  // a = 0, b = 0, first property: w = 0x9E3779B1.
  const uint32_t w = 0x9E3779B1u;
  uint32_t h = ((w ^ 0x6A09E667u) * 0x9E3779B1u) ^ (((w << 13 | w >> 19) ^ 0xBB67AE85u) * 0x85EBCA6Bu);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  const float u = static_cast<float>((h >> 8) ^ (h >> 23)) * 0x1p-24f;
  const std::vector<BlockProperty> p = {prop("b", PropType::Boolean, "", true)};
  EXPECT_EQ(resolve_random("x", p, 0, 0), u < 0.5f ? "x[b=false]" : "x[b=true]");
  // A String property ahead of it moves it to the second position.
  const std::vector<BlockProperty> shifted = {prop("s", PropType::String, "q", true), p[0]};
  const std::vector<BlockProperty> p1 = {prop("other", PropType::Boolean, "", true), p[0]};
  EXPECT_EQ(resolve_random("x", shifted, 7, 9).substr(2), resolve_random("x", p1, 7, 9).substr(resolve_random("x", p1, 7, 9).find(',') + 1));
}

TEST(EnumerateVariants, ListsEveryCombinationInOrder) {
  const auto v = enumerate_variants(
      "b", {prop("A", PropType::Boolean, "", true), prop("s", PropType::String, "x"), number("B", 1, 2, true, false)});
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, (std::vector<std::string>{"b[A=false,B=1]", "b[A=false,B=2]", "b[A=true,B=1]", "b[A=true,B=2]"}));
  const auto reversed = enumerate_variants("b", {number("n", 5, 2, true, false)});
  ASSERT_TRUE(reversed.has_value());
  EXPECT_EQ(*reversed, (std::vector<std::string>{"b[n=2]", "b[n=3]", "b[n=4]", "b[n=5]"}));
  const auto strings_only = enumerate_variants("b", {prop("s", PropType::String, "x")});
  ASSERT_TRUE(strings_only.has_value());
  EXPECT_EQ(*strings_only, std::vector<std::string>{"b"});
}

TEST(EnumerateVariants, RefusesRangesNoPaletteCouldHold) {
  const int64_t lo = std::numeric_limits<int64_t>::min();
  const int64_t hi = std::numeric_limits<int64_t>::max();
  EXPECT_FALSE(enumerate_variants("b", {number("n", lo, hi, true, false)}).has_value());
  EXPECT_FALSE(enumerate_variants("b", {number("n", 0, 65536, true, false)}).has_value());
  // 256 × 256 is exactly the limit; one more Boolean passes it.
  EXPECT_TRUE(enumerate_variants("b", {number("n", 1, 256, true, false), number("m", 1, 256, true, false)}).has_value());
  const auto over = enumerate_variants(
      "b", {number("n", 1, 256, true, false), number("m", 1, 256, true, false), prop("x", PropType::Boolean, "", true)});
  ASSERT_FALSE(over.has_value());
  EXPECT_NE(over.error().message().find("65536"), std::string::npos);
}

}  // namespace
}  // namespace quarrend::core::worldgen
