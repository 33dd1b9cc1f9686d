// Frames of the terrain views in the real window, on a 4096² rolling map, against a bare GLFW +
// ImGui window's frame in the same run and on the same X server:
// - orbit: the 3D tab in front, the camera turning a little every frame;
// - pan: the 2D tab in front, the map moving a few points every frame;
// - still: the 3D tab in front, the camera at rest while the interface keeps drawing frames.
// A frame is the time from one frame's end to the next (input, interface, the views' GPU work
// and the buffer swap). Each figure is the median of the timed frames; "ratio" is the view's
// frame over the bare window's.
//
// Needs a display: run it under scripts/xvfb-run-private.sh; it skips itself without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "core/project/generated_project.hpp"
#include "bare_window.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "window_map.hpp"

namespace {

using namespace quarrend;
using Clock = std::chrono::steady_clock;

constexpr int kTimedFrames = 24;

double median_ms(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2] * 1000.0;
}

// Frame-to-frame times of a bare window drawing one small ImGui window; none when no window opens.
std::optional<double> bare_frame_ms() {
  bench::BareWindow bare;
  if (!bare.open()) return std::nullopt;
  std::vector<double> times;
  Clock::time_point last = Clock::now();
  for (int frame = 0; frame < kTimedFrames + 4; ++frame) {
    const std::string text = "frame " + std::to_string(frame);
    bare.draw(text.c_str());
    bare.swap();
    const Clock::time_point now = Clock::now();
    if (frame >= 4) times.push_back(std::chrono::duration<double>(now - last).count());
    last = now;
  }
  return median_ms(times);
}

enum class Motion { Orbit, Pan, Still };

struct ViewFrames {
  double frame_ms = 0.0;
  bool streamed = false;
};

// The program's window with the 4096² map in `tab`, moved every frame as `motion` says.
std::optional<ViewFrames> program_frame_ms(app::Tab tab, Motion motion) {
  test::WindowApp window;
  const std::shared_ptr<core::TerrainProject> map = bench::rolling_4096();
  if (!map) return std::nullopt;
  std::vector<double> times;
  Clock::time_point last{};
  bench::MapOpening opening(map, tab, 4000);
  ViewFrames out;
  auto observer = [&](app::platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    app::QuarrendApp& a = window.app();
    GLFWwindow* w = frame.window.handle();
    // Streaming first: every page uploaded and a few frames more.
    const std::optional<int> settled = opening.step(a, w, number);
    if (!settled) return;
    const int k = *settled;
    if (k < 8) return;
    out.streamed = true;
    // QUARREND_SCREENSHOT keeps the first timed orbit frame's picture for a person to look at, and
    // the pan's beside it (".pan.png" appended).
    if (k == 8 && motion != Motion::Still) {
      if (const char* shot = std::getenv("QUARREND_SCREENSHOT")) {
        test::save_screenshot(frame, motion == Motion::Orbit ? std::string(shot) : std::string(shot) + ".pan.png");
      }
    }
    const Clock::time_point now = Clock::now();
    if (k > 8) times.push_back(std::chrono::duration<double>(now - last).count());
    last = now;
    if (motion == Motion::Orbit) a.orbit_camera.yaw += 0.01f;
    if (motion == Motion::Pan) a.map2d.pan[0] += 3.0f;
    if (static_cast<int>(times.size()) >= kTimedFrames) glfwSetWindowShouldClose(w, GLFW_TRUE);
  };
  if (!app::platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer)) return std::nullopt;
  out.frame_ms = median_ms(times);
  return out;
}

void run_view(benchmark::State& state, app::Tab tab, Motion motion) {
  if (!bench::display_or_skip(state)) return;
  const bench::WindowScratch scratch;
  double bare = 0, program = 0;
  for (auto _ : state) {
    const std::optional<double> b = bare_frame_ms();
    const std::optional<ViewFrames> p = program_frame_ms(tab, motion);
    if (!b || !p) return state.SkipWithError("the window did not open");
    if (!p->streamed) return state.SkipWithError("the map did not finish streaming");
    bare = *b;
    program = p->frame_ms;
    state.SetIterationTime(program / 1000.0);
  }
  state.counters["bare_ms"] = bare;
  state.counters["frame_ms"] = program;
  state.counters["ratio"] = bare > 0 ? program / bare : 0.0;
}

void BM_OrbitFrame4096(benchmark::State& state) { run_view(state, app::Tab::View3D, Motion::Orbit); }
BENCHMARK(BM_OrbitFrame4096)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PanFrame4096(benchmark::State& state) { run_view(state, app::Tab::View2D, Motion::Pan); }
BENCHMARK(BM_PanFrame4096)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StillOrbitFrame4096(benchmark::State& state) { run_view(state, app::Tab::View3D, Motion::Still); }
BENCHMARK(BM_StillOrbitFrame4096)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
