// The multigrid harmonic fill and the paste-seam merge.
#include "core/edit/clipboard/harmonic.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace quarrend::core {
namespace {

TEST(Harmonic, FixedCellsStayAndFreeCellsAverageTheirNeighbours) {
  struct Case {
    size_t w, h;
  };
  // 16 × 16 is 256 cells, the largest size plain_harmonic below sweeps without a coarser grid; 16
  // × 17 is the first step past it.
  for (const Case& c : {Case{16, 16}, Case{16, 17}, Case{1, 1000}, Case{40, 30}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const size_t n = c.w * c.h;
    std::vector<uint8_t> mask(n, 1), fixed(n, 0);
    std::vector<float> values(n, 0.0f);
    fixed[0] = 1;
    values[0] = 10.0f;
    fixed[n - 1] = 1;
    values[n - 1] = 10.0f;
    const std::vector<float> r = harmonic(c.w, c.h, mask, fixed, values);
    EXPECT_EQ(r[0], 10.0f);
    EXPECT_EQ(r[n - 1], 10.0f);
    // Both fixed cells hold 10, so the exact answer is 10 everywhere. The tolerance is for a
    // solver that stops after a set number of sweeps.
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(r[i], 10.0f, 0.05f) << i;
  }
}

TEST(Harmonic, NoFixedCellsGivesZeroAndALoneCellKeepsItsGuess) {
  std::vector<uint8_t> mask(300, 1), fixed(300, 0);
  std::vector<float> values(300, 5.0f);
  // The 5s belong to cells that are not fixed, so they are not read: with nothing fixed the start
  // is 0 and stays there.
  for (float v : harmonic(20, 15, mask, fixed, values)) EXPECT_EQ(v, 0.0f);
  std::vector<uint8_t> m2 = {1, 0, 1, 0};
  std::vector<uint8_t> f2 = {1, 0, 0, 0};
  std::vector<float> v2 = {8.0f, 0.0f, 0.0f, 0.0f};
  const std::vector<float> r = harmonic(4, 1, m2, f2, v2);
  EXPECT_EQ(r[2], 8.0f) << "no masked neighbour: the mean of the fixed values stays";
}

// The solver as its definition reads: sweeps in index order, each cell updated in place from its
// masked neighbours, added left, right, up, down.
std::vector<float> plain_harmonic(size_t w, size_t h, const std::vector<uint8_t>& mask,
                                  const std::vector<uint8_t>& fixed, const std::vector<float>& values) {
  // Fixed cells must also be in the mask, or their neighbours would not see them.
  const size_t n = w * h;
  std::vector<float> v(n, 0.0f);
  int sweeps = 300;
  if (n > 256) {
    // Halves round up, so an odd last column or row gets a block of its own: 17 becomes 9, and a
    // side of 1 stays 1.
    const size_t cw = w - w / 2, ch = h - h / 2;
    std::vector<uint8_t> cmask(cw * ch, 0), cfixed(cw * ch, 0);
    std::vector<float> sum(cw * ch, 0.0f), cvalues(cw * ch, 0.0f);
    std::vector<uint32_t> count(cw * ch, 0);
    for (size_t i = 0; i < n; ++i) {
      // Each 2 × 2 block maps to one coarse cell. At width 16, cell 35 is column 3, row 2, and
      // goes to 1 + 1 * 8 = 9.
      const size_t k = (i % w) / 2 + (i / w / 2) * cw;
      cmask[k] |= mask[i];
      // One fixed cell fixes its whole block, at the mean of the fixed values alone.
      if (fixed[i]) cfixed[k] = 1, sum[k] += values[i], ++count[k];
    }
    for (size_t k = 0; k < cvalues.size(); ++k) {
      if (count[k] != 0) cvalues[k] = sum[k] / static_cast<float>(count[k]);
    }
    const std::vector<float> coarse = plain_harmonic(cw, ch, cmask, cfixed, cvalues);
    // Fixed cells take back their exact values, and the others start from their block's answer,
    // which is why 40 sweeps do here in place of 300.
    for (size_t i = 0; i < n; ++i) v[i] = fixed[i] ? values[i] : coarse[(i % w) / 2 + (i / w / 2) * cw];
    sweeps = 40;
  } else {
    double total = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
      if (fixed[i]) total += values[i], ++count;
    }
    // Guards the division when nothing is fixed.
    const float mean = count == 0 ? 0.0f : static_cast<float>(total / static_cast<double>(count));
    for (size_t i = 0; i < n; ++i) v[i] = fixed[i] ? values[i] : mean;
  }
  for (int s = 0; s < sweeps; ++s) {
    for (size_t i = 0; i < n; ++i) {
      if (!mask[i] || fixed[i]) continue;
      const size_t c = i % w, r = i / w;
      // The order of the additions decides the float rounding, so changing it breaks the bitwise
      // match. Left and up already hold this sweep's values, right and down still the last one's.
      float sum = 0.0f;
      int k = 0;
      if (c > 0 && mask[i - 1]) sum += v[i - 1], ++k;
      // The column test keeps the last cell of a row from reading the first cell of the next.
      if (c + 1 < w && mask[i + 1]) sum += v[i + 1], ++k;
      if (r > 0 && mask[i - w]) sum += v[i - w], ++k;
      if (r + 1 < h && mask[i + w]) sum += v[i + w], ++k;
      // A cell with no masked neighbour keeps its starting value.
      if (k > 0) v[i] = sum / static_cast<float>(k);
    }
  }
  return v;
}

TEST(Harmonic, EqualsSweepsInIndexOrderBitForBit) {
  struct Case {
    size_t w, h;
    int holes;  // one cell in `holes` left out of the mask; 0 for none
  };
  // Grids lower than the rows the solver's sweeps run apart, rows of one cell, holes, a ring.
  for (const Case& c : {Case{16, 16, 0}, Case{16, 17, 7}, Case{1, 1000, 0}, Case{1000, 1, 5}, Case{3, 200, 3},
                        Case{257, 9, 0}, Case{97, 131, 11}, Case{130, 130, 2}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " holes " << c.holes);
    const size_t n = c.w * c.h;
    std::vector<uint8_t> mask(n, 1), fixed(n, 0);
    std::vector<float> values(n, 0.0f);
    uint32_t seed = 7;
    for (size_t i = 0; i < n; ++i) {
      // Unsigned arithmetic wraps by definition, so every run draws the same grids.
      seed = seed * 1103515245u + 12345u;
      if (c.holes != 0 && (seed >> 16) % static_cast<uint32_t>(c.holes) == 0) mask[i] = 0;
      const size_t x = i % c.w, z = i / c.w;
      const bool edge = x == 0 || z == 0 || x + 1 == c.w || z + 1 == c.h;
      if (edge || (seed >> 8) % 61 == 0) {
        // A fixed cell goes back into the mask even if it was just drawn as a hole.
        fixed[i] = mask[i] = 1;
        values[i] = static_cast<float>((seed >> 4) % 4000) * 0.037f - 20.0f;
      }
    }
    const std::vector<float> want = plain_harmonic(c.w, c.h, mask, fixed, values);
    const std::vector<float> got = harmonic(c.w, c.h, mask, fixed, values);
    ASSERT_EQ(got.size(), want.size());
    size_t differ = 0;
    // Compares bytes, so even 0 against -0 counts as a difference.
    for (size_t i = 0; i < n; ++i) differ += std::memcmp(&got[i], &want[i], sizeof(float)) != 0;
    EXPECT_EQ(differ, 0u);
  }
}

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

TEST(MergeHeights, SeamKeepsTerrainAndTheInsideFollowsThePaste) {
  TerrainProject p = flat(200, 200);
  std::vector<uint64_t> cells;
  for (uint64_t z = 50; z < 150; ++z) {
    // Row by row, so out[50 + 50 * 100] below is the middle cell, (100, 100).
    for (uint64_t x = 50; x < 150; ++x) cells.push_back(x + z * 200);
  }
  const std::vector<float> pasted(cells.size(), 100.0f);
  const std::vector<float> out = merge_heights(p, {50, 50, 100, 100}, cells, pasted, 0.0f);
  EXPECT_EQ(out[0], 64.0f) << "a seam cell keeps the terrain";
  // The paste stands 36 above the ground all along the seam, so the correction is -36 throughout
  // and 100 comes back to 64.
  EXPECT_NEAR(out[50 + 50 * 100], 64.0f, 0.01f) << "flat paste bent back to the terrain";

  // One cell wide: every cell is on the seam.
  std::vector<uint64_t> column;
  for (uint64_t z = 10; z < 20; ++z) column.push_back(5 + z * 200);
  // Neither the 90 nor the lift of 3 shows, since seam cells keep the terrain.
  for (float h : merge_heights(p, {5, 10, 1, 10}, column, std::vector<float>(10, 90.0f), 3.0f)) EXPECT_EQ(h, 64.0f);

  // Covering the whole map: no seam, every cell becomes pasted + lift.
  TerrainProject small = flat(6, 5);
  std::vector<uint64_t> all;
  for (uint64_t i = 0; i < 30; ++i) all.push_back(i);
  // The map's border is not a seam: with no terrain outside the paste there is nothing to bend
  // towards, so 70 + 2 stands.
  for (float h : merge_heights(small, {0, 0, 6, 5}, all, std::vector<float>(30, 70.0f), 2.0f)) EXPECT_EQ(h, 72.0f);
}

}  // namespace
}  // namespace quarrend::core
