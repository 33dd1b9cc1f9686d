// The block selection mask against a plain set, its sharing between versions, and the lasso's row
// fill against the per-cell even-odd test.
#include "core/selection/selection_mask.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace quarrend::core {
namespace {

using Points = std::vector<std::pair<int64_t, int64_t>>;

// The per-cell even-odd test, every cell against every edge.
std::vector<std::pair<int64_t, int64_t>> brute_lasso(const Points& pts) {
  std::vector<std::pair<int64_t, int64_t>> out;
  if (pts.size() < 3) return out;
  int64_t x0 = pts[0].first, x1 = x0, z0 = pts[0].second, z1 = z0;
  for (auto [x, z] : pts) x0 = std::min(x0, x), x1 = std::max(x1, x), z0 = std::min(z0, z), z1 = std::max(z1, z);
  for (int64_t z = z0; z <= z1; ++z) {
    for (int64_t x = x0; x <= x1; ++x) {
      const double px = double(x) + 0.5, pz = double(z) + 0.5;
      bool inside = false;
      size_t j = pts.size() - 1;
      for (size_t i = 0; i < pts.size(); j = i++) {
        const double xi = double(pts[i].first) + 0.5, yi = double(pts[i].second) + 0.5;
        const double xj = double(pts[j].first) + 0.5, yj = double(pts[j].second) + 0.5;
        if ((pz < yi) != (pz < yj) && xi + (pz - yi) * (xj - xi) / (yj - yi) > px) inside = !inside;
      }
      if (inside) out.emplace_back(x, z);
    }
  }
  return out;
}

std::vector<std::pair<int64_t, int64_t>> cells_of(const std::vector<CellRun>& runs) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const CellRun& r : runs) {
    for (int64_t x = r.x0; x <= r.x1; ++x) out.emplace_back(x, r.z);
  }
  return out;
}

TEST(SelectionMask, AgreesWithAPlainSetUnderRandomStampsAndKeepsSharedVersionsUnchanged) {
  std::mt19937 rng(1234);
  const uint32_t w = 200, d = 150;  // blocks cut at the map's edge on both axes
  SelectionMask mask(w, d);
  std::set<std::pair<uint32_t, uint32_t>> model;  // (z, x): row-major order
  std::vector<std::pair<SelectionMask, std::set<std::pair<uint32_t, uint32_t>>>> versions;
  for (int step = 0; step < 400; ++step) {
    const bool remove = rng() % 3 == 0;
    const uint32_t cx = rng() % (w + 20), cz = rng() % (d + 20), r = rng() % 12;  // some off the map
    for (uint32_t z = cz; z <= cz + r; ++z) {
      for (uint32_t x = cx; x <= cx + r; ++x) {
        const bool on_map = x < w && z < d;
        const bool had = model.contains({z, x});
        const bool changed = remove ? mask.erase(x, z) : mask.insert(x, z);
        ASSERT_EQ(changed, on_map && (remove ? had : !had));
        if (!on_map) continue;
        if (remove) model.erase({z, x});
        else model.insert({z, x});
      }
    }
    if (step % 40 == 0) versions.emplace_back(mask, model);
    ASSERT_EQ(mask.count(), model.size());
  }
  std::vector<uint32_t> expected;
  for (auto [z, x] : model) expected.push_back(x + z * w);
  EXPECT_EQ(mask.indices(), expected);
  for (uint32_t i = 0; i < w * d; i += 7) ASSERT_EQ(mask.contains(i), model.contains({i / w, i % w})) << i;
  if (!model.empty()) {
    SelectionBounds b{w, 0, d, 0};
    for (auto [z, x] : model) b = {std::min(b.min_x, x), std::max(b.max_x, x), std::min(b.min_z, z), std::max(b.max_z, z)};
    EXPECT_EQ(mask.bounds(), b);
  }
  for (const auto& [version, cells] : versions) {
    std::vector<uint32_t> want;
    for (auto [z, x] : cells) want.push_back(x + z * w);
    EXPECT_EQ(version.indices(), want);
    EXPECT_EQ(version.count(), cells.size());
  }
}

