/*
 * Checks how store caps follow free memory, first as plain arithmetic on made-up loads, then on a
 * live paged store. Below the low mark caps shrink towards a floor, between the marks they stay,
 * and above the high mark they rise until they are lifted.
 */
#include "core/store/memory_watch.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "core/store/tile_store.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

using memory_watch::kFloorBytes;
using memory_watch::kHighRoom;
using memory_watch::kLowRoom;
using memory_watch::StoreLoad;
using test::TempDir;

// The largest value stands for a store without a cap.
constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(MemoryWatch, CapsFollowTheRoomLeft) {
  struct Case {
    const char* what;
    // Each load gives the budget, the current cap and the bytes held, in that order.
    std::vector<StoreLoad> stores;
    uint64_t room;
    std::vector<uint64_t> caps;
  };
  // Short by 100 MiB with 600 and 200 held, the stores give up 75 and 25, leaving 525 and 175.
  // With 200 MiB over the high mark, a cap of 100 gains half of that and becomes 200, while one of
  // 1000 would reach 1100, past its budget of 1024, and is lifted.
  const Case cases[] = {
      {"between the marks nothing moves", {{1024 * kMiB, kNone, 900 * kMiB}, {1024 * kMiB, 500 * kMiB, 400 * kMiB}},
       500 * kMiB, {kNone, 500 * kMiB}},
      {"short by 100 MiB: the stores give it up in proportion to what they hold",
       {{1024 * kMiB, kNone, 600 * kMiB}, {1024 * kMiB, kNone, 200 * kMiB}}, kLowRoom - 100 * kMiB,
       {525 * kMiB, 175 * kMiB}},
      {"no room at all: down to the floor, never below it", {{1024 * kMiB, kNone, 300 * kMiB}}, 0, {kFloorBytes}},
      {"a store holding little keeps the floor", {{1024 * kMiB, kNone, 10 * kMiB}}, 0, {kFloorBytes}},
      {"a cap never rises while memory is short", {{1024 * kMiB, 100 * kMiB, 300 * kMiB}}, kLowRoom - kMiB,
       {100 * kMiB}},
      {"room back: a cap rises by half the room over the high mark", {{1024 * kMiB, 100 * kMiB, 100 * kMiB}},
       kHighRoom + 200 * kMiB, {200 * kMiB}},
      {"a cap reaching its budget is lifted", {{1024 * kMiB, 1000 * kMiB, 100 * kMiB}}, kHighRoom + 200 * kMiB,
       {kNone}},
      {"no store", {}, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(memory_watch::next_caps(c.stores, c.room), c.caps) << c.what;
}

TEST(MemoryWatch, AStoreShortOfMemoryEvictsAtOnceAndKeepsEveryCell) {
  // Declared before the store so that it is destroyed after it, as the scratch file lies inside.
  TempDir dir;
  // 16 × 4 tiles, a budget that holds them all.
  auto store = TileStore::scratch_planes_shell(8192, 2048, dir / "m.scratch", 64 * TileStore::kTileBytes).value();
  for (uint64_t t = 0; t < 40; ++t) {
    // Each tile gets its own height, so a tile lost or swapped on its way through the scratch file
    // shows up below.
    ASSERT_THAT(store->with_tile_write(t % 16, t / 16, [t](Tile& tile) { tile.heights[7] = 100.0f + t; }),
                test::IsOk());
  }
  // Without this much in memory the eviction below would prove nothing.
  ASSERT_GT(store->resident_bytes(), 2 * kFloorBytes);

  memory_watch::apply(0);
  EXPECT_LE(store->resident_bytes(), kFloorBytes) << "an idle store gives its memory back without a fault";
  for (uint64_t t = 0; t < 40; ++t) {
    EXPECT_EQ(store->with_tile_read(t % 16, t / 16, [](const Tile& tile) { return tile.heights[7]; }).value(),
              100.0f + t)
        << "tile " << t << " written back before it left memory";
  }

  memory_watch::apply(uint64_t{64} << 30);
  EXPECT_EQ(store->budget_cap(), kNone) << "room back: the store's own budget holds again";
  EXPECT_EQ(store->effective_budget(), store->budget());
}

}  // namespace
}  // namespace quarrend::core
