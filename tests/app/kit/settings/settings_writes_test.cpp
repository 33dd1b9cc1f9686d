#include "app/kit/settings/settings_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/kit/settings/options.hpp"
#include "core/bytes.hpp"
#include "core/platform/file.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

// The number a file of this test holds; -1 while it is absent, -2 when it holds anything else (a
// torn or empty file).
long number_in(const fs::path& path) {
  Result<Bytes> bytes = core::read_whole_file(path, 64);
  if (!bytes) return -1;
  const std::string text(bytes->begin(), bytes->end());
  long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return text.empty() || ec != std::errc() || end != text.data() + text.size() ? -2 : n;
}

// Two files written in turns while a reader watches them: each file only ever moves to a newer
// text (an older write never lands after a newer one), and after the flush each holds its last.
TEST(SettingsWrites, AFileOnlyEverMovesToANewerTextAndHoldsTheLastAfterTheFlush) {
  test::TempDir dir;
  const fs::path files[2] = {dir / "options.json", dir / "keybindings.json"};
  constexpr long kWrites = 400;
  std::atomic<bool> writing{true};
  std::vector<std::string> backwards;  // what the reader saw go wrong
  std::thread reader([&] {
    long seen[2] = {-1, -1};
    while (writing.load()) {
      for (int f = 0; f < 2; ++f) {
        const long now = number_in(files[f]);
        if (now == -2) backwards.push_back(files[f].filename().string() + ": not a whole text");
        if (now < seen[f]) backwards.push_back(files[f].filename().string() + ": " + std::to_string(seen[f]) +
                                               " then " + std::to_string(now));
        seen[f] = std::max(seen[f], now);
      }
    }
  });
  for (long i = 0; i < kWrites; ++i) {
    settings_file::write_later(files[i % 2], std::to_string(i), "[test] write " + std::to_string(i));
    // Now and then the writer is given time to begin, so that requests also come while a write
    // of the same file is under way.
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  settings_file::flush();
  writing = false;
  reader.join();
  EXPECT_TRUE(backwards.empty()) << ::testing::PrintToString(backwards);
  EXPECT_EQ(number_in(files[0]), kWrites - 2);
  EXPECT_EQ(number_in(files[1]), kWrites - 1);
  for (const fs::path& f : files) EXPECT_FALSE(fs::exists(fs::path(f.string() + ".tmp"))) << f;
}

// A write that fails is logged and leaves no file, without stopping the writes behind it.
TEST(SettingsWrites, AFailedWriteIsLoggedAndTheNextOnesStillLand) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  fs::create_directories(dir / "Quarrend");
  const fs::path blocked = dir / "blocked.json";
  fs::create_directories(fs::path(blocked.string() + ".tmp"));  // its temporary file cannot be made
  const std::string big(1 << 20, 'x');
  settings_file::write_later(dir / "big.json", big, "[test] big.json");
  settings_file::write_later(blocked, "1", "[test] blocked.json");
  settings_file::write_later(dir / "after.json", "2", "[test] after.json");
  settings_file::flush();
  EXPECT_TRUE(test::read_file(dir / "big.json") == big) << "the write before the failed one";
  EXPECT_FALSE(fs::exists(blocked));
  EXPECT_EQ(test::read_file(dir / "after.json"), "2");
  EXPECT_NE(test::read_file(dir / "Quarrend" / "app.log").find("[test] blocked.json not saved: "), std::string::npos);
}

// The window's close leaves the last options on the disk by the time the process would end, even
// with the writer still busy with earlier files when the close comes.
TEST(SettingsWrites, TheWindowsCloseLeavesTheLastOptionsOnTheDisk) {
  test::AppFixture f;
  const fs::path file = f.data.path() / "Quarrend" / "options.json";  // read without a flush
  test::TempDir busy;
  const std::string block(256 << 10, 'b');
  for (int i = 0; i < 40; ++i) settings_file::write_later(busy / ("f" + std::to_string(i)), block, "[test] busy");
  f.app->options.fov = 41.0f;
  f.app->options_dirty = true;
  f.host.close = true;
  f.frame();
  ASSERT_EQ(f.services->exits, std::vector<int>{0}) << "a clean project quits in the close's frame";
  const Result<Options> stored = Options::from_json_text(test::read_file(file));
  ASSERT_TRUE(stored) << stored.error().to_string();
  EXPECT_EQ(stored->fov, 41.0f);
  EXPECT_TRUE(test::read_file(busy / "f39") == block) << "the writes asked before the close are on the disk too";
}

}  // namespace
}  // namespace quarrend::app
