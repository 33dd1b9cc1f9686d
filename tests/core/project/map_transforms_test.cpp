/*
 * Checks four operations that change a whole map: shifting heights, setting the height bounds,
 * cropping or extending to a window, and resampling to another size. The tests build a flat,
 * marked or paged project, run an operation and compare cells, objects, paths and spawn with a
 * snapshot, a traced value or a dense twin that went through the same steps. Paged projects can
 * list tiles that fail to load, which shows what each operation leaves behind after an error. Crop
 * and resample turn a paged map into a dense one, while a call that asks for no change returns
 * before touching anything.
 */
#include "core/project/map_transforms.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/layers/vanilla.hpp"
#include "core/store/residency.hpp"
#include "failing_tiles.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }

// Everything a transform may move, in comparable form.
struct MapState {
  // Bounds, sea level and range_dirty are not part of the snapshot, so tests that care about them
  // check them separately. Heights compare as floats, so a state with a NaN height would not even
  // equal itself.
  uint64_t width = 0, depth = 0;
  std::vector<float> heights;
  std::vector<uint8_t> surface;
  std::vector<int16_t> water;
  std::vector<uint8_t> fluid;
  std::vector<uint8_t> biome;
  std::vector<std::vector<std::vector<LayerInst>>> stacks;  // kind, cell
  std::vector<PlacedObject> objects;
  PathSet curve_paths, river_paths;
  StandPoints stand_points;
  uint64_t spawn_x = 0, spawn_z = 0;
  friend bool operator==(const MapState&, const MapState&) = default;
};

// Reads through the cell accessors and copies each stack span into a vector, so the snapshot stays
// valid when the project is changed later. It visits each cell and layer kind, which suits the
// small maps used here.
MapState state_of(const TerrainProject& p) {
  MapState s;
  s.width = p.width;
  s.depth = p.depth;
  s.stacks.resize(kLayerKindCount);
  for (uint64_t i = 0; i < p.cells(); ++i) {
    s.heights.push_back(p.height_at(i));
    s.surface.push_back(p.surface_at(i));
    s.water.push_back(p.tile_water_at(i));
    s.fluid.push_back(p.fluid_at(i));
    s.biome.push_back(p.biome_at(i));
    for (size_t k = 0; k < kLayerKindCount; ++k) {
      const StackSpan st = p.stack_at(kLayerKinds[k], static_cast<uint32_t>(i));
      s.stacks[k].emplace_back(st.begin(), st.end());
    }
  }
  s.objects = p.placed_objects;
  s.curve_paths = p.curve_paths;
  s.river_paths = p.river_paths;
  s.stand_points = p.stand_points;
  s.spawn_x = p.spawn_x;
  s.spawn_z = p.spawn_z;
  return s;
}

PathSet one_branch(std::vector<std::pair<float, float>> points) {
  PathSet set;
  PathBranch branch;
  for (auto [x, z] : points) branch.points.push_back(PathPoint{x, z, std::nullopt, std::nullopt, std::nullopt});
  set.branches.push_back(branch);
  return set;
}

// A w × d project where every plane value and stack says which cell it came from, with objects,
// paths and bookmarks.
TerrainProject marked(uint64_t w, uint64_t d) {
  TerrainProject p = flat(w, d);
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_height_at(i, static_cast<float>(i));
    p.set_surface_at(i, static_cast<uint8_t>(i % 6));
    // Each third cell carries water at 50 + i and the others none, so both cases get moved. The
    // two branches meet as uint64_t, and the outer cast brings the value back to int16_t.
    p.set_tile_water_at(i, static_cast<int16_t>(i % 3 == 0 ? 50 + i : Tile::kNoWater));
    p.set_fluid_at(i, static_cast<uint8_t>(i % 2));
    p.set_biome_at(i, static_cast<uint8_t>(i % 3));
  }
  for (uint64_t i = 0; i < p.cells(); i += 3) {
    p.stack_grid_mut(LayerKind::Object).insert(static_cast<uint32_t>(i), LayerStack{{1, static_cast<uint8_t>(i)}});
  }
  // A stack of three instances next to the single ones above; the map needs at least two cells for
  // index 1 to exist.
  p.stack_grid_mut(LayerKind::Annotation).insert(1, LayerStack{{2, 9}, {3, 8}, {4, 7}});
  // One object sits at the origin, one in the far corner and one at (1, 0). A shift by one column
  // therefore pushes the first off the map and puts the last at x 0.
  p.placed_objects = {{0, 0, 0, 5, 1}, {1, static_cast<int32_t>(w - 1), static_cast<int32_t>(d - 1), 0, 2},
                      {2, 1, 0, 0, 0}};
  p.curve_paths = one_branch({{0.5f, 1.5f}, {2.0f, 3.0f}});
  p.river_paths = one_branch({{1.0f, 0.0f}});
  p.stand_points[0] = StandPoint{1.0f, 80.0f, 1.0f, 0.5f, -0.25f, true};
  p.stand_points[8] = StandPoint{0.0f, 70.0f, 2.0f, 0.0f, 0.0f, false};
  p.spawn_x = w / 2;
  p.spawn_z = d / 2;
  return p;
}

