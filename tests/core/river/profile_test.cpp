/*
 * Evaluates river cross-sections, where 0 is the centre and 1 the bank, and maps profiles back to
 * the presets they came from. The curve tests fix the end values, the clamping and a few points
 * between them.
 */
#include "core/river/profile.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarrend::core::river {
namespace {

TEST(RiverProfileEval, IsClampedFlatAtTheCentreAndReachesTheBank) {
  const RiverProfile p = RiverProfile::default_profile();
  EXPECT_EQ(p.eval(-1.0f), p.eval(0.0f));
  EXPECT_EQ(p.eval(0.0f), 0.0f);
  EXPECT_EQ(p.eval(2.0f), p.eval(1.0f));
  EXPECT_EQ(p.eval(1.0f), 1.0f);
  float prev = 0.0f;
  for (int i = 0; i <= 100; ++i) {
    const float y = p.eval(static_cast<float>(i) / 100.0f);
    EXPECT_GE(y, prev);  // monotone between monotone points
    prev = y;
  }
  EXPECT_NEAR(p.eval(0.4f), 0.08f, 1e-6f);
}

TEST(RiverProfileEval, VPresetIsACubicNotALine) {
  const RiverProfile v = ProfilePreset{ProfilePreset::V}.profile();
  // At 0.5 the cubic gives 0.5 - 0.125 = 0.375, clearly below the 0.5 of a straight line.
  for (float x : {0.1f, 0.25f, 0.5f, 0.8f}) EXPECT_NEAR(v.eval(x), 2 * x * x - x * x * x, 1e-6f) << x;
}

TEST(ProfilePreset, MatchesEachPresetAndNothingElse) {
  EXPECT_EQ(ProfilePreset::matching(RiverProfile::default_profile()), ProfilePreset{ProfilePreset::Gentle});
  // Finding each preset from its own profile also proves that no two presets share one.
  for (const ProfilePreset& preset : ProfilePreset::ALL) EXPECT_EQ(ProfilePreset::matching(preset.profile()), preset);
  const std::vector<RiverProfile::Point> other = {{0, 0}, {0.5f, 0.5f}, {1, 1}};
  EXPECT_FALSE(ProfilePreset::matching(RiverProfile::make(other)));
  EXPECT_EQ(ProfilePreset{ProfilePreset::Shelf}.label_key(), "path.preset_shelf");
  EXPECT_EQ(ProfilePreset{ProfilePreset::Shelf}.profile().count, 5);
}

}  // namespace
}  // namespace quarrend::core::river
