#include "core/store/plane_storage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <thread>

#include "core/project/failing_tiles.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core {
namespace {

// A paged 1100 × 700 map (3 × 2 tiles, the last column and row partial) whose every cell of every
// plane holds a value of its own position.
TerrainProject numbered_map(const std::set<uint64_t>& unreadable = {}) {
  TerrainProject p = testing::paged_project(1100, 700, unreadable);
  for (uint64_t i = 0; i < p.cells(); ++i) {
    if (unreadable.count((i / p.width >> Tile::kShift) * 3 + (i % p.width >> Tile::kShift))) continue;
    p.set_height_at(i, static_cast<float>(i) * 0.5f);
    p.set_surface_at(i, static_cast<uint8_t>(i * 7));
    p.set_tile_water_at(i, static_cast<int16_t>(i % 30000));
    p.set_fluid_at(i, static_cast<uint8_t>(i % 2));
    p.set_biome_at(i, static_cast<uint8_t>(i * 3));
  }
  return p;
}

struct Cell {
  float height;
  uint8_t surface;
  int16_t water;
  uint8_t fluid;
  uint8_t biome;
  friend bool operator==(const Cell&, const Cell&) = default;
};

Cell cell_of(const TerrainProject& p, uint64_t i) {
  return {p.height_at(i), p.surface_at(i), p.tile_water_at(i), p.fluid_at(i), p.biome_at(i)};
}

// Rectangles inside one tile, across a tile corner, along the map's right and bottom edges, one
// cell, one row: every cell in and around the window reads what the store holds.
TEST(PlaneWindow, ReadsEveryPlaneAsTheStoreHoldsItInsideAndAroundTheWindow) {
  const TerrainProject p = numbered_map();
  struct Case {
    uint64_t x0, z0, w, d;
  };
  for (const Case c : {Case{16, 32, 16, 16}, Case{500, 505, 20, 12}, Case{1090, 690, 10, 10}, Case{3, 4, 1, 1},
                       Case{0, 699, 256, 1}}) {
    std::vector<Cell> store_side;
    for (uint64_t z = c.z0 > 0 ? c.z0 - 1 : 0; z < std::min<uint64_t>(p.depth, c.z0 + c.d + 1); ++z) {
      for (uint64_t x = c.x0 > 0 ? c.x0 - 1 : 0; x < std::min<uint64_t>(p.width, c.x0 + c.w + 1); ++x) {
        store_side.push_back(cell_of(p, x + z * p.width));
      }
    }
    const PlaneWindow window(p.planes, c.x0, c.z0, c.w, c.d);
    ASSERT_TRUE(window.active()) << c.x0 << ", " << c.z0;
    size_t k = 0;
    for (uint64_t z = c.z0 > 0 ? c.z0 - 1 : 0; z < std::min<uint64_t>(p.depth, c.z0 + c.d + 1); ++z) {
      for (uint64_t x = c.x0 > 0 ? c.x0 - 1 : 0; x < std::min<uint64_t>(p.width, c.x0 + c.w + 1); ++x) {
        EXPECT_EQ(cell_of(p, x + z * p.width), store_side[k++]) << "cell (" << x << ", " << z << ")";
      }
    }
  }
}

// The window is a copy: the thread that made it reads its own writes through it, another thread's
// writes after it was made are not seen until it goes, and other threads never read from it.
TEST(PlaneWindow, TheMakingThreadReadsItsOwnWritesAndOthersReadTheStore) {
  TerrainProject p = numbered_map();
  const uint64_t inside = 20 + 40 * p.width, other = 21 + 40 * p.width;
  const float before = p.height_at(other);
  {
    const PlaneWindow window(p.planes, 16, 32, 16, 16);
    p.set_height_at(inside, -5.0f);
    EXPECT_EQ(p.height_at(inside), -5.0f);
    std::thread([&] {
      EXPECT_EQ(p.height_at(inside), -5.0f);  // written through to the store as well
      p.set_height_at(other, 99.0f);
    }).join();
    EXPECT_EQ(p.height_at(other), before) << "the copy keeps the value it was made with";
  }
  EXPECT_EQ(p.height_at(other), 99.0f);
}

// Windows nest, the newest answering first; a window over a tile that cannot be loaded answers
// nothing, so its cells fault and are counted as any read of that tile.
TEST(PlaneWindow, WindowsNestAndOneOverAnUnreadableTileIsInactive) {
  TerrainProject p = numbered_map({1});
  const uint64_t cell = 10 + 10 * p.width;
  const float kept = p.height_at(cell);
  {
    const PlaneWindow outer(p.planes, 0, 0, 32, 32);
    p.planes.store()->get_or_fault(0, 0).value()->tile.heights[Tile::index(10, 10)] = 1.0f;  // behind its back
    {
      const PlaneWindow inner(p.planes, 8, 8, 4, 4);
      EXPECT_EQ(p.height_at(cell), 1.0f);
    }
    EXPECT_EQ(p.height_at(cell), kept);
  }
  const uint64_t faults = p.paging_faults();
  const PlaneWindow unreadable(p.planes, 520, 0, 16, 16);
  EXPECT_FALSE(unreadable.active());
  EXPECT_EQ(p.height_at(530), Tile::kBlankHeight);
  EXPECT_GT(p.paging_faults(), faults);
  // Over dense planes a window does nothing.
  const TerrainProject dense = TerrainProject::new_flat(64, 64).value();
  EXPECT_FALSE(PlaneWindow(dense.planes, 0, 0, 16, 16).active());
}

}  // namespace
}  // namespace quarrend::core
