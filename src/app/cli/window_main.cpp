// The windowed branch of the process entry.
#include "app/cli/window_main.hpp"

#include "app/options.hpp"
#include "core/platform/telemetry.hpp"

namespace quarrend::cli {
namespace {

// Until the application object exists, a frame is the empty window in the theme's colours,
// with ImGui's frames running.
class EmptyApp final : public platform::FrameApp {
 public:
  explicit EmptyApp(platform::FrameContext& frame) {
    const Options options = Options::load_or_default();
    theme::apply(frame.theme, options.theme, frame.window.pixels_per_point(), frame.desktop_variant());
  }
  void update(platform::FrameContext&) override {}
};

}  // namespace

platform::WindowSettings window_settings() {
  platform::WindowSettings settings;
  settings.icon = platform::builtin_icon();
  return settings;
}

int run_window(const Args& args, std::ostream& err) { return run_window(args, err, WindowRun{telemetry::mark_clean_exit, {}}); }

int run_window(const Args&, std::ostream& err, const WindowRun& run) {
  const Status status = platform::run_frame_loop(
      window_settings(), [](platform::FrameContext& frame) { return std::make_unique<EmptyApp>(frame); },
      run.observer);
  if (run.clean_exit) run.clean_exit();
  if (!status) {
    err << "Error: " << status.error().to_string() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace quarrend::cli
