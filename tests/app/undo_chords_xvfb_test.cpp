// Undo and Redo typed as a keyboard macro, a remote desktop or `xdotool key ctrl+z` type them (Ctrl
// and the letter pressed and released in one burst, through the X server's test extension), after
// raise strokes drawn with the pointer in the 2D view of the real window under a private X server.
// The keys and clicks come from a thread of their own on its own X connection, as from another
// program, and the window's loop draws only what it draws for a user: no frame is asked for on the
// test's behalf. After every burst, once the window has stopped drawing, the screen itself is read
// back: each Ctrl+Z takes one stroke away and the view shows it gone, each Ctrl+Y brings one back.
// The strokes come at a hand's pace, the next press soon after a release, and one burst comes right
// after a release, before the window has drawn another frame.
// And while the "Delete layer?" question waits, the same burst undoes nothing behind it; and a chord
// whose Ctrl is let go in the frame its letter goes down still steps. At normal speed and with
// every frame slowed by 150 ms.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/kit/platform/frame_loop.hpp"
#include "app/kit/platform/window.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/quarrend_app.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_session.hpp"
#include "support/window_steps.hpp"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
// Last: the X11 headers define macros (Bool, Status, None) that the headers above use as names.
#include "support/window_xtest.hpp"

extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

namespace quarrend::app {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kSide = 256;
constexpr int kStrokes = 10;

// What the window's frames publish for the driving thread.
struct Shared {
  std::mutex lock;
  std::optional<widgets::NamedControl> view;
  ::Window window = 0;
  bool ready = false;
  // No job shares the project, and no node preview waits to start on it (one starts a while after
  // the change it shows and reads the project as it runs): a stroke is taken.
  bool project_free = false;
  size_t undo_count = 0, redo_count = 0;
  std::vector<float> heights;
  std::atomic<bool> done{false};
};

struct Outcome {
  std::vector<size_t> undo_after_z,
      redo_after_y;                    // the history's size after each burst
  std::vector<bool> z_shown, y_shown;  // the view on screen changed with it
  bool painted = false, flat_again = false, painted_again = false, heights_back = false;
  size_t strokes = 0;
  size_t after_quick_z = 0;     // the history's size after the burst that follows a stroke at once
  bool quick_z_shown = false;   // the view then shows the strokes before it
  bool driven = false;
  // The first screen read and the one after the last undo, for a look when they differ.
  std::vector<uint8_t> flat_shot, undone_shot;
  int shot_width = 0, shot_height = 0;
};

// A screen read as a binary PPM in the test's temporary folder; its path.
std::string write_shot(const std::vector<uint8_t>& rgb, int width, int height, const std::string& name) {
  const std::string path = testing::TempDir() + name;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
  }
  return path;
}

