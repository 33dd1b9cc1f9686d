// Time to the first painted frame: the program's window (its start-up before the window, the
// window, the GPU device, the GUI, the application object and its first interface frame) against
// a bare GLFW + ImGui window made with the program's window hints and one small ImGui window, in
// the same run and on the same X server. Both are timed from the start of their work to their
// first frame drawn, before the buffers are swapped. Each figure is the median of the rounds
// (the program's range beside it); "ratio" is program / bare.
//
// Needs a display: run it under `xvfb-run -a -s "-screen 0 1280x800x24"`; it skips itself without
// one. Argument 0 starts with a data folder that an earlier start prepared, 1 with a new one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "app/cli/cli.hpp"
#include "app/cli/window_main.hpp"
#include "bare_window.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool has_display() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// The bare window; none when it cannot be made.
std::optional<double> bare_first_frame() {
  const Clock::time_point start = Clock::now();
  bench::BareWindow bare;
  if (!bare.open()) return std::nullopt;
  bare.draw("first frame");
  const double elapsed = seconds_since(start);
  bare.swap();
  return elapsed;
}

// The program's windowed start, as the process runs it, closed after its first frame; none when
// the window did not open. Only the operating system's services are fakes (no picker, no exit).
std::optional<double> program_first_frame() {
  const Clock::time_point start = Clock::now();
  app::cli::prepare_window_start();
  std::optional<double> first;
  app::cli::WindowRun run{{}, [&](app::platform::FrameContext& frame, int number) {
                       if (number != 1) return;
                       first = seconds_since(start);
                       frame.window.request_close();
                     },
                     std::make_shared<test::FakeServices>()};
  std::ostringstream err;
  if (app::cli::run_window({"quarrend"}, err, run) != 0) return std::nullopt;
  return first;
}

void BM_FirstPaintedFrame(benchmark::State& state) {
  if (!has_display()) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  const bool new_data_folder = state.range(0) == 1;
  test::TempDir scratch;
  // The windowed start deletes other runs' paging scratch files: only this run's folder is swept.
  test::ScopedEnv tmpdir("TMPDIR", scratch.path().string());
  test::ScopedEnv xdg("XDG_DATA_HOME", (scratch / "data").string());
  // The driver's shader cache is kept beside the data folder instead of in the user's home; it
  // stays from round to round, as it does between the starts of one user.
  test::ScopedEnv cache("XDG_CACHE_HOME", (scratch / "cache").string());
  if (!new_data_folder) (void)program_first_frame();  // prepares the folder, and warms the caches

  std::vector<double> bare_times, program_times;
  for (auto _ : state) {
    if (new_data_folder) std::filesystem::remove_all(scratch / "data");
    const std::optional<double> bare = bare_first_frame();
    const std::optional<double> program = program_first_frame();
    if (!bare || !program) {
      state.SkipWithError("the window did not open");
      return;
    }
    bare_times.push_back(*bare);
    program_times.push_back(*program);
    state.SetIterationTime(*program);
  }
  // Medians, and the program's range over the rounds; the ratio is of the medians.
  const double bare_ms = median(bare_times) * 1000, program_ms = median(program_times) * 1000;
  state.counters["bare_ms"] = benchmark::Counter(bare_ms);
  state.counters["program_ms"] = benchmark::Counter(program_ms);
  state.counters["program_min_ms"] = *std::min_element(program_times.begin(), program_times.end()) * 1000;
  state.counters["program_max_ms"] = *std::max_element(program_times.begin(), program_times.end()) * 1000;
  state.counters["ratio"] = benchmark::Counter(program_ms / bare_ms);
}
BENCHMARK(BM_FirstPaintedFrame)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
