#include "core/store/tile_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "core/store/residency.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

using test::ScopedEnv;
using test::TempDir;

constexpr uint64_t kTile = TileStore::kTileBytes;

// A backing that keeps tiles in memory, counts its traffic and fails on demand.
struct FakeDisk {
  std::mutex mutex;
  std::map<uint64_t, std::vector<Bytes>> tiles;
  int loads = 0;
  int stores = 0;
  std::set<uint64_t> unreadable;
  bool stores_fail = false;

  Backing backing() {
    ProjectRegions r;
    r.read_region_blobs = [this](uint64_t t) -> Result<std::vector<Bytes>> {
      std::lock_guard lock(mutex);
      ++loads;
      if (unreadable.count(t)) return Error::invalid_data("tile " + std::to_string(t) + " is unreadable");
      auto it = tiles.find(t);
      return it == tiles.end() ? std::vector<Bytes>(Tile::kSlotCount) : it->second;
    };
    r.write_region_blobs = [this](uint64_t t, std::span<const Bytes> blobs) -> Status {
      std::lock_guard lock(mutex);
      ++stores;
      if (stores_fail) return Error::other("no room left");
      tiles[t].assign(blobs.begin(), blobs.end());
      return ok();
    };
    return Backing::project(std::move(r));
  }
};

// A 4 × 1-tile map (2048 × 512) over the fake disk.
std::unique_ptr<TileStore> strip(FakeDisk& disk, uint64_t budget) {
  return TileStore::with_backing(2048, 512, disk.backing(), budget, false);
}

float height_of(TileStore& s, uint64_t tx, uint64_t tz, uint32_t i) {
  return s.with_tile_read(tx, tz, [i](const Tile& t) { return t.heights[i]; }).value();
}

class TileStoreFaults : public ::testing::Test {
 protected:
  void SetUp() override { residency::testing::reset(); }
  void TearDown() override { residency::testing::reset(); }
  TempDir dir_;
  ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
};

TEST(TileStore, ShellGeometryAndFirstFault) {
  TempDir dir;
  auto store = TileStore::scratch_planes_shell(1000, 700, dir / "s.scratch", 4 * kTile).value();
  EXPECT_EQ(store->tiles_x(), 2u);
  EXPECT_EQ(store->tiles_z(), 2u);
  EXPECT_EQ(store->folded_min_max(), std::nullopt) << "no tile recorded yet";

  TileHandle h = store->get_or_fault(1, 1).value();
  EXPECT_EQ(h->tile.width, 488u);
  EXPECT_EQ(h->tile.depth, 188u);
  EXPECT_EQ(store->clock(), 1u);
  EXPECT_EQ(store->stamp(3), 1u);
  EXPECT_EQ(store->resident_bytes(), kTile);
  EXPECT_EQ(store->folded_min_max(), (MinMax{64.0f, 64.0f}));

  TileHandle again = store->get_or_fault(1, 1).value();
  EXPECT_EQ(again, h);
  EXPECT_EQ(store->clock(), 1u) << "a hit does not advance the clock";
}

TEST(TileStore, ABudgetBelowOneTileKeepsOnlyTheRequestedTile) {
  FakeDisk disk;
  auto s = strip(disk, 1);
  for (uint64_t tx : {0, 1, 2, 3, 1}) {
    ASSERT_THAT(s->get_or_fault(tx, 0), test::IsOk());
    EXPECT_EQ(s->resident_count(), 1u);
    EXPECT_TRUE(s->is_resident(tx, 0));
    EXPECT_EQ(s->resident_bytes(), kTile);
  }
}

TEST(TileStore, EvictsTheLeastRecentlyUsedTile) {
  FakeDisk disk;
  auto s = strip(disk, 2 * kTile);
  ASSERT_THAT(s->get_or_fault(0, 0), test::IsOk());  // stamp 1
  ASSERT_THAT(s->get_or_fault(1, 0), test::IsOk());  // stamp 2
  ASSERT_THAT(s->get_or_fault(2, 0), test::IsOk());  // stamp 3: tile 0 goes
  EXPECT_FALSE(s->is_resident(0, 0));
  EXPECT_TRUE(s->is_resident(1, 0));

  ASSERT_THAT(s->get_or_fault(2, 0), test::IsOk());  // a hit takes the newest stamp
  EXPECT_EQ(s->stamp(2), s->clock());
  ASSERT_THAT(s->get_or_fault(1, 0), test::IsOk());
  EXPECT_EQ(s->stamp(1), 3u) << "a tile only hit since the last fault has the newest tile's stamp";

  ASSERT_THAT(s->get_or_fault(0, 0), test::IsOk());  // stamp 4: the tie between 1 and 2 keeps one
  EXPECT_EQ(s->resident_count(), 2u);
  EXPECT_TRUE(s->is_resident(0, 0));
}

