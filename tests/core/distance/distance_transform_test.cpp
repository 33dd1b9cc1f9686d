// The exact distance transform against fixed grids and a brute-force nearest-source search.
#include "core/distance/distance_transform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace quarrend::core::distance {
namespace {

// std::vector<bool> has no contiguous storage to span over.
std::unique_ptr<bool[]> make_mask(size_t n) { return std::make_unique<bool[]>(n); }

// Compares each cell with every source, so the cost grows with the square of the cell count; keep
// the grids small. Distances stay squared integers until one final root, and a mask without
// sources gives 1e10f throughout.
std::vector<float> brute_force(const bool* mask, size_t w, size_t h) {
  std::vector<float> out(w * h);
  for (size_t z = 0; z < h; ++z) {
    for (size_t x = 0; x < w; ++x) {
      // -1 stands for no source found yet, as 0 is a real distance for a cell that is itself a
      // source.
      long best = -1;
      for (size_t sz = 0; sz < h; ++sz) {
        for (size_t sx = 0; sx < w; ++sx) {
          if (!mask[sx + sz * w]) continue;
          // Cast before subtracting: the unsigned difference would wrap when the source lies left
          // of the cell.
          const long dx = static_cast<long>(sx) - static_cast<long>(x);
          const long dz = static_cast<long>(sz) - static_cast<long>(z);
          const long d = dx * dx + dz * dz;
          if (best < 0 || d < best) best = d;
        }
      }
      // Exact in float for the grids used here: the largest squared distance, 63² + 63² = 7938, is
      // far below 2^24. That is why the results can be compared without a tolerance.
      out[x + z * w] = best < 0 ? 1e10f : std::sqrt(static_cast<float>(best));
    }
  }
  return out;
}

TEST(DistanceTransform, SingleSourceInACorner) {
  auto mask = make_mask(9);
  mask[0] = true;
  const std::vector<float> d = distance_transform(std::span<const bool>(mask.get(), 9), 3, 3);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_EQ(d[1], 1.0f);
  EXPECT_EQ(d[2], 2.0f);
  // Index 4 is cell (1, 1) and index 8 is cell (2, 2), so both mix the two axes.
  EXPECT_EQ(d[4], std::sqrt(2.0f));
  EXPECT_EQ(d[8], std::sqrt(8.0f));
}

TEST(DistanceTransform, EmptyFullAndDegenerateMasks) {
  auto none = make_mask(12);
  // With no source the result is a large finite number, not an infinity.
  for (float v : distance_transform(std::span<const bool>(none.get(), 12), 4, 3)) EXPECT_EQ(v, 1e10f);
  auto all = make_mask(12);
  std::fill(all.get(), all.get() + 12, true);
  for (float v : distance_transform(std::span<const bool>(all.get(), 12), 4, 3)) EXPECT_EQ(v, 0.0f);
  // Too short a mask, or a zero side: zeros, as many as the mask holds.
  EXPECT_EQ(distance_transform(std::span<const bool>(none.get(), 11), 4, 3), std::vector<float>(11, 0.0f));
  EXPECT_EQ(distance_transform(std::span<const bool>(none.get(), 5), 0, 3), std::vector<float>(5, 0.0f));
  EXPECT_EQ(distance_transform(std::span<const bool>(none.get(), 5), 5, 0), std::vector<float>(5, 0.0f));
  EXPECT_TRUE(distance_transform({}, 3, 3).empty());
  // A side so large that width * height would wrap is refused the same way.
  EXPECT_EQ(distance_transform(std::span<const bool>(none.get(), 4), SIZE_MAX / 2, 4), std::vector<float>(4, 0.0f));
}

TEST(DistanceTransform, LinesGiveAbsoluteDifferences) {
  auto mask = make_mask(7);
  mask[2] = true;
  mask[6] = true;
  // Cell 4 is 2 away from both sources. Running the line as 7 × 1 and then 1 × 7 exercises each
  // axis on its own.
  const std::vector<float> expected = {2, 1, 0, 1, 2, 1, 0};
  EXPECT_EQ(distance_transform(std::span<const bool>(mask.get(), 7), 7, 1), expected);
  EXPECT_EQ(distance_transform(std::span<const bool>(mask.get(), 7), 1, 7), expected);
}

TEST(DistanceTransform, EqualsBruteForceOnSeededMasks) {
  std::mt19937 rng(31);
  const size_t sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 3}, {7, 5}, {13, 17}, {31, 2}, {64, 64}, {63, 41}};
  for (const auto& s : sizes) {
    // Density 0 has no source and 1 has nothing else; 0.002 leaves long empty stretches, where
    // distant sources decide the result.
    for (double density : {0.0, 0.002, 0.05, 0.5, 1.0}) {
      const size_t w = s[0], h = s[1];
      auto mask = make_mask(w * h);
      std::bernoulli_distribution on(density);
      for (size_t i = 0; i < w * h; ++i) mask[i] = on(rng);
      const std::vector<float> got = distance_transform(std::span<const bool>(mask.get(), w * h), w, h);
      EXPECT_EQ(got, brute_force(mask.get(), w, h)) << w << "x" << h << " density " << density;
    }
  }
}

TEST(DistanceTransform, OneDimensionalEnvelope) {
  const std::vector<float> f = {kInfinity, 4.0f, kInfinity, 0.0f, kInfinity};
  std::vector<float> out(f.size());
  // Each output is the least f[j] + (i - j)² over all j. Entry 0 takes 4 + 1 = 5 over 0 + 9, entry
  // 1 ties at 4, and entry 2 takes 0 + 1 over 4 + 1. The infinite entries never win but still
  // receive a value.
  dt_1d(f, out);
  EXPECT_EQ(out, (std::vector<float>{5, 4, 1, 0, 1}));
  std::vector<float> one(1);
  // A single entry has no neighbour to compete with and passes through unchanged.
  dt_1d(std::vector<float>{7.0f}, one);
  EXPECT_EQ(one[0], 7.0f);
}

}  // namespace
}  // namespace quarrend::core::distance