std::vector<float> heights_of(const TerrainProject& p) {
  std::vector<float> out;
  for (uint64_t i = 0; i < p.cells(); ++i) out.push_back(p.height_at(i));
  return out;
}

// ---- offset_heights -----------------------------------------------------------------------------

TEST(OffsetHeights, AddsAndClampsIntoTheBounds) {
  TerrainProject p = flat(3, 1);
  p.set_height_at(0, 300.0f);
  p.set_height_at(1, 315.5f);
  // This height starts below the lower bound of -64. The sum is clamped, not the input: -70 + 10
  // gives -60, whereas clamping first would give -54.
  p.set_height_at(2, -70.0f);
  ASSERT_THAT(offset_heights(p, 10), test::IsOk());
  EXPECT_EQ(heights_of(p), (std::vector<float>{310.0f, 320.0f, -60.0f}));
  EXPECT_TRUE(p.range_dirty);
  // The second shift starts from the clamped values, so the part cut off earlier is lost: 315.5
  // became 320 and now gives 120, not 125.5. The last cell would reach -260 and stops at -64.
  ASSERT_THAT(offset_heights(p, -200), test::IsOk());
  EXPECT_EQ(heights_of(p), (std::vector<float>{110.0f, 120.0f, -64.0f}));
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{-64, 120}));
}

TEST(OffsetHeights, ZeroChangesNothingNotEvenTheRangeFlag) {
  TerrainProject p = flat(2, 1);
  p.set_height_at(0, 500.0f);  // beyond the bounds: a pass would clamp it
  // Cleared by hand after the write, so that the check at the end sees just what offset_heights
  // does to the flag.
  p.range_dirty = false;
  ASSERT_THAT(offset_heights(p, 0), test::IsOk());
  EXPECT_EQ(p.height_at(0), 500.0f);
  EXPECT_FALSE(p.range_dirty);
}

TEST(OffsetHeights, NaNHeightsStayNaN) {
  TerrainProject p = flat(2, 1);
  p.set_height_at(0, std::numeric_limits<float>::quiet_NaN());
  ASSERT_THAT(offset_heights(p, 5), test::IsOk());
  EXPECT_TRUE(std::isnan(p.height_at(0)));
  // A flat project starts at height 64, so the neighbour of the NaN cell shows that the pass did
  // run: 64 + 5 = 69.
  EXPECT_EQ(p.height_at(1), 69.0f);
}

TEST(OffsetHeights, PagedPlanesGiveTheDenseResult) {
  TerrainProject dense = flat(1000, 700);
  TerrainProject paged = testing::paged_project(1000, 700);
  // The written heights run from -64 to 335, so adding 30 also takes some of them past the upper
  // bound of 320. Both storage forms must clamp them alike.
  for (uint64_t i = 0; i < 700000; i += 997) {
    dense.set_height_at(i, static_cast<float>(i % 400) - 64.0f);
    paged.set_height_at(i, static_cast<float>(i % 400) - 64.0f);
  }
  ASSERT_THAT(offset_heights(dense, 30), test::IsOk());
  ASSERT_THAT(offset_heights(paged, 30), test::IsOk());
  for (uint64_t i = 0; i < 700000; i += 331) ASSERT_EQ(dense.height_at(i), paged.height_at(i)) << i;
  EXPECT_EQ(dense.min_max(), paged.min_max());
}