TEST(TileStore, CleanVictimsCostNoWriteAndDirtyOnesAreWrittenWithTheirRange) {
  FakeDisk disk;
  auto s = strip(disk, kTile);
  ASSERT_THAT(s->get_or_fault(0, 0), test::IsOk());
  ASSERT_THAT(s->get_or_fault(1, 0), test::IsOk());
  EXPECT_EQ(disk.stores, 0) << "clean victim dropped without I/O";

  {
    TileHandle h = s->get_or_fault(1, 0).value();
    std::unique_lock lock(h->lock);
    h->tile.heights[Tile::index(5, 5)] = 300.0f;
    h->tile.dirty = true;
  }
  ASSERT_THAT(s->get_or_fault(2, 0), test::IsOk());
  EXPECT_EQ(disk.stores, 1);
  EXPECT_EQ(s->sidecar(1), (MinMax{64.0f, 300.0f})) << "sidecar exact after write-back";
  EXPECT_EQ(height_of(*s, 1, 0, Tile::index(5, 5)), 300.0f) << "reloaded from the backing";
}

TEST(TileStore, TilesLoadedBetweenEvictionsReadOnlyTheirOwnCells) {
  // Whole tiles in the first row, part tiles (100 rows) in the second, each loaded blank after one
  // that was written and evicted, and a written whole tile read back from its stored planes.
  TempDir dir;
  auto s = TileStore::scratch_planes_shell(2048, 612, dir / "r.scratch", kTile).value();
  for (uint64_t tz = 0; tz < 2; ++tz) {
    for (uint64_t tx = 0; tx < 4; ++tx) {
      SCOPED_TRACE("tile " + std::to_string(tx) + "," + std::to_string(tz));
      auto seen = s->with_tile_read(tx, tz, [](const Tile& t) {
        return std::tuple{t.heights[Tile::index(3, 3)], t.surface[Tile::index(3, 3)], t.water[Tile::index(3, 3)],
                          t.heights[Tile::kCells - 1]};
      });
      ASSERT_THAT(seen, test::IsOk());
      EXPECT_EQ(*seen, std::tuple(Tile::kBlankHeight, uint8_t{0}, Tile::kNoWater, Tile::kBlankHeight));
      ASSERT_THAT(s->with_tile_write(tx, tz, [](Tile& t) {
        std::fill(t.heights.begin(), t.heights.end(), 500.0f);
        std::fill(t.surface.begin(), t.surface.end(), uint8_t{9});
        std::fill(t.water.begin(), t.water.end(), int16_t{70});
      }), test::IsOk());
    }
  }
  EXPECT_EQ(height_of(*s, 1, 0, Tile::index(3, 3)), 500.0f) << "a written tile reads back after its eviction";
}

TEST_F(TileStoreFaults, AFailedWriteBackKeepsTheVictimResidentAndDirty) {
  FakeDisk disk;
  disk.stores_fail = true;
  auto s = strip(disk, kTile);
  ASSERT_THAT(s->with_tile_write(0, 0, [](Tile& t) { t.heights[0] = 1.0f; }), test::IsOk());
  ASSERT_THAT(s->with_tile_write(1, 0, [](Tile& t) { t.heights[0] = 2.0f; }), test::IsOk());
  EXPECT_TRUE(s->is_resident(0, 0));
  EXPECT_TRUE(s->is_resident(1, 0)) << "the requested tile is returned all the same";
  EXPECT_THAT(s->get_or_fault(2, 0), test::IsOk());
  EXPECT_EQ(height_of(*s, 0, 0, 0), 1.0f);

  const std::string log = test::read_file(dir_ / "Quarrend" / "app.log");
  EXPECT_EQ(log.find("[paging] write-back d'eviction: no room left\n"), log.rfind("[paging]")) << log;
  EXPECT_NE(log.find("[paging]"), std::string::npos);
  EXPECT_EQ(residency::take_fault(), FaultKind::WriteBack);
  TileHandle h = s->get_or_fault(0, 0).value();
  std::shared_lock lock(h->lock);
  EXPECT_TRUE(h->tile.dirty);
}

