// Flood, lower, drain, rewet and clear-drained water edits with their journals.
#include "core/edit/water_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <limits>

#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"
#include "core/store/residency.hpp"
#include "core/edit/lost_tiles.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core::water_ops {
namespace {

// Cells are addressed as x + z * width throughout, so on a map 16 wide cell (5, 5) is index 85.
// The tests here rely on a new flat map having its sea at 62; a test that needs another level sets
// water_level itself.
TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

// Heights h over the inclusive rectangle.
void set_heights(TerrainProject& p, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1, float h) {
  for (uint64_t z = z0; z <= z1; ++z)
    for (uint64_t x = x0; x <= x1; ++x) p.set_height_at(x + z * p.width, h);
}

// Writes level and fluid straight into the cells without a journal, so a test can build a starting
// state that no edit under test has produced. Both rectangle ends are inclusive: 2 to 4 covers
// three cells.
void set_water(TerrainProject& p, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1, int16_t v, uint8_t fluid) {
  for (uint64_t z = z0; z <= z1; ++z)
    for (uint64_t x = x0; x <= x1; ++x) {
      p.set_tile_water_at(x + z * p.width, v);
      p.set_fluid_at(x + z * p.width, fluid);
    }
}

// A 16 × 16 map of ground 80 with a 5 × 5 basin of ground 70.4 at (4, 4).
TerrainProject basin() {
  TerrainProject p = flat(16, 16);
  set_heights(p, 0, 0, 15, 15, 80.0f);
  // The fraction matters: 70.4 counts as block 70, so the first fill level is 70 and not 71. The
  // ground also lies above the sea at 62, so the basin starts dry.
  set_heights(p, 4, 4, 8, 8, 70.4f);
  return p;
}

TEST(FloodFill, GrowsOneBlockPerFillOverTheBasinOnly) {
  TerrainProject p = basin();
  // The next level depends on what the cell already holds: the ground's block while it is dry,
  // then one above its water, which is why the same call gives 71 after the fill at 70.
  ASSERT_EQ(next_fill_level(p, 5, 5), 70);
  WaterResult r = flood_fill_journaled(p, 5, 5, 70, 0);
  ASSERT_TRUE(r.journal);
  EXPECT_EQ(r.faulted_cells, 0u);
  EXPECT_EQ(r.journal->cells.size(), 25u);
  EXPECT_EQ((std::array{r.journal->x0, r.journal->z0, r.journal->x1, r.journal->z1}), (std::array<uint64_t, 4>{4, 4, 8, 8}));
  // An edit lists cell, old level, new level, old fluid, new fluid. The order of cells is part of
  // the result here: the walk starts at the click, so (5, 5) comes before the corner (4, 4).
  EXPECT_EQ(r.journal->cells.front(), (WaterEdit{5 + 5 * 16, kNoLocalWater, 70, 0, 0})) << "the clicked cell first";
  EXPECT_EQ(p.tile_water_at(4 + 4 * 16), 70);
  EXPECT_EQ(p.tile_water_at(3 + 4 * 16), kNoLocalWater);
  ASSERT_EQ(next_fill_level(p, 5, 5), 71);
  // The walk passes through cells that are already wet, so all 25 rise from 70 to 71. The walls at
  // 80 still hold the water in.
  EXPECT_EQ(flood_fill_journaled(p, 5, 5, 71, 0).journal->cells.size(), 25u);
  EXPECT_EQ(p.tile_water_at(8 + 8 * 16), 71);
  EXPECT_FALSE(flood_fill_journaled(p, 5, 5, 71, 0).journal) << "nothing to change";
  EXPECT_FALSE(flood_fill_journaled(p, 0, 0, 75, 0).journal) << "the clicked cell stands above the level";
}

TEST(FloodFill, LavaOverWaterAtTheSameLevelRewritesTheFluidOnly) {
  TerrainProject p = basin();
  ASSERT_TRUE(flood_fill_journaled(p, 5, 5, 70, 0).journal);
  // A cell counts as changed when either its level or its fluid differs. Comparing levels alone
  // would find 70 against 70 and produce no journal.
  const WaterResult r = flood_fill_journaled(p, 6, 6, 70, 1);
  ASSERT_TRUE(r.journal);
  EXPECT_EQ(r.journal->cells.size(), 25u);
  for (const WaterEdit& e : r.journal->cells) {
    EXPECT_EQ(e.old_water, 70);
    EXPECT_EQ(e.new_water, 70);
    EXPECT_EQ(e.old_fluid, 0);
    EXPECT_EQ(e.new_fluid, 1);
  }
}

TEST(FloodFill, LevelIsLimitedToTheHeightBounds) {
  TerrainProject p = flat(4, 4);
  // The requested level is cut to max_height before anything is stored, so the cells hold a height
  // the project allows and not the int16_t limit.
  const WaterResult r = flood_fill_journaled(p, 1, 1, std::numeric_limits<int16_t>::max(), 0);
  ASSERT_TRUE(r.journal);
  EXPECT_EQ(r.journal->cells.size(), 16u);
  EXPECT_EQ(p.tile_water_at(0), p.max_height);
  EXPECT_FALSE(flood_fill_journaled(p, 1, 1, std::numeric_limits<int16_t>::min(), 0).journal)
      << "the lowest level lies below the ground";
}

TEST(LowerWater, LakeStepsDownToTheSeaThenFollowsIt) {
  TerrainProject p = flat(8, 8);
  set_heights(p, 0, 0, 7, 7, 80.0f);
  set_heights(p, 2, 2, 4, 4, 60.0f);
  // The lake stands two blocks above the sea at 62, with its ground at 60 under both, so it stays
  // wet after its own level is gone.
  set_water(p, 2, 2, 4, 4, 64, 0);
  ASSERT_EQ(p.water_level, 62);
  // The stored level goes 64, 63, 62 and is then removed. At 62 the cell still has a level of its
  // own, although it equals the sea; only the third step makes it follow the sea. The explicit
  // int16_t gives the braced list a single element type.
  for (int16_t want : {int16_t{63}, int16_t{62}, kNoLocalWater}) {
    const WaterResult r = lower_water_journaled(p, 3, 3);
    ASSERT_TRUE(r.journal);
    EXPECT_EQ(r.journal->cells.size(), 9u);
    EXPECT_EQ(p.tile_water_at(2 + 2 * 8), want);
  }
  EXPECT_EQ(cell_water_level(p, 3 + 3 * 8), 62);
  // Lowering a lake must not touch the sea, even on the step that hands the cells over to it.
  EXPECT_EQ(p.water_level, 62);
}

TEST(LowerWater, AtASeaCellLowersTheSeaWithoutCells) {
  TerrainProject p = flat(8, 6);
  set_heights(p, 0, 0, 7, 5, 50.0f);
  const WaterResult r = lower_water_journaled(p, 3, 3);
  ASSERT_TRUE(r.journal);
  EXPECT_TRUE(r.journal->cells.empty());
  // The change is to one project-wide value, so no cell is listed, yet the rectangle spans the
  // whole map because the sea's surface may move anywhere on it.
  EXPECT_EQ((std::array{r.journal->x0, r.journal->z0, r.journal->x1, r.journal->z1}), (std::array<uint64_t, 4>{0, 0, 7, 5}));
  EXPECT_EQ(p.water_level, 61);
  set_heights(p, 0, 0, 0, 0, 70.0f);
  EXPECT_FALSE(lower_water_journaled(p, 0, 0).journal) << "dry ground above the sea";
  // This cell's ground at 50 is below the sea, now 61, so only the drained mark keeps the click
  // from lowering the sea again.
  p.set_tile_water_at(1, -20062);
  EXPECT_FALSE(lower_water_journaled(p, 1, 0).journal) << "a drained cell";
}

TEST(DrainWater, LeavesConnectedLavaAlone) {
  TerrainProject p = flat(10, 6);
  // With the sea below the ground at 50, a drained cell is dry without a mark, so draining simply
  // removes the local level.
  p.water_level = 40;
  set_heights(p, 0, 0, 9, 5, 50.0f);
  set_water(p, 1, 1, 4, 3, 60, 0);
  // The lava touches the water along x = 4 and 5 and has the same level, so the fluid is the only
  // thing that can stop the walk. It leaves 4 × 3 = 12 water cells.
  set_water(p, 5, 1, 8, 3, 60, 1);
  const WaterResult r = drain_water_journaled(p, 2, 2);
  ASSERT_TRUE(r.journal);
  EXPECT_EQ(r.journal->cells.size(), 12u);
  EXPECT_EQ((std::array{r.journal->x0, r.journal->x1}), (std::array<uint64_t, 2>{1, 4}));
  EXPECT_EQ(p.tile_water_at(4 + 2 * 10), kNoLocalWater) << "above the sea: no mark";
  EXPECT_EQ(p.tile_water_at(5 + 2 * 10), 60);
  EXPECT_EQ(p.fluid_at(5 + 2 * 10), 1);
  EXPECT_FALSE(drain_water_journaled(p, 2, 2).journal) << "now dry";
}

TEST(DrainWater, BelowTheSeaLeavesMarksThatARisingSeaWetsAgain) {
  TerrainProject p = flat(6, 6);
  set_heights(p, 0, 0, 5, 5, 50.0f);
  set_heights(p, 4, 0, 4, 5, 70.0f);  // a dry column the walk never crosses
  // These cells hold no local level; they are wet through the sea alone. Removing a level could
  // not dry them, so each gets a mark. Columns 0 to 3 over six rows give the 24 cells.
  const WaterResult r = drain_water_journaled(p, 0, 0);
  ASSERT_TRUE(r.journal);
  EXPECT_EQ(r.journal->cells.size(), 24u);
  EXPECT_EQ(r.journal->x1, 3u);
  EXPECT_EQ(p.tile_water_at(5), kNoLocalWater) << "sea water beyond the dry column";
  EXPECT_EQ(p.tile_water_at(0), -20062);
  EXPECT_FALSE(cell_under_water(p, 0));
  // The mark stays stored while the sea moves; only how the cell reads changes. Going back to 62
  // makes the cells dry again, which the rewet steps below start from.
  p.water_level = 63;
  EXPECT_EQ(cell_water_level(p, 0), 63);
  p.water_level = 62;

  EXPECT_FALSE(rewet_water_journaled(p, 4, 0).journal) << "no drained mark";
  p.set_tile_water_at(5, -20062);  // a separate drained cell the rewet walk cannot reach
  const WaterResult wet = rewet_water_journaled(p, 1, 1);
  ASSERT_TRUE(wet.journal);
  EXPECT_EQ(wet.journal->cells.size(), 24u);
  EXPECT_EQ(p.tile_water_at(0), kNoLocalWater);
  EXPECT_EQ(p.tile_water_at(5), -20062);

  // Takes no click and looks over the whole map, so it finds the mark at cell 5 that the rewet
  // walk could not reach past column 4.
  const WaterResult cleared = clear_dry_water_journaled(p);
  ASSERT_TRUE(cleared.journal);
  EXPECT_EQ(cleared.journal->cells, (std::vector<WaterEdit>{{5, -20062, kNoLocalWater, 0, 0}}));
  EXPECT_EQ((std::array{cleared.journal->x0, cleared.journal->z0, cleared.journal->x1, cleared.journal->z1}),
            (std::array<uint64_t, 4>{5, 0, 5, 0}));
  EXPECT_FALSE(clear_dry_water_journaled(p).journal) << "no drained area";
}

// A basin of ground 50 across the boundary of the first two tiles, the sea below it.
TerrainProject tile_crossing_basin() {
  TerrainProject p = flat(1024, 600);
  // Puts the sea far below the basin, so it starts dry and the fills there work on local levels
  // only. The basin is 31 × 21 cells, with columns 500 to 511 in the first tile and 512 to 530 in
  // the second.
  p.water_level = 0;
  set_heights(p, 500, 290, 530, 310, 50.0f);
  return p;
}

// A flood's journal follows its walk, and the walk may take another path when a tile cannot be
// read. Ordering by cell lets two journals be compared by content; the copy leaves the caller's
// list as it was.
std::vector<WaterEdit> sorted(std::vector<WaterEdit> v) {
  std::sort(v.begin(), v.end(), [](const WaterEdit& a, const WaterEdit& b) { return a.cell < b.cell; });
  return v;
}

// Hostile clicks and levels end with a defined result: clicks off the map (up to the limits of
// their type) do nothing, levels past the height bounds are pinned to them, and non-finite
// heights read as saturated block heights.
TEST(WaterOps, HostileArgumentsGiveDefinedResults) {
  constexpr uint64_t kFar = std::numeric_limits<uint64_t>::max();
  constexpr int16_t kLow = std::numeric_limits<int16_t>::min(), kHigh = std::numeric_limits<int16_t>::max();
  struct Case {
    const char* name;
    std::function<WaterResult(TerrainProject&)> op;
    size_t cells;  // journal cells; 0 means no journal
  };
  const Case cases[] = {
      {"flood far right", [&](TerrainProject& p) { return flood_fill_journaled(p, kFar, 5, 75, 0); }, 0},
      {"flood far down", [&](TerrainProject& p) { return flood_fill_journaled(p, 5, kFar, 75, 0); }, 0},
      {"flood one past the edge", [&](TerrainProject& p) { return flood_fill_journaled(p, 16, 15, 75, 0); }, 0},
      {"lower far", [&](TerrainProject& p) { return lower_water_journaled(p, kFar, kFar); }, 0},
      {"drain far", [&](TerrainProject& p) { return drain_water_journaled(p, 0, 16); }, 0},
      {"rewet far", [&](TerrainProject& p) { return rewet_water_journaled(p, kFar - 1, 0); }, 0},
      {"flood at the lowest level", [&](TerrainProject& p) { return flood_fill_journaled(p, 6, 6, kLow, 0); }, 0},
      // Pinned to the highest height: every cell but the one at +infinity (block 32767).
      {"flood at the highest level", [&](TerrainProject& p) { return flood_fill_journaled(p, 6, 6, kHigh, 255); },
       255},
      // The basin's 25 cells but the one at +infinity; NaN reads as block 0, -infinity as the lowest.
      {"flood over non-finite heights", [&](TerrainProject& p) { return flood_fill_journaled(p, 6, 6, 75, 1); }, 24},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh map, since an earlier flood would change what the next one finds. The
    // three odd heights lie inside the basin, next to the click at (6, 6).
    TerrainProject p = basin();
    p.set_height_at(5 + 5 * 16, std::numeric_limits<float>::quiet_NaN());
    p.set_height_at(6 + 5 * 16, std::numeric_limits<float>::infinity());
    p.set_height_at(7 + 5 * 16, -std::numeric_limits<float>::infinity());
    const WaterResult r = c.op(p);
    EXPECT_EQ(r.faulted_cells, 0u) << c.name;
    EXPECT_EQ(r.journal ? r.journal->cells.size() : 0u, c.cells) << c.name;
    if (r.journal)
      for (const WaterEdit& e : r.journal->cells) {
        EXPECT_GE(e.new_water, p.min_height) << c.name;
        EXPECT_LE(e.new_water, p.max_height) << c.name;
      }
  }
  // Off the map there is no ground to start from, so the sea level comes back. The second click
  // has a valid x and is only one row too far.
  TerrainProject p = basin();
  EXPECT_EQ(next_fill_level(p, kFar, kFar), p.water_level);
  EXPECT_EQ(next_fill_level(p, 3, 16), p.water_level);
}

TEST(WaterOps, DenseAndPagedProjectsAgree) {
  TerrainProject dense = tile_crossing_basin();
  TerrainProject paged = tile_crossing_basin();
  ASSERT_EQ(paged.maybe_enable_paging(1), std::nullopt);
  // Without this check the test could pass by comparing two dense projects.
  ASSERT_TRUE(paged.is_paged());
  for (TerrainProject* p : {&dense, &paged}) {
    ASSERT_EQ(next_fill_level(*p, 505, 300), 50);
    ASSERT_TRUE(flood_fill_journaled(*p, 505, 300, 52, 0).journal);
  }
  // Compares whole journals, the order of cells included, and requires that no tile failed to load
  // on either side.
  const auto same = [&](WaterResult a, WaterResult b) {
    EXPECT_EQ(a.journal, b.journal);
    EXPECT_EQ(a.faulted_cells, 0u);
    EXPECT_EQ(b.faulted_cells, 0u);
  };
  // Each pair starts from the state the previous one left: 52 is lowered to 51, drained, then
  // refilled with the other fluid. Clicks at x = 520 start in the second tile and the last starts
  // in the first, so the walk crosses the boundary both ways.
  same(lower_water_journaled(dense, 520, 300), lower_water_journaled(paged, 520, 300));
  same(drain_water_journaled(dense, 520, 300), drain_water_journaled(paged, 520, 300));
  same(flood_fill_journaled(dense, 500, 290, 51, 1), flood_fill_journaled(paged, 500, 290, 51, 1));
  // Samples the wall beside the basin, its first and last columns, and the two cells on either
  // side of the tile boundary.
  for (uint64_t x : {499u, 500u, 511u, 512u, 530u})
    EXPECT_EQ(dense.tile_water_at(x + 300 * 1024), paged.tile_water_at(x + 300 * 1024)) << x;
}

// Clearing dried water finds drained cells in every tile, the last partial ones included, and
// lists them in map order on a paged map as on a dense one.
TEST(WaterOps, ClearingDriedWaterReachesEveryTileAndListsTheCellsInMapOrder) {
  TerrainProject dense = tile_crossing_basin();
  TerrainProject paged = tile_crossing_basin();
  ASSERT_EQ(paged.maybe_enable_paging(1), std::nullopt);
  const uint64_t w = dense.width, d = dense.depth;
  ASSERT_GT(w, Tile::kSide);
  const uint64_t last = w * d - 1;
  // Cells in map order: two of the first tile, on its first and second rows, with one of the second
  // tile column between them (a walk by tiles meets it after both), and the map's last cell.
  const std::vector<uint64_t> drained = {3, Tile::kSide + 1, w + 3, last};
  for (TerrainProject* p : {&dense, &paged}) {
    for (uint64_t i : drained) p->set_tile_water_at(i, -20062);
  }
  const WaterResult a = clear_dry_water_journaled(dense);
  const WaterResult b = clear_dry_water_journaled(paged);
  ASSERT_TRUE(a.journal);
  std::vector<uint64_t> cells;
  for (const WaterEdit& e : a.journal->cells) cells.push_back(e.cell);
  // Compared without sorting, because the order is what is being tested: a walk tile by tile would
  // give 3, w + 3, then kSide + 1.
  EXPECT_EQ(cells, drained);
  EXPECT_EQ(a.journal, b.journal);
  EXPECT_EQ((std::array{a.journal->x0, a.journal->z0, a.journal->x1, a.journal->z1}),
            (std::array<uint64_t, 4>{3, 0, w - 1, d - 1}));
  for (uint64_t i : drained) EXPECT_EQ(paged.tile_water_at(i), kNoLocalWater) << i;
}

TEST(WaterOps, UnreadableTileIsLeftOutAndReported) {
  test::TempDir dir;
  // Set before the projects exist, and destroyed after them because locals are destroyed in
  // reverse order.
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  TerrainProject dense = tile_crossing_basin();
  TerrainProject paged = tile_crossing_basin();
  test::lose_tiles_but_first(paged);
  // A fatal assertion inside a helper returns only from that helper, so the test has to stop
  // itself.
  if (HasFatalFailure()) return;

  const WaterResult a = flood_fill_journaled(dense, 505, 300, 55, 0);
  const WaterResult b = flood_fill_journaled(paged, 505, 300, 55, 0);
  ASSERT_TRUE(a.journal && b.journal);
  EXPECT_EQ(a.faulted_cells, 0u);
  // The walk counts an unreadable cell and goes no further through it: rows 290 to 310 at x = 512
  // give 21, and the 18 columns behind are never met.
  EXPECT_EQ(b.faulted_cells, 21u) << "the basin's first column in the lost tile";
  std::vector<WaterEdit> in_tile_0;
  // Testing x is enough, since the basin ends at row 310, inside the first row of tiles.
  for (const WaterEdit& e : a.journal->cells)
    if (e.cell % 1024 < 512) in_tile_0.push_back(e);
  EXPECT_EQ(sorted(b.journal->cells), sorted(in_tile_0));
  EXPECT_TRUE(residency::take_fault().has_value());
  // Taking the fault also clears it, so the second call finds none.
  EXPECT_EQ(residency::take_fault(), std::nullopt);
  for (uint64_t x : {500u, 511u}) EXPECT_EQ(paged.tile_water_at(x + 300 * 1024), 55);
  EXPECT_EQ(paged.tile_water_at(512 + 300 * 1024), kNoLocalWater) << "nothing stored through the stand-in tile";
  EXPECT_EQ(residency::fallback().water[0], kNoLocalWater);

  const WaterResult c = flood_fill_journaled(paged, 520, 300, 56, 0);
  EXPECT_FALSE(c.journal) << "the clicked cell's tile is lost";
  EXPECT_EQ(c.faulted_cells, 1u);
}

}  // namespace
}  // namespace quarrend::core::water_ops
