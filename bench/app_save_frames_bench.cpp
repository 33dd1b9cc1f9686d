// File › Save of a painted 4096² map from the real window on the software rasteriser: the longest
// frame from the save's start until a few frames after its end (the thumbnail is drawn in pieces
// over the first frames, the file is written on a worker, and the frame that adopts its end
// records the project and settings files) against an ordinary frame of the same run, the 2D view
// in front and every page streamed in first. A frame is the time from one frame's end to the next.
// "ordinary_ms" is the median of the frames before the save, "save_ms" the longest frame from the
// save's start, "ratio" their quotient, "longest_at" that frame's number counted from the save's
// start and "save_frames" the frames the save took.
//
// On a core shared with other work (`taskset -c N` for both the benchmark and a busy loop) every
// frame is slower; the ratio then shows what the save adds to a frame there.
//
// BM_SaveFrame4096StreamedThumbnail adds, in the save's frame, the thumbnail as saves drew it
// before (the snapshot view prepared and pumped until every page the camera sees was streamed in at
// full detail), replicated here through the renderer, for a before figure in the same run.
//
// Needs a display: run it under scripts/xvfb-run-private.sh; it skips itself without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "app/views/thumbnail.hpp"
#include "render/paint_callback.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "window_map.hpp"

namespace {

using namespace quarrend;
using Clock = std::chrono::steady_clock;

constexpr int kOrdinaryFrames = 24;
// Frames measured after the save's end: what its end leaves to the next frames counts too.
constexpr int kAfterFrames = 8;

// Rolling hills with a painted band of another material across the middle.
std::shared_ptr<core::TerrainProject> painted_4096() {
  std::shared_ptr<core::TerrainProject> p = bench::rolling_4096();
  if (!p) return nullptr;
  const uint8_t other = static_cast<uint8_t>(p->materials.size() > 1 ? 1 : 0);
  for (uint64_t z = 1800; z < 2300; ++z) {
    for (uint64_t x = 0; x < 4096; ++x) p->set_surface_at(x + z * 4096, other);
  }
  return p;
}

// The save thumbnail's frame as it was drawn before it was made to cost one frame.
void streamed_thumbnail(app::QuarrendApp& a) {
  auto* gpu = a.callback_resources.find<render::terrain3d::TerrainGpu>();
  if (!gpu || !a.render_state) return;
  const render::Camera3D camera = app::thumbnail::camera(*a.project);
  render::FrameRequest request;
  request.view = render::kViewSnapshot;
  request.view_proj = camera.view_proj(1.0f);
  request.eye = camera.eye();
  request.lod_factor = 15.0f;
  request.textures = true;
  for (int pass = 0; pass < 4096; ++pass) {
    render::FrameRequest each = request;
    const bool pending = a.renderer.prepare(*a.project, each);
    a.renderer.pump_gpu(*gpu, a.render_state->device, a.render_state->queue, render::kViewSnapshot);
    if (!pending) break;
  }
  benchmark::DoNotOptimize(a.renderer.render_offscreen(*gpu, a.render_state->device, a.render_state->queue,
                                                       render::kViewSnapshot, 512, 512, render::kViewFormat));
  a.renderer.forget_view(render::kViewSnapshot);
}

struct SaveFrames {
  double ordinary_ms = 0.0;
  double save_ms = 0.0;
  int longest_at = 0;
  int save_frames = 0;
  bool saved = false;
};

std::optional<SaveFrames> save_frames(const std::filesystem::path& file, bool streamed) {
  test::WindowApp window;
  const std::shared_ptr<core::TerrainProject> map = painted_4096();
  if (!map) return std::nullopt;
  std::vector<double> ordinary;
  double longest = 0.0;
  Clock::time_point last{};
  bench::MapOpening opening(map, app::Tab::View2D, 6000);
  bool started = false;
  int since_start = 0;
  SaveFrames out;
  auto observer = [&](app::platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    app::QuarrendApp& a = window.app();
    GLFWwindow* w = frame.window.handle();
    const Clock::time_point now = Clock::now();
    const double since = number > 1 ? std::chrono::duration<double>(now - last).count() : 0.0;
    last = now;
    const std::optional<int> settled = opening.step(a, w, number);
    if (!settled) return;
    const int k = *settled;
    if (k < 8) return;
    if (static_cast<int>(ordinary.size()) < kOrdinaryFrames) {
      if (k > 8) ordinary.push_back(since);
      return;
    }
    if (!started) {
      // The save starts in this frame's observer; the frame that draws its thumbnail is the next.
      started = true;
      a.dirty = true;
      if (streamed) streamed_thumbnail(a);
      a.save_to_path(file);
      return;
    }
    ++since_start;
    if (since > longest) {
      longest = since;
      out.longest_at = since_start;
    }
    if (a.jobs.save) return;
    if (out.save_frames == 0) {
      out.save_frames = since_start;
      out.saved = std::filesystem::exists(file);
    }
    if (since_start >= out.save_frames + kAfterFrames) glfwSetWindowShouldClose(w, GLFW_TRUE);
  };
  if (!app::platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer)) return std::nullopt;
  std::sort(ordinary.begin(), ordinary.end());
  out.ordinary_ms = ordinary.empty() ? 0.0 : ordinary[ordinary.size() / 2] * 1000.0;
  out.save_ms = longest * 1000.0;
  return out;
}

void run_save(benchmark::State& state, bool streamed) {
  if (!bench::display_or_skip(state)) return;
  const bench::WindowScratch scratch;
  SaveFrames last;
  int round = 0;
  for (auto _ : state) {
    const std::optional<SaveFrames> got =
        save_frames(scratch.dir / ("painted" + std::to_string(round++) + ".quarrend"), streamed);
    if (!got) return state.SkipWithError("the window did not open");
    if (!got->saved) return state.SkipWithError("the save did not end with a file");
    last = *got;
    state.SetIterationTime(last.save_ms / 1000.0);
  }
  state.counters["ordinary_ms"] = last.ordinary_ms;
  state.counters["save_ms"] = last.save_ms;
  state.counters["ratio"] = last.ordinary_ms > 0 ? last.save_ms / last.ordinary_ms : 0.0;
  state.counters["longest_at"] = last.longest_at;
  state.counters["save_frames"] = last.save_frames;
}

void BM_SaveFrame4096(benchmark::State& state) { run_save(state, false); }
BENCHMARK(BM_SaveFrame4096)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SaveFrame4096StreamedThumbnail(benchmark::State& state) { run_save(state, true); }
BENCHMARK(BM_SaveFrame4096StreamedThumbnail)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
