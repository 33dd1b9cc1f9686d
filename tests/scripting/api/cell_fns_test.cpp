// The cell functions and the layer stack functions, on dense and on paged projects alike: reads
// and writes inside and outside the map, clamps, water encodings and stack edits.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "scripting/script_fixture.hpp"

namespace quarrend::scripting {
namespace {

using test::run_body;

class CellFns : public ::testing::TestWithParam<bool> {
 protected:
  // 8 × 6 cells at height 64, heights -64 .. 320, sea at 62; five materials, three biomes, two
  // ground covers, two object layers, five resource layers.
  core::TerrainProject make() const {
    // The flag picks dense or paged storage, so each TEST_P body runs on both. With a width of 8,
    // cell (x, z) has the index x + 8z, which is how the expectations below name cells: (2, 1) is
    // 10.
    core::TerrainProject p = test::project(8, 6, GetParam());
    p.min_height = -64;
    p.max_height = 320;
    p.water_level = 62;
    p.materials.resize(5);
    p.biome_defs.resize(3);
    p.ground_covers.resize(2);
    p.object_layers.resize(2);
    p.resource_layers.resize(5);
    return p;
  }
};

INSTANTIATE_TEST_SUITE_P(DenseAndPaged, CellFns, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Paged" : "Dense"; });

TEST_P(CellFns, ReadsOutsideTheMapAnswerZeroAndWritesThereChangeNothing) {
  core::TerrainProject p = make();
  // A mark in the corner cell tells a refused read from one clamped to the edge: a clamped read at
  // (-1, 0) or (0, -1) would give 3 instead of 0.
  p.set_surface_at(0, 3);
  ScriptSuccess r = run_body(
      "for c in [[-1, 0], [8, 0], [0, 6], [0, -1]] {"
      "  let x = c[0]; let z = c[1];"
      "  if map.get_height(x, z) != 0.0 || map.slope(x, z) != 0.0 { throw `height ${x},${z}`; }"
      "  if map.get_surface(x, z) != 0 || map.get_biome(x, z) != 0 || map.get_water(x, z) != 0 { throw `cell ${x},${z}`; }"
      "  map.set_height(x, z, 5.0); map.add_height(x, z, 5); map.set_surface(x, z, 1); map.set_biome(x, z, 1);"
      "  map.set_water(x, z, 70); map.clear_water(x, z);"
      "  map.add_cover(x, z, 1); map.add_annotation(x, z, 2); map.remove_annotation(x, z);"
      "}"
      "if map.get_surface(0, 0) != 3 { throw \"inside\"; }",
      std::move(p));
  // An untouched project of the same make supplies the expected heights and water, so a stray
  // write into a cell inside the map shows up as well.
  core::TerrainProject fresh = make();
  for (uint64_t i = 0; i < fresh.cells(); ++i) {
    ASSERT_EQ(r.project.height_at(i), fresh.height_at(i)) << i;
    ASSERT_EQ(r.project.surface_at(i), i == 0 ? 3 : 0) << i;
    ASSERT_EQ(r.project.tile_water_at(i), fresh.tile_water_at(i)) << i;
    for (core::LayerKind k : core::kLayerKinds) ASSERT_TRUE(r.project.stack_at(k, static_cast<uint32_t>(i)).empty());
  }
}

TEST_P(CellFns, HeightsAreClampedToTheLimitsAndAddedInSinglePrecision) {
  ScriptSuccess r = run_body(
      "map.set_height(0, 0, 900.0); map.set_height(1, 0, -1000); map.set_height(2, 0, 100);"
      "for i in 0..4 { map.add_height(3, 0, 0.25); }"
      "map.add_height(4, 0, 1000); map.add_height(5, 0, -3);"
      "map.set_height(6, 0, 0.0 / 0.0); map.add_height(7, 0, 0.0 / 0.0);"
      "map.set_height(0, 1, 0.1);"
      "if map.get_height(3, 0) != 65.0 { throw \"sum\"; }",
      make());
  // The first eight values are row 0 and the ninth is (0, 1). 900 and 64 + 1000 stop at 320, -1000
  // stops at -64, and four steps of 0.25 give exactly 65. The two NaN writes at cells 6 and 7
  // leave the height at 64, and 0.1 comes back as the nearest float.
  const std::vector<float> expected = {320, -64, 100, 65, 320, 61, 64, 64, 0.1f};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.project.height_at(i), expected[i]) << i;
}

// A pass of one call per cell, as the raise-all script makes it, over a map wider than a tile
// and past its edges: every cell inside is raised once, clamped, and nothing outside is written.
TEST_P(CellFns, APassOfOneCallPerCellRaisesEachCellOnceAcrossTileEdges) {
  // Three columns more than a tile's side make each row cross a tile edge, so a call has to find
  // the right tile again in the middle of a row.
  core::TerrainProject p = test::project(core::Tile::kSide + 3, 2, GetParam());
  p.min_height = -64;
  p.max_height = 70;
  // The width is taken before the project is moved into the run, since the loop below still needs
  // it.
  const uint64_t w = p.width;
  p.set_height_at(w - 1, 69.0f);
  ScriptSuccess r = run_body(
      "let w = map.width(); let d = 2.5;"
      "for z in -1..3 { for x in -2..w + 2 { map.add_height(x, z, d) } }"
      "for x in 0..w { map.add_height(x, 1, -1) }",
      std::move(p));
  for (uint64_t i = 0; i < r.project.cells(); ++i) {
    // Row 0 goes from 64 to 66.5, except its last cell, where 69 + 2.5 = 71.5 is cut to the limit
    // of 70. Row 1 gets the same raise and then loses 1, which gives 65.5. A cell visited twice,
    // or a write from outside that wrapped into the next row, would break these sums.
    const float expected = i == w - 1 ? 70.0f : (i < w ? 66.5f : 65.5f);
    ASSERT_EQ(r.project.height_at(i), expected) << i;
  }
}

TEST_P(CellFns, SurfaceAndBiomeAreClampedToTheirLists) {
  core::TerrainProject none = make();
  // With no biomes there is no last index to clamp to; the write of 5 must then leave 0 rather
  // than an index below zero.
  none.biome_defs.clear();
  ScriptSuccess r = run_body(
      "map.set_surface(0, 0, 999); map.set_surface(1, 0, -3); map.set_surface(2, 0, 2);"
      "map.set_biome(0, 1, 999); map.set_biome(1, 1, -3); map.set_biome(2, 1, 1);"
      "if map.get_surface(0, 0) != 4 || map.get_biome(2, 1) != 1 { throw \"read\"; }",
      make());
  // Five materials make 4 the highest surface and three biomes make 2 the highest biome; negative
  // numbers become 0 and numbers in range pass through.
  EXPECT_EQ(r.project.surface_at(0), 4);
  EXPECT_EQ(r.project.surface_at(1), 0);
  EXPECT_EQ(r.project.surface_at(2), 2);
  EXPECT_EQ(r.project.biome_at(8), 2);
  EXPECT_EQ(r.project.biome_at(9), 0);
  EXPECT_EQ(r.project.biome_at(10), 1);
  ScriptSuccess empty = run_body("map.set_biome(0, 0, 5);", std::move(none));
  EXPECT_EQ(empty.project.biome_at(0), 0);
}

TEST_P(CellFns, WaterReadsTheCellsEncodingAndWritesWater) {
  core::TerrainProject p = make();
  // A drained cell stores -20000 minus a sea level, here -20060, which still fits in 16 bits. Once
  // the project's sea is above that level the marker no longer holds and the cell reads as the
  // sea, 62 here.
  p.set_tile_water_at(1, static_cast<int16_t>(-20000 - 60));  // drained while the sea is at most 60
  p.set_height_at(1, 50.7f);
  p.set_tile_water_at(2, 80);
  p.set_fluid_at(2, 1);  // lava
  core::TerrainProject high = make();
  high.water_level = 61;
  high.set_tile_water_at(1, static_cast<int16_t>(-20000 - 60));
  ScriptSuccess r = run_body(
      "let found = [map.get_water(0, 0), map.get_water(2, 0)];"
      "map.set_water(3, 0, 70); found.push(map.get_water(3, 0));"
      "map.clear_water(3, 0); found.push(map.get_water(3, 0));"
      "map.set_water(2, 0, 1000); map.set_water(4, 0, -1000);"
      "if found != [62, 80, 70, 62] { throw `${found}`; }"
      "if map.get_water(1, 0) != 62 { throw `drained ${map.get_water(1, 0)}`; }",
      std::move(p));
  // Levels are clamped to the height limits as heights are: 1000 becomes 320 and, at cell 4, -1000
  // becomes -64.
  EXPECT_EQ(r.project.tile_water_at(2), 320);
  EXPECT_EQ(r.project.fluid_at(2), 0) << "water replaces the lava";
  EXPECT_EQ(r.project.tile_water_at(4), -64);
  // Clearing stores -32768 rather than a level, and the script has just read that cell as the
  // sea's 62.
  EXPECT_EQ(r.project.tile_water_at(3), -32768);
  // With the sea at 61, above the marker's 60... and at 60 or below, the cell is dry.
  run_body("if map.get_water(1, 0) != 61 { throw `${map.get_water(1, 0)}`; }", std::move(high));
  core::TerrainProject low = make();
  // A sea equal to the marker's level still counts as drained, so the read falls back to the
  // ground: 50.7 is given as the whole number 50.
  low.water_level = 60;
  low.set_tile_water_at(1, static_cast<int16_t>(-20000 - 60));
  low.set_height_at(1, 50.7f);
  run_body("if map.get_water(1, 0) != 50 { throw `${map.get_water(1, 0)}`; }", std::move(low));
}

TEST_P(CellFns, MapSizeLimitsAndSlopeComeFromTheProject) {
  core::TerrainProject p = make();
  p.set_height_at(3 + 2 * 8, 70.0f);
  p.set_height_at(4 + 2 * 8, 90.0f);
  // The expected slope has to be taken here, before the project is moved into the run.
  const float slope = p.slope_deg(3, 2);
  ASSERT_GT(slope, 0.0f);
  // The slope is pasted into the script as text with six decimals, so an exact match can fail
  // through rounding alone; the second condition accepts a difference of up to 1e-4.
  run_body("if map.width() != 8 || map.height() != 6 || map.min_height() != -64 || map.max_height() != 320 ||"
           "   map.water_level() != 62 { throw \"limits\"; }"
           "if map.slope(3, 2) != " + std::to_string(static_cast<double>(slope)) + " && (map.slope(3, 2) - " +
               std::to_string(static_cast<double>(slope)) + ").abs() > 1e-4 { throw \"slope\"; }",
           std::move(p));
}

TEST_P(CellFns, CopiesOfTheMapSeeEachOthersWrites) {
  // A script's map is a handle on the project, so assigning it or putting it into a list copies
  // the handle and not the cells. Cell 18 below is (2, 2).
  ScriptSuccess r = run_body(
      "let other = map; other.set_height(2, 2, 77.0);"
      "let list = [map]; list[0].set_surface(2, 2, 3);"
      "if map.get_height(2, 2) != 77.0 || map.get_surface(2, 2) != 3 { throw \"shared\"; }",
      make());
  EXPECT_EQ(r.project.height_at(18), 77.0f);
}

// Flattens one cell's stack to id and strength pairs in stack order, so that a comparison checks
// the order as well as the contents.
std::vector<std::pair<uint8_t, uint8_t>> stack(const core::TerrainProject& p, core::LayerKind k, uint32_t cell) {
  std::vector<std::pair<uint8_t, uint8_t>> out;
  for (const core::LayerInst& l : p.stack_at(k, cell)) out.emplace_back(l.id, l.alpha);
  return out;
}

using Entries = std::vector<std::pair<uint8_t, uint8_t>>;

TEST_P(CellFns, StackAddsAndRemovalsFollowTheirIdsAndStrengths) {
  core::TerrainProject p = make();
  // The arguments are cell, id and strength. The id 200 lies past the five resource layers, yet
  // the script must still be able to remove it: removal goes by what the stack holds, not by the
  // list of layers.
  p.stack_grid_mut(core::LayerKind::Resource).add_layer(5, 200, 9);  // an id past the defined layers
  ScriptSuccess r = run_body(
      "map.add_cover(0, 0, 0, 100); map.add_cover(0, 0, 3, 100);"               // outside the two covers
      "map.add_cover(1, 0, 2, -5); map.add_cover(2, 0, 2, 999); map.add_cover(3, 0, 2);"
      "map.add_object(0, 1, 1, 100); map.add_object(0, 1, 1, 50); map.add_object(1, 1, 1, 100); map.add_object(1, 1, 1, 200);"
      "map.add_resource(0, 2, 3); map.add_resource(0, 2, 1); map.add_resource(0, 2, 2); map.remove_resource(0, 2, 1);"
      "map.remove_resource(0, 2, 4); map.remove_resource(0, 2, 300); map.remove_resource(5, 0, 200);"
      "map.add_cover(4, 0, 1); map.add_object(4, 0, 1);",
      std::move(p));
  using core::LayerKind;
  // Layer ids in a stack start at 1, so with two covers both 0 and 3 are refused and the cell
  // stays empty.
  EXPECT_EQ(stack(r.project, LayerKind::GroundCover, 0), Entries{});
  // Strengths are clamped to 0 .. 255, and a strength of 0 still leaves an entry. Without the
  // argument the strength is 255.
  EXPECT_EQ(stack(r.project, LayerKind::GroundCover, 1), (Entries{{2, 0}}));
  EXPECT_EQ(stack(r.project, LayerKind::GroundCover, 2), (Entries{{2, 255}}));
  EXPECT_EQ(stack(r.project, LayerKind::GroundCover, 3), (Entries{{2, 255}}));
  // Adding an id that is already there makes no second entry and keeps the stronger value: 100
  // then 50 stays 100, while 100 then 200 becomes 200.
  EXPECT_EQ(stack(r.project, LayerKind::Object, 8), (Entries{{1, 100}}));
  EXPECT_EQ(stack(r.project, LayerKind::Object, 9), (Entries{{1, 200}}));
  // Taking 1 out of 3, 1, 2 keeps the order of the others, and removing 4 or 300, which the stack
  // does not hold, changes nothing.
  EXPECT_EQ(stack(r.project, LayerKind::Resource, 16), (Entries{{3, 255}, {2, 255}}));
  EXPECT_EQ(stack(r.project, LayerKind::Resource, 5), Entries{});
  EXPECT_EQ(stack(r.project, LayerKind::GroundCover, 4), (Entries{{1, 255}}));
  EXPECT_EQ(stack(r.project, LayerKind::Object, 4), (Entries{{1, 255}}));
}

TEST_P(CellFns, AnnotationsArePaintedAloneAndCleared) {
  core::TerrainProject p = make();
  // The starting stacks show that painting replaces and clearing empties: the 5 in cell 0 must
  // give way to the painted 3, and both entries in cell 1 must go with one call that names no id.
  p.stack_grid_mut(core::LayerKind::Annotation).add_layer(0, 5, 255);
  p.stack_grid_mut(core::LayerKind::Annotation).add_layer(1, 5, 40);
  p.stack_grid_mut(core::LayerKind::Annotation).add_layer(1, 6, 40);
  ScriptSuccess r = run_body(
      "map.add_annotation(0, 0, 3); map.add_annotation(2, 0, 17); map.add_annotation(3, 0, 0); map.add_annotation(4, 0, 16);"
      "map.remove_annotation(1, 0);",
      std::move(p));
  using core::LayerKind;
  EXPECT_EQ(stack(r.project, LayerKind::Annotation, 0), (Entries{{3, 255}}));
  EXPECT_EQ(stack(r.project, LayerKind::Annotation, 1), Entries{});
  // Annotation ids run from 1 to 16, so 17 and 0 are ignored while 16, the last one, is painted.
  EXPECT_EQ(stack(r.project, LayerKind::Annotation, 2), Entries{});
  EXPECT_EQ(stack(r.project, LayerKind::Annotation, 3), Entries{});
  EXPECT_EQ(stack(r.project, LayerKind::Annotation, 4), (Entries{{16, 255}}));
}

// Whether another thread could take the project's lock now.
bool free_for_others(api::SharedProject& shared) {
  bool took = false;
  // The try is made on a second thread because the caller may hold the lock itself, and a standard
  // mutex must not be tried again by its holder. The same thread gives the lock back, and the join
  // makes the result ready to read.
  std::thread other([&] {
    took = shared.mutex.try_lock();
    if (took) shared.mutex.unlock();
  });
  other.join();
  return took;
}

// A map function holds the project's lock for its call when other threads may reach the project,
// and takes none on a run's own working copy.
TEST(ProjectLock, LocksASharedProjectAndNotOneTheRunOwns) {
  // The second argument says whether the run owns the project. With false the lock must be taken,
  // and the inner block ends its life so that the release can be checked too.
  api::SharedProject shared(test::project(2, 2), false);
  {
    api::ProjectLock lock(shared);
    EXPECT_FALSE(free_for_others(shared));
  }
  EXPECT_TRUE(free_for_others(shared));
  api::SharedProject owned(test::project(2, 2), true);
  // The lock object is alive during the check below, so the mutex being free shows that it took
  // nothing.
  api::ProjectLock lock(owned);
  EXPECT_TRUE(free_for_others(owned));
}

}  // namespace
}  // namespace quarrend::scripting
