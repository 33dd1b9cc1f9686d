/*
 * Checks info() through the files it leaves in a temporary data folder: the log it creates, the
 * form of its entries and the move to app.log.1 once the log is full.
 */
#include "core/platform/log.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "support/temp_dir.hpp"

namespace quarrend::core::log {
namespace {

using test::ScopedEnv;
using test::TempDir;

TEST(Log, CreatesFolderAndAppendsTimestampedEntries) {
  TempDir tmp;
  ScopedEnv xdg("XDG_DATA_HOME", (tmp / "xdg").string());
  info("[cli] first");
  info("second\nline");
  const std::string text = test::read_file(tmp / "xdg" / "Quarrend" / "app.log");
  // Only the start of an entry is stamped; its inner line break is kept as it is.
  std::regex entry(R"(\[\d\d:\d\d \d\d-\d\d-\d{4}\] \[cli\] first\n\[\d\d:\d\d \d\d-\d\d-\d{4}\] second\nline\n)");
  EXPECT_TRUE(std::regex_match(text, entry)) << text;
}

TEST(Log, RotatesAtOneMebibyte) {
  struct Case {
    size_t size;
    bool rotates;
  };
  // One byte below the limit the entry is still appended. At exactly kRotateBytes the full log
  // replaces app.log.1, and the entry opens a new app.log.
  for (Case c : {Case{kRotateBytes - 1, false}, Case{kRotateBytes, true}}) {
    TempDir tmp;
    ScopedEnv xdg("XDG_DATA_HOME", tmp.path().string());
    const auto dir = tmp / "Quarrend";
    std::filesystem::create_directories(dir);
    test::write_file(dir / "app.log", std::string(c.size, 'x'));
    test::write_file(dir / "app.log.1", "old generation");
    info("next");
    const auto now = std::filesystem::file_size(dir / "app.log");
    if (c.rotates) {
      EXPECT_EQ(std::filesystem::file_size(dir / "app.log.1"), c.size);
      EXPECT_LT(now, 100u);
    } else {
      EXPECT_GT(now, c.size);
      EXPECT_EQ(test::read_file(dir / "app.log.1"), "old generation");
    }
  }
}

TEST(Log, WithoutAnyDataFolderDoesNothing) {
  // HOME goes as well, since it could otherwise supply a default folder.
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  info("nowhere");  // must not crash or throw
  SUCCEED();
}

}  // namespace
}  // namespace quarrend::core::log
