// Time from exec to the first frame that shows the map: the program's process (its loading, its
// start-up before the window, the window, the GPU device, the GUI, the application object, its
// start terrain and the frames that stream that terrain's pages into the view) against a bare
// GLFW + ImGui process made with the program's window hints and one small ImGui window, in the
// same run and on the same X server. The bare window is the small executable first_frame_bare,
// built beside this one with only the libraries it needs ("bare_ms", the floor of "ratio");
// "bare_same_binary_ms" is the same window started from this binary, which loads every library
// of the program first. Both clocks start just before the process is spawned and
// stop at the frame drawn, before the buffers are swapped: the bare window's first frame, the
// program's first frame after which the view owes no page of its map. Each figure is the median
// of the rounds (the program's range beside it); "ratio" is program / bare. "program_ui_ms" is
// the program's first interface frame from exec, for the part of the wait that is the map's.
//
// Every start runs in a process of its own (this binary again, with --first-frame-round=bare or
// =program), as a user's start does: the driver's shader cache on disk only serves a later
// process, and a window made again inside one process finds the driver's state of the last one.
// The child prints the steady clock's readings at its frames on stdout (the clock is the machine's
// monotonic one, shared by both processes); the parent subtracts its spawn time.
//
// Needs a display: run it under `xvfb-run -a -s "-screen 0 1280x800x24"`; it skips itself without
// one. Argument 0 starts with a data folder that an earlier start prepared, 1 with a new one.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli.hpp"
#include "app/cli/window_main.hpp"
#include "app/quarrend_app.hpp"
#include "core/platform/allocator_arenas.hpp"
#include "core/platform/telemetry.hpp"
#include "bare_window.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace {

using namespace quarrend;
using Clock = std::chrono::steady_clock;

// The child's argument, and the lines that carry its clock readings (seconds of the steady clock)
// among whatever else the program writes on stdout.
constexpr std::string_view kRoundFlag = "--first-frame-round=";
constexpr std::string_view kShownPrefix = "shown_at_seconds=";
constexpr std::string_view kUiPrefix = "ui_at_seconds=";
// Frames the program may take to stream its start terrain before the round counts as failed.
constexpr int kMostFrames = 3000;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double clock_seconds(Clock::time_point at) { return std::chrono::duration<double>(at.time_since_epoch()).count(); }

bool has_display() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// The clock readings of one start: the first interface frame, and the first frame that shows the
// map (the bare window's first frame is both).
struct Readings {
  double ui_at = 0.0;
  double shown_at = 0.0;
};

// The bare window; none when it cannot be made.
std::optional<Readings> bare_first_frame() {
  bench::BareWindow bare;
  if (!bare.open()) return std::nullopt;
  bare.draw("first frame");
  const double at = clock_seconds(Clock::now());
  bare.swap();
  return Readings{at, at};
}

// Whether the program's views have every page of its start terrain: the programs are built, the
// terrain is in (not the flat stand-in the views wait on), the renderer has taken the map's size
// and owes no upload.
bool map_shown(const app::QuarrendApp& a) {
  const std::shared_ptr<core::TerrainProject>& p = a.project;
  return p && !a.gpu_pending && !a.start_terrain.running() && p->width > 0 && p->depth > 0 &&
         a.renderer.world_w == p->width && a.renderer.world_h == p->depth && a.renderer.dirty_pages.empty() &&
         a.renderer.selection_dirty_pages.empty();
}

// The program's windowed start, as the process runs it, closed after the first frame that shows
// its start terrain; none when the window did not open or the terrain never streamed in. Only the
// operating system's services are fakes (no picker, no exit). The run marks its exit clean as the
// program's does: each start would otherwise find the last one's run marker and take its own start
// for the one after a crash, with a crash report to send.
std::optional<Readings> program_first_frame() {
  app::QuarrendApp* program = nullptr;
  Readings got;
  bool shown = false;
  app::cli::WindowRun run{core::telemetry::mark_clean_exit,
                          [&](app::platform::FrameContext& frame, int number) {
                            frame.repaint.request_now();
                            const double at = clock_seconds(Clock::now());
                            if (number == 1) got.ui_at = at;
                            if (program && map_shown(*program)) {
                              got.shown_at = at;
                              shown = true;
                            }
                            if (shown || number >= kMostFrames) frame.window.request_close();
                          },
                          std::make_shared<test::FakeServices>(), app::cli::prepare_window_start,
                          [&](app::QuarrendApp& a) { program = &a; }};
  std::ostringstream err;
  if (app::cli::run_window({"quarrend"}, err, run) != 0 || !shown) return std::nullopt;
  return got;
}