TEST(TileStore, TilesHeldByACallerAreNotEvictedSoNoWriteIsLost) {
  FakeDisk disk;
  auto s = strip(disk, 1);
  TileHandle held = s->get_or_fault(0, 0).value();
  ASSERT_THAT(s->get_or_fault(1, 0), test::IsOk());
  EXPECT_TRUE(s->is_resident(0, 0));
  {
    std::unique_lock lock(held->lock);
    held->tile.heights[7] = 42.0f;
    held->tile.dirty = true;
  }
  held.reset();
  ASSERT_THAT(s->get_or_fault(2, 0), test::IsOk());
  EXPECT_FALSE(s->is_resident(0, 0));
  EXPECT_EQ(height_of(*s, 0, 0, 7), 42.0f);
}

TEST(TileStore, EvictionPassesOverLockedTilesInsteadOfWaiting) {
  FakeDisk disk;
  auto s = strip(disk, 1);
  TileHandle a = s->get_or_fault(0, 0).value();
  std::shared_lock reading(a->lock);
  // Faulting another tile while holding a tile lock must not deadlock.
  ASSERT_THAT(s->get_or_fault(1, 0), test::IsOk());
  EXPECT_TRUE(s->is_resident(0, 0));
}

TEST(TileStore, ConcurrentFaultsOfOneTileShareOneHandle) {
  FakeDisk disk;
  auto s = strip(disk, 8 * kTile);
  std::barrier start(2);
  TileHandle got[2];
  std::thread t0([&] { start.arrive_and_wait(); got[0] = s->get_or_fault(3, 0).value(); });
  std::thread t1([&] { start.arrive_and_wait(); got[1] = s->get_or_fault(3, 0).value(); });
  t0.join();
  t1.join();
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(s->resident_bytes(), kTile);
  EXPECT_EQ(s->clock(), 1u);
}

// Threads that fault one tile at once share its load: the first reads and decodes it, the others
// wait for it, rather than every one reading the same tile and all but one copy being dropped.
TEST(TileStore, ConcurrentFaultsOfOneTileReadItOnce) {
  std::mutex gate;
  std::unique_lock closed(gate);
  std::atomic<int> reads{0};
  ProjectRegions regions;
  regions.read_region_blobs = [&](uint64_t) -> Result<std::vector<Bytes>> {
    ++reads;  // only ever one reader at a time here: the others wait for it
    std::lock_guard open(gate);
    return std::vector<Bytes>(Tile::kSlotCount);
  };
  auto s = TileStore::with_backing(2048, 512, Backing::project(std::move(regions)), 8 * kTile, false);
  std::vector<std::thread> faulting;
  std::vector<TileHandle> got(6);
  for (size_t i = 0; i < got.size(); ++i) faulting.emplace_back([&, i] { got[i] = s->get_or_fault(2, 0).value(); });
  // The first load is held open a while, so that the others fault the tile during it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  closed.unlock();
  for (std::thread& t : faulting) t.join();
  EXPECT_EQ(reads, 1);
  for (const TileHandle& h : got) EXPECT_EQ(h, got[0]);
  EXPECT_EQ(s->resident_bytes(), kTile);
}

// A failed load that the others waited for fails them too, each counted.
TEST(TileStore, WaitersOfAFailedLoadFailWithItsError) {
  FakeDisk disk;
  disk.unreadable = {1, 3};
  auto s = strip(disk, 8 * kTile);
  EXPECT_FALSE(s->first_failed_tile().has_value());
  ASSERT_FALSE(s->get_or_fault(3, 0).has_value());
  ASSERT_FALSE(s->get_or_fault(1, 0).has_value());
  std::vector<std::thread> faulting;
  for (int i = 0; i < 4; ++i) faulting.emplace_back([&] { EXPECT_FALSE(s->get_or_fault(1, 0).has_value()); });
  for (std::thread& t : faulting) t.join();
  EXPECT_EQ(s->load_failures(), 6u);
  // The failure of the lowest tile is named, with its error.
  const std::optional<TileStore::FailedTile> first = s->first_failed_tile();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->tx, 1u);
  EXPECT_EQ(first->tz, 0u);
  EXPECT_EQ(first->error.message(), "tile 1 is unreadable");
}

TEST(TileStore, WithTileWriteMarksDirtyAndRecordsTheRange) {
  FakeDisk disk;
  auto s = strip(disk, 8 * kTile);
  ASSERT_THAT(s->with_tile_write(2, 0, [](Tile& t) { t.heights[Tile::index(1, 1)] = -5.0f; }), test::IsOk());
  EXPECT_EQ(s->sidecar(2), (MinMax{-5.0f, 64.0f}));
  TileHandle h = s->get_or_fault(2, 0).value();
  EXPECT_TRUE(h->tile.dirty);
  EXPECT_EQ(h->tile.minmax, (MinMax{-5.0f, 64.0f}));
}