// A row's run written a block's word at a time changes the cells, the counts and the blocks kept
// exactly as the same cells written one by one, and leaves a version sharing the blocks as it was.
TEST(SelectionMask, RunsAgreeWithTheirCellsOneByOne) {
  std::mt19937 rng(99);
  const uint32_t w = 200, d = 130;  // blocks cut at the map's edge
  SelectionMask by_runs(w, d), by_cells(w, d);
  for (int step = 0; step < 600; ++step) {
    const bool remove = rng() % 3 == 0;
    const uint32_t z = rng() % (d + 5);                            // a few rows off the map
    const uint32_t x0 = rng() % (w + 10), x1 = x0 + rng() % 150;  // across blocks, past the edge
    const SelectionMask before = by_runs;
    const std::vector<uint32_t> before_cells = before.indices();
    uint64_t changed = 0;
    for (uint32_t x = x0; x <= x1; ++x) changed += remove ? by_cells.erase(x, z) : by_cells.insert(x, z);
    ASSERT_EQ(remove ? by_runs.erase_run(z, x0, x1) : by_runs.insert_run(z, x0, x1), changed) << step;
    ASSERT_EQ(by_runs.count(), by_cells.count()) << step;
    ASSERT_EQ(by_runs.indices(), by_cells.indices()) << step;
    ASSERT_EQ(before.indices(), before_cells) << "a version sharing the blocks is unchanged";
  }
  EXPECT_EQ(by_runs.bounds(), by_cells.bounds());
  // A whole row and a whole map.
  SelectionMask all(w, d);
  for (uint32_t z = 0; z < d; ++z) ASSERT_EQ(all.insert_run(z, 0, w - 1), w);
  EXPECT_EQ(all.count(), uint64_t{w} * d);
  for (uint32_t z = 0; z < d; ++z) ASSERT_EQ(all.erase_run(z, 0, UINT32_MAX), w);
  EXPECT_TRUE(all.empty());
  EXPECT_FALSE(all.bounds().has_value());
  EXPECT_EQ(all.insert_run(d, 0, 10), 0u);
  EXPECT_EQ(all.insert_run(0, 10, 5), 0u);
  // A run copies only the blocks it writes.
  SelectionMask a(256, 256);
  a.insert(1, 1);
  a.insert(100, 1);
  a.insert(200, 1);
  const SelectionMask b = a;
  EXPECT_EQ(a.insert_run(1, 0, 70), 70u);  // (1, 1) was there
  EXPECT_FALSE(a.shares_block_with(b, 0, 0));
  EXPECT_FALSE(a.shares_block_with(b, 1, 0));
  EXPECT_TRUE(a.shares_block_with(b, 3, 0));
  EXPECT_EQ(a.insert_run(1, 100, 100), 0u);
  EXPECT_EQ(b.count(), 3u);
  EXPECT_EQ(a.erase_run(1, 190, 255), 1u);
  EXPECT_EQ(b.indices(), (std::vector<uint32_t>{256 + 1, 256 + 100, 256 + 200}));
}

TEST(SelectionMask, AWriteCopiesOnlyTheBlockItTouches) {
  SelectionMask a(256, 256);
  a.insert(1, 1);
  a.insert(100, 1);
  const SelectionMask b = a;
  a.insert(2, 1);
  EXPECT_FALSE(a.shares_block_with(b, 0, 0));
  EXPECT_TRUE(a.shares_block_with(b, 1, 0));
  EXPECT_FALSE(b.contains(2, 1));
  EXPECT_TRUE(a.contains(2, 1));
  EXPECT_FALSE(a.same_cells(b));
  a.erase(2, 1);
  EXPECT_TRUE(a.same_cells(b));
}

TEST(SelectionMask, EmptiesAndAnswersOutsideTheMap) {
  SelectionMask m(10, 10);
  EXPECT_FALSE(m.bounds().has_value());
  EXPECT_FALSE(m.insert(10, 0));
  EXPECT_FALSE(m.contains_signed(-1, 0));
  EXPECT_FALSE(m.contains(100u));
  m.insert(9, 9);
  EXPECT_TRUE(m.contains(99u));
  EXPECT_TRUE(m.contains_signed(9, 9));
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_FALSE(m.contains(9, 9));
  EXPECT_FALSE(SelectionMask().contains(0u));
}

TEST(LassoFill, MatchesTheBruteForceEvenOddTestOnSeededRandomPolygons) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    Points pts(3 + rng() % 14);
    const int span = 2 + int(rng() % 40);
    for (auto& p : pts) p = {int64_t(rng() % span) - 5, int64_t(rng() % span) - 5};
    ASSERT_EQ(cells_of(lasso_fill(pts)), brute_lasso(pts)) << "round " << round;
  }
}

TEST(LassoFill, EdgeShapes) {
  struct Case {
    const char* name;
    Points pts;
    size_t cells;
  };
  const std::vector<Case> cases = {
      {"two points", {{0, 0}, {5, 5}}, 0},
      {"collinear row", {{0, 0}, {3, 0}, {6, 0}}, 0},
      {"collinear diagonal", {{0, 0}, {3, 3}, {6, 6}}, 0},
      // The lobes of a figure eight are both inside.
      {"figure eight", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, brute_lasso({{0, 0}, {10, 10}, {10, 0}, {0, 10}}).size()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cells_of(lasso_fill(c.pts)).size(), c.cells) << c.name;
  }
  const auto eight = cells_of(lasso_fill(cases[3].pts));
  auto has = [&](int64_t x, int64_t z) { return std::find(eight.begin(), eight.end(), std::pair{x, z}) != eight.end(); };
  EXPECT_TRUE(has(1, 5));  // left lobe
  EXPECT_TRUE(has(8, 5));  // right lobe
  // A square circled twice: every centre is crossed an even number of times, so it is outside.
  const Points twice = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const auto twice_cells = cells_of(lasso_fill(twice));
  EXPECT_TRUE(twice_cells.empty());
}

}  // namespace
}  // namespace quarrend::core
