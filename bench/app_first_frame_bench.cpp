// Time to the first painted frame: the program's window (its start-up before the window, the
// window, the GPU device, the GUI, the application object and its first interface frame) against
// a bare GLFW + ImGui window made with the program's window hints and one small ImGui window, in
// the same run and on the same X server. Both are timed from the start of their work to their
// first frame drawn, before the buffers are swapped. Each figure is the median of the rounds
// (the program's range beside it); "ratio" is program / bare.
//
// Every start runs in a process of its own (this binary again, with --first-frame-round=bare or
// =program), as a user's start does: the driver's shader cache on disk only serves a later
// process, and a window made again inside one process finds the driver's state of the last one.
// The child prints its figure on stdout; the parent gathers the rounds.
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
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli.hpp"
#include "app/cli/window_main.hpp"
#include "bare_window.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace {

using namespace quarrend;
using Clock = std::chrono::steady_clock;

// The child's argument, and the line that carries its figure (seconds) among whatever else the
// program writes on stdout.
constexpr std::string_view kRoundFlag = "--first-frame-round=";
constexpr std::string_view kFigurePrefix = "first_frame_seconds=";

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
  std::optional<double> first;
  app::cli::WindowRun run{{}, [&](app::platform::FrameContext& frame, int number) {
                       if (number != 1) return;
                       first = seconds_since(start);
                       frame.window.request_close();
                     },
                     std::make_shared<test::FakeServices>(), app::cli::prepare_window_start};
  std::ostringstream err;
  if (app::cli::run_window({"quarrend"}, err, run) != 0) return std::nullopt;
  return first;
}

// The child's side: one start of `role`, its figure on stdout; status 1 when it did not open.
int run_round(std::string_view role) {
  const std::optional<double> seconds = role == "bare" ? bare_first_frame() : program_first_frame();
  if (!seconds) return 1;
  std::printf("\n%.*s%.9f\n", static_cast<int>(kFigurePrefix.size()), kFigurePrefix.data(), *seconds);
  std::fflush(stdout);
  return 0;
}

// The figure of the last figure line in a child's output; none without one.
std::optional<double> figure_in(const std::string& output) {
  const size_t at = output.rfind(kFigurePrefix);
  if (at == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const char* digits = output.c_str() + at + kFigurePrefix.size();
  const double seconds = std::strtod(digits, &end);
  if (end == digits) return std::nullopt;
  return seconds;
}

// One start of `role` ("bare" or "program") in a new process of this binary, which inherits the
// environment; none when it could not run, failed or printed no figure.
std::optional<double> round_in_child(std::string_view role) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::string self = "/proc/self/exe", flag = std::string(kRoundFlag) + std::string(role);
  char* argv[] = {self.data(), flag.data(), nullptr};
  pid_t pid = 0;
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
  return figure_in(output);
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

  std::vector<double> bare_times, program_times;
  for (auto _ : state) {
    if (new_data_folder) std::filesystem::remove_all(scratch / "data");
    const std::optional<double> bare = round_in_child("bare");
    const std::optional<double> program = round_in_child("program");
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

// A child started by a round runs that one start instead of the benchmarks.
int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).starts_with(kRoundFlag)) {
    return run_round(std::string_view(argv[1]).substr(kRoundFlag.size()));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