// A tile whose heights are all h and whose surface is h / 10.
Tile filled(float h) {
  Tile t = Tile::blank(512, 512);
  std::fill(t.heights.begin(), t.heights.end(), h);
  std::fill(t.surface.begin(), t.surface.end(), static_cast<uint8_t>(h / 10));
  return t;
}

TEST(TileStore, PutPlanesOverwritesAWholeTileWithoutReadingIt) {
  TempDir dir;
  const std::filesystem::path scratch = dir.path() / "planes.bin";
  auto s = TileStore::scratch_planes_shell(2048, 512, scratch, 2 * kTile).value();
  Tile planes = filled(90.0f);
  planes.stacks[0][7] = LayerStack{{3, 200}};
  ASSERT_THAT(s->put_planes(1, 0, planes), test::IsOk());
  EXPECT_EQ(planes.stacks[0].size(), 1u) << "the caller's stacks stay with it";
  EXPECT_TRUE(s->is_resident(1, 0));
  EXPECT_FALSE(s->reads_as_blank(1, 0));
  EXPECT_EQ(s->sidecar(1), (MinMax{90.0f, 90.0f}));
  EXPECT_EQ(s->resident_bytes(), kTile);
  EXPECT_EQ(s->uniform_height(), std::nullopt) << "the store holds more than its fill";
  EXPECT_EQ(s->with_tile_read(1, 0, [](const Tile& t) { return t.surface[Tile::index(511, 511)]; }).value(), 9);

  // A resident tile takes the planes in place.
  Tile other = filled(30.0f);
  ASSERT_THAT(s->put_planes(0, 0, other), test::IsOk());
  Tile again = filled(20.0f);
  ASSERT_THAT(s->put_planes(0, 0, again), test::IsOk());
  EXPECT_EQ(s->sidecar(0), (MinMax{20.0f, 20.0f}));
  EXPECT_EQ(s->resident_bytes(), 2 * kTile);

  // Past the budget the put tiles page out like written ones and come back as put.
  for (const uint64_t tx : {2, 3}) {
    Tile more = filled(50.0f);
    ASSERT_THAT(s->put_planes(tx, 0, more), test::IsOk());
  }
  EXPECT_LE(s->resident_bytes(), 2 * kTile);
  EXPECT_FALSE(s->is_resident(1, 0));
  EXPECT_EQ(s->with_tile_read(1, 0, [](const Tile& t) { return t.heights[Tile::index(3, 4)]; }).value(), 90.0f);
  EXPECT_EQ(s->with_tile_read(0, 0, [](const Tile& t) { return t.heights[Tile::index(3, 4)]; }).value(), 20.0f);

  // With the stored tiles lost, an evicted tile still takes new planes: its old ones are never read.
  ASSERT_FALSE(s->is_resident(2, 0));
  std::filesystem::resize_file(scratch, 0);
  residency::testing::reset();
  const uint64_t failures = s->load_failures();
  Tile last = filled(70.0f);
  ASSERT_THAT(s->put_planes(2, 0, last), test::IsOk());
  EXPECT_EQ(s->load_failures(), failures);
  EXPECT_EQ(s->with_tile_read(2, 0, [](const Tile& t) { return t.heights[Tile::index(3, 4)]; }).value(), 70.0f);
}

TEST(TileStore, PutPlanesOnAStoreKeepingStacksLoadsTheTileForThem) {
  FakeDisk disk;
  auto s = strip(disk, 8 * kTile);
  Tile planes = filled(90.0f);
  ASSERT_THAT(s->put_planes(2, 0, planes), test::IsOk());
  EXPECT_EQ(disk.loads, 1);
  EXPECT_EQ(s->sidecar(2), (MinMax{90.0f, 90.0f}));
  disk.unreadable = {3};
  Tile more = filled(80.0f);
  EXPECT_FALSE(s->put_planes(3, 0, more).has_value());
}

TEST(TileStore, SidecarGrowsAndRefreshesAndFolds) {
  FakeDisk disk;
  auto s = strip(disk, 8 * kTile);
  s->set_sidecar_minmax(0, 10.0f, 20.0f);
  s->grow_minmax(5, 5, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s->sidecar(0), (MinMax{10.0f, 20.0f})) << "NaN changes nothing";
  s->grow_minmax(511, 511, 25.0f);
  s->grow_minmax(0, 0, 15.0f);
  EXPECT_EQ(s->sidecar(0), (MinMax{10.0f, 25.0f}));
  s->grow_minmax(512, 0, -3.0f);
  EXPECT_EQ(s->sidecar(1), (MinMax{-3.0f, -3.0f}));
  EXPECT_EQ(s->folded_min_max(), (MinMax{-3.0f, 25.0f}));

  // A dirty resident tile's entry becomes exact again on refresh; clean ones keep theirs.
  TileHandle h = s->get_or_fault(1, 0).value();
  {
    std::unique_lock lock(h->lock);
    h->tile.heights[0] = 70.0f;
    h->tile.dirty = true;
  }
  s->grow_minmax(512, 0, 70.0f);
  s->refresh_resident_minmax();
  EXPECT_EQ(s->sidecar(1), (MinMax{64.0f, 70.0f}));
}

