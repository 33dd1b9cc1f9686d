// The editor's first frame under a private X server that has a window manager: a small stand-in
// manager on its own connection announces that it maximises windows and answers a request to
// maximise (as a window state set before the window is mapped, or as a message afterwards) by
// resizing the window to the whole screen, 120 ms later, as a real manager on a loaded machine
// might. The window the program opens maximised draws its very first frame at the whole
// screen's size, not at the size it had before the manager answered. A manager slower than the
// first frame's wait resizes the window later: no frame is shown laid out for a size the window no
// longer has, and the maximised window is drawn before the GPU programs' long build (kept as
// "slow_manager_maximised_xvfb.png" beside the test binary for a person to look at).
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "app/kit/platform/frame_loop.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

// Last: the X11 headers define macros (Bool, Status, None) that the headers above use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quarrend::app::platform {
namespace {

// A window manager that knows one thing: maximising. Its announcement is on the root window when
// the constructor returns (the toolkit reads it once, as it starts); its answers run on a thread of
// their own until the destructor.
class MaximisingManager {
 public:
  explicit MaximisingManager(std::chrono::milliseconds delay = std::chrono::milliseconds(120))
      : display_(XOpenDisplay(nullptr)), delay_(delay) {
    if (!display_) return;
    root_ = DefaultRootWindow(display_);
    width_ = DisplayWidth(display_, DefaultScreen(display_));
    height_ = DisplayHeight(display_, DefaultScreen(display_));
    state_ = atom("_NET_WM_STATE");
    vert_ = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    horz_ = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    check_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
    const Atom supporting = atom("_NET_SUPPORTING_WM_CHECK");
    for (::Window w : {root_, check_}) {
      XChangeProperty(display_, w, supporting, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&check_), 1);
    }
    const Atom supported[] = {state_, vert_, horz_};
    XChangeProperty(display_, root_, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(supported), 3);
    XSelectInput(display_, root_, SubstructureNotifyMask);
    XSync(display_, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~MaximisingManager() {
    if (!display_) return;
    stop_.store(true);
    thread_.join();
    XDeleteProperty(display_, root_, atom("_NET_SUPPORTING_WM_CHECK"));
    XDeleteProperty(display_, root_, atom("_NET_SUPPORTED"));
    XDestroyWindow(display_, check_);
    XCloseDisplay(display_);
  }
  MaximisingManager(const MaximisingManager&) = delete;
  MaximisingManager& operator=(const MaximisingManager&) = delete;

  bool running() const { return display_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  bool asks_maximised(::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, w, state_, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data) != Success) {
      return false;
    }
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    const bool yes = data && std::find(atoms, atoms + count, vert_) != atoms + count;
    if (data) XFree(data);
    return yes;
  }

