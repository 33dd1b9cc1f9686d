#include "core/project/batched_access.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "failing_tiles.hpp"

namespace quarrend::core {
namespace {

struct Form {
  const char* name;
  bool paged;
};
TerrainProject make(const Form& f, uint64_t w, uint64_t d) {
  return f.paged ? testing::paged_project(w, d) : TerrainProject::new_flat(w, d).value();
}

TEST(BatchedAccess, WritesThenReadsBackInListOrderInBothForms) {
  for (Form f : {Form{"dense", false}, Form{"paged", true}}) {
    TerrainProject p = make(f, 1100, 600);
    // Alternating tiles, a column crossing a tile row, and one cell listed twice.
    const std::vector<uint64_t> cells{0, 600, 1, 601, 5 + 511 * 1100, 5 + 512 * 1100, 7, 7};
    const std::vector<float> values{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(write_cells<plane_batch::Heights>(p, cells.size(), [&](size_t i) { return std::pair{cells[i], values[i]}; }), 0u);
    std::vector<std::pair<size_t, float>> seen;
    EXPECT_EQ(read_cells<plane_batch::Heights>(p, cells, [&](size_t k, float v) { seen.push_back({k, v}); }), 0u);
    const std::vector<std::pair<size_t, float>> expected{{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 8}, {7, 8}};
    EXPECT_EQ(seen, expected) << f.name;
    EXPECT_EQ(write_cells<plane_batch::Biome>(p, 1, [](size_t) { return std::pair{uint64_t{600}, uint8_t{4}}; }), 0u);
    EXPECT_EQ(p.biome_at(600), 4) << f.name;
  }
}

TEST(BatchedAccess, HeightRunsWidenTheTileRangeAndMarkItDirty) {
  TerrainProject p = testing::paged_project(600, 600);
  p.planes.store()->set_sidecar_minmax(0, 64.0f, 64.0f);
  const std::vector<std::pair<uint64_t, float>> e{{0, 70.0f}, {1, 90.0f}, {2, std::nanf("")}};
  EXPECT_EQ(write_cells<plane_batch::Heights>(p, e.size(), [&](size_t i) { return e[i]; }), 0u);
  EXPECT_EQ(p.planes.store()->sidecar(0), (MinMax{64.0f, 90.0f}));
  EXPECT_TRUE(p.planes.store()->get_or_fault(0, 0).value()->tile.dirty);
}

TEST(BatchedAccess, RowCellsCrossTileColumns) {
  for (Form f : {Form{"dense", false}, Form{"paged", true}}) {
    TerrainProject p = make(f, 1100, 1100);
    for (uint64_t x = 1020; x <= 1030; ++x) p.set_surface_at(x + 1000 * 1100, static_cast<uint8_t>(x - 1000));
    std::vector<uint64_t> xs;
    for (uint64_t x = 1020; x <= 1030; ++x) xs.push_back(x);
    xs.push_back(1030);
    std::vector<uint8_t> got;
    EXPECT_EQ(with_row_cells(p, 1000, xs, [&](size_t k, uint8_t s, int16_t w, uint8_t, uint8_t, float h) {
                EXPECT_EQ(k, got.size());
                EXPECT_EQ(w, Tile::kNoWater);
                EXPECT_EQ(h, 64.0f);
                got.push_back(s);
              }),
              0u);
    EXPECT_EQ(got, (std::vector<uint8_t>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 30})) << f.name;
  }
}

TEST(BatchedAccess, UnloadableTilesAnswerBlankAndAreCounted) {
  TerrainProject p = testing::paged_project(1024, 512, {1});
  const std::vector<uint64_t> cells{3, 600, 601, 4};
  EXPECT_EQ(write_cells<plane_batch::Surface>(p, cells.size(), [&](size_t i) { return std::pair{cells[i], uint8_t{5}}; }), 2u);
  std::vector<uint8_t> seen;
  EXPECT_EQ(read_cells<plane_batch::Surface>(p, cells, [&](size_t, uint8_t v) { seen.push_back(v); }), 2u);
  EXPECT_EQ(seen, (std::vector<uint8_t>{5, 0, 0, 5}));
  const std::vector<uint64_t> none;
  EXPECT_EQ(read_cells<plane_batch::Surface>(p, none, [](size_t, uint8_t) { FAIL(); }), 0u);
}

}  // namespace
}  // namespace quarrend::core