TEST(TileStore, ForEachTileWriteStopsAtTheFirstUnloadableTile) {
  FakeDisk disk;
  disk.unreadable = {2};
  auto s = strip(disk, 8 * kTile);
  Status st = s->for_each_tile_write([](Tile& t) { t.heights[0] = 1.0f; });
  ASSERT_THAT(st, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(st.error().message(), "tile 2 is unreadable");
  EXPECT_EQ(s->load_failures(), 1u);
  for (uint64_t tx : {0, 1}) {
    TileHandle h = s->get_or_fault(tx, 0).value();
    EXPECT_TRUE(h->tile.dirty);
    EXPECT_EQ(h->tile.heights[0], 1.0f);
  }
  EXPECT_FALSE(s->is_resident(3, 0)) << "tiles after the failure are untouched";
}

TEST(TileStore, WriteBackingBlobsNeedsAScratchFile) {
  FakeDisk disk;
  auto s = strip(disk, kTile);
  Status st = s->write_backing_blobs(0, {});
  ASSERT_THAT(st, test::FailsWith(ErrorKind::Unsupported));
  EXPECT_EQ(st.error().message(), "write_backing_blobs : backing scratch requis");

  TempDir dir;
  auto shell = TileStore::scratch_planes_shell(600, 100, dir / "w.scratch", kTile).value();
  Tile t = Tile::blank(88, 100);
  t.heights[Tile::index(87, 99)] = 9.5f;
  ASSERT_THAT(shell->write_backing_blobs(1, t.encode_dense_all().value()), test::IsOk());
  shell->set_sidecar_minmax(1, 9.5f, 64.0f);
  EXPECT_EQ(height_of(*shell, 1, 0, Tile::index(87, 99)), 9.5f);
}

TEST(TileStore, AUniformStoreTakesAHeightEverywhereWithoutLoadingATile) {
  TempDir dir;
  // 2 × 2 tiles of four extents: 512 or 488 wide, 512 or 188 deep.
  auto s = TileStore::scratch_planes_shell(1000, 700, dir / "u.scratch", 1).value();
  EXPECT_EQ(s->uniform_height(), 64.0f);
  ASSERT_THAT(s->fill_uniform(-3.5f), test::IsOk());
  ASSERT_THAT(s->fill_uniform(70.0f), test::IsOk());  // rewritten over the first fill
  EXPECT_EQ(s->uniform_height(), 70.0f);
  EXPECT_EQ(s->clock(), 0u);
  EXPECT_EQ(s->resident_count(), 0u);
  for (uint64_t tz = 0; tz < 2; ++tz) {
    for (uint64_t tx = 0; tx < 2; ++tx) {
      EXPECT_EQ(s->sidecar(s->tile_index(tx, tz)), (MinMax{70.0f, 70.0f}));
      const auto [w, d] = tile_extent(1000, 700, tx, tz);
      Tile want = Tile::blank(w, d);
      for (uint64_t z = 0; z < d; ++z) {
        for (uint64_t x = 0; x < w; ++x) want.heights[Tile::index(x, z)] = 70.0f;
      }
      want.minmax = want.compute_minmax();
      const Tile got = s->with_tile_read(tx, tz, [](const Tile& t) { return t; }).value();
      EXPECT_EQ(got, want) << "tile " << tx << ", " << tz;
    }
  }
  EXPECT_EQ(s->uniform_height(), 70.0f) << "reads of never-stored tiles load nothing";
  ASSERT_THAT(s->get_or_fault(1, 0), test::IsOk());
  EXPECT_EQ(s->uniform_height(), std::nullopt) << "a loaded tile may be changed";
}

TEST(TileStore, OnlyAShellFilledByItselfIsUniform) {
  FakeDisk disk;
  EXPECT_EQ(strip(disk, kTile)->uniform_height(), std::nullopt) << "a project file's regions";
  TempDir dir;
  auto loaded = TileStore::scratch_planes_shell(600, 100, dir / "l.scratch", kTile).value();
  ASSERT_THAT(loaded->write_backing_blobs(0, Tile::blank(512, 100).encode_dense_all().value()), test::IsOk());
  EXPECT_EQ(loaded->uniform_height(), std::nullopt) << "a paged load's tiles";
  const DensePlanes d = DensePlanes::new_flat(600 * 100);
  EXPECT_EQ(TileStore::new_scratch_planes(d, 600, 100, dir / "c.scratch", kTile).value()->uniform_height(),
            std::nullopt)
      << "copied planes";
}

TEST(TileStore, NewScratchPlanesCopiesEveryCellAndRecordsExactRanges) {
  TempDir dir;
  constexpr uint64_t kW = 600, kD = 530;
  DensePlanes d = DensePlanes::new_flat(kW * kD);
  for (uint64_t i = 0; i < d.cells(); i += 7) {
    d.heights[i] = static_cast<float>(i % 1000);
    d.water[i] = static_cast<int16_t>(i % 300);
  }
  d.surface[kW * kD - 1] = 9;
  auto s = TileStore::new_scratch_planes(d, kW, kD, dir / "n.scratch", 1).value();
  EXPECT_EQ(s->resident_count(), 0u);
  for (uint64_t tz = 0; tz < 2; ++tz) {
    for (uint64_t tx = 0; tx < 2; ++tx) {
      const Tile expected = d.carve_tile(kW, kD, tx, tz);
      EXPECT_EQ(s->sidecar(s->tile_index(tx, tz)), expected.minmax);
      Tile got = s->with_tile_read(tx, tz, [](const Tile& t) { return t; }).value();
      EXPECT_EQ(got, expected) << "tile " << tx << ", " << tz;
    }
  }
}

// ---- never-stored tiles ---------------------------------------------------------------------------

// Every tile of a shell, read without loading it, against the tile a fault gives in a twin shell:
// equal field by field and slot by slot, with the same height range recorded, and nothing made
// resident. Maps of one extent, of two, and of all four (short last column and row).
TEST(TileStore, NeverStoredTilesReadAsTheTileALoadGivesWithoutBecomingResident) {
  struct Case {
    uint64_t w, d;
    std::optional<float> fill;
  };
  for (const Case& c : {Case{1024, 512, {}}, Case{1000, 512, {}}, Case{1000, 700, {}}, Case{37, 5, {}},
                        Case{1000, 700, -3.5f}, Case{600, 1100, 200.0f}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.d) + (c.fill ? " filled" : ""));
    TempDir dir;
    auto reads = TileStore::scratch_planes_shell(c.w, c.d, dir / "r.scratch", 1).value();
    auto faults = TileStore::scratch_planes_shell(c.w, c.d, dir / "f.scratch", 100 * kTile).value();
    if (c.fill) {
      ASSERT_THAT(reads->fill_uniform(*c.fill), test::IsOk());
      ASSERT_THAT(faults->fill_uniform(*c.fill), test::IsOk());
    }
    for (uint64_t tz = 0; tz < reads->tiles_z(); ++tz) {
      for (uint64_t tx = 0; tx < reads->tiles_x(); ++tx) {
        EXPECT_TRUE(reads->reads_as_blank(tx, tz));
        const Tile got = reads->with_tile_read(tx, tz, [](const Tile& t) { return t; }).value();
        TileHandle loaded = faults->get_or_fault(tx, tz).value();
        EXPECT_EQ(got, loaded->tile) << "tile " << tx << ", " << tz;
        EXPECT_EQ(got.encode_all().value(), loaded->tile.encode_all().value());
        const uint64_t t = reads->tile_index(tx, tz);
        EXPECT_EQ(reads->sidecar(t), faults->sidecar(t));
      }
    }
    EXPECT_EQ(reads->folded_min_max(), faults->folded_min_max());
    EXPECT_EQ(reads->resident_count(), 0u);
    EXPECT_EQ(reads->resident_bytes(), 0u) << "shared blanks are not counted against the budget";
    EXPECT_EQ(reads->clock(), 0u);
  }
}

