// The multigrid harmonic fill and the paste-seam merge.
#include "core/edit/clipboard/harmonic.hpp"

#include <gtest/gtest.h>

namespace quarrend::core {
namespace {

TEST(Harmonic, FixedCellsStayAndFreeCellsAverageTheirNeighbours) {
  struct Case {
    size_t w, h;
  };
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
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(r[i], 10.0f, 0.05f) << i;
  }
}

TEST(Harmonic, NoFixedCellsGivesZeroAndALoneCellKeepsItsGuess) {
  std::vector<uint8_t> mask(300, 1), fixed(300, 0);
  std::vector<float> values(300, 5.0f);
  for (float v : harmonic(20, 15, mask, fixed, values)) EXPECT_EQ(v, 0.0f);
  std::vector<uint8_t> m2 = {1, 0, 1, 0};
  std::vector<uint8_t> f2 = {1, 0, 0, 0};
  std::vector<float> v2 = {8.0f, 0.0f, 0.0f, 0.0f};
  const std::vector<float> r = harmonic(4, 1, m2, f2, v2);
  EXPECT_EQ(r[2], 8.0f) << "no masked neighbour: the mean of the fixed values stays";
}

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

TEST(MergeHeights, SeamKeepsTerrainAndTheInsideFollowsThePaste) {
  TerrainProject p = flat(200, 200);
  std::vector<uint64_t> cells;
  for (uint64_t z = 50; z < 150; ++z) {
    for (uint64_t x = 50; x < 150; ++x) cells.push_back(x + z * 200);
  }
  const std::vector<float> pasted(cells.size(), 100.0f);
  const std::vector<float> out = merge_heights(p, {50, 50, 100, 100}, cells, pasted, 0.0f);
  EXPECT_EQ(out[0], 64.0f) << "a seam cell keeps the terrain";
  EXPECT_NEAR(out[50 + 50 * 100], 64.0f, 0.01f) << "flat paste bent back to the terrain";

  // One cell wide: every cell is on the seam.
  std::vector<uint64_t> column;
  for (uint64_t z = 10; z < 20; ++z) column.push_back(5 + z * 200);
  for (float h : merge_heights(p, {5, 10, 1, 10}, column, std::vector<float>(10, 90.0f), 3.0f)) EXPECT_EQ(h, 64.0f);

  // Covering the whole map: no seam, every cell becomes pasted + lift.
  TerrainProject small = flat(6, 5);
  std::vector<uint64_t> all;
  for (uint64_t i = 0; i < 30; ++i) all.push_back(i);
  for (float h : merge_heights(small, {0, 0, 6, 5}, all, std::vector<float>(30, 70.0f), 2.0f)) EXPECT_EQ(h, 72.0f);
}

}  // namespace
}  // namespace quarrend::core
