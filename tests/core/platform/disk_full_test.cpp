/*
 * Checks how a write that fails for lack of space is told apart from other errors and turned into
 * a message in the interface language. The DiskFull tests put real failures from /dev/full and
 * hand-built error chains to is_disk_full. The LocalizedDiskFull tests hand errors to
 * map_disk_full, which swaps a disk-full chain for one translated link and returns other errors as
 * they came. A localized test selects its language before it maps an error, and that choice also
 * holds on other threads.
 */
#include "core/platform/disk_full.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/platform/file.hpp"
#include "core/platform/localization.hpp"
#include "io/project_file/container.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

// On Linux /dev/full opens normally and fails writes with ENOSPC, so no real disk has to be
// filled. Plain, slot and header writes must all hand back an error that still carries that
// number.
TEST(DiskFull, WritesToAFullDeviceAreRecognised) {
  auto f = File::open("/dev/full", File::Mode::ReadWrite);
  ASSERT_THAT(f, test::IsOk());

  Status plain = f->write(as_bytes("data"));
  ASSERT_THAT(plain, test::FailsWith(ErrorKind::DiskFull));
  EXPECT_TRUE(is_disk_full(plain.error()));

  uint64_t cursor = 0;
  auto slot = io::write_slot_packed(*f, cursor, Bytes(10, 1));
  ASSERT_THAT(slot, test::FailsWith(ErrorKind::DiskFull));
  EXPECT_TRUE(is_disk_full(slot.error()));

  io::SlotEntry e{};
  uint64_t eof = 0;
  Status rewrite = io::overwrite_slot(*f, e, eof, Bytes(10, 1));
  ASSERT_THAT(rewrite, test::FailsWith(ErrorKind::DiskFull));
  EXPECT_TRUE(is_disk_full(rewrite.error()));

  Status header = io::write_header(*f, 1, 1, io::kPlanesPerRegion, 0, 64, io::SlotEntry{}, 0);
  ASSERT_THAT(header, test::FailsWith(ErrorKind::DiskFull));
  EXPECT_TRUE(is_disk_full(header.error()));
}

TEST(DiskFull, OnlyTheRawNumber28AnywhereInTheChainCounts) {
  struct Case {
    const char* what;
    Error error;
    bool full;
  };
  const Case cases[] = {
      {"ENOSPC alone", Error::from_errno(28, "writing a.scratch"), true},
      {"ENOSPC under two contexts",
       Error::from_errno(28, "writing a.scratch").context("tile 3").context("saving world.quarrend"), true},
      {"quota exceeded", Error::from_errno(122, "writing a.scratch").context("tile 3"), false},
      {"other I/O error", Error::from_errno(5, "writing a.scratch"), false},
      {"disk-full kind without a raw number", Error(ErrorKind::DiskFull, "no room"), false},
      {"plain message", Error::invalid_data("No space left on device"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_disk_full(c.error), c.full);
  }
}

// The translations folder of a fresh data folder is empty, so the built-in tables answer.
struct LocalizedDiskFull : ::testing::Test {
  // Must stay declared before xdg, whose initializer calls data.path(): members are built in
  // declaration order and destroyed in reverse.
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
};

TEST_F(LocalizedDiskFull, NamesThePathAndTheOutermostMessageInEnglish) {
  (void)localization::Locale::from_lang("en");
  const Error bare = Error::from_errno(28, "writing /tmp/a.scratch");
  const Error mapped = map_disk_full(bare, "/tmp/a.scratch");
  EXPECT_EQ(mapped.kind(), ErrorKind::DiskFull);
  ASSERT_EQ(mapped.links().size(), 1u);
  EXPECT_EQ(mapped.message(), "Disk full: no space left to write /tmp/a.scratch (" + bare.message() + ")");

  // Of the three texts in this chain the last context added, "paging out", is the one shown in
  // brackets.
  Error wrapped = Error::from_errno(28, "writing /tmp/a.scratch").context("tile 3").context("paging out");
  const Error mapped2 = map_disk_full(std::move(wrapped), "/tmp/a.scratch");
  ASSERT_EQ(mapped2.links().size(), 1u);  // the causes are dropped
  EXPECT_EQ(mapped2.message(), "Disk full: no space left to write /tmp/a.scratch (paging out)");
}

TEST_F(LocalizedDiskFull, OtherErrorsPassThroughUnchanged) {
  (void)localization::Locale::from_lang("en");
  const Error quota = Error::from_errno(122, "writing /tmp/a.scratch").context("tile 3");
  const Error out = map_disk_full(quota, "/tmp/a.scratch");
  EXPECT_EQ(out.kind(), quota.kind());
  EXPECT_EQ(out.to_string(), quota.to_string());
  EXPECT_EQ(out.links().back().os_error, 122);
}

TEST_F(LocalizedDiskFull, WorkerThreadsUseTheInterfaceLanguage) {
  (void)localization::Locale::from_lang("fr");
  std::string text;
  std::thread worker([&text] {
    text = map_disk_full(Error::from_errno(28, "ecriture").context("tuile 2"), "/tmp/b.scratch").message();
  });
  // The join comes before text is read, so the worker's write to it is finished and visible here.
  worker.join();
  EXPECT_EQ(text, "Disque plein : plus d'espace disponible pour écrire /tmp/b.scratch (tuile 2)");
}

}  // namespace
}  // namespace quarrend::core
