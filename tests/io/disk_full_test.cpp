/*
 * Checks that a full disk is told apart from other failures, first with real writes and then with
 * errors built by hand. The write helpers of the project file run against a device that refuses
 * data, so the system's error number must survive the layers between the call and the returned
 * error.
 */
#include "io/disk_full.hpp"

#include <gtest/gtest.h>

#include "io/file.hpp"
#include "io/project_file/container.hpp"

namespace quarrend::io {
namespace {

TEST(DiskFull, WritesToAFullDeviceAreRecognised) {
  // On Linux this device opens normally but fails each write with ENOSPC, so no real disk has to
  // be filled.
  auto f = File::open("/dev/full", File::Mode::ReadWrite);
  ASSERT_TRUE(f.has_value()) << f.error().to_string();

  Status plain = f->write(as_bytes("data"));
  ASSERT_FALSE(plain.has_value());
  EXPECT_TRUE(is_disk_full(plain.error()));

  uint64_t cursor = 0;
  auto slot = write_slot_packed(*f, cursor, Bytes(10, 1));
  ASSERT_FALSE(slot.has_value());
  EXPECT_TRUE(is_disk_full(slot.error()));

  SlotEntry e{};
  uint64_t eof = 0;
  Status rewrite = overwrite_slot(*f, e, eof, Bytes(10, 1));
  ASSERT_FALSE(rewrite.has_value());
  EXPECT_TRUE(is_disk_full(rewrite.error()));

  Status header = write_header(*f, 1, 1, kPlanesPerRegion, 0, 64, SlotEntry{}, 0);
  ASSERT_FALSE(header.has_value());
  EXPECT_TRUE(is_disk_full(header.error()));
}

TEST(DiskFull, OnlyTheRawNumber28AnywhereInTheChainCounts) {
  struct Case {
    const char* what;
    Error error;
    bool full;
  };
  // Contexts wrapped around an error must not hide its number, while the `DiskFull` kind or the
  // familiar message alone is not enough.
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

}  // namespace
}  // namespace quarrend::io