// The test thread: strokes, then the bursts, each followed by the window's time and a look at the
// screen.
void drive(Shared& shared, Outcome& out, bool slow) {
  test::Hands hands;
  if (!hands.ready()) return;
  const auto settle = slow ? 2500ms : 1200ms;
  const auto snapshot = [&](auto&& read) {
    std::lock_guard guard(shared.lock);
    return read();
  };
  // Waiting for the window: a pointer move now and then keeps an idle loop drawing.
  ::Window w = 0;
  widgets::NamedControl view;
  for (int i = 0; i < 600; ++i) {
    const bool ready = snapshot([&] { return shared.ready; });
    if (ready) {
      w = snapshot([&] { return shared.window; });
      view = snapshot([&] { return *shared.view; });
      break;
    }
    std::this_thread::sleep_for(100ms);
  }
  if (w == 0) return;
  const int vx = static_cast<int>(view.min.x) + 2, vy = static_cast<int>(view.min.y) + 2;
  const int vw = static_cast<int>(view.max.x - view.min.x) - 4, vh = static_cast<int>(view.max.y - view.min.y) - 4;
  // The pointer rests outside the view when the screen is read: no brush outline, no read-out.
  const auto rest = [&] { hands.move(w, view.min.x + 4.0f, view.max.y + 12.0f); };
  // The window has had its time once it has drawn nothing for `settle`: an idle window draws only
  // what input or the editor asks for, so by then it has answered all it was sent, however far its
  // slow frames fell behind the hand (each press and each release takes a frame of its own). A
  // stroke whose closing frame never came would be left open in that silence.
  const auto quiet = [&] {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    uint64_t seen = platform::frames_presented();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(50ms);
      const uint64_t now_seen = platform::frames_presented();
      if (now_seen != seen) {
        seen = now_seen;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since >= settle) {
        return;
      }
    }
  };
  // The screen once the window has taken what it was sent: first the history moved as far as the
  // input should move it at least (a busy machine can hand the window a burst well over `settle`
  // after it was typed, so silence alone does not say it was taken), then the silence, in which a
  // step too many would have come too. Nothing more is typed meanwhile: a burst the window never
  // takes still fails, at the bound.
  const auto look = [&](const std::function<bool(size_t)>& taken) {
    rest();
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!taken(snapshot([&] { return shared.undo_count; })) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(20ms);
    }
    // One frame on a busy machine can itself outlast `settle`, and the screen read in its middle
    // would be the one before it: the screen counts once a whole silence passed with no frame
    // since it was read, and reads the same after it.
    quiet();
    std::vector<uint8_t> shot = hands.grab(w, vx, vy, vw, vh);
    for (int reads = 0; reads < 20; ++reads) {
      const uint64_t frames = platform::frames_presented();
      quiet();
      std::vector<uint8_t> again = hands.grab(w, vx, vy, vw, vh);
      const bool same = again == shot && platform::frames_presented() == frames;
      shot = std::move(again);
      if (same) break;
    }
    return shot;
  };
  const std::vector<uint8_t> flat = look([](size_t) { return true; });

  // Short raise strokes at different places, from the middle of the view outwards, drawn at a
  // hand's pace whatever the frames: a press, a few motions, the release, the next press soon after.
  const float cx = (view.min.x + view.max.x) * 0.5f, cy = (view.min.y + view.max.y) * 0.5f;
  const float step = std::min(view.max.x - view.min.x, view.max.y - view.min.y) / 12.0f;
  const auto draw = [&](int k, std::chrono::milliseconds after) {
    const float x = cx + static_cast<float>(k % 5 - 2) * 2.0f * step,
                y = cy + static_cast<float>(k / 5 * 2 - 1) * 1.5f * step;
    // A stroke on a project the node preview reads is refused as busy: each waits until the window
    // has taken the strokes before it and the preview of the last one has run, which a busy
    // machine can stretch over many frames. A pointer move now and then keeps the loop drawing.
    const uint64_t first = platform::frames_presented();
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!snapshot([&] { return shared.project_free && shared.undo_count >= static_cast<size_t>(k); }) &&
           platform::frames_presented() - first < 600 && std::chrono::steady_clock::now() < give_up) {
      hands.move(w, x - 1.0f, y);
      std::this_thread::sleep_for(30ms);
    }
    hands.stroke(w, {{x, y}, {x + 2.0f, y + 1.0f}, {x + 4.0f, y + 2.0f}, {x + 6.0f, y + 3.0f}}, 40ms);
    std::this_thread::sleep_for(after);
  };
  for (int k = 0; k < kStrokes; ++k) draw(k, 150ms);
  std::vector<uint8_t> shown = look([](size_t n) { return n >= static_cast<size_t>(kStrokes); });
  out.strokes = snapshot([&] { return shared.undo_count; });
  out.painted = shown != flat;
  const std::vector<uint8_t> painted = shown;

  // One more stroke, and the burst right after its release: it takes that stroke away.
  draw(kStrokes, 15ms);
  hands.chord({XK_Control_L, XK_z});
  shown = look([](size_t n) { return n <= static_cast<size_t>(kStrokes); });
  out.after_quick_z = snapshot([&] { return shared.undo_count; });
  out.quick_z_shown = shown == painted;

  for (int k = 0; k < kStrokes; ++k) {
    const size_t before = snapshot([&] { return shared.undo_count; });
    hands.chord({XK_Control_L, XK_z});
    std::vector<uint8_t> next = look([before](size_t n) { return n < before; });
    out.undo_after_z.push_back(snapshot([&] { return shared.undo_count; }));
    out.z_shown.push_back(next != shown);
    shown = std::move(next);
  }
  out.flat_again = shown == flat;
  out.flat_shot = flat;
  out.undone_shot = shown;
  out.shot_width = vw;
  out.shot_height = vh;
  out.heights_back = snapshot([&] {
    for (float h : shared.heights) {
      if (h != 64.0f) return false;
    }
    return !shared.heights.empty();
  });
  for (int k = 0; k < kStrokes; ++k) {
    const size_t before = snapshot([&] { return shared.undo_count; });
    hands.chord({XK_Control_L, XK_y});
    std::vector<uint8_t> next = look([before](size_t n) { return n > before; });
    out.redo_after_y.push_back(snapshot([&] { return shared.undo_count; }));
    out.y_shown.push_back(next != shown);
    shown = std::move(next);
  }
  out.painted_again = shown == painted;
  out.driven = true;
}

