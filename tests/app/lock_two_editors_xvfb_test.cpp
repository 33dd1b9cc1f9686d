// Two editors on one project, on one private X server: a second program opens the sample and
// holds its lock; this editor then asks for the same file, by Ctrl+O through the window's own key
// events and by `--open` at start, and each time gets the "File locked" question instead of a
// second editor writing the same file.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "support/fake_app_host.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

// Waits until `file` exists while the other editor still runs, then pauses the editor: it keeps
// the project open and its lock held without drawing frames beside this test's window.
bool pause_once_written(test::BackgroundProgram& editor, const std::filesystem::path& file,
                        std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end && editor.running()) {
    if (std::filesystem::exists(file)) return editor.pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A copy of the sample that the other editor has open, in a data folder of the test's own.
struct Held {
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  std::filesystem::path project = data / "held.quarrend";
  std::filesystem::path lock = data / "held.quarrend.lock";
  // The other editor: the real program, started on the project, killed when the test ends.
  std::optional<test::BackgroundProgram> other;

  // True once the other editor holds the lock.
  bool hold() {
    std::filesystem::copy_file(std::filesystem::path(QUARREND_SAMPLES) / "sample.quarrend", project);
    other.emplace(std::vector<std::string>{test::program_path().string(), "--open", project.string()});
    return other->started() && pause_once_written(*other, lock, std::chrono::seconds(90));
  }
};

TEST(LockTwoEditorsXvfb, CtrlOOnAProjectAnotherEditorHoldsAsksFirst) {
  Held held;
  ASSERT_TRUE(held.hold()) << "the other editor opened the project";

  test::WindowApp window;
  window.services->open_answer = held.project;
  bool asked = false;
  std::optional<std::filesystem::path> opened;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    switch (number) {
      case 2:
        glfwFocusWindow(w);
        app.close_splash();
        break;
      case 4:
        test::send_key(w, 0xFFE3 /* Control_L */, true);
        break;
      case 5:
        test::send_key(w, 'o', true);
        break;
      case 6:
        test::send_key(w, 'o', false);
        break;
      case 7:
        test::send_key(w, 0xFFE3, false);
        break;
      case 12:
        asked = app.message.has_value() && app.message->title == "File locked" &&
                app.dialogs.locked_path == held.project;
        opened = app.project_path;
        glfwSetWindowShouldClose(w, GLFW_TRUE);
        break;
      default:
        break;
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  EXPECT_EQ(window.services->open_pickers, 1) << "Ctrl+O opened the picker";
  EXPECT_TRUE(asked) << "the held file asks before it opens";
  EXPECT_FALSE(opened.has_value()) << "nothing was loaded behind the question";
  EXPECT_TRUE(std::filesystem::exists(held.lock)) << "the other editor's lock is left alone";
}

TEST(LockTwoEditorsXvfb, OpenAtStartOnAProjectAnotherEditorHoldsAsksFirst) {
  Held held;
  ASSERT_TRUE(held.hold()) << "the other editor opened the project";

  auto services = std::make_shared<test::FakeServices>();
  QuarrendFrameApp* frame_app = nullptr;
  platform::CreateApp create = [&](platform::FrameContext& frame) -> std::unique_ptr<platform::FrameApp> {
    auto made = std::make_unique<QuarrendFrameApp>(
        frame, services, std::vector<std::string>{"quarrend", "--open", held.project.string()});
    frame_app = made.get();
    return made;
  };
  bool asked = false;
  std::optional<std::filesystem::path> opened;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    if (number != 6) return;
    QuarrendApp& app = frame_app->app();
    asked = app.message.has_value() && app.message->title == "File locked";
    opened = app.project_path;
    glfwSetWindowShouldClose(frame.window.handle(), GLFW_TRUE);
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, create, observer).has_value());
  EXPECT_TRUE(asked) << "--open on a held file asks before it opens";
  EXPECT_FALSE(opened.has_value());
  EXPECT_TRUE(std::filesystem::exists(held.lock));
}

}  // namespace
}  // namespace quarrend::app
