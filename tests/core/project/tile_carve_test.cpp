/*
 * Cuts square tiles out of a project and writes them back, checking that no cell or stack changes
 * on the way. The main path is carve, encode, decode and blit, run for each tile of a dense and of
 * a paged map and compared with a clone taken beforehand. Tiles at the right and lower edges are
 * smaller than 512 cells, and their size comes from the map. The last test makes the scratch file
 * unusable and expects errors in place of made-up terrain.
 */
#include "core/project/tile_carve.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/store/residency.hpp"
#include "support/scratch_file.hpp"
#include "support/temp_dir.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

TerrainProject make(uint64_t w, uint64_t d, bool paged) {
  // A budget of 1 byte pages a map of any size.
  return paged ? TerrainProject::new_flat_auto(w, d, 1).value().project : TerrainProject::new_flat(w, d).value();
}

// Distinct values in every plane, and stacks of two kinds, over the whole map; painted dense
// (cell by cell through a one-tile budget would reload a tile at every tile border), then paged
// when asked.
TerrainProject painted(uint64_t w, uint64_t d, bool paged);

void paint(TerrainProject& p) {
  // Heights repeat every 977 cells, so in the 600-wide maps used here a cell and the painted one
  // below it differ, and a square put back one row off would show.
  for (uint64_t i = 0; i < p.cells(); i += 3) {
    p.set_height_at(i, static_cast<float>(i % 977));
    p.set_surface_at(i, static_cast<uint8_t>(i));
    p.set_tile_water_at(i, static_cast<int16_t>(i % 311));
    p.set_fluid_at(i, static_cast<uint8_t>(i % 3));
    p.set_biome_at(i, static_cast<uint8_t>(i % 7));
  }
  for (uint64_t i = 0; i < p.cells(); i += 41) {
    p.stack_grid_mut(LayerKind::GroundCover).add_layer(static_cast<uint32_t>(i), 1, static_cast<uint8_t>(i));
    p.stack_grid_mut(LayerKind::Annotation).insert(static_cast<uint32_t>(i), LayerStack{{2, 9}, {3, 8}, {4, 7}});
  }
}

TerrainProject painted(uint64_t w, uint64_t d, bool paged) {
  TerrainProject p = TerrainProject::new_flat(w, d).value();
  paint(p);
  if (paged) {
    EXPECT_EQ(p.maybe_enable_paging(1), std::nullopt);
  }
  EXPECT_EQ(p.is_paged(), paged);
  return p;
}

// Every plane and stack of two projects of the same size compared cell by cell (the planes
// through dense copies, which read each tile once).
void expect_same_cells(const TerrainProject& a, const TerrainProject& b) {
  const TerrainProject da = a.clone().value();
  const TerrainProject db = b.clone().value();
  EXPECT_TRUE(*da.planes.dense() == *db.planes.dense());
  // The counts are compared first because the loop below walks only the stacks of a; a stack that
  // exists only in b would otherwise go unnoticed.
  for (size_t k = 0; k < kLayerKindCount; ++k) EXPECT_EQ(a.stacks[k].entries(), b.stacks[k].entries()) << k;
  for (size_t k = 0; k < kLayerKindCount; ++k) {
    for (const GridCell& c : a.stacks[k].iter()) {
      const StackSpan other = b.stack_at(static_cast<LayerKind>(k), c.cell);
      ASSERT_TRUE(std::equal(c.stack.begin(), c.stack.end(), other.begin(), other.end())) << c.cell;
    }
  }
}

// The parameter says whether the project is paged.
class TileCarve : public ::testing::TestWithParam<bool> {};

TEST_P(TileCarve, CarveEncodeDecodeBlitLeavesEveryCellUnchanged) {
  TerrainProject p = painted(600, 700, GetParam());
  TerrainProject before = p.clone().value();
  // 600 x 700 cells make 2 x 2 tiles: columns of 512 and 88 cells, rows of 512 and 188.
  for (uint64_t row = 0; row < 2; ++row) {
    for (uint64_t col = 0; col < 2; ++col) {
      const Tile t = carve(p, col, row).value();
      EXPECT_FALSE(t.dirty);
      const std::vector<Bytes> blobs = t.encode_all().value();
      // The size is passed in alongside the encoded blobs. The blobs must bring the stacks back
      // too, since blitting a tile without them clears its square.
      const Tile back = Tile::decode_planes(t.width, t.depth, blobs).value();
      ASSERT_THAT(blit_into(back, p, col, row), test::IsOk());
    }
  }
  expect_same_cells(before, p);
}

