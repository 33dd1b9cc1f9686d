// The application in the real window under a private X server: the window manager's close
// message on a clean project ends the run through the quit sequence.
#include "app/app_window.hpp"
#include "app/quarrend_app.hpp"
#include "app/root_steps.hpp"

#include <gtest/gtest.h>

#include "support/window_events.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

extern "C" Display* glfwGetX11Display(void);
extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/window_main.hpp"
#include <imgui.h>
#include <imgui_internal.h>
#include "core/image/image.hpp"
#include "core/platform/file.hpp"
#include "io/image/png.hpp"
#include "render/gpu/context.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

TEST(AppWindowXvfb, ClosingACleanProjectQuits) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  auto services = std::make_shared<test::FakeServices>();
  int frames = 0;
  int closed_at = 0;
  cli::WindowRun run;
  run.clean_exit = [] {};
  run.services = services;
  run.observer = [&](platform::FrameContext& frame, int number) {
    frames = number;
    frame.repaint.request_now();
    if (number == 5) {
      // QUARREND_SCREENSHOT names a PNG to write of this frame (for looking at the window).
      if (const char* shot = std::getenv("QUARREND_SCREENSHOT")) test::save_screenshot(frame, shot);
      test::send_delete_window(frame.window.handle());
      closed_at = number;
    }
  };
  std::ostringstream err;
  EXPECT_EQ(cli::run_window({"quarrend"}, err, run), 0) << err.str();
  EXPECT_EQ(services->exits, (std::vector<int>{0}));
  EXPECT_GT(frames, closed_at) << "the close reaches the application in a later frame";
  EXPECT_LE(frames, closed_at + 3);
}

TEST(AppWindowXvfb, ClosingAModifiedProjectAsksFirstAndDontSaveQuits) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  auto services = std::make_shared<test::FakeServices>();
  QuarrendFrameApp* shown = nullptr;
  bool asked = false;
  int quit_at = 0;
  const auto status = platform::run_frame_loop(
      app::platform::WindowSettings{},
      [&](platform::FrameContext& frame) {
        auto made = std::make_unique<QuarrendFrameApp>(frame, services, std::vector<std::string>{"quarrend"});
        shown = made.get();
        return made;
      },
      [&](platform::FrameContext& frame, int number) {
        frame.repaint.request_now();
        if (!services->exits.empty() && quit_at == 0) quit_at = number;
        QuarrendApp& app = shown->app();
        if (number == 3) {
          app.dirty = true;
          test::send_delete_window(frame.window.handle());
        }
        if (number == 8) {
          ImGuiWindow* question = ImGui::FindWindowByName("Unsaved changes###dirty_dialog");
          asked = question && question->WasActive && app.dialogs.pending_action.has_value();
          app.answer_dirty(shown->host(), QuarrendApp::DirtyAnswer::Discard);
        }
        // The fake services return from their exit: the window is closed here instead.
        if (quit_at != 0 || number > 20) frame.window.request_close();
      });
  EXPECT_TRUE(status) << status.error().to_string();
  EXPECT_TRUE(asked) << "the window stayed open with the question";
  EXPECT_EQ(services->exits, (std::vector<int>{0}));
  EXPECT_GT(quit_at, 8);
  EXPECT_LE(quit_at, 11) << "the quit follows the answer within a frame or two";
}

// The start's frames: the map first, with the interface's glyphs; the rest of the atlas and the
// previews (their programs, the block pictures) only in the frames after the one that shows it.
// A windowed start as the process runs it, with fake services and no clean-exit mark; `program`
// is set once the application is made.
cli::WindowRun start_run(QuarrendApp*& program) {
  cli::WindowRun run;
  run.clean_exit = [] {};
  run.services = std::make_shared<test::FakeServices>();
  run.prepare = cli::prepare_window_start;
  run.created = [&program](QuarrendApp& a) { program = &a; };
  return run;
}

TEST(AppWindowXvfb, TheStartShowsItsMapBeforeBakingTheFullAtlasAndBuildingThePreviews) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::ScopedEnv tmp("TMPDIR", data.path().string());
  struct Seen {
    bool drawn = false, small_atlas = false, previews = false;
  };
  std::vector<Seen> frames;
  QuarrendApp* program = nullptr;
  cli::WindowRun run = start_run(program);
  run.observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    const bool drawn = program && root::start_drawn(*program);
    frames.push_back({drawn, frame.theme.fonts.small(), program && program->schematic_preview != nullptr});
    const Seen& last = frames.back();
    if ((last.drawn && !last.small_atlas && last.previews) || number >= 3000) frame.window.request_close();
  };
  std::ostringstream err;
  ASSERT_EQ(cli::run_window({"quarrend"}, err, run), 0) << err.str();
  const auto first_drawn = std::find_if(frames.begin(), frames.end(), [](const Seen& s) { return s.drawn; });
  ASSERT_NE(first_drawn, frames.end()) << "the start's map was never drawn";
  EXPECT_TRUE(first_drawn->small_atlas) << "the map's frame waited for no full atlas";
  EXPECT_FALSE(first_drawn->previews) << "nor for the previews' programs";
  EXPECT_TRUE(frames.front().small_atlas);
  ASSERT_FALSE(frames.back().small_atlas) << "every glyph is baked once the map is shown";
  EXPECT_TRUE(frames.back().previews);
  EXPECT_LE(frames.end() - first_drawn, 4) << "and that follows at once, without waiting for input";
}