// The child's side: one start of `role`, its readings on stdout; status 1 when it did not open.
int run_round(std::string_view role) {
  const std::optional<Readings> got = role == "bare" ? bare_first_frame() : program_first_frame();
  if (!got) return 1;
  std::printf("\n%.*s%.9f\n%.*s%.9f\n", static_cast<int>(kUiPrefix.size()), kUiPrefix.data(), got->ui_at,
              static_cast<int>(kShownPrefix.size()), kShownPrefix.data(), got->shown_at);
  std::fflush(stdout);
  return 0;
}

// The reading after the last `prefix` line in a child's output; none without one.
std::optional<double> reading_in(const std::string& output, std::string_view prefix) {
  const size_t at = output.rfind(prefix);
  if (at == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const char* digits = output.c_str() + at + prefix.size();
  const double seconds = std::strtod(digits, &end);
  if (end == digits) return std::nullopt;
  return seconds;
}

// The bare window's own executable, beside this binary.
std::filesystem::path bare_binary() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "first_frame_bare";
}

// Seconds from exec to a child's frames.
struct Round {
  double ui = 0.0;
  double shown = 0.0;
};

// One start of `role` ("bare" or "program") in a new process of this binary, which inherits the
// environment, timed from just before its spawn; none when it could not run, failed or printed
// no readings.
std::optional<Round> round_in_child(std::string_view role, bool own_binary = false) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::string self = "/proc/self/exe", flag = std::string(kRoundFlag) + std::string(role);
  if (own_binary) self = bare_binary().string();
  char* argv[] = {self.data(), own_binary ? nullptr : flag.data(), nullptr};
  pid_t pid = 0;
  const double spawned_at = clock_seconds(Clock::now());
  const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  const std::optional<double> ui = reading_in(output, kUiPrefix), shown = reading_in(output, kShownPrefix);
  if (!ui || !shown) return std::nullopt;
  return Round{*ui - spawned_at, *shown - spawned_at};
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
  // Prepares the folder, and warms the driver's cache (a new folder's first round finds it cold).
  if (!new_data_folder && !round_in_child("program")) {
    state.SkipWithError("the window did not open");
    return;
  }

  if (!std::filesystem::exists(bare_binary())) {
    state.SkipWithError("first_frame_bare is not beside the benchmark (build that target)");
    return;
  }
  std::vector<double> bare_times, same_binary_times, program_times, program_ui_times;
  for (auto _ : state) {
    if (new_data_folder) std::filesystem::remove_all(scratch / "data");
    const std::optional<Round> bare = round_in_child("bare", true);
    const std::optional<Round> same_binary = round_in_child("bare");
    const std::optional<Round> program = round_in_child("program");
    if (!bare || !same_binary || !program) {
      state.SkipWithError("the window did not open, or its map never streamed in");
      return;
    }
    bare_times.push_back(bare->shown);
    same_binary_times.push_back(same_binary->shown);
    program_times.push_back(program->shown);
    program_ui_times.push_back(program->ui);
    state.SetIterationTime(program->shown);
  }
  // Medians, and the program's range over the rounds; the ratio is of the medians.
  const double bare_ms = median(bare_times) * 1000, program_ms = median(program_times) * 1000;
  state.counters["bare_ms"] = benchmark::Counter(bare_ms);
  state.counters["bare_same_binary_ms"] = median(same_binary_times) * 1000;
  state.counters["program_ms"] = benchmark::Counter(program_ms);
  state.counters["program_ui_ms"] = median(program_ui_times) * 1000;
  state.counters["program_min_ms"] = *std::min_element(program_times.begin(), program_times.end()) * 1000;
  state.counters["program_max_ms"] = *std::max_element(program_times.begin(), program_times.end()) * 1000;
  state.counters["ratio"] = benchmark::Counter(program_ms / bare_ms);
}
BENCHMARK(BM_FirstPaintedFrame)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// A child started by a round runs that one start instead of the benchmarks.
int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).starts_with(kRoundFlag)) {
    const std::string_view role = std::string_view(argv[1]).substr(kRoundFlag.size());
    // The program's start begins with the allocator set up as its main sets it; the bare window is a
    // plain process.
    if (role == "program") {
      (void)core::arenas::fit_to_address_limit();
      core::arenas::return_freed_memory_promptly();
    }
    return run_round(role);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