// The first write faults a real tile in; it reads back while resident and, once evicted, from
// the scratch file, while its neighbours of the same extent still read blank.
TEST(TileStore, AWrittenTileIsRealThroughEvictionAndReload) {
  TempDir dir;
  auto s = TileStore::scratch_planes_shell(2048, 512, dir / "w.scratch", kTile).value();
  ASSERT_THAT(s->with_tile_write(1, 0, [](Tile& t) { t.heights[Tile::index(9, 9)] = 300.0f; }), test::IsOk());
  EXPECT_FALSE(s->reads_as_blank(1, 0));
  EXPECT_EQ(s->resident_bytes(), kTile);
  EXPECT_EQ(height_of(*s, 1, 0, Tile::index(9, 9)), 300.0f) << "resident";
  EXPECT_EQ(height_of(*s, 2, 0, Tile::index(9, 9)), Tile::kBlankHeight) << "a neighbour of the same extent";

  ASSERT_THAT(s->with_tile_write(3, 0, [](Tile& t) { t.surface[0] = 7; }), test::IsOk());
  EXPECT_FALSE(s->is_resident(1, 0)) << "evicted by the second write";
  EXPECT_EQ(s->resident_count(), 1u);
  EXPECT_FALSE(s->reads_as_blank(1, 0)) << "stored: no longer the shell's";
  EXPECT_EQ(height_of(*s, 1, 0, Tile::index(9, 9)), 300.0f) << "reloaded from the scratch file";
  EXPECT_TRUE(s->is_resident(1, 0));
  EXPECT_EQ(s->sidecar(1), (MinMax{64.0f, 300.0f}));
  EXPECT_TRUE(s->reads_as_blank(2, 0));
  EXPECT_EQ(s->with_tile_read(2, 0, [](const Tile& t) { return t.surface[0]; }).value(), 0u);
}

