#include "app/kit/native_dialog/box_runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "support/temp_dir.hpp"

namespace quarrend::app::native_dialog {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A zenity of our own first on PATH, run as the script the test writes; the box's "frames" are the
// test's calls of `step`, every few milliseconds.
class SlowZenity : public ::testing::Test {
 protected:
  void zenity(const std::string& body) {
    test::write_file(bin_ / "zenity", "#!/bin/sh\n" + body);
    fs::permissions(bin_ / "zenity", fs::perms::owner_all);
  }
  // Steps until `done` holds (at most about ten seconds); the number of steps taken.
  template <class F>
  int step_until(BoxRunner& boxes, F done) {
    int steps = 0;
    for (; steps < 5000 && !done(); ++steps) {
      boxes.step();
      std::this_thread::sleep_for(2ms);
    }
    return steps;
  }
  static bool gone(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
      if (kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  pid_t pid_in(const fs::path& file) {
    for (int i = 0; i < 500 && test::read_file(file).empty(); ++i) std::this_thread::sleep_for(10ms);
    return static_cast<pid_t>(std::stol(test::read_file(file)));
  }

  test::TempDir bin_;
  test::TempDir scratch_;
  test::ScopedEnv path_{"PATH", bin_.path().string() + ":/usr/bin:/bin"};
  test::ScopedEnv display_{"DISPLAY", ":77"};
  test::ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
};

const std::vector<FileFilter> kProjectFiles{{"Quarrend project", {"quarrend"}}};

TEST_F(SlowZenity, FramesGoOnWhileThePickerIsUpAndItsAnswerComesInALaterStep) {
  // The box stays up a whole second: a request that waited for it would take that long, well past
  // what starting the box's process takes on a busy machine, and the steps meanwhile are many.
  zenity("sleep 1\nprintf '/maps/my island.quarrend\\n'\n");
  std::atomic<int> wakes{0};
  BoxRunner boxes([&wakes] { ++wakes; });
  std::optional<std::vector<fs::path>> answer;
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(boxes.pick_paths(open_args("Open", kProjectFiles, false), [&](std::vector<fs::path> p) { answer = p; }));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 800ms) << "the request does not wait for the box";
  EXPECT_TRUE(boxes.open());
  EXPECT_FALSE(answer) << "no answer inside the request";
  const int steps = step_until(boxes, [&] { return answer.has_value(); });
  ASSERT_TRUE(answer);
  EXPECT_GT(steps, 20) << "the steps went on while the box was up";
  EXPECT_EQ(*answer, (std::vector<fs::path>{"/maps/my island.quarrend"}));
  EXPECT_FALSE(boxes.open());
  EXPECT_EQ(wakes.load(), 1) << "the box's end wakes the window once";
}

TEST_F(SlowZenity, CancelledOrClosedBoxesAnswerNothingAndAButtonIsFoundByItsLabel) {
  struct Case {
    const char* script;
    std::optional<size_t> button;
  };
  const std::vector<std::string> buttons{"Save and restart", "Restart without saving"};
  for (const Case& c : {Case{"sleep 0.1\nexit 1\n", std::nullopt},
                        Case{"sleep 0.1\nprintf 'Restart without saving\\n'\nexit 1\n", size_t{1}},
                        Case{"printf 'Something else\\n'\n", std::nullopt}}) {
    SCOPED_TRACE(c.script);
    zenity(c.script);
    BoxRunner boxes;
    bool answered = false;
    std::optional<size_t> clicked = 99;
    ASSERT_TRUE(boxes.ask("Graphics card problem", "text", buttons, BoxLevel::Error, [&](std::optional<size_t> b) {
      answered = true;
      clicked = b;
    }));
    step_until(boxes, [&] { return answered; });
    ASSERT_TRUE(answered);
    EXPECT_EQ(clicked, c.button);
  }
  zenity("sleep 0.1\nprintf '/ignored\\n'\nexit 1\n");
  BoxRunner boxes;
  std::optional<std::vector<fs::path>> paths;
  ASSERT_TRUE(boxes.pick_paths(folder_args("Folder", "/maps"), [&](std::vector<fs::path> p) { paths = p; }));
  step_until(boxes, [&] { return paths.has_value(); });
  ASSERT_TRUE(paths);
  EXPECT_TRUE(paths->empty()) << "a picker that did not end with 0 chose nothing";
}

TEST_F(SlowZenity, ASecondBoxWhileOneIsUpIsRefusedAndNeverAnswered) {
  zenity("sleep 0.3\nprintf '/a.quarrend\\n'\n");
  BoxRunner boxes;
  int first = 0, second = 0;
  ASSERT_TRUE(boxes.pick_paths(open_args("Open", kProjectFiles, false), [&](std::vector<fs::path>) { ++first; }));
  EXPECT_FALSE(boxes.pick_paths(open_args("Open", kProjectFiles, false), [&](std::vector<fs::path>) { ++second; }));
  EXPECT_FALSE(boxes.ask("t", "b", {"A"}, BoxLevel::Info, [&](std::optional<size_t>) { ++second; }));
  step_until(boxes, [&] { return first > 0; });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  // Once the first has answered, the next box may open.
  bool third = false;
  EXPECT_TRUE(boxes.pick_paths(open_args("Open", kProjectFiles, false), [&](std::vector<fs::path>) { third = true; }));
  step_until(boxes, [&] { return third; });
  EXPECT_TRUE(third);
}

TEST_F(SlowZenity, WithoutZenityOrWithoutADisplayTheAnswerIsCancelledAtOnce) {
  struct Case {
    const char* what;
    std::optional<std::string> path;
    std::optional<std::string> display;
  };
  test::TempDir empty;
  zenity("touch '" + (scratch_ / "ran").string() + "'\nprintf '/x.quarrend\\n'\n");
  for (const Case& c : {Case{"no zenity on PATH", empty.path().string(), ":77"},
                        Case{"no display", std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.what);
    std::optional<test::ScopedEnv> path;
    if (c.path) path.emplace("PATH", *c.path);
    test::ScopedEnv display("DISPLAY", c.display);
    BoxRunner boxes;
    std::optional<std::vector<fs::path>> answer;
    std::optional<size_t> clicked = 99;
    EXPECT_TRUE(boxes.pick_paths(open_args("Open", kProjectFiles, false), [&](std::vector<fs::path> p) { answer = p; }));
    ASSERT_TRUE(answer) << "answered inside the request";
    EXPECT_TRUE(answer->empty());
    EXPECT_FALSE(boxes.open());
    EXPECT_TRUE(boxes.ask("t", "b", {"A"}, BoxLevel::Info, [&](std::optional<size_t> b) { clicked = b; }));
    EXPECT_EQ(clicked, std::nullopt);
  }
  EXPECT_FALSE(fs::exists(scratch_ / "ran")) << "nothing was started";
}

TEST_F(SlowZenity, ClosingTheRunnerEndsTheBoxAndWhatItStartedAndDropsTheAnswer) {
  const fs::path pids = scratch_ / "pids";
  // The box's program starts one of its own that holds the output open, as a shell's sleep does.
  zenity("sleep 30 &\necho $! > '" + pids.string() + ".child'\necho $$ > '" + pids.string() +
         "'\nwait\nprintf '/late.quarrend\\n'\n");
  bool answered = false;
  pid_t box = 0, child = 0;
  {
    BoxRunner boxes;
    ASSERT_TRUE(boxes.pick_paths(open_args("Open", kProjectFiles, false), [&](std::vector<fs::path>) { answered = true; }));
    box = pid_in(pids);
    child = pid_in(fs::path(pids.string() + ".child"));
    for (int i = 0; i < 20; ++i) boxes.step();
    EXPECT_TRUE(boxes.open());
    boxes.close();
    EXPECT_FALSE(boxes.open());
    boxes.step();
  }
  EXPECT_FALSE(answered);
  EXPECT_TRUE(gone(box)) << "the box's program ended";
  EXPECT_TRUE(gone(child)) << "what it started ended with it";
}

}  // namespace
}  // namespace quarrend::app::native_dialog
