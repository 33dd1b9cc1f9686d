#include "core/worldgen/block_tables.hpp"

#include "core/worldgen/block_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarrend::core::worldgen {
namespace {

using core::BlockMix;
using core::BlockProperty;
using core::GroundCover;
using core::Material;
using core::PropType;

BlockMix mix(std::string block, float weight, std::vector<BlockProperty> props = {}) {
  return BlockMix{std::move(block), weight, std::move(props)};
}

BlockProperty random_bool(std::string name) { return BlockProperty{std::move(name), PropType::Boolean, true, false, "", 0, 0}; }
BlockProperty height_num(std::string name, int64_t min, int64_t max) {
  return BlockProperty{std::move(name), PropType::Number, false, true, "", min, max};
}

Material material(std::vector<BlockMix> blocks) {
  Material m;
  m.blocks = std::move(blocks);
  return m;
}

GroundCover cover(std::vector<BlockMix> blocks) {
  GroundCover c;
  c.blocks = std::move(blocks);
  return c;
}

std::vector<float> cumulative(const auto& table) {
  std::vector<float> out;
  for (const auto& [e, w] : table) out.push_back(w);
  return out;
}

TEST(MaterialMix, CumulativeWeightsAndPicks) {
  struct Case {
    std::vector<float> weights;
    std::vector<float> expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {{3, 1}, {0.75f, 1.0f}},
      {{0, 0}, {0.0f, 0.0f}},
      {{-2, -1}, {0.0f, 0.0f}},
      {{1, -5, 1}, {0.5f, 0.5f, 1.0f}},
      {{nan, 2}, {0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Material m;
    for (size_t i = 0; i < c.weights.size(); ++i) m.blocks.push_back(mix("b" + std::to_string(i), c.weights[i]));
    Palette p;
    const auto t = build_material_mix(p, m);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(cumulative(*t), c.expected);
  }
  Palette p;
  const auto t = build_material_mix(p, material({mix("a", 3), mix("b", 1)})).value();
  EXPECT_EQ(weighted_pick(t, 0.74f), &t[0].first);
  EXPECT_EQ(weighted_pick(t, 0.75f), &t[1].first);
  const auto zero = build_material_mix(p, material({mix("a", 0), mix("b", 0)})).value();
  EXPECT_EQ(weighted_pick(zero, 0.0f), &zero[1].first);
  EXPECT_EQ(weighted_pick(MixTable<MixBlock>{}, 0.5f), nullptr);
  // A negative weight is never picked.
  const auto neg = build_material_mix(p, material({mix("a", 1), mix("b", -1), mix("c", 1)})).value();
  for (float r : {0.0f, 0.3f, 0.5f, 0.9f, 0.999f}) EXPECT_NE(weighted_pick(neg, r), &neg[1].first);
}

TEST(MaterialMix, FixedEntriesCarryIdsAndRandomEntriesInternEveryVariant) {
  Palette p;
  const auto t = build_material_mix(
                     p, material({mix("minecraft:snow", 1, {height_num("layers", 1, 8)}),
                                  mix("minecraft:furnace", 1, {random_bool("lit"), height_num("n", 2, 3)})}))
                     .value();
  ASSERT_EQ(t.size(), 2u);
  // Height properties at their largest value; no waterlogged twins for materials.
  EXPECT_EQ(std::get<MixBlock::Fixed>(t[0].first.kind).id, p.index().at("minecraft:snow[layers=8]"));
  const auto& r = std::get<MixBlock::Random>(t[1].first.kind);
  EXPECT_EQ(r.base, "minecraft:furnace[n=3]");
  ASSERT_EQ(r.props.size(), 1u);
  EXPECT_EQ(p.names(), (std::vector<std::string>{"minecraft:air", "minecraft:stone", "minecraft:bedrock",
                                                 "minecraft:deepslate", "minecraft:snow[layers=8]",
                                                 "minecraft:furnace[n=3,lit=false]", "minecraft:furnace[n=3,lit=true]"}));
  // What a cell resolves is always in the palette.
  for (uint32_t x = 0; x < 16; ++x) EXPECT_TRUE(p.index().contains(resolve_random(r.base, r.props, x, 7)));
}

TEST(CoverMix, InternsVariantsWithSmoothingHalvesAndTwins) {
  GroundCover c = cover({mix("minecraft:fern", 1, {random_bool("lit")})});
  c.tall = true;
  c.smooth = true;
  c.smooth_prop = " layers ";
  c.smooth_steps = 0;  // steps are at least 1
  Palette p;
  WaterloggedMap wl;
  const auto t = build_cover_mix(p, wl, c).value();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].first.name, "minecraft:fern");
  EXPECT_FALSE(t[0].first.fixed.has_value());
  for (std::string_view v : {"minecraft:fern[lit=false]", "minecraft:fern[lit=true]"}) {
    for (const std::string& name :
         {std::string(v), set_property(v, "layers", "1"), set_property(v, "half", "lower"), set_property(v, "half", "upper")}) {
      ASSERT_TRUE(p.index().contains(name)) << name;
      const uint16_t id = p.index().at(name);
      ASSERT_TRUE(wl.contains(id)) << name;
      EXPECT_EQ(p.names()[wl.at(id)], set_property(name, "waterlogged", "true"));
    }
    EXPECT_FALSE(p.index().contains(set_property(v, "layers", "2")));
  }
  // 4 fixed + 2 variants × 4 names × 2 (twins).
  EXPECT_EQ(p.size(), 4u + 16u);
}

TEST(FixedCovers, PlainBlocksGetTheirIdsAndOthersNone) {
  GroundCover plain = cover({mix("minecraft:short_grass", 1), mix("minecraft:air", 1), mix("x", 1, {random_bool("b")})});
  plain.smooth = true;
  plain.smooth_prop = "layers";
  plain.smooth_steps = 2;
  GroundCover tall = cover({mix("minecraft:tall_grass", 1)});
  tall.tall = true;
  const std::vector<GroundCover> covers = {plain, tall};
  Palette p;
  WaterloggedMap wl;
  std::vector<MixTable<CoverBlock>> tables;
  for (const GroundCover& c : covers) tables.push_back(build_cover_mix(p, wl, c).value());
  fill_fixed_covers(p.index(), covers, tables);

  const auto& id = p.index();
  const FixedCover& g = *tables[0][0].first.fixed;
  EXPECT_EQ(g.block, id.at("minecraft:short_grass"));
  EXPECT_EQ(g.smooth_stack, (std::vector<uint16_t>{id.at("minecraft:short_grass[layers=1]"),
                                                   id.at("minecraft:short_grass[layers=2]")}));
  EXPECT_EQ(g.lower, kStoneId);  // not tall: the halves were never interned
  EXPECT_EQ(g.upper, kStoneId);
  EXPECT_FALSE(g.is_air);
  EXPECT_TRUE(tables[0][1].first.fixed->is_air);
  EXPECT_FALSE(tables[0][2].first.fixed.has_value());
  const FixedCover& t = *tables[1][0].first.fixed;
  EXPECT_EQ(t.lower, id.at("minecraft:tall_grass[half=lower]"));
  EXPECT_EQ(t.upper, id.at("minecraft:tall_grass[half=upper]"));
  EXPECT_TRUE(t.smooth_stack.empty());

  // Tables past the project's covers are left alone.
  std::vector<MixTable<CoverBlock>> extra = tables;
  extra.push_back(tables[1]);
  extra.back()[0].first.fixed.reset();
  fill_fixed_covers(p.index(), covers, extra);
  EXPECT_FALSE(extra.back()[0].first.fixed.has_value());
}

TEST(MaterialSmooth, StacksPerMixBlock) {
  Material m = material({mix("minecraft:grass_block", 1), mix("minecraft:air", 1), mix("minecraft:sand", 1)});
  m.smooth = true;
  m.smooth_prop = "layers";
  m.smooth_steps = 3;
  m.smooth_blocks = {" minecraft:snow ", "  "};  // shorter than the mix
  Palette p;
  WaterloggedMap wl;
  const SmoothStacks s = build_material_smooth(p, wl, m).value();
  ASSERT_EQ(s.size(), 3u);
  ASSERT_TRUE(s[0].has_value());
  EXPECT_EQ(p.names()[(*s[0])[2]], "minecraft:snow[layers=3]");
  EXPECT_EQ(p.names()[wl.at((*s[0])[0])], "minecraft:snow[layers=1,waterlogged=true]");
  EXPECT_FALSE(s[1].has_value());  // its own block is air
  ASSERT_TRUE(s[2].has_value());
  EXPECT_EQ(p.names()[(*s[2])[0]], "minecraft:sand[layers=1]");

  m.smooth_prop = "  ";
  EXPECT_TRUE(build_material_smooth(p, wl, m).value().empty());
  m.smooth_prop = "layers";
  m.smooth = false;
  EXPECT_TRUE(build_material_smooth(p, wl, m).value().empty());
}

TEST(BandTable, RoundsWeightsHalfAwayFromZeroAndWrapsTheSum) {
  EXPECT_EQ(band_table({mix("a", 2.5f), mix("b", 0.4f)}), (BandTable{{3, 0}, 3}));
  EXPECT_EQ(band_table({mix("a", -3.0f), mix("b", std::numeric_limits<float>::quiet_NaN()), mix("c", 1.5f)}),
            (BandTable{{0, 0, 2}, 2}));
  const BandTable big = band_table({mix("a", 1e20f), mix("b", 1.0f)});
  EXPECT_EQ(big.widths, (std::vector<int32_t>{2147483647, 1}));
  EXPECT_EQ(big.sum, std::numeric_limits<int32_t>::min());
}

TEST(BlockTables, FailWhenAPropertyRangeCannotFitAPalette) {
  Palette p;
  WaterloggedMap wl;
  const BlockProperty huge{"n", PropType::Number, true, false, "", 0, 1'000'000'000'000};
  EXPECT_FALSE(build_material_mix(p, material({mix("x", 1, {huge})})).has_value());
  EXPECT_FALSE(build_cover_mix(p, wl, cover({mix("x", 1, {huge})})).has_value());
  EXPECT_EQ(p.size(), 4u);
}

}  // namespace
}  // namespace quarrend::core::worldgen
