#include "core/platform/file.hpp"
#include "core/platform/file_faults.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

TEST(File, PositionedWritesAndReads) {
  test::TempDir tmp;
  auto f = File::open(tmp / "a.bin", File::Mode::Create);
  ASSERT_THAT(f, test::IsOk());
  ASSERT_THAT(f->write_at(4, as_bytes("wxyz")), test::IsOk());
  ASSERT_THAT(f->write_at(0, as_bytes("abcd")), test::IsOk());
  auto back = f->read_at(2, 4);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(std::string(back->begin(), back->end()), "cdwx");
  EXPECT_EQ(*f->size(), 8u);
  EXPECT_THAT(f->read_at(6, 3), test::FailsWith(ErrorKind::InvalidData));  // past the end
}

// Both exclusive modes refuse a name that is taken (by a file or a link) and leave it alone; the
// private one makes files only their owner reads, the shared one as Create does.
TEST(File, ExclusiveModesRefuseATakenNameAndSetTheirPermissions) {
  test::TempDir tmp;
  test::write_file(tmp / "taken", "keep me");
  std::filesystem::create_symlink(tmp / "nowhere", tmp / "dangling");
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const auto perms_of = [](const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
  };
  ASSERT_THAT(File::open(tmp / "plain", File::Mode::Create), test::IsOk());
  struct Case {
    File::Mode mode;
    const char* name;
    mode_t perms;
  };
  const Case cases[] = {{File::Mode::CreateNew, "private", 0600},
                        {File::Mode::CreateShared, "shared", perms_of(tmp / "plain")}};
  for (const Case& c : cases) {
    EXPECT_THAT(File::open(tmp / "taken", c.mode), test::FailsWith(ErrorKind::Io)) << c.name;
    EXPECT_THAT(File::open(tmp / "dangling", c.mode), test::FailsWith(ErrorKind::Io)) << c.name;
    EXPECT_EQ(test::read_file(tmp / "taken"), "keep me") << c.name;
    EXPECT_FALSE(std::filesystem::exists(tmp / "nowhere")) << c.name;
    ASSERT_THAT(File::open(tmp / c.name, c.mode), test::IsOk()) << c.name;
    EXPECT_EQ(perms_of(tmp / c.name), c.perms) << c.name;
  }
  EXPECT_EQ(perms_of(tmp / "plain"), 0666 & ~mask);
}

TEST(File, MissingFileIsNotFound) {
  test::TempDir tmp;
  auto f = File::open(tmp / "nope", File::Mode::Read);
  EXPECT_THAT(f, test::FailsWith(ErrorKind::NotFound));
}

TEST(File, OpenRegularRefusesWhatIsNotARegularFileWithoutBlocking) {
  test::TempDir tmp;
  test::write_file(tmp / "plain", "abc");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(tmp / "folder");
  std::filesystem::create_symlink(tmp / "plain", tmp / "link");
  struct Case {
    std::filesystem::path path;
    std::string error;  // empty: opens
  };
  const Case cases[] = {
      {tmp / "plain", ""},
      {tmp / "link", ""},
      {tmp / "fifo", "opening " + (tmp / "fifo").string() + ": not a regular file"},
      {tmp / "folder", "opening " + (tmp / "folder").string() + ": not a regular file"},
      {"/dev/null", "opening /dev/null: not a regular file"},
      {tmp / "nope", "opening " + (tmp / "nope").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    auto f = File::open_regular(c.path);
    if (c.error.empty()) {
      ASSERT_TRUE(f.has_value()) << f.error().to_string();
      auto bytes = f->read_at(0, 3);
      ASSERT_TRUE(bytes.has_value());
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "abc");
    } else {
      ASSERT_FALSE(f.has_value()) << c.path;
      EXPECT_EQ(f.error().to_string(), c.error);
    }
  }
}

TEST(File, FullDeviceIsDiskFull) {
  auto f = File::open("/dev/full", File::Mode::ReadWrite);
  ASSERT_THAT(f, test::IsOk());
  Status s = f->write(as_bytes("data"));
  ASSERT_THAT(s, test::FailsWith(ErrorKind::DiskFull));
  EXPECT_EQ(s.error().links().back().os_error, 28);
}

TEST(File, AtomicWriteReplacesWholeAndLeavesNoTemp) {
  test::TempDir tmp;
  const auto target = tmp / "options.json";
  test::write_file(target, "old");
  ASSERT_THAT(write_file_atomic(target, as_bytes("new contents")), test::IsOk());
  EXPECT_EQ(test::read_file(target), "new contents");
  EXPECT_FALSE(std::filesystem::exists(temp_path_for(target)));
}

TEST(File, AtomicWriteIntoMissingFolderFailsAndKeepsNothing) {
  test::TempDir tmp;
  Status s = write_file_atomic(tmp / "no" / "such" / "file", as_bytes("x"));
  EXPECT_THAT(s, test::FailsWith(ErrorKind::NotFound));
}

TEST(File, ReadWholeFileHonoursTheCap) {
  test::TempDir tmp;
  test::write_file(tmp / "f", std::string(100, 'a'));
  EXPECT_THAT(read_whole_file(tmp / "f", 100), test::IsOk());
  EXPECT_THAT(read_whole_file(tmp / "f", 99), test::FailsWith(ErrorKind::InvalidData));
}

// The replaced file is freed off the caller's thread: the target names the new file at once, the
// old file's bytes stay whole for anyone who still holds them (it is never written over), and
// once the removals are done no extra name is left. A failed rename keeps the old file under the
// target alone; a name left by a program that stopped before its removal does not get in the way.
TEST(File, ReplacingLeavesTheOldFilesFreeingToTheBackground) {
  test::TempDir tmp;
  const auto target = tmp / "map.quarrend";
  const auto fresh = tmp / "map.quarrend.tmp";
  const auto held = tmp / "held";
  test::write_file(target, "old bytes");
  ASSERT_EQ(::link(target.c_str(), held.c_str()), 0);
  test::write_file(replaced_path_for(target), "left by a stopped program");
  test::write_file(fresh, "new bytes");
  ASSERT_THAT(replace_file(fresh, target, 0), test::IsOk());
  EXPECT_EQ(test::read_file(target), "new bytes");
  EXPECT_FALSE(std::filesystem::exists(fresh));
  finish_background_removals();
  EXPECT_FALSE(std::filesystem::exists(replaced_path_for(target)));
  EXPECT_EQ(test::read_file(held), "old bytes");
  struct stat st {};
  ASSERT_EQ(::stat(held.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);

  test::write_file(fresh, "newer bytes");
  {
    ScopedFileFaults faults([](FileOp op) { return op == FileOp::Rename; });
    EXPECT_THAT(replace_file(fresh, target, 0), test::FailsWith(ErrorKind::Io));
  }
  EXPECT_EQ(test::read_file(target), "new bytes");
  EXPECT_FALSE(std::filesystem::exists(replaced_path_for(target)));

  // Below the size from which freeing is deferred, and onto a missing target, it is a rename.
  ASSERT_THAT(replace_file(fresh, target), test::IsOk());
  EXPECT_EQ(test::read_file(target), "newer bytes");
  EXPECT_FALSE(std::filesystem::exists(replaced_path_for(target)));
  test::write_file(fresh, "first");
  ASSERT_THAT(replace_file(fresh, tmp / "new.quarrend", 0), test::IsOk());
  EXPECT_EQ(test::read_file(tmp / "new.quarrend"), "first");
  EXPECT_FALSE(std::filesystem::exists(replaced_path_for(tmp / "new.quarrend")));
}

}  // namespace
}  // namespace quarrend::core
