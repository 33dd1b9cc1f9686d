// The real program on a private X server, with no input at all: its window shows the interface by
// itself, and a close request sent as a window manager sends it (a WM_PROTOCOLS ClientMessage
// carrying WM_DELETE_WINDOW) ends a clean project's program with status 0 and its lock file gone.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.hpp"
#include "support/stats_stub.hpp"
#include "support/temp_dir.hpp"
#include "support/window_events.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xutil.h>

namespace quarrend::app {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Deadline = std::chrono::steady_clock::time_point;

Deadline in(std::chrono::steady_clock::duration d) { return std::chrono::steady_clock::now() + d; }
bool before(Deadline d) { return std::chrono::steady_clock::now() < d; }

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// The viewable top-level window of class "quarrend", once there is one.
std::optional<::Window> find_window(Display* display) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return std::nullopt;
  std::optional<::Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    if (!XGetClassHint(display, children[i], &hint)) continue;
    XWindowAttributes attributes{};
    if (std::string(hint.res_class ? hint.res_class : "") == "quarrend" &&
        XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
      found = children[i];
    }
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  if (children) XFree(children);
  return found;
}

// The share of the window's pixels that are not black (a window nothing was drawn in is black).
double painted_share(Display* display, ::Window window) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.width <= 0 || attributes.height <= 0) return 0;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return 0;
  size_t lit = 0;
  for (int y = 0; y < attributes.height; y += 4) {
    for (int x = 0; x < attributes.width; x += 4) {
      if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0) ++lit;
    }
  }
  XDestroyImage(image);
  const size_t samples = static_cast<size_t>((attributes.width + 3) / 4) * static_cast<size_t>((attributes.height + 3) / 4);
  return static_cast<double>(lit) / static_cast<double>(samples);
}

TEST(WindowStartCloseXvfb, ShowsItselfWithoutInputAndACloseRequestEndsACleanProjectWithStatusZero) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  const std::filesystem::path project = data / "start.quarrend";
  const std::filesystem::path lock = data / "start.quarrend.lock";
  std::filesystem::copy_file(std::filesystem::path(QUARREND_SAMPLES) / "sample.quarrend", project);
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  ASSERT_NE(display, nullptr) << "runs under an X server";

  test::BackgroundProgram program({test::program_path().string(), "--open", project.string()});
  ASSERT_TRUE(program.started());
  std::optional<::Window> window;
  for (const Deadline limit = in(seconds(60)); !window && before(limit) && program.running();) {
    window = find_window(display.get());
    if (!window) std::this_thread::sleep_for(milliseconds(50));
  }
  ASSERT_TRUE(window.has_value()) << "the window appeared";

  // No pointer, key or window-manager event reaches the window: whatever it shows, it drew by itself.
  double painted = 0;
  for (const Deadline limit = in(seconds(60)); before(limit) && program.running();) {
    painted = painted_share(display.get(), *window);
    if (painted > 0.9 && std::filesystem::exists(lock)) break;
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_GT(painted, 0.9) << "the interface is drawn without any input";
  ASSERT_TRUE(std::filesystem::exists(lock)) << "the project opened";

  test::send_delete_window(display.get(), *window);
  // "At once": without a question. The last frame and the views' jobs still wind down, which on
  // a loaded machine's software rasterizer took more than 20 s.
  EXPECT_EQ(program.exit_status(in(seconds(120))), 0) << "a close request ends a clean project's program at once";
  EXPECT_FALSE(std::filesystem::exists(lock)) << "the lock went with the program";
}

// The run's marker files ("running-<pid>") in the data folder.
std::vector<std::string> run_markers(const std::filesystem::path& data) {
  std::vector<std::string> out;
  for (const std::string& name : test::tree_listing(data)) {
    if (name.rfind("running-", 0) == 0) out.push_back(name);
  }
  return out;
}

TEST(WindowStartCloseXvfb, WithReportsOnTheRunSendsItsLaunchKeepsAMarkerAndClosingTheWindowRemovesIt) {
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  test::ScopedEnv on("QUARREND_NO_TELEMETRY", std::nullopt);
  test::ScopedEnv dnt("DO_NOT_TRACK", std::nullopt);
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  const std::filesystem::path project = data / "start.quarrend";
  std::filesystem::copy_file(std::filesystem::path(QUARREND_SAMPLES) / "sample.quarrend", project);
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  ASSERT_NE(display, nullptr) << "runs under an X server";

  test::BackgroundProgram program({test::program_path().string(), "--open", project.string()});
  ASSERT_TRUE(program.started());
  std::optional<::Window> window;
  std::vector<std::string> markers;
  for (const Deadline limit = in(seconds(60)); before(limit) && program.running();) {
    if (!window) window = find_window(display.get());
    markers = run_markers(data / "Quarrend");
    if (window && !markers.empty() && !stub.events("app-launch").empty()) break;
    std::this_thread::sleep_for(milliseconds(100));
  }
  ASSERT_TRUE(window.has_value()) << "the window appeared";
  ASSERT_EQ(markers.size(), 1u) << "the running program marks its run";
  EXPECT_EQ(stub.events("app-launch").size(), 1u);

  test::send_delete_window(display.get(), *window);
  EXPECT_EQ(program.exit_status(in(seconds(120))), 0);
  EXPECT_TRUE(run_markers(data / "Quarrend").empty()) << "a clean exit leaves no marker for the next start to report";
  EXPECT_TRUE(stub.events("app-crash").empty());
  EXPECT_EQ(stub.events("app-launch").size(), 1u);
}

}  // namespace
}  // namespace quarrend::app