TEST(OffsetHeights, AnUnreadableTileEndsThePassWithAnError) {
  // The map has two columns and two rows of tiles, numbered row by row, and tile 1 is the upper
  // right one. The pass goes in tile order and stops there: tile 0 has risen from 64 to 74, while
  // tile 2, reached by row 600, keeps 64.
  TerrainProject p = testing::paged_project(1000, 700, {1});
  p.range_dirty = false;
  const Status st = offset_heights(p, 10);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().to_string(), "for_each_height_mut: tile 1 is unreadable");
  EXPECT_EQ(p.height_at(0), 74.0f);           // tile 0, before the failure
  EXPECT_EQ(p.height_at(600 * 1000), 64.0f);  // tile 2, after it
  // The flag must be set even though the call failed, because tile 0 has new heights and a range
  // computed earlier no longer fits. The failed load is recorded in residency as well.
  EXPECT_TRUE(p.range_dirty);
  EXPECT_TRUE(residency::take_fault().has_value());
}

// ---- set_height_bounds --------------------------------------------------------------------------

TEST(SetHeightBounds, ClampsHeightsAndKeepsASeaLevelInside) {
  TerrainProject p = flat(3, 1);
  p.set_height_at(0, -10.0f);
  p.set_height_at(1, 50.0f);
  p.set_height_at(2, 130.0f);
  ASSERT_THAT(set_height_bounds(p, 0, 100), test::IsOk());
  EXPECT_EQ(p.min_height, 0);
  EXPECT_EQ(p.max_height, 100);
  EXPECT_EQ(heights_of(p), (std::vector<float>{0.0f, 50.0f, 100.0f}));
  // The sea level of a flat project is 62, which lies within 0 to 100 and therefore stays.
  EXPECT_EQ(p.water_level, 62);
  EXPECT_TRUE(p.range_dirty);
}

TEST(SetHeightBounds, AMinimumAboveTheMaximumIsLoweredToIt) {
  TerrainProject p = flat(3, 1);
  p.set_height_at(0, -10.0f);
  p.set_height_at(2, 130.0f);
  // With 150 and 100 the maximum wins and both bounds become 100. That leaves a single permitted
  // height, so the cells at -10, 64 and 130 all end there, and so does the sea level.
  ASSERT_THAT(set_height_bounds(p, 150, 100), test::IsOk());
  EXPECT_EQ(p.min_height, 100);
  EXPECT_EQ(p.max_height, 100);
  EXPECT_EQ(heights_of(p), (std::vector<float>{100.0f, 100.0f, 100.0f}));
  EXPECT_EQ(p.water_level, 100);
}

TEST(SetHeightBounds, TheSeaLevelIsClampedFromBelowToo) {
  TerrainProject p = flat(1, 1);
  ASSERT_THAT(set_height_bounds(p, 70, 200), test::IsOk());
  EXPECT_EQ(p.water_level, 70);
  EXPECT_EQ(p.height_at(0), 70.0f);
}

TEST(SetHeightBounds, NaNHeightsStayNaN) {
  TerrainProject p = flat(1, 1);
  p.set_height_at(0, std::numeric_limits<float>::quiet_NaN());
  ASSERT_THAT(set_height_bounds(p, 0, 10), test::IsOk());
  EXPECT_TRUE(std::isnan(p.height_at(0)));
}

TEST(SetHeightBounds, RebuildsTheVanillaPresetsEvenForUnchangedBounds) {
  TerrainProject p = flat(1, 1);
  ASSERT_THAT(set_height_bounds(p, 0, 256), test::IsOk());
  // The expected layers are scaled from the unscaled vanilla presets. The result must not build on
  // the layer already in the project, or repeated calls would scale it again and again.
  EXPECT_EQ(p.resource_layers[0], vanilla::scale_vanilla_resource_layer(vanilla::vanilla_ore_layer(), 0, 256));
  EXPECT_EQ(p.resource_layers[1], vanilla::scale_vanilla_resource_layer(vanilla::vanilla_geo_layer(), 0, 256));

  // A user's edit of a preset is replaced by the fresh preset, whatever the bounds were.
  p.resource_layers[0].blocks.clear();
  ASSERT_THAT(set_height_bounds(p, 0, 256), test::IsOk());
  EXPECT_EQ(p.resource_layers[0], vanilla::scale_vanilla_resource_layer(vanilla::vanilla_ore_layer(), 0, 256));
}

