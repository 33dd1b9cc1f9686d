#include "core/flow/flow.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace quarrend::core {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

Flow routed(const std::vector<float>& heights, size_t w, size_t h, float water, const std::vector<float>* routing = nullptr) {
  Flow f = Flow::make(w * h);
  f.route(heights, routing ? *routing : heights, w, h, water);
  f.range(w);
  std::fill(f.area.begin(), f.area.end(), 1.0f);
  if (f.flooded) f.accumulate(f.area);
  return f;
}

std::vector<FlowLink> links_of(const Flow& f, uint32_t cell) {
  FlowLink out[8];
  const int count = f.links_of(f.position[cell], out);
  return {out, out + count};
}

// The invariants the router promises after any routing, whatever the heights hold.
void expect_invariants(const Flow& f, size_t w, size_t h) {
  const size_t n = w * h;
  ASSERT_EQ(f.order.size(), n);
  std::vector<uint32_t> sorted = f.order;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i) << "order is not a permutation";
  float outlet_area = 0.0f;
  for (size_t p = 0; p < n; ++p) {
    const uint32_t c = f.order[p];
    ASSERT_EQ(f.position[c], p);
    ASSERT_LE(f.receiver[p], p);
    FlowLink links[8];
    const int count = f.links_of(p, links);
    ASSERT_EQ(count, std::popcount(f.down_mask[p]));
    for (int l = 0; l < count; ++l) {
      ASSERT_LT(links[l].target, p);
      ASSERT_TRUE(std::isfinite(links[l].weight) && links[l].weight >= Flow::kMinWeight);
    }
    const long gap = std::labs(static_cast<long>(c) - static_cast<long>(f.order[f.receiver[p]]));
    ASSERT_EQ(f.receiver_distance(p), gap == 1 || gap == static_cast<long>(w) ? 1.0f : 1.4142135f);
    if (f.receiver[p] == p && f.flooded) {
      // Own receiver only when no neighbour had been processed before it.
      const long x = static_cast<long>(c % w), z = static_cast<long>(c / w);
      for (int k = 0; k < 8; ++k) {
        const long nx = x + Flow::kDx[k], nz = z + Flow::kDz[k];
        if (nx < 0 || nz < 0 || nx >= static_cast<long>(w) || nz >= static_cast<long>(h)) continue;
        ASSERT_GT(f.position[nx + nz * w], p) << "cell " << c << " had a processed neighbour";
      }
    }
    if (f.receiver[p] == p && f.down_mask[p] == 0) outlet_area += f.area[p];
  }
  EXPECT_NEAR(outlet_area, static_cast<float>(n), static_cast<float>(n) * 1e-4f);
}

TEST(Flow, HoldsItsInvariantsOnRandomMapsWithNonFiniteHeights) {
  std::mt19937 rng(35);
  for (int round = 0; round < 12; ++round) {
    const size_t w = 3 + rng() % 60, h = 3 + rng() % 60;
    std::uniform_real_distribution<float> dist(-20.0f, 120.0f);
    std::vector<float> heights(w * h);
    for (float& v : heights) {
      const uint32_t pick = rng() % 50;
      v = pick == 0 ? kNan : pick == 1 ? kInf : pick == 2 ? -kInf : dist(rng);
    }
    std::vector<float> routing = heights;
    for (float& v : routing) v += static_cast<float>(rng() % 5) * 0.5f;
    const Flow f = routed(heights, w, h, 30.0f, &routing);
    SCOPED_TRACE(testing::Message() << "map " << w << " × " << h << " round " << round);
    expect_invariants(f, w, h);
  }
}

TEST(Flow, FloodsAFlatMapBreadthFirstWithMinimumWeights) {
  const size_t w = 5, h = 5;
  const Flow f = routed(std::vector<float>(w * h, 70.0f), w, h, 0.0f);
  expect_invariants(f, w, h);
  EXPECT_EQ(f.bucket_head.size(), Flow::kMinBuckets);
  // The 16 border seeds come first, in cell order, then the ring inside, then the centre.
  for (size_t p = 0; p < 16; ++p) EXPECT_TRUE(f.flags[f.order[p]] & FlowCell::kBorder);
  EXPECT_EQ(f.order.back(), 12u);
  const std::vector<FlowLink> centre = links_of(f, 12);
  EXPECT_EQ(centre.size(), 8u);
  for (const FlowLink& l : centre) EXPECT_EQ(l.weight, Flow::kMinWeight);
}