Outcome strokes_then_bursts(bool slow) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  Shared shared;
  Outcome out;
  std::thread driver;
  auto observer = [&](platform::FrameContext& frame, int number) {
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    if (number == 1) {
      app.splash.show = false;
      app.options.show_minimap = false;
      auto map = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value());
      for (uint64_t i = 0; i < map->cells(); ++i) map->set_height_at(i, 64.0f);
      app.adopt_new_project(std::move(map));
      app.tools.tool = Tool::Raise;
      app.options.brush_radius = 4;
      app.options.brush_intensity = 100.0f;
      glfwFocusWindow(w);
      driver = std::thread([&] {
        drive(shared, out, slow);
        shared.done.store(true);
        platform::Window::wake();
      });
    }
    if (number == 3) test::activate_tab(app, Tab::View2D);
    {
      std::lock_guard guard(shared.lock);
      shared.window = glfwGetX11Window(w);
      shared.view = widgets::find_named("view2d");
      shared.ready =
          shared.ready || (number > 12 && shared.view && app.project_mut() != nullptr && app.project->width == kSide);
      shared.project_free = app.project_mut() != nullptr && !app.node_inputs_changed &&
                            !app.node_preview.pending_since && !app.node_preview.job;
      shared.undo_count = app.undo.undo_count();
      shared.redo_count = app.undo.redo_count();
      shared.heights = app.project->heights_rect(0, 0, kSide, kSide);
    }
    // Until the driving thread starts, the loop is kept drawing; then only what the user's input
    // and the editor itself ask for is drawn.
    if (!shared.ready) frame.repaint.request_after(frame.clock.now(), 100ms);
    if (shared.done.load()) frame.window.request_close();
    if (slow) std::this_thread::sleep_for(150ms);
  };
  EXPECT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  if (driver.joinable()) driver.join();
  return out;
}

// A script's start: a flat map adopted in the second frame, the 2D view shown in the third, and
// the project free for the editor's own changes.
std::function<bool(int)> flat_map_ready(test::WindowSession& s) {
  return [&s, adopted = false](int number) mutable {
    QuarrendApp& a = s.app();
    if (number == 2) {
      auto map = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value());
      a.adopt_new_project(std::move(map));
      adopted = true;
    }
    if (number == 3) test::activate_tab(a, Tab::View2D);
    return adopted && number > 10 && a.project_mut() != nullptr && a.project->width == kSide;
  };
}

class UndoChordsXvfb : public testing::TestWithParam<bool> {};

TEST_P(UndoChordsXvfb, EachBurstAfterPointerStrokesStepsOnceAndTheViewShowsIt) {
  const bool slow = GetParam();
  const Outcome out = strokes_then_bursts(slow);
  ASSERT_TRUE(out.driven) << "the window came up and the thread could type into it";
  ASSERT_EQ(out.strokes, static_cast<size_t>(kStrokes)) << "one undo step per stroke";
  EXPECT_TRUE(out.painted) << "the strokes show in the view";
  EXPECT_EQ(out.after_quick_z, static_cast<size_t>(kStrokes)) << "a burst right after a release undid that stroke";
  EXPECT_TRUE(out.quick_z_shown) << "the view shows the strokes before it, and only those";
  for (int k = 0; k < kStrokes; ++k) {
    SCOPED_TRACE("burst " + std::to_string(k + 1));
    EXPECT_EQ(out.undo_after_z[k], static_cast<size_t>(kStrokes - 1 - k)) << "Ctrl+Z undid one stroke";
    EXPECT_TRUE(out.z_shown[k]) << "the view shows the undo";
  }
  EXPECT_TRUE(out.heights_back) << "every cell back at 64";
  EXPECT_TRUE(out.flat_again) << "the view shows the flat map again";
  if (!out.flat_again && out.flat_shot.size() == out.undone_shot.size()) {
    size_t differ = 0;
    int most = 0;
    for (size_t i = 0; i < out.flat_shot.size(); ++i) {
      const int d = std::abs(int{out.flat_shot[i]} - int{out.undone_shot[i]});
      differ += d != 0;
      most = std::max(most, d);
    }
    ADD_FAILURE() << differ << " channel values differ, by " << most << " at most; the reads: "
                  << write_shot(out.flat_shot, out.shot_width, out.shot_height, "undo_chords_flat.ppm") << ", "
                  << write_shot(out.undone_shot, out.shot_width, out.shot_height, "undo_chords_undone.ppm");
  }
  for (int k = 0; k < kStrokes; ++k) {
    SCOPED_TRACE("redo burst " + std::to_string(k + 1));
    EXPECT_EQ(out.redo_after_y[k], static_cast<size_t>(k + 1)) << "Ctrl+Y redid one stroke";
    EXPECT_TRUE(out.y_shown[k]) << "the view shows the redo";
  }
  EXPECT_TRUE(out.painted_again) << "the view shows the strokes again";
}

