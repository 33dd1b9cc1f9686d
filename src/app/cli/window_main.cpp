// The windowed branch of the process entry.
#include "app/cli/window_main.hpp"

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "render/block_provider.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "core/store/slot_file.hpp"
#include "io/brushes/brush_loader.hpp"
#include "core/platform/telemetry.hpp"
#include "core/platform/thread_start.hpp"

namespace quarrend::app::cli {

void prepare_window_start() {
  // Prepare the data folder whatever it reports and clear the paging scratch files that
  // other runs left behind.
  (void)app::startup::init_app_dirs();
  // The brush pictures too: the program's brush load runs beside its creation, and a new folder's
  // pictures, each written and flushed, kept the creation waiting for it.
  io::brushes::seed_builtin_brushes();
  (void)core::planes::sweep_scratches(false, "orphaned paging scratch files");
}

int run_window(const Args& args, std::ostream& err) {
  return run_window(args, err, WindowRun{core::telemetry::mark_clean_exit, {}, nullptr, prepare_window_start});
}

int run_window(const Args& args, std::ostream& err, const WindowRun& run) {
  // Making the window is the longest part of the start, and this thread spends most of it waiting
  // for the display server and the driver's loading: the preparation's file work, the icon's
  // rasterizing and the start terrain go beside it. The window gets its icon before its first
  // frame; the terrain is the program's to wait for.
  // The window system starts before those workers: its start reads the keyboard's compose table a
  // character at a time through stdio, which takes a lock per character once the process has a
  // second thread, and shares the cores with the workers' start besides. `open` finds it started.
  (void)app::platform::Window::expected_pixels_per_point();
  Job<std::shared_ptr<core::TerrainProject>> terrain = start_terrain_ahead();
  core::threads::Worker<void> prepared;
  if (run.prepare) prepared = core::threads::async(run.prepare);
  core::threads::Worker<std::optional<app::platform::IconImage>> icon =
      core::threads::async([] { return app::platform::builtin_icon(); });
  // The block records the first layout's views need, parsed beside the window rather than in it.
  core::threads::Worker<void> records = core::threads::async(render::read_builtin_records_ahead);
  const Status status = app::platform::run_frame_loop(
      app::platform::WindowSettings{},
      [&](app::platform::FrameContext& frame) {
        if (const std::optional<app::platform::IconImage> made = icon.get()) frame.window.set_icon(*made);
        if (prepared.valid()) prepared.get();
        auto made = std::make_unique<app::QuarrendFrameApp>(frame, run.services, args, std::move(terrain));
        if (run.created) run.created(made->app());
        return made;
      },
      run.observer);
  if (run.clean_exit) run.clean_exit();
  if (!status) {
    err << "Error: " << status.error().to_string() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace quarrend::app::cli
