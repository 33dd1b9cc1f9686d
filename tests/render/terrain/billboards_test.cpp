/*
 * Checks that select_near keeps billboards by their x/z distance from a point, in their given
 * order when under the limit, and drops the farthest when over it.
 */
#include "render/terrain/billboards.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quarrend::render {
namespace {

BillboardInstance at(float x, float z) {
  BillboardInstance b;
  b.anchor[0] = x;
  b.anchor[2] = z;
  return b;
}

TEST(BillboardSelection, KeepsWhatLiesWithinTheDistance) {
  // (3, 4) is exactly 5 away and stays, so the bound is inclusive; (3, 4.01) is just over.
  const std::vector<BillboardInstance> all{at(0, 0), at(3, 4), at(3, 4.01f), at(-5, 0)};
  EXPECT_EQ(select_near(all, 0, 0, 5.0f), (std::vector<BillboardInstance>{at(0, 0), at(3, 4), at(-5, 0)}));
  EXPECT_TRUE(select_near(all, 0, 0, std::nanf("")).empty());
  EXPECT_TRUE(select_near({}, 0, 0, 5.0f).empty());
}

TEST(BillboardSelection, OverTheLimitTheNearestStay) {
  std::vector<BillboardInstance> all;
  // 7919 and 2500 share no factor, so this yields each distance 0 … 2499 once, shuffled.
  for (int i = 0; i < 2500; ++i) all.push_back(at(static_cast<float>((i * 7919) % 2500), 0));
  const auto kept = select_near(all, 0, 0, 1e6f, 2000);
  ASSERT_EQ(kept.size(), 2000u);
  float farthest = 0;
  for (const auto& b : kept) farthest = std::max(farthest, b.anchor[0]);
  EXPECT_EQ(farthest, 1999.0f) << "all kept are as near as every dropped one";
}

}  // namespace
}  // namespace quarrend::render