TEST(SetHeightBounds, AnUnreadableTileIsReportedAndTheRestIsStillDone) {
  TerrainProject p = testing::paged_project(1000, 700, {0});
  // A sea level above the new maximum shows that the steps besides the height pass still take
  // place after a tile has failed: it must come down to 100, and both bounds must be set.
  p.water_level = 300;
  const Status st = set_height_bounds(p, 0, 100);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(p.min_height, 0);
  EXPECT_EQ(p.max_height, 100);
  EXPECT_EQ(p.water_level, 100);
  EXPECT_TRUE(p.range_dirty);
  residency::take_fault();
}

// ---- crop_with_progress -------------------------------------------------------------------------

TEST(Crop, TheSameWindowChangesNothing) {
  TerrainProject p = testing::paged_project(600, 10);
  p.range_dirty = false;
  std::atomic<uint64_t> progress{0};
  // Equal size and zero offsets mean no work. The map stays paged and progress stays 0, where a
  // real crop would make it dense and count rows.
  ASSERT_THAT(crop_with_progress(p, 600, 10, 0, 0, 0, &progress), test::IsOk());
  EXPECT_TRUE(p.is_paged());
  EXPECT_FALSE(p.range_dirty);
  EXPECT_EQ(progress.load(), 0u);
}

TEST(Crop, AnOffsetOfOneColumnShiftsEverythingTowardLowerX) {
  TerrainProject p = marked(4, 3);
  const MapState before = state_of(p);
  std::atomic<uint64_t> progress{0};
  ASSERT_THAT(crop_with_progress(p, 4, 3, 1, 0, 90, &progress), test::IsOk());
  EXPECT_EQ(progress.load(), 3u);
  EXPECT_FALSE(p.is_paged());
  EXPECT_TRUE(p.range_dirty);
  for (uint64_t z = 0; z < 3; ++z) {
    for (uint64_t x = 0; x < 3; ++x) {
      // A new cell reads the old cell one column to the right. New column 3 would need old x 4,
      // which is off the map, so the checks after this loop expect the fill there.
      const uint64_t old = (x + 1) + z * 4, now = x + z * 4;
      EXPECT_EQ(p.height_at(now), before.heights[old]);
      EXPECT_EQ(p.surface_at(now), before.surface[old]);
      EXPECT_EQ(p.tile_water_at(now), before.water[old]);
      EXPECT_EQ(p.fluid_at(now), before.fluid[old]);
      EXPECT_EQ(p.biome_at(now), before.biome[old]);
      for (size_t k = 0; k < kLayerKindCount; ++k) {
        const StackSpan st = p.stack_at(kLayerKinds[k], static_cast<uint32_t>(now));
        EXPECT_EQ(std::vector<LayerInst>(st.begin(), st.end()), before.stacks[k][old]) << k << " " << now;
      }
    }
    const uint64_t last = 3 + z * 4;
    EXPECT_EQ(p.height_at(last), 90.0f);
    EXPECT_EQ(p.tile_water_at(last), Tile::kNoWater);
    // The three values are unsigned and are added as int, so the sum is 0 just when each of them
    // is 0.
    EXPECT_EQ(p.surface_at(last) + p.fluid_at(last) + p.biome_at(last), 0);
    for (LayerKind k : kLayerKinds) EXPECT_TRUE(p.stack_at(k, static_cast<uint32_t>(last)).empty());
  }
  // The object at x 0 fell off the map; the others moved and kept their order.
  EXPECT_EQ(p.placed_objects, (std::vector<PlacedObject>{{1, 2, 2, 0, 2}, {2, 0, 0, 0, 0}}));
  // Path points move with the map but are not cut at its edge: 0.5 becomes -0.5 and stays in the
  // branch. Stand points are treated the same way, unlike placed objects, which are removed.
  EXPECT_EQ(p.curve_paths, one_branch({{-0.5f, 1.5f}, {1.0f, 3.0f}}));
  EXPECT_EQ(p.river_paths, one_branch({{0.0f, 0.0f}}));
  EXPECT_EQ(p.stand_points[0], (StandPoint{0.0f, 80.0f, 1.0f, 0.5f, -0.25f, true}));
  EXPECT_EQ(p.stand_points[8], (StandPoint{-1.0f, 70.0f, 2.0f, 0.0f, 0.0f, false}));  // kept off the map
  EXPECT_EQ(p.spawn_x, 1u);
  EXPECT_EQ(p.spawn_z, 1u);
}

