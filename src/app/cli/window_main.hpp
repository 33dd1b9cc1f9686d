// The windowed program, entered once the data folder is prepared. Returns the exit status.
#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "app/cli/arguments.hpp"
#include "app/kit/platform/frame_loop.hpp"
#include "app/kit/platform/native_services.hpp"

namespace quarrend::app {
class QuarrendApp;
}  // namespace quarrend::app

namespace quarrend::app::cli {

// What a windowed run calls besides the window itself; tests replace both.
struct WindowRun {
  // Called once the loop has returned, whether it ended normally or failed.
  std::function<void()> clean_exit;
  app::platform::FrameObserver observer;
  // The operating system's services; none: the real ones.
  std::shared_ptr<app::platform::NativeServices> services = nullptr;
  // What the program needs done before it is created but the window does not (the data folder):
  // run on a worker while the window and its device are made, and waited for before the program
  // is created. None: nothing.
  std::function<void()> prepare = nullptr;
  // Called once the program is created, before its first frame, so that an
  // observer can look at it. None: nothing.
  std::function<void(app::QuarrendApp&)> created = nullptr;
};

// The windowed program's start before the program itself: prepares the data folder (with the
// built-in brush pictures), whatever that reports, and deletes the paging scratch files that
// other runs left behind. The process runs it on a worker while its window is made
// (`run_window`). Touches files only.
void prepare_window_start();

// Builds the icon and the window settings, runs the event loop, marks a clean exit. A loop that
// cannot start or fails writes "Error: " and its description and gives status 1; else 0. The
// first form is the process's: it prepares the window start (`prepare_window_start`) beside the
// window and marks the exit clean.
int run_window(const Args& args, std::ostream& err);
int run_window(const Args& args, std::ostream& err, const WindowRun& run);

}  // namespace quarrend::app::cli
