/*
 * Exercises how Palette hands out ids and how intern_wl pairs a state with its waterlogged twin.
 * Ids are positions in names(), given in order of first use after four fixed entries, and index()
 * maps a name back to its id. Each test starts from a new palette, so the literal ids follow from
 * the order of its intern calls.
 */
#include "core/worldgen/palette.hpp"

#include <gtest/gtest.h>

namespace quarrend::core::worldgen {
namespace {

TEST(Palette, StartsWithTheFourFixedEntries) {
  Palette p;
  EXPECT_EQ(p.names(), (std::vector<std::string>{"minecraft:air", "minecraft:stone", "minecraft:bedrock",
                                                 "minecraft:deepslate"}));
  EXPECT_EQ(p.intern("minecraft:air").value(), 0);
  EXPECT_EQ(p.intern("minecraft:deepslate").value(), 3);
  EXPECT_EQ(p.size(), 4u);
}

TEST(Palette, InternAppendsNewNamesOnce) {
  Palette p;
  EXPECT_EQ(p.intern("minecraft:dirt").value(), 4);
  EXPECT_EQ(p.intern("minecraft:dirt").value(), 4);
  EXPECT_EQ(p.intern("minecraft:a[x=1,y=2]").value(), 5);
  EXPECT_EQ(p.intern("minecraft:a[y=2,x=1]").value(), 6);  // item order makes another state
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p.index().at(p.names()[i]), i);
}

TEST(Palette, RefusesTheName65537WithoutCollidingIds) {
  Palette p;
  // Filling starts at id 4, so the number in each name equals its id and b65535 takes the last
  // value a uint16_t can hold.
  for (size_t i = p.size(); i < kMaxPaletteNames; ++i) {
    ASSERT_TRUE(p.intern("b" + std::to_string(i)).has_value());
  }
  EXPECT_EQ(p.size(), kMaxPaletteNames);
  EXPECT_EQ(p.intern("b65535").value(), 65535);
  const auto over = p.intern("one_more");
  ASSERT_FALSE(over.has_value());
  EXPECT_NE(over.error().message().find("one_more"), std::string::npos);
  // A refused name leaves neither a new entry nor an index key behind.
  EXPECT_EQ(p.size(), kMaxPaletteNames);
  EXPECT_FALSE(p.index().contains("one_more"));
}

// names() holds only the new spelling while index() also answers the old one, so both reach one id
// whichever is interned first.
TEST(Palette, NamingWritesRenamedNamesOnceAndAnswersBothSpellings) {
  Palette p([](std::string_view n) { return n == "old" ? std::string("new") : std::string(n); });
  const uint16_t a = p.intern("old").value();
  EXPECT_EQ(p.names().back(), "new");
  EXPECT_EQ(p.intern("new").value(), a);
  EXPECT_EQ(p.size(), 5u);
  EXPECT_EQ(p.index().at("old"), a);
  Palette q([](std::string_view n) { return n == "old" ? std::string("new") : std::string(n); });
  const uint16_t b = q.intern("new").value();
  EXPECT_EQ(q.intern("old").value(), b);
  EXPECT_EQ(q.size(), 5u);
}

TEST(InternWl, AddsTheWaterloggedTwinOnce) {
  Palette p;
  WaterloggedMap wl;
  const uint16_t id = intern_wl(p, wl, "minecraft:fern").value();
  // Four fixed entries, the fern at id 4 and its twin make six.
  EXPECT_EQ(p.size(), 6u);
  EXPECT_EQ(p.names()[wl.at(id)], "minecraft:fern[waterlogged=true]");
  EXPECT_EQ(intern_wl(p, wl, "minecraft:fern").value(), id);
  EXPECT_EQ(p.size(), 6u);
  // A state that is already waterlogged is its own twin.
  const uint16_t twin = wl.at(id);
  EXPECT_EQ(intern_wl(p, wl, "minecraft:fern[waterlogged=true]").value(), twin);
  EXPECT_EQ(wl.at(twin), twin);
}

}  // namespace
}  // namespace quarrend::core::worldgen