TEST(Crop, ExtendingPutsTheOldMapAtTheOffsetAndFillsTheRest) {
  TerrainProject p = flat(2, 2);
  for (uint64_t i = 0; i < 4; ++i) p.set_height_at(i, 10.0f + static_cast<float>(i));
  p.placed_objects = {{0, 0, 0, 0, 0}};
  p.spawn_x = 1;
  p.spawn_z = 1;
  // Starts at 5 to show that the operation adds to the counter and does not reset it: four new
  // rows bring it to 9.
  std::atomic<uint64_t> progress{5};
  // Negative offsets place the old origin inside the new map. With -2 in both directions, new cell
  // (2, 2) reads old cell (0, 0), and the object and the spawn move by +2.
  ASSERT_THAT(crop_with_progress(p, 4, 4, -2, -2, 70, &progress), test::IsOk());
  EXPECT_EQ(progress.load(), 9u);
  ASSERT_EQ(p.width, 4u);
  ASSERT_EQ(p.depth, 4u);
  for (uint64_t z = 0; z < 4; ++z) {
    for (uint64_t x = 0; x < 4; ++x) {
      const float expected = x >= 2 && z >= 2 ? 10.0f + static_cast<float>((x - 2) + (z - 2) * 2) : 70.0f;
      EXPECT_EQ(p.height_at(x + z * 4), expected) << x << "," << z;
    }
  }
  EXPECT_EQ(p.placed_objects[0].x, 2);
  EXPECT_EQ(p.placed_objects[0].z, 2);
  EXPECT_EQ(p.spawn_x, 3u);
  EXPECT_EQ(p.spawn_z, 3u);
  EXPECT_THAT(p.validate(), test::IsOk());
}

TEST(Crop, AWindowOffTheMapHoldsOnlyFill) {
  // The extreme offsets test the arithmetic as well: adding a cell coordinate to the largest
  // int64_t, or subtracting the smallest one, would overflow. Each of these windows must simply
  // miss the map.
  for (const auto& [x0, z0] : std::vector<std::pair<int64_t, int64_t>>{
           {100, 0}, {0, -100}, {std::numeric_limits<int64_t>::min(), 0}, {0, std::numeric_limits<int64_t>::max()}}) {
    TerrainProject p = marked(5, 4);
    ASSERT_THAT(crop_with_progress(p, 3, 3, x0, z0, -5, nullptr), test::IsOk());
    EXPECT_EQ(heights_of(p), std::vector<float>(9, -5.0f));
    for (const StackGrid& g : p.stacks) EXPECT_EQ(g.entries(), 0u);
    EXPECT_TRUE(p.placed_objects.empty());
    // The spawn has to stay on the new map, so it is clamped to 0 to 2 on each axis. As the
    // coordinates are unsigned, a wrapped negative value would fail here too.
    EXPECT_LE(p.spawn_x, 2u);
    EXPECT_LE(p.spawn_z, 2u);
  }
}

TEST(Crop, ObjectsAtTheWindowsFarEdgeAreRemovedAndJustInsideKept) {
  TerrainProject p = flat(10, 10);
  // Ids 0 and 2 sit one step past the far edges, at x 7 and z 7, and ids 3 and 4 one step before
  // the near edges. Id 1 at (6, 3) is inside and becomes (4, 0) after the offset is taken off.
  p.placed_objects = {{0, 7, 3, 0, 0}, {1, 6, 3, 0, 0}, {2, 6, 7, 0, 0}, {3, 1, 3, 0, 0}, {4, 2, 2, 0, 0}};
  // Window x 2..6, z 3..6.
  ASSERT_THAT(crop_with_progress(p, 5, 4, 2, 3, 0, nullptr), test::IsOk());
  EXPECT_EQ(p.placed_objects, (std::vector<PlacedObject>{{1, 4, 0, 0, 0}}));
}

TEST(Crop, FillIsClampedIntoTheBounds) {
  struct Case {
    int16_t fill;
    float height;
  };
  for (const Case c : {Case{500, 320.0f}, Case{-500, -64.0f}, Case{12, 12.0f}}) {
    TerrainProject p = flat(1, 1);
    // Widening by one column makes cell 1 the new one, so it shows the fill after it has been
    // clamped to -64 to 320.
    ASSERT_THAT(crop_with_progress(p, 2, 1, 0, 0, c.fill, nullptr), test::IsOk());
    EXPECT_EQ(p.height_at(1), c.height) << c.fill;
  }
}

