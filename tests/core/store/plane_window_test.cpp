#include "core/store/plane_storage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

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

// The cells of a rectangle of each plane, copied at once into rows of a wider buffer, are the
// ones single reads give: over dense planes, over paged ones tile by tile (inside one tile, across
// a tile corner, along the map's last column and row) and from a window that holds them; the
// buffer's cells between the rows stay untouched.
TEST(PlaneStorageCopyRect, CopiesWhatCellReadsGiveFromDensePagedAndWindowedPlanes) {
  const TerrainProject paged = numbered_map();
  TerrainProject dense = TerrainProject::new_flat(1, 1).value();
  dense.width = paged.width;
  dense.depth = paged.depth;
  dense.planes = paged.planes.clone().value();
  ASSERT_FALSE(dense.is_paged());
  struct Case {
    uint64_t x0, z0, w, d;
  };
  for (const TerrainProject* p : {static_cast<const TerrainProject*>(&dense), &paged}) {
    for (const bool windowed : {false, true}) {
      for (const Case c : {Case{16, 32, 16, 16}, Case{500, 505, 20, 12}, Case{1090, 690, 10, 10}, Case{3, 4, 1, 1}}) {
        std::optional<PlaneWindow> window;
        if (windowed) window.emplace(p->planes, c.x0 > 0 ? c.x0 - 1 : 0, c.z0, c.w + 1, c.d);
        constexpr uint64_t kStride = 40;
        std::vector<float> heights(kStride * c.d, -1.0f);
        std::vector<uint8_t> surface(kStride * c.d, 255), fluid(kStride * c.d, 255), biome(kStride * c.d, 255);
        std::vector<int16_t> water(kStride * c.d, -1);
        p->planes.copy_rect<Plane::Heights>(p->width, c.x0, c.z0, c.w, c.d, heights.data(), kStride);
        p->planes.copy_rect<Plane::Surface>(p->width, c.x0, c.z0, c.w, c.d, surface.data(), kStride);
        p->planes.copy_rect<Plane::Water>(p->width, c.x0, c.z0, c.w, c.d, water.data(), kStride);
        p->planes.copy_rect<Plane::Fluid>(p->width, c.x0, c.z0, c.w, c.d, fluid.data(), kStride);
        p->planes.copy_rect<Plane::Biome>(p->width, c.x0, c.z0, c.w, c.d, biome.data(), kStride);
        for (uint64_t r = 0; r < c.d; ++r) {
          for (uint64_t x = 0; x < kStride; ++x) {
            const size_t k = r * kStride + x;
            if (x >= c.w) {
              EXPECT_EQ(heights[k], -1.0f) << "past the row";
              continue;
            }
            const uint64_t i = c.x0 + x + (c.z0 + r) * p->width;
            EXPECT_EQ((Cell{heights[k], surface[k], water[k], fluid[k], biome[k]}), cell_of(*p, i))
                << (p->is_paged() ? "paged" : "dense") << (windowed ? " windowed" : "") << " cell (" << c.x0 + x
                << ", " << c.z0 + r << ")";
          }
        }
      }
    }
  }
}

// A rectangle over a tile that cannot be loaded reads blank there, the rest as stored, and the
// failed load is counted as a cell read's would be.
TEST(PlaneStorageCopyRect, AnUnreadableTileGivesBlankCellsAndCountsTheFault) {
  const TerrainProject p = numbered_map({1});
  const uint64_t faults = p.paging_faults();
  std::vector<float> heights(8 * 2);
  p.planes.copy_rect<Plane::Heights>(p.width, 508, 100, 8, 2, heights.data(), 8);
  for (uint64_t r = 0; r < 2; ++r) {
    for (uint64_t x = 0; x < 8; ++x) {
      const float expected = 508 + x < 512 ? p.height_at(508 + x + (100 + r) * p.width) : Tile::kBlankHeight;
      EXPECT_EQ(heights[r * 8 + x], expected) << x << ", " << r;
    }
  }
  EXPECT_GT(p.paging_faults(), faults);
}

}  // namespace
}  // namespace quarrend::core
