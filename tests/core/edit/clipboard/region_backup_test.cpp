// Backups under a floating paste: exact restores, the area's edges, and unreadable tiles.
#include "core/edit/clipboard/region_backup.hpp"

#include <gtest/gtest.h>

#include "core/edit/clipboard/clipboard.hpp"
#include "support/broken_tile.hpp"

namespace quarrend::core {
namespace {

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

TEST(RegionBackup, RestoreTakesBackPlanesAndCopiedStacksOnly) {
  TerrainProject p = flat(30, 20);
  p.set_height_at(5 + 5 * 30, 70.0f);
  p.stack_grid_mut(LayerKind::Object).insert(6 + 5 * 30, LayerStack{{1, 9}});
  const RegionBackup b = RegionBackup::capture(p, {5, 7, 5, 6});
  EXPECT_EQ(b.height_at(5, 5), 70.0f);
  EXPECT_EQ(b.height_at(7, 6), 64.0f);
  EXPECT_EQ(b.height_at(8, 6), std::nullopt);
  EXPECT_EQ(b.height_at(5, 4), std::nullopt);
  p.set_height_at(5 + 5 * 30, 1.0f);
  p.set_biome_at(7 + 6 * 30, 3);
  p.set_tile_water_at(6 + 6 * 30, 12);
  p.stack_grid_mut(LayerKind::GroundCover).insert(5 + 5 * 30, LayerStack{{2, 2}});
  p.stack_grid_mut(LayerKind::Object).insert(6 + 5 * 30, LayerStack{{4, 4}});
  p.stack_grid_mut(LayerKind::Resource).insert(5 + 6 * 30, LayerStack{{1, 1}});
  for (int twice = 0; twice < 2; ++twice) {
    b.restore(p);
    EXPECT_EQ(p.height_at(5 + 5 * 30), 70.0f);
    EXPECT_EQ(p.biome_at(7 + 6 * 30), 0);
    EXPECT_EQ(p.tile_water_at(6 + 6 * 30), INT16_MIN);
    EXPECT_TRUE(p.stack_at(LayerKind::GroundCover, 5 + 5 * 30).empty());
    EXPECT_EQ(p.stack_at(LayerKind::Object, 6 + 5 * 30)[0], (LayerInst{1, 9}));
    EXPECT_EQ(p.stack_at(LayerKind::Resource, 5 + 6 * 30).size(), 1u) << "resource stacks are not backed up";
  }
  EXPECT_EQ(RegionBackup::cells({3, 3, 2, 2}, 30), (std::vector<uint64_t>{63}));
}

TEST(RegionBackup, CellsOfAnUnreadableTileAreMarkedAndNeverRestored) {
  test::BrokenTile broken;
  const RegionBackup b = RegionBackup::capture(broken.p, {510, 513, 0, 0});
  EXPECT_EQ(b.unread_cells, 2u) << "the caller is told";
  EXPECT_EQ(b.height_at(511, 0), 64.0f);
  EXPECT_EQ(b.height_at(512, 0), std::nullopt);
  // The tile reads again, holding terrain the backup never saw: a restore leaves it alone.
  TerrainProject fresh = flat(1024, 600);
  fresh.set_height_at(512, 99.0f);
  fresh.set_height_at(511, 12.0f);
  b.restore(fresh);
  EXPECT_EQ(fresh.height_at(512), 99.0f);
  EXPECT_EQ(fresh.height_at(511), 64.0f);
}

}  // namespace
}  // namespace quarrend::core