TEST(Flow, FillsAClosedPitToItsSpillLevel) {
  const size_t w = 5, h = 5;
  std::vector<float> heights(w * h, 10.0f);
  heights[12] = 5.0f;
  const Flow f = routed(heights, w, h, 0.0f);
  expect_invariants(f, w, h);
  EXPECT_EQ(f.level[12], 10.0f);
  for (const FlowLink& l : links_of(f, 12)) EXPECT_EQ(l.weight, Flow::kMinWeight);
  EXPECT_NE(f.receiver[f.position[12]], f.position[12]);
}

TEST(Flow, KeepsALakeBelowTheWaterLevelAsOutlets) {
  const size_t w = 7, h = 7;
  std::vector<float> heights(w * h, 20.0f);
  for (uint32_t c : {24u, 25u, 31u}) heights[c] = 2.0f;  // below the water level 5
  heights[17] = 30.0f;                                   // drains into the lake below it
  const Flow f = routed(heights, w, h, 5.0f);
  expect_invariants(f, w, h);
  for (uint32_t c : {24u, 25u, 31u}) {
    EXPECT_EQ(f.level[c], 2.0f);
    EXPECT_LT(f.position[c], f.position[17]);
  }
  EXPECT_EQ(f.order[f.receiver[f.position[17]]], 24u);  // straight down onto the lake (S)
  EXPECT_GE(f.area[f.position[24]], 2.0f);
}

TEST(Flow, BreaksEqualDescentsInTableOrder) {
  // The centre of a 3 × 3 map is the only inner cell; every border cell is a seed at 0 and the
  // centre at 10 sees equal straight descents to W, E, N and S: W wins.
  std::vector<float> heights(9, 0.0f);
  heights[4] = 10.0f;
  const Flow f = routed(heights, 3, 3, -100.0f);
  expect_invariants(f, 3, 3);
  EXPECT_EQ(f.order.back(), 4u);
  EXPECT_EQ(f.order[f.receiver[8]], 3u);  // W of the centre
  EXPECT_EQ(f.receiver_distance(8), 1.0f);
  EXPECT_EQ(f.area[f.position[4]], 1.0f);
  // The first seed has no processed neighbour and is its own receiver; later seeds are not.
  EXPECT_EQ(f.receiver[0], 0u);
  EXPECT_LT(f.receiver[1], 1u);
}

TEST(Flow, FallsBackToNoFlowWithoutFiniteHeights) {
  const Flow f = routed(std::vector<float>(16, kNan), 4, 4, 0.0f);
  EXPECT_FALSE(f.flooded);
  for (uint32_t p = 0; p < 16; ++p) {
    EXPECT_EQ(f.order[p], p);
    EXPECT_EQ(f.receiver[p], p);
    EXPECT_EQ(f.down_mask[p], 0u);
    EXPECT_EQ(f.area[p], 1.0f);
  }
}

TEST(Flow, KeepsTheExtraBucketsOfAnEarlierPassWithMoreRelief) {
  const size_t w = 6, h = 6;
  std::vector<float> steep(w * h);
  for (size_t i = 0; i < steep.size(); ++i) steep[i] = static_cast<float>(i) * 10.0f;  // relief 350: 8192 buckets
  Flow f = Flow::make(w * h);
  f.route(steep, steep, w, h, -1.0f);
  EXPECT_EQ(f.bucket_head.size(), 8192u);
  const std::vector<float> flat(w * h, 1.0f);
  f.route(flat, flat, w, h, -1.0f);
  f.range(w);
  EXPECT_EQ(f.bucket_head.size(), 8192u);
  std::fill(f.area.begin(), f.area.end(), 1.0f);
  f.accumulate(f.area);
  expect_invariants(f, w, h);
  EXPECT_EQ(f.order, routed(flat, w, h, -1.0f).order);
}

TEST(Flow, AccumulateSharesByWeightOrPassesAllToTheReceiver) {
  // Three positions of a grid 3 cells wide: cells 3, 1 and 4. Cell 4 drains to its W (cell 3,
  // one block lower) and its N (cell 1, three blocks lower); the other two have no links.
  Flow f;
  f.width = 3;
  f.order = {3, 1, 4};
  f.position = {0, 1, 0, 0, 2};
  f.receiver = {0, 0, 0};
  f.diagonal = {0, 0, 0};
  f.level = {0.0f, 1.0f, 0.0f, 3.0f, 4.0f};
  f.down_mask = {0, 0, (1u << 0) | (1u << 2)};
  const std::vector<FlowLink> links = links_of(f, 4);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].target, 0u);
  EXPECT_EQ(links[0].weight, 1.0f);
  EXPECT_EQ(links[1].target, 1u);
  EXPECT_EQ(links[1].weight, 3.0f);
  std::vector<float> q = {1, 1, 1};
  f.accumulate(q);
  EXPECT_EQ(q, (std::vector<float>{3.0f, 1.75f, 1.0f}));
}

}  // namespace
}  // namespace quarrend::core
