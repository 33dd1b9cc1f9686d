// What a start leaves to others than the interface thread, or for later: the rolling start
// terrain, made on a worker of few threads from the process's start (while the window opens),
// while the views show that they are preparing it over a flat stand-in map; the terrain's GPU
// programs, built on the window's device once the window has its size; the views that the start
// screen hides in the first frame, painted in the next; and the previews, built once the map is
// drawn.
// UI thread only, apart from the terrain's work function.
#include <algorithm>
#include <cassert>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <oneapi/tbb/task_arena.h>

#include "app/quarrend_app.hpp"
#include "app/root_steps.hpp"
#include "app/kit/shell/project_files.hpp"
#include "app/kit/platform/frame_loop.hpp"
#include "app/kit/splash/splash_screen.hpp"
#include "core/platform/log.hpp"
#include "core/project/generated_project.hpp"
#include "render/gpu/context.hpp"
#include "render/paint_callback.hpp"
#include "render/ui_textures.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::app::root {
namespace {

// How often the frame looks for the worker's terrain while it is being made.
constexpr auto kStartTerrainPoll = std::chrono::milliseconds(25);
// The threads the start terrain's loops run on, a quarter of the processors (one at least, two at
// most): the rest are left to the window's thread, the display server and the driver, which make
// the window and draw its first frame meanwhile.
int start_terrain_threads() { return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 1, 2); }

// The start's map in the size every start uses: rolling terrain, or a flat map when the rolling
// one cannot be made (it needs a paging scratch file when memory is short).
std::shared_ptr<core::TerrainProject> rolling_or_flat() {
  auto made = core::new_sinusoidal_with_progress(1024, 1024, -64, 320, std::nullopt, nullptr);
  if (made) {
    core::NewProject generated = std::move(made).value();
    if (generated.paging_warning) core::log::info(*generated.paging_warning);
    return std::make_shared<core::TerrainProject>(std::move(generated.project));
  }
  return flat_start_map();
}

// Textures the interface may make while the start's programs are built beside its layout pass (it
// makes some fifty icons then).
constexpr size_t kHeldTextureNames = 96;

// The programs' parts the views' first frames are expected to draw with: a start has no
// selection, and its 3D view looks at the map from above the water.
constexpr uint32_t kStartParts =
    render::terrain3d::kAllParts & ~(render::terrain3d::kPartSelection | render::terrain3d::kPartSubmersion);

}  // namespace

std::shared_ptr<core::TerrainProject> flat_start_map() {
  auto flat = core::TerrainProject::new_flat(1024, 1024);
  assert(flat && "a 1024 x 1024 map is within every limit");
  return std::make_shared<core::TerrainProject>(std::move(flat).value());
}

StartTerrainJob make_start_terrain() {
  return StartTerrainJob::start([](io::Progress&) -> Result<std::shared_ptr<core::TerrainProject>> {
    std::shared_ptr<core::TerrainProject> made;
    tbb::task_arena few(start_terrain_threads());
    few.execute([&made] {
      made = rolling_or_flat();
      files::seed_default_layers(*made);
      // The height range is cached in the project: the interface thread then finds it made.
      (void)made->min_max();
    });
    return made;
  });
}

std::shared_ptr<core::TerrainProject> start_map(QuarrendApp& app, bool deferred, StartTerrainJob ahead) {
  if (!deferred) return rolling_or_flat();
  app.start_terrain = ahead.running() ? std::move(ahead) : make_start_terrain();
  // A terrain made while the window opened is the map at once: no stand-in is made, and its pages
  // uploaded, only to be replaced.
  if (app.start_terrain.finished()) {
    JobOutcome<std::shared_ptr<core::TerrainProject>> outcome = app.start_terrain.join();
    if (auto* made = std::get_if<std::shared_ptr<core::TerrainProject>>(&outcome); made && *made) return *made;
    return flat_start_map();
  }
  std::shared_ptr<core::TerrainProject> stand_in = flat_start_map();
  app.start_stand_in = stand_in.get();
  return stand_in;
}

bool start_terrain_preparing(const QuarrendApp& app) {
  return app.start_terrain.running() && app.project.get() == app.start_stand_in;
}

bool start_drawn(const QuarrendApp& app) {
  return !app.gpu_pending && !app.start_terrain.running() && app.renderer.dirty_pages.empty() &&
         app.renderer.selection_dirty_pages.empty();
}

