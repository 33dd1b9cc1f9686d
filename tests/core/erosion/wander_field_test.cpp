#include "core/erosion/wander_field.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace quarrend::core::erosion {
namespace {

TEST(WanderField, IsSharedFromTheCacheUntilAnotherSizeReplacesIt) {
  const WanderField a = wander_field(37, 21);
  EXPECT_EQ(wander_field(37, 21).get(), a.get());
  const std::vector<float> copy = *a;
  const WanderField b = wander_field(21, 37);
  EXPECT_NE(b.get(), a.get());
  EXPECT_EQ(*a, copy);  // the earlier holder keeps reading its own field
  EXPECT_NE(wander_field(37, 21).get(), a.get());  // recomputed: the cache held the other size
  EXPECT_EQ(*wander_field(37, 21), copy);
}

// A field past the kept size is shared while a run holds it and let go with its last holder, so
// that a big map's erosion does not leave its field resident; a small one stays for the next run.
TEST(WanderField, ALargeFieldIsCachedOnlyWhileARunHoldsIt) {
  constexpr uint64_t kKept = 64 * 64 * sizeof(float) - 1;  // a 64² field is "large" here
  std::weak_ptr<const std::vector<float>> large;
  {
    const WanderField a = wander_field(64, 64, kKept);
    EXPECT_EQ(wander_field(64, 64, kKept).get(), a.get()) << "shared while a run holds it";
    large = a;
  }
  EXPECT_TRUE(large.expired()) << "let go with its last holder";
  const std::weak_ptr<const std::vector<float>> small = wander_field(64, 64, 64 * 64 * sizeof(float));
  EXPECT_FALSE(small.expired()) << "a small field stays in the cache";
  EXPECT_EQ(wander_field(64, 64).get(), small.lock().get());
}

TEST(WanderField, DependsOnlyOnTheCellAndStaysWithinItsBounds) {
  const std::vector<float> short_map = *wander_field(100, 50);
  const std::vector<float> long_map = *wander_field(100, 80);
  ASSERT_EQ(short_map.size(), 5000u);
  EXPECT_TRUE(std::equal(short_map.begin(), short_map.end(), long_map.begin()));
  for (float v : long_map) {
    EXPECT_GE(v, -2.55f);
    EXPECT_LE(v, 2.55f);
  }
  EXPECT_EQ(long_map[17 + 63 * 100], wander_value(17, 63));
  const auto [lo, hi] = std::minmax_element(long_map.begin(), long_map.end());
  EXPECT_GT(*hi - *lo, 1.0f);  // the smooth part is not flat
}

}  // namespace
}  // namespace quarrend::core::erosion
