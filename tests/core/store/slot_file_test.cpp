/*
 * Exercises a file that stores the encoded blobs of tiles, and the naming and sweeping of its
 * scratch files. The table holds a fixed number of slots per tile, slot s of tile t at index t *
 * slots + s, with offset, capacity and length. A write reuses a slot's extent while the blob fits
 * and otherwise takes a new extent at table().end, so the tests follow that end to see where data
 * went. Sweep tests set XDG_DATA_HOME or TMPDIR to a temporary folder first, because log and
 * scratch paths are derived from them.
 */
#include "core/store/slot_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "core/store/tile.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

Bytes filled(size_t n, uint8_t v) { return Bytes(n, v); }

SlotFile make(const TempDir& dir, uint64_t tiles = 4, uint64_t slots = 5) {
  return SlotFile::create_scratch(dir / "s.scratch", tiles, slots).value();
}

// A new extent gets n + n / 2 + 256 bytes: 1000 + 500 + 256 = 1756, and 10 + 5 + 256 = 271. The
// second write finds slot 0 large enough, so only slot 1 moves the end.
TEST(SlotFile, AppendedSlotsReserveHalfAgainPlus256) {
  TempDir dir;
  SlotFile f = make(dir);
  ASSERT_THAT(f.write_tile(0, std::vector<Bytes>{filled(1000, 1)}), test::IsOk());
  EXPECT_EQ(f.table().slots[0], (SlotEntry{0, 1756, 1000}));
  EXPECT_EQ(f.table().end, 1756u);
  ASSERT_THAT(f.write_tile(0, std::vector<Bytes>{filled(1000, 1), filled(10, 2)}), test::IsOk());
  EXPECT_EQ(f.table().slots[0], (SlotEntry{0, 1756, 1000}));
  EXPECT_EQ(f.table().slots[1], (SlotEntry{1756, 271, 10}));
}

TEST(SlotFile, RewriteStaysInPlaceUpToTheCapacityThenMoves) {
  TempDir dir;
  SlotFile f = make(dir);
  ASSERT_THAT(f.write_tile(0, std::vector<Bytes>{filled(1000, 1)}), test::IsOk());
  ASSERT_THAT(f.write_tile(0, std::vector<Bytes>{filled(1756, 2)}), test::IsOk());
  EXPECT_EQ(f.table().slots[0], (SlotEntry{0, 1756, 1756}));
  EXPECT_EQ(f.table().end, 1756u);
  // One byte over the capacity forces a move: 1757 + 878 + 256 = 2891, the half being rounded
  // down. The new extent starts at the old end, 1756, and the first 1756 bytes are not reused.
  ASSERT_THAT(f.write_tile(0, std::vector<Bytes>{filled(1757, 3)}), test::IsOk());
  EXPECT_EQ(f.table().slots[0], (SlotEntry{1756, 2891, 1757}));
  EXPECT_EQ(f.table().end, 1756u + 2891u);
  EXPECT_EQ(f.read_tile(0)->at(0), filled(1757, 3));
}

TEST(SlotFile, EmptyBlobReservesRoomAndReadsBackWithoutIo) {
  TempDir dir;
  SlotFile f = make(dir, 2, 3);
  ASSERT_THAT(f.write_tile(1, std::vector<Bytes>{Bytes{}}), test::IsOk());
  // Tile 1 with 3 slots per tile starts at index 1 * 3 + 0 = 3. An empty blob still reserves 0 + 0
  // + 256 bytes.
  EXPECT_EQ(f.table().slots[3], (SlotEntry{0, 256, 0}));
  EXPECT_EQ(f.table().end, 256u);
  // The table's end counts reserved bytes, not written ones, so the file can be shorter than the
  // end; here it has no bytes at all. The read must therefore not touch the file for a blob of
  // length 0.
  EXPECT_EQ(fs::file_size(f.path()), 0u);
  auto blobs = f.read_tile(1);
  ASSERT_THAT(blobs, test::IsOk());
  EXPECT_EQ(*blobs, std::vector<Bytes>(3));
}