TEST(Crop, ZeroSidesAreTakenAsOne) {
  TerrainProject p = marked(3, 3);
  std::atomic<uint64_t> progress{0};
  // With both sides raised to 1 and an offset of (1, 1), the remaining cell is old cell 1 + 1 * 3
  // = 4, whose marked height is 4.
  ASSERT_THAT(crop_with_progress(p, 0, 0, 1, 1, 0, &progress), test::IsOk());
  EXPECT_EQ(p.width, 1u);
  EXPECT_EQ(p.depth, 1u);
  EXPECT_EQ(p.height_at(0), 4.0f);
  EXPECT_EQ(progress.load(), 1u);
}

TEST(Crop, ExtendingThenCuttingBackGivesTheOriginal) {
  TerrainProject p = marked(7, 5);
  const MapState before = state_of(p);
  // The larger map holds the old one at (3, 2) with room on each side, since 3 + 7 ≤ 12 and 2 + 5
  // ≤ 9. Nothing falls off, so the opposite offsets can restore the full state.
  ASSERT_THAT(crop_with_progress(p, 12, 9, -3, -2, 0, nullptr), test::IsOk());
  EXPECT_NE(state_of(p), before);
  ASSERT_THAT(crop_with_progress(p, 7, 5, 3, 2, 0, nullptr), test::IsOk());
  EXPECT_EQ(state_of(p), before);
}