void step_start_terrain(QuarrendApp& app, AppHost& host) {
  if (!app.start_terrain.running()) return;
  if (!app.start_terrain.finished()) {
    host.request_repaint_after(kStartTerrainPoll);
    return;
  }
  JobOutcome<std::shared_ptr<core::TerrainProject>> outcome = app.start_terrain.join();
  auto* made = std::get_if<std::shared_ptr<core::TerrainProject>>(&outcome);
  // A map opened, made or edited meanwhile is the user's: the start terrain is dropped.
  const bool untouched = app.project.get() == app.start_stand_in && !app.dirty && app.undo.undo_count() == 0;
  app.start_stand_in = nullptr;
  if (!made || !*made || !untouched) return;
  (*made)->name = app.project->name;
  app.replace_project(std::move(*made));
  app.renderer.reset(*app.project);
  app.height_range = app.project->min_max();
  place_orbit_camera(app);
  place_fp_camera(app);
  ++app.project_revision;
  app.node_inputs_changed = true;
  host.request_repaint();
}

namespace {

// Only the programs the views draw with are built: those of the start's first frames now, with
// the page textures for the start's grid (the stand-in's while the start terrain is being made);
// the others when a frame first draws with them. `views` says whose passes are drawn once now.
render::terrain3d::TerrainGpu make_start_gpu(QuarrendApp& app, uint32_t views) {
  auto gpu = render::terrain3d::TerrainGpu::make(app.render_state->device, render::kViewFormat,
                                                 render::terrain3d::Programs::WhenDrawn);
  gpu.warm_up(app.render_state->device, app.render_state->queue, app.renderer.shared->mutex,
              app.renderer.shared->shared, kStartParts, views);
  return gpu;
}

}  // namespace

void start_gpu(QuarrendApp& app) {
  app.gpu_pending = false;
  if (!app.render_state) return;
  app.callback_resources.insert(make_start_gpu(app, render::terrain3d::TerrainGpu::kWarmAllViews));
}

void start_gpu_beside(QuarrendApp& app, render::UiTextureStore& textures, const std::function<void()>& beside) {
  if (!app.render_state) {
    beside();
    start_gpu(app);
    return;
  }
  // The first frame shows the map views around the start screen, which hides the 3D view: only the
  // map's passes are drawn once before it, which ends the build within the pass beside it rather
  // than some twenty milliseconds after. The 3D views' passes follow in the next frame.
  std::optional<render::terrain3d::TerrainGpu> gpu;
  // Without the context the interface's textures take names made ahead (made here, before the loan)
  // and wait for it; past those it takes the context back.
  render::gpu::ContextLoan loan;
  textures.hold_uploads(kHeldTextureNames, [&loan] { loan.join(); });
  loan = app.render_state->device.lend_context([&] {
    // The window's buffer first, so that the rasterizer takes its memory while the rest is built
    // and laid out; the first frame clears it again.
    render::gpu::start_default_framebuffer_clear();
    gpu.emplace(make_start_gpu(app, render::terrain3d::TerrainGpu::kWarmMapViews));
    platform::warm_gui_draw();
  });
  try {
    beside();
  } catch (...) {
    // The interface's textures are not left waiting for a context that came back.
    loan.join();
    textures.upload_held();
    throw;
  }
  loan.join();
  textures.upload_held();
  app.gpu_pending = false;
  if (!gpu) return;
  app.callback_resources.insert(std::move(*gpu));
  app.scene_warm_pending = true;
}

void warm_scene(QuarrendApp& app) {
  app.scene_warm_pending = false;
  auto* gpu = app.render_state ? app.callback_resources.find<render::terrain3d::TerrainGpu>() : nullptr;
  if (!gpu) return;
  gpu->warm_passes(app.render_state->device, app.render_state->queue, kStartParts,
                   render::terrain3d::TerrainGpu::kWarmSceneViews);
}

size_t drop_paints_under_start_screen(QuarrendApp& app) {
  return app.paint_queue.drop_hidden(
      [&](const render::ShownArea& a) { return splash::hides(app.splash, splash::Box{a.x0, a.y0, a.x1, a.y1}); });
}

void start_previews(QuarrendApp& app) {
  app.previews_pending = false;
  if (!app.render_state) return;
  app.previews = object_previews::make(*app.render_state, app.layer_previews);
  app.schematic_preview = app.previews.objects[0];
}

}  // namespace quarrend::app::root