TEST(SlotFile, NeverWrittenTileReadsAsBlank) {
  TempDir dir;
  SlotFile f = make(dir);
  auto blobs = f.read_tile(3);
  ASSERT_THAT(blobs, test::IsOk());
  EXPECT_EQ(blobs->size(), 5u);
  // The tile comes back as five empty blobs, one per slot, and the decoder has to accept empty
  // planes as blank ones.
  auto tile = Tile::decode_planes(512, 512, *blobs);
  ASSERT_THAT(tile, test::IsOk());
  EXPECT_EQ(tile->heights, Tile::blank(512, 512).heights);
}

TEST(SlotFile, EveryTileReadsBackAfterManyRewrites) {
  TempDir dir;
  constexpr uint64_t kTiles = 12, kSlots = 5;
  SlotFile f = make(dir, kTiles, kSlots);
  std::vector<std::vector<Bytes>> model(kTiles, std::vector<Bytes>(kSlots));
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    const uint64_t t = rng() % kTiles;
    // A write may cover only the first n slots. The others must keep their earlier blobs, so the
    // model replaces just the entries below n.
    const size_t n = 1 + rng() % kSlots;
    std::vector<Bytes> blobs(n);
    for (Bytes& b : blobs) {
      b.resize(rng() % 3000);
      for (uint8_t& c : b) c = static_cast<uint8_t>(rng());
    }
    const auto before = f.table();
    ASSERT_THAT(f.write_tile(t, blobs), test::IsOk());
    const auto after = f.table();
    uint64_t grown = 0;
    for (size_t s = 0; s < n; ++s) {
      const SlotEntry& old = before.slots[t * kSlots + s];
      const SlotEntry& now = after.slots[t * kSlots + s];
      // Capacity 0 marks a slot that was not written yet. Without that test an empty blob, 0 <= 0,
      // would be taken for one that fits in place, although it gets a new extent.
      if (old.capacity != 0 && blobs[s].size() <= old.capacity) {
        EXPECT_EQ(now.offset, old.offset);  // fits: rewritten in place
      } else {
        EXPECT_EQ(now.offset, before.end + grown);  // appended; the old extent is abandoned
        // Blobs appended by one call lie back to back in slot order, so the next one is expected
        // after the full capacity of the last, reserve included.
        grown += now.capacity;
      }
      model[t][s] = blobs[s];
    }
    EXPECT_EQ(after.end, before.end + grown);
  }
  for (uint64_t t = 0; t < kTiles; ++t) EXPECT_EQ(*f.read_tile(t), model[t]) << "tile " << t;
  EXPECT_LE(fs::file_size(f.path()), f.table().end);
}

