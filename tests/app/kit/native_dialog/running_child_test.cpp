#include "app/kit/native_dialog/running_child.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace quarrend::app::native_dialog {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

pid_t written_pid(const fs::path& file) {
  for (int i = 0; i < 500 && test::read_file(file).empty(); ++i) std::this_thread::sleep_for(10ms);
  return static_cast<pid_t>(std::stol(test::read_file(file)));
}

bool ends_soon(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(RunningChild, WaitGivesTheOutputAndTheStatus) {
  auto child = RunningChild::start({"sh", "-c", "printf 'one\\ntwo\\n'; exit 3"}, {});
  ASSERT_NE(child, nullptr);
  const std::optional<ChildOutput> got = child->wait();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->out, "one\ntwo\n");
  EXPECT_EQ(got->status, 3);
  EXPECT_TRUE(child->ended());
  EXPECT_FALSE(child->take().has_value()) << "taken once";
  EXPECT_EQ(RunningChild::start({"no-such-program-here"}, {}), nullptr);
}

TEST(RunningChild, AProgramThatIgnoresTheRequestToEndIsKilled) {
  test::TempDir scratch;
  const fs::path pid_file = scratch / "pid", script = scratch / "stubborn";
  test::write_file(script, "#!/bin/sh\ntrap '' TERM\necho $$ > '" + pid_file.string() + "'\nwhile :; do sleep 0.05; done\n");
  fs::permissions(script, fs::perms::owner_all);
  pid_t box = 0;
  const auto started = std::chrono::steady_clock::now();
  {
    auto child = RunningChild::start({script.string()}, {});
    ASSERT_NE(child, nullptr);
    box = written_pid(pid_file);
    EXPECT_FALSE(child->ended());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_TRUE(ends_soon(box));
}

}  // namespace
}  // namespace quarrend::app::native_dialog
