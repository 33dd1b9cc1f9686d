// Many threads reading and writing one paged project whose budget is smaller than one tile, so
// that nearly every access loads a tile and evicts (and writes back) the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core {
namespace {

constexpr uint64_t kSide = 520;  // tiles of 512, 8 and 8 × 8 cells: four tiles, cheap to encode
constexpr uint64_t kCells = kSide * kSide;
constexpr uint64_t kThreads = 8;
constexpr uint64_t kWritesPerThread = 100;

// Cell j of thread t: distinct across threads (all ≡ t mod kThreads) and spread over the tiles.
uint64_t cell_of(uint64_t t, uint64_t j) { return (j * 1031 * kThreads + t) % kCells; }
float height_of(uint64_t cell) { return static_cast<float>(cell) + 0.5f; }
uint8_t biome_of(uint64_t cell) { return static_cast<uint8_t>(cell % 251 + 1); }

TEST(PagedProjectThreads, ConcurrentReadsAndWritesLoseNothing) {
  TerrainProject p = TerrainProject::new_flat_auto(kSide, kSide, 1).value().project;
  ASSERT_TRUE(p.is_paged());

  std::vector<int> bad_reads(kThreads, 0);
  std::vector<std::thread> threads;
  for (uint64_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&p, &bad_reads, t] {
      for (uint64_t j = 0; j < kWritesPerThread; ++j) {
        const uint64_t mine = cell_of(t, j);
        p.set_height_at(mine, height_of(mine));
        p.set_biome_at(mine, biome_of(mine));
        if (p.height_at(mine) != height_of(mine)) ++bad_reads[t];
        // Another thread's cell: either not written yet or written in full.
        const uint64_t theirs = cell_of((t + 1) % kThreads, j);
        const float h = p.height_at(theirs);
        if (h != 64.0f && h != height_of(theirs)) ++bad_reads[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();

  for (uint64_t t = 0; t < kThreads; ++t) EXPECT_EQ(bad_reads[t], 0) << "thread " << t;
  for (uint64_t t = 0; t < kThreads; ++t) {
    for (uint64_t j = 0; j < kWritesPerThread; ++j) {
      const uint64_t c = cell_of(t, j);
      ASSERT_EQ(p.height_at(c), height_of(c)) << c;
      ASSERT_EQ(p.biome_at(c), biome_of(c)) << c;
    }
  }
  EXPECT_EQ(p.paging_faults(), 0u);
  // Tiles held during a fault are passed over; the next fault with nothing held evicts them. (A
  // read of a tile never written faults nothing, so the fault is asked for.)
  TileStore& store = *p.planes.store();
  ASSERT_TRUE(store.get_or_fault(store.tiles_x() - 1, store.tiles_z() - 1).has_value());
  EXPECT_EQ(store.resident_count(), 1u);

  // The same through a copy, which reads every tile back from the scratch file.
  TerrainProject copy = p.clone().value();
  for (uint64_t t = 0; t < kThreads; ++t) {
    for (uint64_t j = 0; j < kWritesPerThread; ++j) ASSERT_EQ(copy.height_at(cell_of(t, j)), height_of(cell_of(t, j)));
  }
  // The per-tile ranges widened by every write give the same range as the cells themselves.
  float lo = 64.0f, hi = 64.0f;
  for (uint64_t t = 0; t < kThreads; ++t) {
    for (uint64_t j = 0; j < kWritesPerThread; ++j) {
      lo = std::min(lo, height_of(cell_of(t, j)));
      hi = std::max(hi, height_of(cell_of(t, j)));
    }
  }
  p.range_dirty = true;
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{round_saturating<int16_t>(std::floor(lo)),
                                                        round_saturating<int16_t>(std::ceil(hi))}));
}

}  // namespace
}  // namespace quarrend::core
