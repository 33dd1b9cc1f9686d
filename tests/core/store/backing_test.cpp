/*
 * Stores tiles through the three kinds of backing and loads them back. Dense has nothing to load
 * from, scratch keeps tiles in a slot file, and project hands encoded blobs to functions supplied
 * by the caller. The last argument of store_tile and load_tile limits the transfer to the planes
 * and leaves out the stacks, which decides what a test may expect back.
 */
#include "core/store/backing.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

// Marks the far corner, the first cell and one stack. Tile::index takes no tile width, so a cell
// has the same index in tiles of any size.
Tile painted(uint64_t w, uint64_t d) {
  Tile t = Tile::blank(w, d);
  t.heights[Tile::index(w - 1, d - 1)] = 100.5f;
  t.surface[Tile::index(0, 0)] = 3;
  t.stacks[2][Tile::index(0, 0)] = LayerStack{{1, 2}};
  return t;
}

TEST(Backing, DenseHasNoDiskStore) {
  Backing b = Backing::dense();
  // Storing reports success even though nothing can be read back afterwards.
  EXPECT_THAT(b.store_tile(0, Tile::blank(4, 4), true), test::IsOk());
  auto t = b.load_tile(0, 4, 4, true);
  ASSERT_THAT(t, test::FailsWith(ErrorKind::Unsupported));
  EXPECT_EQ(t.error().message(), "le backing Dense n'a pas de store disque (fault-in interdit)");
}

TEST(Backing, ScratchStoresPlanesAndLoadsThemBack) {
  test::TempDir dir;
  Backing b = Backing::scratch(SlotFile::create_scratch(dir / "b.scratch", 4, 5).value());
  ASSERT_NE(b.scratch_file(), nullptr);
  ASSERT_THAT(b.store_tile(2, painted(512, 40), true), test::IsOk());
  auto t = b.load_tile(2, 512, 40, true);
  ASSERT_THAT(t, test::IsOk());
  EXPECT_EQ(t->heights[Tile::index(511, 39)], 100.5f);
  EXPECT_EQ(t->surface[0], 3);
  EXPECT_TRUE(t->stacks[2].empty()) << "planes only";
  // Blank ground is 64, so the single painted height sets the upper bound.
  EXPECT_EQ(t->minmax, (MinMax{64.0f, 100.5f}));
  // A slot that was never written loads as blank ground, not as an error.
  auto never = b.load_tile(1, 512, 512, true);
  ASSERT_THAT(never, test::IsOk());
  EXPECT_EQ(never->minmax, (MinMax{64.0f, 64.0f}));
}

TEST(Backing, ScratchWithAllSlotsKeepsTheStacks) {
  test::TempDir dir;
  // With 11 slots per tile the stacks fit as well; the project backing below also writes 11 blobs
  // for a full tile.
  Backing b = Backing::scratch(SlotFile::create_scratch(dir / "b.scratch", 1, 11).value());
  ASSERT_THAT(b.store_tile(0, painted(8, 8), false), test::IsOk());
  auto t = b.load_tile(0, 8, 8, false);
  ASSERT_THAT(t, test::IsOk());
  EXPECT_EQ(t->stacks[2].at(0), (LayerStack{{1, 2}}));
}

TEST(Backing, ProjectWithoutAFileIsAnErrorNotACrash) {
  Backing b = Backing::project({});
  EXPECT_THAT(b.load_tile(0, 8, 8, true), test::FailsWith(ErrorKind::Unsupported));
  EXPECT_THAT(b.store_tile(0, Tile::blank(8, 8), false), test::FailsWith(ErrorKind::Unsupported));
}

TEST(Backing, ProjectRegionsGoThroughTheFilesFunctions) {
  std::map<uint64_t, std::vector<Bytes>> regions;
  ProjectRegions io;
  // Reading through operator[] adds an empty entry for an unknown region, so the check that
  // regions is empty has to come before any load.
  io.read_region_blobs = [&](uint64_t r) -> Result<std::vector<Bytes>> { return regions[r]; };
  io.write_region_blobs = [&](uint64_t r, std::span<const Bytes> blobs) -> Status {
    regions[r].assign(blobs.begin(), blobs.end());
    return ok();
  };
  Backing b = Backing::project(io);

  auto refused = b.store_tile(3, painted(8, 8), true);
  ASSERT_THAT(refused, test::FailsWith(ErrorKind::Unsupported));
  EXPECT_EQ(refused.error().message(), "write-back planes-only vers un `.quarrend` non supporte");
  // The refusal comes before any write, so a planes-only store cannot replace a region that holds
  // stacks.
  EXPECT_TRUE(regions.empty());

  ASSERT_THAT(b.store_tile(3, painted(8, 8), false), test::IsOk());
  EXPECT_EQ(regions[3].size(), 11u);
  auto planes = b.load_tile(3, 8, 8, true);
  ASSERT_THAT(planes, test::IsOk());
  // The stacks are in the stored region, yet a planes-only load leaves them out; the full load
  // below finds them.
  EXPECT_TRUE(planes->stacks[2].empty());
  EXPECT_EQ(planes->heights[Tile::index(7, 7)], 100.5f);
  auto full = b.load_tile(3, 8, 8, false);
  ASSERT_THAT(full, test::IsOk());
  EXPECT_EQ(full->stacks[2].size(), 1u);
}

}  // namespace
}  // namespace quarrend::core