TEST_P(UndoChordsXvfb, ABurstWhileDeleteLayerAsksLeavesTheEditBehindIt) {
  test::WindowSession s;
  if (GetParam()) s.every_frame = [] { std::this_thread::sleep_for(150ms); };
  test::Hands hands;
  ASSERT_TRUE(hands.ready());
  bool asked = false, cancelled = false;
  size_t while_asked = 99, after = 99;
  float raised = 0.0f, kept = 0.0f, restored = 0.0f;
  const auto ready = flat_map_ready(s);
  const auto xwindow = [&] { return glfwGetX11Window(s.w()); };
  const auto named = [](const char* label) {
    return [label] {
      const auto c = widgets::find_named(label);
      return c ? test::centre(*c) : ImVec2(-1, -1);
    };
  };
  EXPECT_TRUE(s.run(test::FirstFrame{}, 900, ready, [&] {
    s.script.then([&] {
      QuarrendApp& a = s.app();
      const float before = test::push_height_step(a, 5.0f);
      raised = before + 5.0f;
      a.dialogs.pending_layer_delete = std::vector<ActiveLayer>{active::Material{0}};
      return true;
    });
    s.script.wait(4);
    s.script.then([&] {
      asked = widgets::find_named("Cancel").has_value() && s.app().dialogs.pending_layer_delete.has_value();
      return true;
    });
    test::xtest_chord(s.script, hands, {XK_Control_L, XK_z});
    s.script.then([&] {
      while_asked = s.app().undo.undo_count();
      kept = s.app().project->height_at(0);
      return true;
    });
    test::xtest_click(s.script, hands, xwindow, named("Cancel"));
    s.script.then([&] {
      cancelled = !s.app().dialogs.pending_layer_delete.has_value();
      return true;
    });
    test::xtest_chord(s.script, hands, {XK_Control_L, XK_z});
    s.script.then([&] {
      after = s.app().undo.undo_count();
      restored = s.app().project->height_at(0);
      s.close();
      return true;
    });
  }));
  ASSERT_TRUE(asked) << "the question shows";
  EXPECT_EQ(while_asked, 1u) << "Ctrl+Z while the question waits undoes nothing";
  EXPECT_EQ(kept, raised);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(after, 0u) << "once answered, Ctrl+Z undoes the edit";
  EXPECT_EQ(restored, raised - 5.0f);
}

// Ctrl reaches the window a frame before its letter (the window system can hand a letter over a
// frame late), and Ctrl is let go as the letter goes down: the letter still came with Ctrl held.
TEST_P(UndoChordsXvfb, AChordWhoseCtrlIsLetGoInTheLettersFrameStillSteps) {
  test::WindowSession s;
  if (GetParam()) s.every_frame = [] { std::this_thread::sleep_for(150ms); };
  test::Hands hands;
  ASSERT_TRUE(hands.ready());
  size_t after_z = 99, after_y = 99, after_z_again = 99;
  const auto ready = flat_map_ready(s);
  // Ctrl down in a frame of its own, then the letter down, Ctrl up and the letter up in one burst.
  const auto late_letter = [&](unsigned long letter) {
    s.script.then([&hands] {
      hands.key(XK_Control_L, true);
      return true;
    });
    s.script.wait(2);
    s.script.then([&hands, letter] {
      hands.key(letter, true);
      hands.key(XK_Control_L, false);
      hands.key(letter, false);
      return true;
    });
    s.script.wait(4);
  };
  EXPECT_TRUE(s.run(test::FirstFrame{}, 900, ready, [&] {
    s.script.then([&] {
      test::push_height_step(s.app(), 5.0f);
      return true;
    });
    late_letter(XK_z);
    s.script.then([&] {
      after_z = s.app().undo.undo_count();
      return true;
    });
    late_letter(XK_y);
    s.script.then([&] {
      after_y = s.app().undo.undo_count();
      return true;
    });
    late_letter(XK_z);
    s.script.then([&] {
      after_z_again = s.app().undo.undo_count();
      s.close();
      return true;
    });
  }));
  EXPECT_EQ(after_z, 0u) << "Ctrl+Z undid the edit";
  EXPECT_EQ(after_y, 1u) << "Ctrl+Y redid it";
  EXPECT_EQ(after_z_again, 0u) << "and Ctrl+Z undid it again: no key was left held";
}

INSTANTIATE_TEST_SUITE_P(Speeds, UndoChordsXvfb, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "Normal"; });

}  // namespace
}  // namespace quarrend::app