// Reads of blank tiles insert nothing and evict nothing: the budget counts the real tiles only,
// and a real tile evicted clean reads blank again.
TEST(TileStore, ReadsOfBlankTilesNeverEvictAndOnlyRealTilesAreCounted) {
  TempDir dir;
  auto s = TileStore::scratch_planes_shell(4096, 1024, dir / "b.scratch", 2 * kTile).value();
  ASSERT_THAT(s->get_or_fault(1, 0), test::IsOk());                                        // stamp 1, clean
  ASSERT_THAT(s->with_tile_write(0, 0, [](Tile& t) { t.water[5] = 12; }), test::IsOk());  // stamp 2
  for (uint64_t tz = 0; tz < 2; ++tz) {
    for (uint64_t tx = tz == 0 ? 2 : 0; tx < 8; ++tx) {
      ASSERT_THAT(s->with_tile_read(tx, tz, [](const Tile&) {}), test::IsOk());
    }
  }
  EXPECT_EQ(s->resident_count(), 2u);
  EXPECT_EQ(s->resident_bytes(), 2 * kTile);
  EXPECT_EQ(s->clock(), 2u) << "only the two faults inserted a tile";
  ASSERT_THAT(s->with_tile_write(5, 1, [](Tile& t) { t.biome[1] = 3; }), test::IsOk());
  EXPECT_TRUE(s->is_resident(0, 0));
  EXPECT_FALSE(s->is_resident(1, 0)) << "the least recently used real tile goes";
  EXPECT_TRUE(s->reads_as_blank(1, 0)) << "evicted clean: its stored form is still the shell's";
  EXPECT_FALSE(s->reads_as_blank(0, 0));
  EXPECT_EQ(s->resident_bytes(), 2 * kTile);
  EXPECT_EQ(s->with_tile_read(0, 0, [](const Tile& t) { return t.water[5]; }).value(), 12);
}

// Readers of a blank tile on many threads while one thread writes it and others evict it: every
// read sees either the blank value or the written one, and the write is never lost.
TEST(TileStore, ConcurrentReadsOfABlankTileBeingWrittenSeeBlankOrTheWrite) {
  TempDir dir;
  auto s = TileStore::scratch_planes_shell(2048, 512, dir / "c.scratch", kTile).value();
  std::atomic<bool> stop{false};
  std::atomic<int> odd{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const float h = s->with_tile_read(0, 0, [](const Tile& t) { return t.heights[77]; }).value();
        if (h != Tile::kBlankHeight && h != 99.0f) odd.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    ASSERT_THAT(s->with_tile_write(1 + i % 3, 0, [](Tile& t) { t.heights[0] = 1.0f; }), test::IsOk());
    if (i == 20) ASSERT_THAT(s->with_tile_write(0, 0, [](Tile& t) { t.heights[77] = 99.0f; }), test::IsOk());
  }
  stop = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(odd.load(), 0);
  EXPECT_EQ(height_of(*s, 0, 0, 77), 99.0f);
  EXPECT_FALSE(s->reads_as_blank(0, 0));
}