TEST_P(TileCarve, EdgeTilesTakeTheirGeometryFromTheMap) {
  TerrainProject p = make(600, 700, GetParam());
  // This fills the first row of tile (1, 1), where map column 512 + x is column x of the tile. The
  // other rows stay at 64, hence the range of 64 to 599.
  for (uint64_t x = 512; x < 600; ++x) p.set_height_at(x + 512 * 600, static_cast<float>(x));
  const Tile t = carve_planes(p, 1, 1).value();
  EXPECT_EQ(t.width, 88u);
  EXPECT_EQ(t.depth, 188u);
  for (uint64_t x = 0; x < 88; ++x) EXPECT_EQ(t.heights[x], static_cast<float>(512 + x));
  EXPECT_EQ(t.minmax, (MinMax{64.0f, 599.0f}));
  EXPECT_TRUE(t.stacks[0].empty());
}

TEST_P(TileCarve, BlittingAnEmptyStackMapClearsTheSquareOnly) {
  TerrainProject p = make(600, 600, GetParam());
  StackGrid& covers = p.stack_grid_mut(LayerKind::GroundCover);
  covers.add_layer(5, 1, 255);                // tile (0, 0)
  covers.add_layer(520, 1, 255);              // tile (1, 0)
  // The blank tile covers columns 0 to 511, so it takes away the stack in column 5 and must leave
  // the one in column 520.
  const Tile blank = Tile::blank(512, 512);
  ASSERT_THAT(blit_into(blank, p, 0, 0), test::IsOk());
  EXPECT_TRUE(p.stack_at(LayerKind::GroundCover, 5).empty());
  EXPECT_EQ(p.stack_at(LayerKind::GroundCover, 520).size(), 1u);
  EXPECT_EQ(p.stacks[0].entries(), 1u);
  EXPECT_FALSE(p.stacks[3].allocated()) << "an unallocated grid stays unallocated";
  EXPECT_EQ(p.height_at(0), 64.0f);
}

INSTANTIATE_TEST_SUITE_P(Forms, TileCarve, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Paged") : std::string("Dense"); });

// The record of faults lives outside the project, so it is reset before and after each test to
// keep one from seeing the faults of another. The log goes to the temporary folder through
// XDG_DATA_HOME; dir_ must stay declared before xdg_, whose initializer reads its path.
class CarveFaults : public ::testing::Test {
 protected:
  void SetUp() override { residency::testing::reset(); }
  void TearDown() override { residency::testing::reset(); }
  test::TempDir dir_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
};

TEST_F(CarveFaults, AnUnloadableTileFailsCarvingAndBlittingInsteadOfPassingForTerrain) {
  TerrainProject p = painted(600, 600, true);
  // Paging leaves no tile resident, so carving has to go to the scratch file and cannot be served
  // from memory.
  test::cut_scratch(p);

  Result<Tile> carved = carve(p, 1, 0);
  ASSERT_FALSE(carved.has_value());
  EXPECT_EQ(carved.error().message(), "carving tile (1, 0)");
  EXPECT_EQ(residency::take_fault(), FaultKind::Read);

  Tile t = Tile::blank(88, 512);
  // Column 3, row 4 of tile (1, 0) is map cell 512 + 3 + 4 * 600 = 2915, the cell looked up after
  // the failed blit.
  t.stacks[index_of(LayerKind::Object)][Tile::index(3, 4)] = LayerStack{{1, 1}};
  Status blit = blit_into(t, p, 1, 0);
  ASSERT_FALSE(blit.has_value());
  EXPECT_EQ(blit.error().message(), "writing back tile (1, 0)");
  EXPECT_EQ(p.stack_at(LayerKind::Object, 512 + 3 + 4 * 600).size(), 1u) << "stacks are written all the same";
  const std::string log = test::read_file(dir_ / "Quarrend" / "app.log");
  // Taking the recorded fault above does not start the logging afresh, so the later fault of the
  // blit adds no line.
  EXPECT_NE(log.find("[paging] carve: "), std::string::npos) << log;
  EXPECT_EQ(log.find("[paging] blit"), std::string::npos) << "only the first fault is logged";
}

}  // namespace
}  // namespace quarrend::core
