// The windowed branch of the process entry.
#include "app/cli/window_main.hpp"

#include <future>
#include <memory>
#include <optional>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/kit/theme/fonts.hpp"
#include "render/block_provider.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "core/store/slot_file.hpp"
#include "io/brushes/brush_loader.hpp"
#include "core/platform/localization.hpp"
#include "core/platform/telemetry.hpp"
#include "core/platform/thread_start.hpp"
#include "render/gpu/driver_warm_up.hpp"

namespace quarrend::app::cli {

void prepare_window_start() {
  // Prepare the data folder whatever it reports and clear the paging scratch files that
  // other runs left behind.
  (void)app::startup::init_app_dirs();
  // The brush pictures too: the program's brush load runs beside its creation, and a new folder's
  // pictures, each written and flushed, kept the creation waiting for it.
  io::brushes::seed_builtin_brushes();
  (void)core::planes::sweep_scratches(false, "orphaned paging scratch files");
  // The built-in English table, parsed here rather than by the application's creation: an English
  // start copies it, and any other language's first look-up of a key it lacks finds it parsed.
  (void)core::localization::en_data();
}

int run_window(const Args& args, std::ostream& err) {
  return run_window(args, err, WindowRun{core::telemetry::mark_clean_exit, {}, nullptr, prepare_window_start});
}

int run_window(const Args& args, std::ostream& err, const WindowRun& run) {
  // Making the window is the longest part of the start, and this thread spends most of it waiting
  // for the display server and the driver's loading: the preparation's file work, the icon's
  // rasterizing and the start terrain go beside it. The window gets its icon before its first
  // frame; the terrain is the program's to wait for.
  // The first atlas's worker goes first: a thread started while the driver loads waits for the
  // loader before it runs. It bakes once the window system says at what scale.
  // The GL driver goes next, on a thread of its own: the dynamic loader maps and relocates it for
  // tens of milliseconds, which the window's open would otherwise spend on this thread. It holds
  // its loading back until the window system's start has loaded that start's own libraries (each
  // load would wait for all of the driver's), and loads while the rest of that start goes on.
  // The start terrain goes next: its worker starts the task pools, whose libraries the loader then
  // loads while the window system starts rather than while the window opens; and the terrain is
  // made by the time the application is created, which otherwise makes a flat stand-in map and its
  // pages, replaced a few frames later.
  // The window system starts before the other workers: its start reads the keyboard's compose
  // table a character at a time through stdio, which takes a lock per character once the process
  // has a second thread (the threads above cost it less than they save), and shares the cores with
  // the workers' start besides. `open` finds it started.
  std::unique_ptr<app::theme::FontBakeAhead> fonts;
  std::promise<std::optional<float>> scale;  // dropped before `fonts`, which a broken promise ends
  fonts = std::make_unique<app::theme::FontBakeAhead>(scale.get_future().share());
  render::gpu::DriverWarmUp driver = render::gpu::DriverWarmUp::start();
  Job<std::shared_ptr<core::TerrainProject>> terrain = start_terrain_ahead();
  scale.set_value(app::platform::Window::expected_pixels_per_point());
  driver.window_system_started();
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
      // The warm-up's display goes once the first frame, whose programs the window's context has
      // compiled by then, is drawn.
      [&](app::platform::FrameContext& frame, int frame_number) {
        if (frame_number == 1) driver.release();
        if (run.observer) run.observer(frame, frame_number);
      },
      std::move(fonts));
  if (run.clean_exit) run.clean_exit();
  if (!status) {
    err << "Error: " << status.error().to_string() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace quarrend::app::cli