TEST(Crop, KeepsStacksBeyondTheFirstBlockAndLongStacks) {
  TerrainProject p = flat(40, 40);
  // Cell (35, 33) moves to (25, 23) and (17, 20) to (7, 10). With blocks of 16 cells a side, both
  // stacks land in another block and at another place within it, so copying whole blocks would not
  // do.
  p.stack_grid_mut(LayerKind::Resource).insert(35 + 33 * 40, LayerStack{{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  p.stack_grid_mut(LayerKind::GroundCover).insert(17 + 20 * 40, LayerStack{{1, 255}});
  ASSERT_THAT(crop_with_progress(p, 30, 30, 10, 10, 0, nullptr), test::IsOk());
  const StackSpan a = p.stack_at(LayerKind::Resource, 25 + 23 * 30);
  EXPECT_EQ(std::vector<LayerInst>(a.begin(), a.end()), (std::vector<LayerInst>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  const StackSpan b = p.stack_at(LayerKind::GroundCover, 7 + 10 * 30);
  EXPECT_EQ(std::vector<LayerInst>(b.begin(), b.end()), (std::vector<LayerInst>{{1, 255}}));
  EXPECT_EQ(p.stacks[index_of(LayerKind::Resource)].entries(), 1u);
  EXPECT_EQ(p.stacks[index_of(LayerKind::GroundCover)].entries(), 1u);
}

TEST(Crop, APagedMapBecomesDenseWithTheSameCells) {
  TerrainProject paged = testing::paged_project(1000, 700);
  TerrainProject dense = flat(1000, 700);
  for (uint64_t i = 0; i < 700000; i += 1009) {
    paged.set_height_at(i, static_cast<float>(i % 300));
    dense.set_height_at(i, static_cast<float>(i % 300));
    paged.set_biome_at(i, 2);
    dense.set_biome_at(i, 2);
  }
  // The window covers x 100 to 899 and z 20 to 669, so it crosses the tile borders at 512 in both
  // directions and draws on all four old tiles.
  ASSERT_THAT(crop_with_progress(paged, 800, 650, 100, 20, 0, nullptr), test::IsOk());
  ASSERT_THAT(crop_with_progress(dense, 800, 650, 100, 20, 0, nullptr), test::IsOk());
  EXPECT_FALSE(paged.is_paged());
  EXPECT_EQ(*paged.planes.dense(), *dense.planes.dense());
}

TEST(Crop, UnreadableOldTilesBecomeBlankAndAreReported) {
  TerrainProject p = testing::paged_project(600, 10, {1});  // tile 1: x 512..599
  p.set_height_at(0 + 1 * 600, 5.0f);
  // The window is shifted down by one row, which keeps it from counting as unchanged. Old cell (0,
  // 1) with height 5 becomes new cell 0.
  const Status st = crop_with_progress(p, 600, 10, 0, 1, 0, nullptr);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().to_string(), "crop_with_progress: tiles that could not be loaded were taken as blank");
  EXPECT_EQ(p.width, 600u);
  EXPECT_EQ(p.height_at(0), 5.0f);
  // This cell comes from the unreadable tile and gets the blank height 64, not the fill of 0: the
  // fill is for cells outside the old map. The crop is carried through in spite of the error it
  // returns.
  EXPECT_EQ(p.height_at(599), 64.0f);
  EXPECT_TRUE(residency::take_fault().has_value());
}

TEST(Crop, ASizeBeyondWhatCellIndicesAddressIsRefusedWithoutChange) {
  TerrainProject p = marked(3, 3);
  const MapState before = state_of(p);
  // The product is 2^40 cells, too many for the uint32_t index that stacks use. The check has to
  // come before any change, as the state must equal the snapshot.
  EXPECT_FALSE(crop_with_progress(p, uint64_t{1} << 20, uint64_t{1} << 20, 0, 0, 0, nullptr).has_value());
  EXPECT_EQ(state_of(p), before);
}

TEST(Crop, TheHeightRangeIsRecomputedAfterwards) {
  TerrainProject p = marked(4, 4);  // heights 0..15
  (void)p.min_max();
  // The range was asked for just before, so a stale one would still say 0 to 15. The window from
  // (2, 2) keeps cells 10, 11, 14 and 15, which gives 10 to 15.
  ASSERT_THAT(crop_with_progress(p, 2, 2, 2, 2, 0, nullptr), test::IsOk());
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{10, 15}));
}

// ---- resample_with_progress ---------------------------------------------------------------------

TEST(Resample, SourceCoordinatesKeepBothEndsAndRoundHalvesAway) {
  struct Case {
    uint64_t new_len, old_len;
    std::vector<uint64_t> sources;
  };
  // The source is n * (old - 1) / (new - 1), rounded. For 5 from 3, n = 1 gives 2 / 4 = 0.5, which
  // goes up to 1, and n = 3 gives 1.5, which goes to 2. A new length of 1 would divide by zero and
  // takes source 0.
  const Case cases[] = {
      {5, 3, {0, 1, 1, 2, 2}},
      {3, 5, {0, 2, 4}},
      {1, 1000, {0}},
      {4, 1, {0, 0, 0, 0}},
      {2, 10, {0, 9}},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> got;
    for (uint64_t n = 0; n < c.new_len; ++n) got.push_back(resample_source(n, c.new_len, c.old_len));
    EXPECT_EQ(got, c.sources) << c.new_len << " from " << c.old_len;
  }
}

TEST(Resample, ThreeByThreeToFiveByFiveCopiesNearestCellsAndStacks) {
  TerrainProject p = marked(3, 3);
  const MapState before = state_of(p);
  std::atomic<uint64_t> progress{0};
  ASSERT_THAT(resample_with_progress(p, 5, 5, &progress), test::IsOk());
  EXPECT_EQ(progress.load(), 5u);
  // The sources for 5 from 3, as in the table above, used for both axes: new cell (3, 1) reads old
  // cell (2, 1).
  const uint64_t src[5] = {0, 1, 1, 2, 2};
  for (uint64_t z = 0; z < 5; ++z) {
    for (uint64_t x = 0; x < 5; ++x) {
      const uint64_t old = src[x] + src[z] * 3, now = x + z * 5;
      EXPECT_EQ(p.height_at(now), before.heights[old]);
      EXPECT_EQ(p.surface_at(now), before.surface[old]);
      EXPECT_EQ(p.tile_water_at(now), before.water[old]);
      EXPECT_EQ(p.fluid_at(now), before.fluid[old]);
      EXPECT_EQ(p.biome_at(now), before.biome[old]);
      for (size_t k = 0; k < kLayerKindCount; ++k) {
        const StackSpan st = p.stack_at(kLayerKinds[k], static_cast<uint32_t>(now));
        EXPECT_EQ(std::vector<LayerInst>(st.begin(), st.end()), before.stacks[k][old]);
      }
    }
  }
  // Objects, paths and bookmarks keep their old coordinates.
  EXPECT_EQ(p.placed_objects, before.objects);
  EXPECT_EQ(p.curve_paths, before.curve_paths);
  EXPECT_EQ(p.stand_points, before.stand_points);
  EXPECT_TRUE(p.range_dirty);
  EXPECT_THAT(p.validate(), test::IsOk());
}

TEST(Resample, UpAndBackDownGivesTheOriginal) {
  TerrainProject p = marked(3, 4);
  const MapState before = state_of(p);
  // Going up repeats cells and drops none, and the way back picks one copy of each. Along z, 4 to
  // 7 gives sources 0, 1, 1, 2, 2, 3, 3, and 7 to 4 then takes positions 0, 2, 4 and 6, which hold
  // 0, 1, 2 and 3.
  ASSERT_THAT(resample_with_progress(p, 5, 7, nullptr), test::IsOk());
  ASSERT_THAT(resample_with_progress(p, 3, 4, nullptr), test::IsOk());
  EXPECT_EQ(state_of(p), before);
}

TEST(Resample, TheSameSizeChangesNothing) {
  TerrainProject p = testing::paged_project(600, 10);
  p.range_dirty = false;
  ASSERT_THAT(resample_with_progress(p, 600, 10, nullptr), test::IsOk());
  EXPECT_TRUE(p.is_paged());
  EXPECT_FALSE(p.range_dirty);
}

TEST(Resample, ToOneCellKeepsTheFirstCell) {
  TerrainProject p = flat(1000, 1000);
  p.set_height_at(0, 12.0f);
  p.set_height_at(999999, 13.0f);
  // A width of 0 is taken as 1. A single target cell reads source 0 on both axes, so the 13 in the
  // far corner is lost.
  ASSERT_THAT(resample_with_progress(p, 0, 1, nullptr), test::IsOk());
  EXPECT_EQ(p.width, 1u);
  EXPECT_EQ(p.depth, 1u);
  EXPECT_EQ(p.height_at(0), 12.0f);
  EXPECT_EQ(p.spawn_x, 0u);
  EXPECT_EQ(p.spawn_z, 0u);
}

TEST(Resample, TheSpawnIsScaledAndObjectsStay) {
  TerrainProject p = flat(100, 100);
  p.spawn_x = 50;
  p.spawn_z = 50;
  p.placed_objects = {{0, 80, 90, 0, 0}};
  // The spawn follows the same end-to-end scale as the cells: 50 * 49 / 99 is about 24.7 and
  // rounds to 25. The object at (80, 90) is kept although it now lies outside the 50 × 50 map.
  ASSERT_THAT(resample_with_progress(p, 50, 50, nullptr), test::IsOk());
  EXPECT_EQ(p.spawn_x, 25u);
  EXPECT_EQ(p.spawn_z, 25u);
  EXPECT_EQ(p.placed_objects, (std::vector<PlacedObject>{{0, 80, 90, 0, 0}}));
}

TEST(Resample, AOneCellWideMapPutsItsSpawnAtZero) {
  TerrainProject p = flat(1, 10);
  p.spawn_x = 0;
  p.spawn_z = 9;
  // An old width of 1 would make the divisor old - 1 zero, so the spawn's x is set to 0. Along z
  // the last row stays last: 9 * 18 / 9 = 18.
  ASSERT_THAT(resample_with_progress(p, 8, 19, nullptr), test::IsOk());
  EXPECT_EQ(p.spawn_x, 0u);
  EXPECT_EQ(p.spawn_z, 18u);
}

TEST(Resample, APagedMapGivesTheDenseResult) {
  TerrainProject paged = testing::paged_project(1000, 700);
  TerrainProject dense = flat(1000, 700);
  for (uint64_t i = 0; i < 700000; i += 1013) {
    paged.set_height_at(i, static_cast<float>(i % 300));
    dense.set_height_at(i, static_cast<float>(i % 300));
  }
  ASSERT_THAT(resample_with_progress(paged, 333, 250, nullptr), test::IsOk());
  ASSERT_THAT(resample_with_progress(dense, 333, 250, nullptr), test::IsOk());
  EXPECT_FALSE(paged.is_paged());
  // Compares the complete planes, so cells that were not written above count as well.
  EXPECT_EQ(*paged.planes.dense(), *dense.planes.dense());
  EXPECT_EQ(paged.min_max(), dense.min_max());
}

}  // namespace
}  // namespace quarrend::core
