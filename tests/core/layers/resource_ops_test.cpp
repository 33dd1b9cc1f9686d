// Constructors of resource and feature layers, and the altitude-profile lookup.
#include <gtest/gtest.h>

#include <limits>

#include "core/layers/resources.hpp"

namespace quarrend::core {
namespace {

// Stores the points in the order given, without sorting, so the tests can pass unsorted profiles
// to prob_at.
ResourceBlock with_profile(std::vector<AltitudePoint> profile) {
  ResourceBlock b;
  b.altitude_profile = std::move(profile);
  return b;
}

TEST(ResourceBlockMake, DefaultsOfANewOreEntry) {
  const ResourceBlock b = ResourceBlock::make("minecraft:iron_ore");
  // Starts from a default ResourceBlock and sets only the fields that make() is expected to fill.
  // The checks after the comparison state some remaining values outright, because a changed
  // default would alter both sides of the comparison and go unnoticed.
  ResourceBlock expected;
  expected.block = "minecraft:iron_ore";
  expected.deepslate_block = "minecraft:deepslate_iron_ore";
  expected.altitude_profile = {{0, 0.0f}, {32, 1.0f}, {64, 0.0f}};
  expected.veins_per_chunk = 8.0f;
  expected.vein_size = 8.0f;
  EXPECT_EQ(b, expected);
  EXPECT_TRUE(b.properties.empty());
  EXPECT_EQ(b.air_exposure_removal, 0.0f);
  EXPECT_EQ(b.biome, "");
}

// A leading "minecraft:" is set aside, then "minecraft:deepslate_" is put in front of the rest. A
// name that already starts with "deepslate_" is kept exactly as given, with or without the
// namespace. The underscore counts: plain "deepslate" does not qualify and gets the prefix like
// any other name.
TEST(ResourceBlockMake, DeepslateTwinFollowsTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"minecraft:coal_ore", "minecraft:deepslate_coal_ore"},
      {"deepslate_coal_ore", "deepslate_coal_ore"},
      {"coal_ore", "minecraft:deepslate_coal_ore"},
      {"deepslate", "minecraft:deepslate_deepslate"},
      {"minecraft:deepslate_coal_ore", "minecraft:deepslate_coal_ore"},
      {"", "minecraft:deepslate_"},
  };
  for (const auto& [block, twin] : cases) EXPECT_EQ(ResourceBlock::make(block).deepslate_block, twin) << block;
}

TEST(LayerMake, ResourceAndFeatureLayersHoldOneDefaultEntry) {
  const ResourceLayer r = ResourceLayer::make("Resource 1", {180, 150, 70}, "minecraft:iron_ore");
  EXPECT_EQ(r, (ResourceLayer{"Resource 1", {180, 150, 70}, {ResourceBlock::make("minecraft:iron_ore")}}));

  const FeatureLayer f = FeatureLayer::make("Cave 1", {110, 90, 150}, 7);
  ASSERT_EQ(f.batches.size(), 1u);
  EXPECT_EQ(f.name, "Cave 1");
  EXPECT_EQ(f.color, (Rgb{110, 90, 150}));
  // The colour passed to make() lands both on the layer and on its first batch, and the 7 becomes
  // the seed of that batch.
  EXPECT_EQ(f.batches[0], (FeatureBatch{NoodleCave{0.08f, 0.5f, 0.0125f}, {110, 90, 150}, 7, -60, 64, true}));
}

TEST(ProbAt, DefaultProfileInterpolatesAndIsZeroOutside) {
  const std::vector<AltitudePoint> sorted = {{0, 0.0f}, {32, 1.0f}, {64, 0.0f}};
  const std::vector<AltitudePoint> shuffled = {{64, 0.0f}, {0, 0.0f}, {32, 1.0f}};
  // Values between two points are linear: y 8 gives 8/32 = 0.25, y 16 gives 16/32 = 0.5, and y 48
  // is halfway down the falling side. One block below or above the profile gives zero, not the
  // value of the nearest end.
  const std::pair<int16_t, float> cases[] = {{0, 0.0f},  {16, 0.5f}, {32, 1.0f}, {48, 0.5f},
                                             {64, 0.0f}, {-1, 0.0f}, {65, 0.0f}, {8, 0.25f}};
  for (const auto& profile : {sorted, shuffled}) {
    const ResourceBlock b = with_profile(profile);
    for (const auto& [y, prob] : cases) EXPECT_FLOAT_EQ(b.prob_at(y), prob) << "y " << y;
    // The lookup needs the points ordered by height but must not reorder the stored list, since
    // that order is part of the block's value and takes part in equality.
    EXPECT_EQ(b.altitude_profile, profile) << "the stored profile keeps its order";
  }
}

TEST(ProbAt, EqualHeightsAndDegenerateProfiles) {
  // At y 10 the pair from 0 to 10 already encloses the height and ends at 0.2, so the later points
  // at 10 are not reached. At y 15 the pair from 10 to 20 applies, and halfway from 0.8 to 0 is
  // 0.4.
  const ResourceBlock step = with_profile({{0, 0.0f}, {10, 0.2f}, {10, 0.8f}, {20, 0.0f}});
  EXPECT_FLOAT_EQ(step.prob_at(10), 0.2f) << "the first enclosing pair wins";
  EXPECT_FLOAT_EQ(step.prob_at(15), 0.4f);

  // With both points at one height there is no distance to divide by, so no interpolation is
  // possible. The larger of the two probabilities is returned, and the heights next to it give
  // zero.
  const ResourceBlock pair = with_profile({{10, 0.2f}, {10, 0.8f}});
  EXPECT_FLOAT_EQ(pair.prob_at(10), 0.8f);
  EXPECT_EQ(pair.prob_at(9), 0.0f);
  EXPECT_EQ(pair.prob_at(11), 0.0f);

  // A single point forms no pair. It answers at its own height and nowhere else.
  const ResourceBlock single = with_profile({{5, 0.3f}});
  EXPECT_FLOAT_EQ(single.prob_at(5), 0.3f);
  EXPECT_EQ(single.prob_at(4), 0.0f);
  EXPECT_EQ(single.prob_at(6), 0.0f);

  const ResourceBlock empty = with_profile({});
  for (int16_t y : {int16_t{-32768}, int16_t{0}, int16_t{32767}}) EXPECT_EQ(empty.prob_at(y), 0.0f);

  // Equal heights keep their stored order through the stable sort: the larger probability
  // answers, and a NaN second probability yields to the first.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FLOAT_EQ(with_profile({{3, 0.9f}, {3, nan}}).prob_at(3), 0.9f);
}

TEST(ProbAt, ProfileAcrossTheWholeSixteenBitRange) {
  // 65535 blocks apart: the height differences do not fit 16 bits.
  const ResourceBlock b = with_profile({{-32768, 0.0f}, {32767, 1.0f}});
  EXPECT_FLOAT_EQ(b.prob_at(32767), 1.0f);
  EXPECT_FLOAT_EQ(b.prob_at(-32768), 0.0f);
  EXPECT_NEAR(b.prob_at(0), 32768.0f / 65535.0f, 1e-6f);
}

}  // namespace
}  // namespace quarrend::core
