/*
 * Runs a function over every cell of a map, for surfaces and for heights, and checks the result on
 * dense and paged projects. The surface pass still changes the loadable tiles when others fail,
 * while the height pass goes in order and stops at the first failure. Both return an error naming
 * the tile by its number, counted row by row.
 */
#include "core/project/passes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "failing_tiles.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

std::vector<uint8_t> surfaces(const TerrainProject& p) {
  std::vector<uint8_t> out(p.cells());
  for (uint64_t i = 0; i < p.cells(); ++i) out[i] = p.surface_at(i);
  return out;
}

TEST(WholeMapPasses, SurfacePassGivesTheSameMapDenseAndPaged) {
  TerrainProject dense = TerrainProject::new_flat(1000, 700).value();
  TerrainProject paged = testing::paged_project(1000, 700);
  std::atomic<uint64_t> calls{0};
  auto rule = [&](uint64_t cell, uint8_t old) {
    calls.fetch_add(1, std::memory_order_relaxed);
    // The result depends on the cell index, so a value stored in the wrong cell shows up in the
    // comparison: cell 100 gets 700 % 251 = 198.
    return static_cast<uint8_t>(old + cell * 7 % 251);
  };
  ASSERT_THAT(map_surface_par(dense, rule), test::IsOk());
  EXPECT_EQ(calls.load(), 700000u);
  calls = 0;
  ASSERT_THAT(map_surface_par(paged, rule), test::IsOk());
  EXPECT_EQ(calls.load(), 700000u);
  EXPECT_EQ(surfaces(dense), surfaces(paged));
  // Every tile was visited, so every tile is dirty, changed or not.
  for (uint64_t t = 0; t < 4; ++t) {
    EXPECT_TRUE(paged.planes.store()->get_or_fault(t % 2, t / 2).value()->tile.dirty) << t;
  }
}

TEST(WholeMapPasses, SurfacePassReportsATileItCouldNotLoad) {
  // The map has 2 x 2 tiles, and 1 and 3 form the right-hand column. Both fail, but the error has
  // to name tile 1.
  TerrainProject p = testing::paged_project(1000, 700, {1, 3});
  Status st = map_surface_par(p, [](uint64_t, uint8_t) { return uint8_t{9}; });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().to_string(), "map_surface_par: tile 1 is unreadable");
  EXPECT_EQ(p.surface_at(0), 9);            // tile 0
  EXPECT_EQ(p.surface_at(600 * 1000), 9);   // tile 2
  EXPECT_TRUE(residency::take_fault().has_value());
}

TEST(WholeMapPasses, HeightPassVisitsInOrderAndStopsAtAFailedTile) {
  TerrainProject dense = TerrainProject::new_flat(3, 2).value();
  for (uint64_t i = 0; i < 6; ++i) dense.set_height_at(i, static_cast<float>(i));
  std::vector<float> seen;
  ASSERT_TRUE(for_each_height_mut(dense, [&](float& h) {
                seen.push_back(h);
                h += 1.0f;
              }).has_value());
  EXPECT_EQ(seen, (std::vector<float>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(dense.height_at(5), 6.0f);

  // Tile 2 is the lower left one, so tiles 0 and 1 are already changed when the pass stops.
  TerrainProject paged = testing::paged_project(1024, 1024, {2});
  Status st = for_each_height_mut(paged, [](float& h) { h = 1.0f; });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().to_string(), "for_each_height_mut: tile 2 is unreadable");
  EXPECT_EQ(paged.height_at(0), 1.0f);
  EXPECT_EQ(paged.height_at(1023), 1.0f);
  EXPECT_EQ(paged.height_at(1023 * 1024 + 1023), 64.0f);  // tile 3 comes after the failure
}

}  // namespace
}  // namespace quarrend::core