TEST(SlotFile, ConcurrentWritersAndReadersSeeWholeTiles) {
  TempDir dir;
  constexpr uint64_t kThreads = 8, kSlots = 5;
  SlotFile f = make(dir, kThreads, kSlots);
  // Every blob of a tile carries the same stamp, so a reader that saw half of one write and half
  // of another would find two stamps in one tile.
  auto blobs_for = [](uint64_t t, uint32_t round) {
    std::vector<Bytes> blobs(kSlots);
    // Lengths run from 1 to 2000 and change with the round, so both in-place rewrites and moves
    // happen while others read. For tile 0, slot 0, round 1 the length is 1 + 37 = 38. The rounds
    // end at 150, so the stamp fits in a byte.
    for (size_t s = 0; s < kSlots; ++s) blobs[s] = Bytes(1 + (round * 37 + s * 101 + t) % 2000, static_cast<uint8_t>(round));
    return blobs;
  };
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (uint64_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t round = 1; round <= 150; ++round) {
        if (!f.write_tile(t, blobs_for(t, round)).has_value()) torn = true;
        auto other = f.read_tile((t + 1) % kThreads);
        if (!other.has_value()) {
          torn = true;
          continue;
        }
        // Before the neighbour's first write its blobs are all empty, and the stamp 0 is compared
        // with nothing. Rounds start at 1, so an empty first blob beside filled ones would not
        // match the stamp.
        const uint8_t stamp = (*other)[0].empty() ? 0 : (*other)[0][0];
        for (const Bytes& b : *other) {
          for (uint8_t c : b) torn = torn || c != stamp;
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_FALSE(torn);
  // A tile has a single writer, so after the joins it must hold exactly that thread's last round.
  for (uint64_t t = 0; t < kThreads; ++t) EXPECT_EQ(*f.read_tile(t), blobs_for(t, 150));
}

TEST(SlotFile, OutOfRangeRequestsAreErrors) {
  TempDir dir;
  SlotFile f = make(dir, 2, 2);
  EXPECT_THAT(f.write_tile(2, std::vector<Bytes>{Bytes{1}}), test::FailsWith(ErrorKind::InvalidData));
  // Three blobs for two slots are refused even though they are empty. The end is still 0
  // afterwards, which shows that a refused write reserves nothing.
  EXPECT_THAT(f.write_tile(0, std::vector<Bytes>(3)), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_THAT(f.read_tile(2), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(f.table().end, 0u);
}

TEST(SlotFile, ReadingPastAShortenedFileFails) {
  TempDir dir;
  SlotFile f = make(dir, 1, 1);
  ASSERT_THAT(f.write_tile(0, std::vector<Bytes>{filled(500, 4)}), test::IsOk());
  // The table still says 500 bytes while the file holds 100. The read has to report that, not
  // return a short blob.
  fs::resize_file(f.path(), 100);
  EXPECT_THAT(f.read_tile(0), test::FailsWith(ErrorKind::InvalidData));
}

TEST(SlotFile, CreationMakesAPrivateFileAndNeverTakesAnExistingName) {
  TempDir dir;
  {
    // The inner scope destroys the slot file before the check that its name is gone.
    SlotFile f = make(dir);
    struct stat st {};
    ASSERT_EQ(::stat(f.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(fs::exists(dir / "s.scratch")) << "dropping the slot file deletes it";

  test::write_file(dir / "taken.scratch", "keep me");
  // Creation fails on an existing name, and the failed attempt must not delete the file either,
  // although dropping a successfully created one does.
  auto taken = SlotFile::create_scratch(dir / "taken.scratch", 1, 5);
  ASSERT_THAT(taken, test::FailsWith(ErrorKind::Io));
  EXPECT_EQ(taken.error().message(), "creating scratch " + (dir / "taken.scratch").string());
  EXPECT_EQ(test::read_file(dir / "taken.scratch"), "keep me");

  test::write_file(dir / "target", "not yours");
  // A symbolic link counts as an existing name. If creation followed it, the scratch would
  // overwrite the link's target.
  fs::create_symlink(dir / "target", dir / "link.scratch");
  EXPECT_THAT(SlotFile::create_scratch(dir / "link.scratch", 1, 5), test::FailsWith(ErrorKind::Io));
  EXPECT_EQ(test::read_file(dir / "target"), "not yours");
  EXPECT_TRUE(fs::is_symlink(dir / "link.scratch"));
}

TEST(SlotFile, FreshScratchSkipsNamesThatExist) {
  TempDir dir;
  test::ScopedEnv tmp("TMPDIR", dir.path().string());
  // Asking for a path uses up number n, so creation tries n + 1 first, finds the squatter and
  // settles on n + 2.
  const std::string probe = planes::fresh_scratch_path().filename().string();
  const std::string prefix = "quarrend_paging_" + std::to_string(::getpid()) + "_";
  // rfind with start position 0 can match only at the beginning, so this is a prefix test that
  // does not scan the whole name.
  ASSERT_EQ(probe.rfind(prefix, 0), 0u);
  const uint64_t n = std::stoull(probe.substr(prefix.size()));
  test::write_file(dir / (prefix + std::to_string(n + 1) + ".scratch"), "squatter");
  auto f = SlotFile::create_fresh_scratch(2, 5);
  ASSERT_THAT(f, test::IsOk());
  EXPECT_EQ(f->path(), dir / (prefix + std::to_string(n + 2) + ".scratch"));
  EXPECT_EQ(test::read_file(dir / (prefix + std::to_string(n + 1) + ".scratch")), "squatter");
}

TEST(SlotFile, KeepsWorkingAfterItsNameIsDeleted) {
  TempDir dir;
  SlotFile f = make(dir, 1, 2);
  ASSERT_THAT(f.write_tile(0, std::vector<Bytes>{filled(50, 1)}), test::IsOk());
  // On POSIX systems an unlinked file lives on while a descriptor is open. The next write covers
  // both paths: 60 bytes fit in the 331 reserved for the first 50, and the second slot is
  // appended.
  fs::remove(f.path());
  ASSERT_THAT(f.write_tile(0, std::vector<Bytes>{filled(60, 2), filled(5, 3)}), test::IsOk());
  EXPECT_EQ(*f.read_tile(0), (std::vector<Bytes>{filled(60, 2), filled(5, 3)}));
}

TEST(ScratchNames, FreshPathsCountUpInTheTemporaryFolder) {
  TempDir dir;
  test::ScopedEnv tmp("TMPDIR", dir.path().string());
  const fs::path a = planes::fresh_scratch_path();
  const fs::path b = planes::fresh_scratch_path();
  EXPECT_EQ(a.parent_path(), dir.path());
  const std::string prefix = "quarrend_paging_" + std::to_string(::getpid()) + "_";
  const std::string na = a.filename().string(), nb = b.filename().string();
  ASSERT_EQ(na.rfind(prefix, 0), 0u);
  ASSERT_EQ(nb.rfind(prefix, 0), 0u);
  EXPECT_EQ(na.substr(na.size() - 8), ".scratch");
  EXPECT_EQ(std::stoull(nb.substr(prefix.size())), std::stoull(na.substr(prefix.size())) + 1);
  // The call only hands out a name; the file appears when a slot file is created with it.
  EXPECT_FALSE(fs::exists(a));
}

TEST(ScratchSweep, DeletesExactlyTheNamedFiles) {
  struct Case {
    const char* name;
    bool mine_deletes;   // deleted by the quit sweep of process 4242
    bool other_deletes;  // deleted by its start-up sweep
  };
  // The process number must match as a whole, up to the underscore: 42420 is not 4242. A name
  // without any number counts as another process's, while a wrong prefix or ending protects a file
  // from both sweeps.
  const Case cases[] = {
      {"quarrend_paging_4242_0.scratch", true, false},
      {"quarrend_paging_4242_17.scratch", true, false},
      {"quarrend_paging_42420_0.scratch", false, true},
      {"quarrend_paging_1_3.scratch", false, true},
      {"quarrend_paging_.scratch", false, true},
      {"quarrend_paging_4242_0.tmp", false, false},
      {"other_4242_0.scratch", false, false},
      {"quarrend_paging_4242_0.scratch.bak", false, false},
  };
  for (bool mine : {true, false}) {
    // A sweep deletes files, so each mode starts from its own freshly filled folder.
    TempDir dir;
    test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    fs::create_directory(dir / "tmp");
    for (const Case& c : cases) test::write_file(dir / "tmp" / c.name, "x");
    const auto done = planes::sweep_scratches_in(dir / "tmp", 4242, mine, "label");
    uint64_t expected = 0;
    for (const Case& c : cases) {
      const bool deleted = mine ? c.mine_deletes : c.other_deletes;
      expected += deleted;
      EXPECT_EQ(fs::exists(dir / "tmp" / c.name), !deleted) << c.name << (mine ? " (mine)" : " (others)");
    }
    EXPECT_EQ(done.files, expected);
  }
}

TEST(ScratchSweep, LogsCountAndWholeMebibytesOnlyWhenItDeleted) {
  TempDir dir;
  test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  fs::create_directory(dir / "tmp");
  const std::pair<const char*, uint64_t> files[] = {
      {"quarrend_paging_7_0.scratch", 5u << 20}, {"quarrend_paging_8_0.scratch", 4u << 20},
      {"quarrend_paging_9_1.scratch", 4u << 20}};
  for (const auto& [name, size] : files) {
    test::write_file(dir / "tmp" / name, "");
    // Sets the length without writing the data. The sweep adds up file lengths: 5 + 4 + 4 = 13
    // MiB.
    fs::resize_file(dir / "tmp" / name, size);
  }
  const fs::path log = dir / "data" / "Quarrend" / "app.log";
  planes::sweep_scratches_in(dir / "tmp", 4242, true, "paging scratch files of this session");
  EXPECT_FALSE(fs::exists(log)) << "nothing deleted, nothing logged";
  const auto done = planes::sweep_scratches_in(dir / "tmp", 4242, false, "orphaned paging scratch files");
  EXPECT_EQ(done.files, 3u);
  EXPECT_EQ(done.bytes, 13u << 20);
  const std::string text = test::read_file(log);
  const std::string line = "] [paging] deleted 3 orphaned paging scratch files (13 MiB)\n";
  ASSERT_GE(text.size(), line.size());
  // Only the tail is compared, because the log line opens with a bracketed part this test does not
  // fix.
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
  EXPECT_EQ(text.front(), '[');
}

TEST(ScratchSweep, MissingFolderIsQuietlySkipped) {
  TempDir dir;
  test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  const auto done = planes::sweep_scratches_in(dir / "nope", 1, false, "x");
  EXPECT_EQ(done.files, 0u);
  EXPECT_FALSE(fs::exists(dir / "data" / "Quarrend" / "app.log"));
}

TEST(ScratchSweep, SweepsTheTemporaryFolderForThisProcess) {
  TempDir dir;
  test::ScopedEnv tmp("TMPDIR", dir.path().string());
  test::ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
  auto f = SlotFile::create_fresh_scratch(1, 5);
  ASSERT_THAT(f, test::IsOk());
  test::write_file(dir / "quarrend_paging_1_0.scratch", "other");
  // Both scratches match the pattern, but only the one carrying this process's number is counted
  // and removed.
  EXPECT_EQ(planes::sweep_scratches(true, "paging scratch files of this session").files, 1u);
  EXPECT_FALSE(fs::exists(f->path()));
  EXPECT_TRUE(fs::exists(dir / "quarrend_paging_1_0.scratch"));
  // The store keeps using its open file after the sweep removed the name.
  ASSERT_THAT(f->write_tile(0, std::vector<Bytes>{Bytes{1, 2, 3}}), test::IsOk());
  EXPECT_EQ(f->read_tile(0)->at(0), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace quarrend::core

namespace quarrend::core {
namespace {

// A yielding read, with readers and writers of other tiles running beside it, gives the blobs the
// file holds, as a plain read does.
TEST(SlotFile, AYieldingReadGivesWhatAPlainReadGives) {
  TempDir dir;
  SlotFile f = make(dir, 8, 2);
  for (uint64_t t = 0; t < 8; ++t) {
    // The first blob's length and fill both depend on the tile, so a read that returned another
    // tile's data would show.
    const std::vector<Bytes> blobs = {Bytes(100 + t, static_cast<uint8_t>(t)), Bytes(7, 0xAB)};
    ASSERT_TRUE(f.write_tile(t, blobs).has_value());
  }
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    for (uint64_t n = 0; !stop.load(); ++n) {
      // Tile 7 is rewritten in place, since 50 bytes fit in the 107 + 53 + 256 = 416 reserved for
      // it. Tiles 0 to 5 are left alone, so their expected content stays fixed while the file is
      // busy.
      const std::vector<Bytes> blobs = {Bytes(50, static_cast<uint8_t>(n)), Bytes(3, 1)};
      (void)f.write_tile(7, blobs);
      (void)f.read_tile(6);
    }
  });
  for (int round = 0; round < 50; ++round) {
    for (uint64_t t = 0; t < 6; ++t) {
      Result<std::vector<Bytes>> yielded = f.read_tile(t, true);
      ASSERT_TRUE(yielded.has_value());
      EXPECT_EQ(*yielded, f.read_tile(t).value());
      EXPECT_EQ((*yielded)[0], Bytes(100 + t, static_cast<uint8_t>(t)));
    }
  }
  stop = true;
  busy.join();
}

}  // namespace
}  // namespace quarrend::core