  void serve() {
    struct Pending {
      ::Window window;
      std::chrono::steady_clock::time_point at;
    };
    std::vector<Pending> pending;
    while (!stop_.load()) {
      while (XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        const auto later = std::chrono::steady_clock::now() + delay_;
        if (e.type == MapNotify && asks_maximised(e.xmap.window)) pending.push_back({e.xmap.window, later});
        if (e.type == ClientMessage && e.xclient.message_type == state_ && e.xclient.data.l[0] == 1 &&
            (static_cast<Atom>(e.xclient.data.l[1]) == vert_ || static_cast<Atom>(e.xclient.data.l[2]) == vert_)) {
          pending.push_back({e.xclient.window, later});
        }
      }
      const auto now = std::chrono::steady_clock::now();
      std::erase_if(pending, [&](const Pending& p) {
        if (p.at > now) return false;
        const Atom states[] = {vert_, horz_};
        XChangeProperty(display_, p.window, state_, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), 2);
        XMoveResizeWindow(display_, p.window, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
        XSync(display_, False);
        return true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  Display* display_ = nullptr;
  std::chrono::milliseconds delay_;
  ::Window root_ = 0, check_ = 0;
  int width_ = 0, height_ = 0;
  Atom state_ = 0, vert_ = 0, horz_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(MaximisedFirstFrameXvfb, TheFirstFrameIsDrawnAtTheMaximisedSize) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  MaximisingManager manager;
  ASSERT_TRUE(manager.running()) << "no X display";
  test::WindowApp window;
  std::optional<ImVec2> first_drawn;
  std::optional<int> first_framebuffer_height;
  std::optional<int> later_framebuffer_height;
  const auto observer = [&](FrameContext& frame, int number) {
    frame.repaint.request_now();
    // Slow frames, as on a loaded machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    if (number == 1) {
      first_drawn = ImGui::GetIO().DisplaySize;
      first_framebuffer_height = frame.window.framebuffer_height();
    }
    if (number == 6) {
      later_framebuffer_height = frame.window.framebuffer_height();
      frame.window.request_close();
    }
  };
  ASSERT_TRUE(run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(first_drawn && first_framebuffer_height && later_framebuffer_height);
  EXPECT_EQ(*later_framebuffer_height, manager.height()) << "the manager maximised the window";
  EXPECT_EQ(*first_framebuffer_height, manager.height()) << "the first frame's window was already maximised";
  EXPECT_EQ(first_drawn->x, static_cast<float>(manager.width()));
  EXPECT_EQ(first_drawn->y, static_cast<float>(manager.height())) << "the first frame was laid out for that size";
}

// One frame as the window showed it: the size the interface was laid out for, the window's size
// when the frame was handed over, and whether the GPU programs were still to be built.
struct ShownFrame {
  int laid_out_w = 0, laid_out_h = 0;
  int window_w = 0, window_h = 0;
  bool gpu_pending = false;
};

// A manager slower than the first frame's wait: it maximises the window 2 s after it is mapped,
// while the editor has already drawn its first frame at the size the window was created with.
class SlowManagerFirstFrames : public testing::TestWithParam<bool> {};

TEST_P(SlowManagerFirstFrames, NoFrameIsShownLaidOutForAnotherSizeAndTheMaximisedOneComesBeforeTheLongBuild) {
  const bool slow = GetParam();
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  MaximisingManager manager(std::chrono::milliseconds(2000));
  ASSERT_TRUE(manager.running()) << "no X display";
  test::WindowApp window;
  std::vector<ShownFrame> frames;
  bool shot_taken = false;
  const auto start = std::chrono::steady_clock::now();
  const auto observer = [&](FrameContext& frame, int) {
    const ImDrawData& drawn = *ImGui::GetDrawData();
    frames.push_back({static_cast<int>(std::lround(drawn.DisplaySize.x * drawn.FramebufferScale.x)),
                      static_cast<int>(std::lround(drawn.DisplaySize.y * drawn.FramebufferScale.y)),
                      frame.checked_width, frame.checked_height, window.app().gpu_pending});
    // The slow frame's delay comes after the sizes are read: a resize during it belongs to the next
    // frame, which begins at the new size, as it does when the slow part is the drawing itself.
    if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The first maximised frame, kept for a person to look at.
    if (frames.back().window_h == manager.height() && !shot_taken) {
      shot_taken = true;
      test::save_screenshot(frame, test::kept_output_dir() / (slow ? "slow_manager_maximised_slowed_xvfb.png"
                                                                   : "slow_manager_maximised_xvfb.png"));
    }
    // Idle frames are not asked for: the loop draws what it draws for a user, until the build is
    // done and the window has been maximised for a while.
    const bool settled = !window.app().gpu_pending && frame.window.framebuffer_height() == manager.height();
    if ((settled && std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) ||
        std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
      frame.window.request_close();
    } else {
      frame.repaint.request_after(frame.clock.now(), std::chrono::milliseconds(100));
    }
  };
  ASSERT_TRUE(run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_FALSE(frames.empty());
  ASSERT_EQ(frames.back().window_h, manager.height()) << "the manager maximised the window";
  if (frames.front().window_h == manager.height()) {
    GTEST_SKIP() << "the first frame came after the manager's answer: this machine is too busy for the case";
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    EXPECT_EQ(frames[i].laid_out_w, frames[i].window_w) << "laid out for the window's size when shown";
    EXPECT_EQ(frames[i].laid_out_h, frames[i].window_h);
  }
  const auto maximised =
      std::find_if(frames.begin(), frames.end(), [&](const ShownFrame& f) { return f.window_h == manager.height(); });
  ASSERT_NE(maximised, frames.end());
  EXPECT_TRUE(maximised->gpu_pending) << "the maximised window was drawn before the GPU programs' long build";
  EXPECT_FALSE(frames.back().gpu_pending) << "and the build came next";
}

INSTANTIATE_TEST_SUITE_P(Speeds, SlowManagerFirstFrames, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "Normal"; });

}  // namespace
}  // namespace quarrend::app::platform
