/*
 * Checks the per-block summary that tells which terrain patches may show water or lava. A
 * WaterBlocks is sized by reset(), filled by wet_patches() within a cell budget and a time limit,
 * and then questioned through wet() or block(). A block that has not been read, or was
 * invalidated, counts as wet, so an unfinished read can cause a needless draw but never hides
 * water. The tests edit small flat maps and compare the answers with hand-worked blocks, then
 * compare a paged map with the same map in memory, and last follow a read spread over several
 * calls.
 */
#include "render/terrain/water_blocks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <tuple>
#include <vector>

#include "support/temp_dir.hpp"

namespace quarrend::render {
namespace {

// A flat 512 × 256 map (8 × 4 blocks) at height 64 above the default sea level 62: dry everywhere.
core::TerrainProject dry_map() { return core::TerrainProject::new_flat(512, 256).value(); }

// Cells are numbered x + z × width, so this is x = 130, z = 70; 130 / 64 = 2 and 70 / 64 = 1 give
// the block.
constexpr uint64_t kCell = 130 + 70 * 512;  // in block (2, 1)

// Every block read: no budget limit.
WaterBlocks read_all(const core::TerrainProject& project) {
  WaterBlocks w;
  // Sets up the block grid, 8 × 4 for the dry map, and must come before the first read.
  w.reset(project.width, project.depth);
  // A patch is 64 quads a side, so scale 8 spans 512 cells: the full width of the dry map and more
  // than its depth.
  const terrain3d::Instance whole{{0.0f, 0.0f}, 8.0f, 3};
  (void)w.wet_patches(project, std::span(&whole, 1), WaterShown{}, uint64_t{1} << 30);
  return w;
}

// The level must be strictly above the ground: height 62 at sea level 62 is dry, and so is a lake
// at 64 on ground at 64. One wet cell makes its whole block wet.
TEST(WaterBlocks, ABlockIsWetWhereTheShaderCanDrawWaterOrLava) {
  struct Case {
    const char* name;
    std::function<void(core::DensePlanes&)> edit;
    WaterShown shown;
    bool cell_block_wet, other_blocks_wet;
  };
  // The fields are the sea level, whether water is shown and whether lava is shown. A lava cell
  // follows the third flag alone; with lava hidden it falls back to the sea, here 62 under ground
  // at 64, hence dry.
  const WaterShown both{62.0f, true, true};
  const Case cases[] = {
      {"above the sea", [](core::DensePlanes&) {}, both, false, false},
      {"a sea above the map", [](core::DensePlanes&) {}, {70.0f, true, true}, true, true},
      {"the sea hidden", [](core::DensePlanes&) {}, {70.0f, false, true}, false, false},
      {"a cell below the sea", [](core::DensePlanes& d) { d.heights[kCell] = 50.0f; }, both, true, false},
      {"a cell just at the sea", [](core::DensePlanes& d) { d.heights[kCell] = 62.0f; }, both, false, false},
      {"a local lake above its ground", [](core::DensePlanes& d) { d.water[kCell] = 80; }, both, true, false},
      {"a local lake, water hidden", [](core::DensePlanes& d) { d.water[kCell] = 80; }, {62.0f, false, true}, false,
       false},
      {"a lake at or below its ground", [](core::DensePlanes& d) { d.water[kCell] = 64; }, both, false, false},
      {"dried by a sponge", [](core::DensePlanes& d) { d.water[kCell] = -20000; }, both, false, false},
      {"lava above its ground",
       [](core::DensePlanes& d) {
         d.water[kCell] = 90;
         d.fluid[kCell] = 1;
       },
       both, true, false},
      {"lava hidden shows the sea level only",
       [](core::DensePlanes& d) {
         d.water[kCell] = 90;
         d.fluid[kCell] = 1;
       },
       {62.0f, true, false}, false, false},
      {"lava shown while water is hidden",
       [](core::DensePlanes& d) {
         d.water[kCell] = 90;
         d.fluid[kCell] = 1;
       },
       {62.0f, false, true}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::TerrainProject project = dry_map();
    c.edit(*project.planes.dense());
    // Read after the edit, because the summary keeps values taken at reading time. It is read with
    // a default WaterShown and questioned with the case's own, so what is stored must not depend
    // on what is shown.
    const WaterBlocks w = read_all(project);
    for (uint64_t bz = 0; bz < w.blocks_z(); ++bz) {
      for (uint64_t bx = 0; bx < w.blocks_x(); ++bx) {
        const uint64_t x = bx * WaterBlocks::kBlockSide, z = bz * WaterBlocks::kBlockSide;
        const bool want = bx == 2 && bz == 1 ? c.cell_block_wet : c.other_blocks_wet;
        // The bounds are inclusive: + 63 ends on the block's last cell, while + 64 would also ask
        // the neighbour.
        EXPECT_EQ(w.wet(x, z, x + 63, z + 63, c.shown), want) << bx << ", " << bz;
      }
    }
  }
}

TEST(WaterBlocks, APatchAsksForTheCellsItsEdgesReachAndStaleBlocksCountAsWet) {
  core::TerrainProject project = dry_map();
  const WaterShown shown{62.0f, true, true};
  const std::vector<terrain3d::Instance> patches = {
      {{0.0f, 0.0f}, 1.0f, 0},    // cells 0 … 64: its last column is the next patch's first
      {{128.0f, 0.0f}, 1.0f, 0},  // cells 96 … 192 with the margin before it
      {{0.0f, 64.0f}, 1.0f, 0},
      {{384.0f, 128.0f}, 1.0f, 0},
  };
  // Each call starts from a fresh map and summary, so exactly one low cell decides the answer.
  auto wet_with = [&](uint64_t cell) {
    core::TerrainProject p = dry_map();
    p.planes.dense()->heights[cell] = 10.0f;
    WaterBlocks w;
    w.reset(p.width, p.depth);
    return w.wet_patches(p, patches, shown, uint64_t{1} << 30);
  };
  EXPECT_EQ(wet_with(64), (std::vector<bool>{true, true, true, false})) << "block (1, 0) meets the first three";
  // Cell (200, 10) is in block (3, 0), which begins at x = 192, the last column the second patch
  // reaches.
  EXPECT_EQ(wet_with(200 + 10 * 512), (std::vector<bool>{false, true, false, false}));
  // Cell (5, 150) is in block (0, 2), which begins at z = 128, the last row of the third patch.
  EXPECT_EQ(wet_with(5 + 150 * 512), (std::vector<bool>{false, false, true, false}));
  // The cell itself is outside the fourth patch, which ends at (448, 192). That corner touches
  // block (7, 3), and the answer is given per block, so the patch is wet.
  EXPECT_EQ(wet_with(511 + 255 * 512), (std::vector<bool>{false, false, false, true}));

  // Nothing read yet: every patch on the map may show water; within a budget of one block only
  // the first block the first patch meets is read.
  WaterBlocks w;
  w.reset(project.width, project.depth);
  EXPECT_TRUE(w.wet(0, 0, 10, 10, shown));
  EXPECT_EQ(w.wet_patches(project, patches, shown, 0), (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(w.stale_left());
  // The map is dry, yet all four stay true: each patch still meets at least one unread block.
  EXPECT_EQ(w.wet_patches(project, patches, shown, 1), (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(w.stale_left());
  EXPECT_TRUE(w.block(0, 0).fresh);
  EXPECT_FALSE(w.block(1, 0).fresh);
  EXPECT_EQ(w.wet_patches(project, patches, shown, uint64_t{1} << 30), (std::vector<bool>{false, false, false, false}));
  EXPECT_FALSE(w.stale_left());

  // An edit makes its blocks stale until they are read again.
  project.planes.dense()->heights[150] = 10.0f;
  // Comes after the height is changed, and takes cells, not blocks: x = 150 marks block (2, 0)
  // only, so block (0, 1) below still answers dry.
  w.invalidate(150, 0, 150, 0);
  EXPECT_TRUE(w.wet(128, 0, 191, 63, shown));
  EXPECT_FALSE(w.wet(0, 64, 63, 127, shown));
  // This time the second patch is wet because of the height of 10 now read, not because the block
  // is stale.
  EXPECT_EQ(w.wet_patches(project, patches, shown, uint64_t{1} << 30), (std::vector<bool>{false, true, false, false}));
  w.invalidate_all();
  EXPECT_TRUE(w.wet(0, 64, 63, 127, shown));
  // Every block is stale at this point, so the hidden state has to win over staleness.
  EXPECT_FALSE(w.wet(0, 0, 10, 10, WaterShown{62.0f, false, false})) << "nothing shown: never wet";
}

// A paged map whose tiles mostly come from its scratch file summarises every block, the map's
// ragged edge included, as the same map in memory does.
TEST(WaterBlocks, APagedMapGivesTheBlocksOfTheSameMapInMemory) {
  test::TempDir dir;
  // Points the data directory at the temporary one before paging starts. Locals are destroyed in
  // reverse order, so the paged map goes first, then this setting, then the directory.
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const auto varied = [] {
    core::TerrainProject p = core::TerrainProject::new_flat(1100, 700).value();
    core::DensePlanes& d = *p.planes.dense();
    for (uint64_t i = 0; i < 1100 * 700; ++i) {
      // Heights run from 40 to 89 and the water levels below from 60 to 99, so lakes fall on both
      // sides of the ground. Neighbouring cells differ, so a tile read from the wrong place would
      // change the summary.
      d.heights[i] = 40.0f + static_cast<float>((i * 7919) % 50);
      if (i % 977 == 0) d.water[i] = static_cast<int16_t>(60 + i % 40);
      if (i % 1931 == 0) d.fluid[i] = 1;
    }
    return p;
  };
  const core::TerrainProject dense = varied();
  core::TerrainProject paged = varied();
  // An empty result means no error; is_paged() then confirms that paging really started, without
  // which the test would compare two maps in memory.
  ASSERT_EQ(paged.maybe_enable_paging(uint64_t{3} << 20), std::nullopt);
  ASSERT_TRUE(paged.is_paged());
  const auto read_all_of = [](const core::TerrainProject& p) {
    WaterBlocks w;
    w.reset(p.width, p.depth);
    const terrain3d::Instance whole{{0.0f, 0.0f}, 32.0f, 5};  // 2048 cells a side
    (void)w.wet_patches(p, std::span(&whole, 1), WaterShown{}, uint64_t{1} << 30);
    return w;
  };
  const WaterBlocks a = read_all_of(dense);
  const WaterBlocks b = read_all_of(paged);
  // Part blocks count: 1100 / 64 = 17.2 gives 18 columns and 700 / 64 = 10.9 gives 11 rows.
  ASSERT_EQ(a.blocks_x(), 18u);
  ASSERT_EQ(a.blocks_z(), 11u);
  for (uint64_t bz = 0; bz < a.blocks_z(); ++bz) {
    for (uint64_t bx = 0; bx < a.blocks_x(); ++bx) {
      const WaterBlocks::Block &p = a.block(bx, bz), &q = b.block(bx, bz);
      // Needed beside the comparison, because two unread blocks could agree without any cell
      // having been read.
      EXPECT_TRUE(p.fresh && q.fresh);
      EXPECT_EQ(std::tuple(p.min_height, p.max_water, p.max_lava), std::tuple(q.min_height, q.max_water, q.max_lava))
          << bx << ", " << bz;
    }
  }
  EXPECT_EQ(paged.paging_faults(), 0u);
}

// Out of time, a call still reads its first group, a tile's blocks together, nearest first; the
// next calls go on where it stopped until nothing is stale.
TEST(WaterBlocks, OutOfTimeACallReadsOneTilesBlocksAndTheNextCallsGoOn) {
  const core::TerrainProject project = core::TerrainProject::new_flat(2048, 1024).value();
  const WaterShown shown{62.0f, true, true};
  // One patch over the whole map, 4 × 2 tiles of 8 × 8 blocks.
  const terrain3d::Instance whole{{0.0f, 0.0f}, 2048.0f / static_cast<float>(terrain3d::kPatchQuads), 5};
  const auto fresh_by_tile = [](const WaterBlocks& w) {
    std::vector<int> n(8, 0);
    for (uint64_t bz = 0; bz < w.blocks_z(); ++bz) {
      // Tiles are numbered row by row, four to a row: block (9, 8) adds to 1 × 4 + 1 = 5. A fully
      // read tile counts 8 × 8 = 64.
      for (uint64_t bx = 0; bx < w.blocks_x(); ++bx) n[(bz / 8) * 4 + bx / 8] += w.block(bx, bz).fresh;
    }
    return n;
  };
  WaterBlocks w;
  w.reset(project.width, project.depth);
  // Far above the map's 2048 × 1024 cells, about 2.1 million, so only the time limit can end a
  // call.
  const uint64_t no_cell_limit = uint64_t{1} << 30;
  // With no time at all one tile is still read, so repeated calls are sure to finish. The patch
  // stays wet because seven tiles are unread.
  EXPECT_EQ(w.wet_patches(project, std::span(&whole, 1), shown, no_cell_limit, std::chrono::nanoseconds{0}),
            std::vector<bool>{true});
  EXPECT_TRUE(w.stale_left());
  EXPECT_EQ(fresh_by_tile(w), (std::vector<int>{64, 0, 0, 0, 0, 0, 0, 0})) << "the first tile's blocks, whole";
  for (int call = 2; call <= 8; ++call) {
    (void)w.wet_patches(project, std::span(&whole, 1), shown, no_cell_limit, std::chrono::nanoseconds{0});
    // Eight tiles at one per call: something is stale after calls 2 to 7, and nothing after call
    // 8.
    EXPECT_EQ(w.stale_left(), call < 8) << call;
  }
  EXPECT_EQ(fresh_by_tile(w), std::vector<int>(8, 64));
  EXPECT_EQ(w.wet_patches(project, std::span(&whole, 1), shown, no_cell_limit, std::chrono::nanoseconds{0}),
            std::vector<bool>{false})
      << "the flat map is dry once read";

  // With time to spare one call reads them all.
  WaterBlocks all;
  all.reset(project.width, project.depth);
  (void)all.wet_patches(project, std::span(&whole, 1), shown, no_cell_limit);
  EXPECT_FALSE(all.stale_left());
  EXPECT_EQ(fresh_by_tile(all), std::vector<int>(8, 64));
}

}  // namespace
}  // namespace quarrend::render