TEST(TileStore, ATileThatFailedToLoadIsNotReadAgainUntilTheBackingChanges) {
  // Over a fake disk the backing has no version: the failure stays remembered.
  FakeDisk disk;
  disk.unreadable = {2};
  auto s = strip(disk, 8 * kTile);
  for (int i = 0; i < 5; ++i) {
    Result<TileHandle> h = s->get_or_fault(2, 0);
    ASSERT_THAT(h, test::FailsWith(ErrorKind::InvalidData));
    EXPECT_EQ(h.error().message(), "tile 2 is unreadable");
  }
  EXPECT_EQ(disk.loads, 1) << "one read of the damaged tile";
  EXPECT_EQ(s->load_failures(), 5u) << "every access still counts as a fault";
  ASSERT_THAT(s->get_or_fault(1, 0), test::IsOk());

  // Over a scratch file: a tile whose blobs cannot be decoded fails from memory until the file
  // changes (here: the tile is stored anew).
  TempDir dir;
  auto shell = TileStore::scratch_planes_shell(1100, 100, dir / "m.scratch", kTile).value();
  const std::vector<Bytes> garbage = {Bytes{1, 2, 3}};
  ASSERT_THAT(shell->write_backing_blobs(1, garbage), test::IsOk());
  const auto version = shell->backing().version();
  EXPECT_NE(version, BackingVersion{});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(shell->get_or_fault(1, 0).has_value());
  EXPECT_EQ(shell->load_failures(), 3u);
  EXPECT_EQ(shell->backing().version(), version) << "failed loads leave the file as it was";
  Tile t = Tile::blank(512, 100);
  t.heights[7] = 3.5f;
  ASSERT_THAT(shell->write_backing_blobs(1, t.encode_dense_all().value()), test::IsOk());
  EXPECT_EQ(height_of(*shell, 1, 0, 7), 3.5f);
}

}  // namespace
}  // namespace quarrend::core

namespace quarrend::core {
namespace {

// A pass over every tile reads each as the store would give it (a resident tile's newer cells, a
// stored one from the backing) and leaves the resident tiles, their stamps and the budget's count
// as they were: nothing is inserted, nothing evicted, nothing written back.
TEST(TileStore, APassingReadEvictsNothingAndReadsWhatTheStoreHolds) {
  FakeDisk disk;
  auto s = strip(disk, 2 * kTile);
  // Tiles 1 and 3 stored with their own heights; tile 0 resident and changed, not yet written back.
  for (uint64_t tx : {1, 3}) {
    ASSERT_THAT(s->with_tile_write(tx, 0, [tx](Tile& t) { t.heights[Tile::index(7, 9)] = 100.0f + static_cast<float>(tx); }),
                test::IsOk());
  }
  ASSERT_THAT(s->with_tile_write(0, 0, [](Tile& t) { t.heights[Tile::index(7, 9)] = 90.0f; }), test::IsOk());
  ASSERT_THAT(s->get_or_fault(2, 0), test::IsOk());
  ASSERT_FALSE(s->is_resident(1, 0));
  ASSERT_FALSE(s->is_resident(3, 0));
  const int stores = disk.stores;
  const uint64_t clock = s->clock(), bytes = s->resident_bytes();
  const std::array<float, 4> expected = {90.0f, 101.0f, 64.0f, 103.0f};

  for (uint64_t tx = 0; tx < 4; ++tx) {
    Result<TileHandle> read = s->get_passing(tx, 0);
    ASSERT_THAT(read, test::IsOk());
    std::shared_lock lock((*read)->lock);
    EXPECT_EQ((*read)->tile.heights[Tile::index(7, 9)], expected[tx]) << "tile " << tx;
    EXPECT_EQ((*read)->tile.width, 512u);
  }
  EXPECT_TRUE(s->is_resident(0, 0));
  EXPECT_TRUE(s->is_resident(2, 0));
  EXPECT_FALSE(s->is_resident(1, 0)) << "read past the resident tiles";
  EXPECT_FALSE(s->is_resident(3, 0));
  EXPECT_EQ(s->clock(), clock);
  EXPECT_EQ(s->resident_bytes(), bytes);
  EXPECT_EQ(disk.stores, stores) << "no eviction, so no write-back";
}

// A tile that cannot be read fails as the store's own read fails, remembered and counted.
TEST(TileStore, APassingReadOfAnUnreadableTileFailsAsTheStoresReadDoes) {
  FakeDisk disk;
  disk.unreadable.insert(2);
  auto s = strip(disk, 2 * kTile);
  const uint64_t failures = s->load_failures();
  EXPECT_THAT(s->get_passing(2, 0), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_GT(s->load_failures(), failures);
  const int loads = disk.loads;
  EXPECT_THAT(s->get_for_read(2, 0), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(disk.loads, loads) << "the failure is remembered";
}

}  // namespace
}  // namespace quarrend::core