// The patches of a frame as "level@x,z" words, for a readable failure.
std::string patch_words(const std::vector<render::terrain3d::Instance>& patches) {
  std::string words;
  for (const render::terrain3d::Instance& p : patches) {
    words += std::to_string(p.lod) + "@" + std::to_string(static_cast<int>(p.origin[0])) + "," +
             std::to_string(static_cast<int>(p.origin[1])) + " ";
  }
  return words;
}

// The first frame that shows the start's map walks its terrain as the frames after it do: on a
// software rasterizer it is not drawn four times finer (at four times the vertex work) because the
// GPU side has yet to say what it draws on. The frames after it keep the same patches without any
// input, so the map is at full detail from its first frame (kept as "start_first_map_frame_xvfb.png"
// beside the test binary for a person to look at).
TEST(AppWindowXvfb, TheStartsFirstMapFrameDrawsTheDetailTheNextFramesKeep) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::ScopedEnv tmp("TMPDIR", data.path().string());
  std::vector<std::string> drawn;  // the orbit view's patches, per frame shown with the map
  QuarrendApp* program = nullptr;
  cli::WindowRun run = start_run(program);
  run.observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    if (program && root::start_drawn(*program)) {
      std::lock_guard lock(program->renderer.shared->mutex);
      const auto& views = program->renderer.shared->shared.views;
      const auto orbit = views.find(render::kViewOrbit);
      drawn.push_back(orbit == views.end() ? std::string() : patch_words(orbit->second.patches));
      if (drawn.size() == 1) test::save_screenshot(frame, test::kept_output_dir() / "start_first_map_frame_xvfb.png");
    }
    if (drawn.size() >= 6 || number >= 3000) frame.window.request_close();
  };
  std::ostringstream err;
  ASSERT_EQ(cli::run_window({"quarrend"}, err, run), 0) << err.str();
  ASSERT_GE(drawn.size(), 6u) << "the start's map was never drawn";
  ASSERT_FALSE(drawn.front().empty()) << "the 3D view drew the map in its first frame";
  for (size_t i = 1; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i], drawn.front()) << "frame " << i << " after the first: the same patches at the same levels";
  }
}

// Per frame shown once the start's map is drawn: whether the start screen is open and whether the
// 3D view has painted its target yet. `close_splash` starts as a start whose start screen was
// closed before the first frame.
struct StartPaints {
  std::vector<bool> splash, orbit_painted;
  int width = 0, height = 0;
};
StartPaints start_paints(bool close_splash) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::ScopedEnv tmp("TMPDIR", data.path().string());
  StartPaints seen;
  QuarrendApp* program = nullptr;
  cli::WindowRun run = start_run(program);
  run.created = [&](QuarrendApp& a) {
    program = &a;
    if (close_splash) a.close_splash();
  };
  run.observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    if (program && root::start_drawn(*program)) {
      std::lock_guard lock(program->renderer.shared->mutex);
      seen.splash.push_back(program->splash.show);
      seen.orbit_painted.push_back(program->renderer.shared->shared.shown.contains(render::kViewOrbit));
      seen.width = frame.window.framebuffer_width();
      seen.height = frame.window.framebuffer_height();
    }
    if (seen.splash.size() >= 3 || number >= 3000) frame.window.request_close();
  };
  std::ostringstream err;
  EXPECT_EQ(cli::run_window({"quarrend"}, err, run), 0) << err.str();
  return seen;
}

// The start screen floats over the middle of the dock: in a window of the toolkit's default size it
// hides the whole 3D view, which the first frame of the map then leaves unpainted (nothing of it
// would show, and it is the largest part of that frame on a software rasterizer); the frame after,
// which follows without input, paints it. With the start screen closed the first frame paints it.
TEST(AppWindowXvfb, TheFirstMapFramePaintsThe3dViewInTheFrameAfterWhileTheStartScreenHidesIt) {
  const StartPaints open = start_paints(false);
  ASSERT_GE(open.splash.size(), 3u) << "the start's map was never drawn";
  if (open.width != 1280 || open.height != 720) GTEST_SKIP() << "a window manager sized the window";
  EXPECT_TRUE(open.splash.front());
  EXPECT_FALSE(open.orbit_painted[0]) << "the hidden 3D view waited for the next frame";
  EXPECT_TRUE(open.orbit_painted[1]) << "which painted it at once";
  EXPECT_TRUE(open.splash[1]);

  const StartPaints closed = start_paints(true);
  ASSERT_GE(closed.splash.size(), 3u) << "the start's map was never drawn";
  EXPECT_FALSE(closed.splash.front());
  EXPECT_TRUE(closed.orbit_painted[0]) << "a 3D view the user sees paints in the first frame";
}

}  // namespace
}  // namespace quarrend::app
