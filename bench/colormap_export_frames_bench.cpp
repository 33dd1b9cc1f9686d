// Export › Export colormap from the real window on the software rasteriser: the frames while the
// export draws its tiles (one a frame) and writes its file, against an ordinary frame of the same
// run, the 2D view in front and every page streamed in first. A frame is the time from one frame's
// end to the next. "ordinary_ms" is the median of the frames before the export, "longest_ms" the
// longest frame from its start to its end, "longest_at" that frame's number counted from the
// start, "end_ms" the longest of the frames from the one that draws the last tile to the one the
// export ends in (the last band written, the file ended), "export_frames" the frames it took,
// "export_s" its whole time, "rss_before_mb" the
// resident memory at its start and "rss_peak_mb" the peak resident memory while it ran.
//
// The map is the rolling 4096² terrain, or the project file QUARREND_COLORMAP_MAP names (opened as
// the window opens it); with QUARREND_COLORMAP_TRACE set, every export frame over 0.2 s is listed
// on the error stream with the tiles done by then. Needs a display: run it under scripts/xvfb-run-private.sh (LP_NUM_THREADS
// as the window tests set it); it skips itself without one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include "app/kit/commands/command.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "support/resident_memory.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "window_map.hpp"

namespace {

using namespace quarrend;
using Clock = std::chrono::steady_clock;

constexpr int kOrdinaryFrames = 16;
constexpr int kFrameLimit = 200000;

struct ExportFrames {
  double ordinary_ms = 0.0;
  double longest_ms = 0.0;
  int longest_at = 0;
  double end_ms = 0.0;
  int export_frames = 0;
  double export_s = 0.0;
  double rss_before_mb = 0.0;
  double rss_peak_mb = 0.0;
  bool written = false;
};

// The kernel's peak resident figure starts again from the current one.
void reset_peak_resident() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::optional<ExportFrames> export_frames(const std::filesystem::path& file) {
  test::WindowApp window;
  window.services->save_answer = file;
  const char* map_file = std::getenv("QUARREND_COLORMAP_MAP");
  std::shared_ptr<core::TerrainProject> rolling = map_file ? nullptr : bench::rolling_4096();
  if (!map_file && !rolling) return std::nullopt;
  std::vector<double> ordinary;
  double longest = 0.0;
  Clock::time_point last{}, started_at{};
  int settled_at = -1, since_start = 0;
  bool started = false;
  ExportFrames out;
  auto observer = [&](app::platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    app::QuarrendApp& a = window.app();
    GLFWwindow* w = frame.window.handle();
    const Clock::time_point now = Clock::now();
    const double since = number > 1 ? std::chrono::duration<double>(now - last).count() : 0.0;
    last = now;
    if (number > kFrameLimit) return glfwSetWindowShouldClose(w, GLFW_TRUE);
    if (number == 1) {
      a.splash.show = false;
      a.options.show_minimap = false;
      if (map_file) {
        a.load_and_open(map_file);
      } else {
        a.adopt_new_project(rolling);
      }
      return;
    }
    if (number == 3) test::activate_tab(a, app::Tab::View2D);
    if (settled_at < 0) {
      if (number > 10 && !a.jobs.load && a.renderer.dirty_pages.empty() && a.renderer.selection_dirty_pages.empty()) {
        settled_at = number;
      }
      return;
    }
    if (number - settled_at < 8) return;
    if (static_cast<int>(ordinary.size()) < kOrdinaryFrames) {
      ordinary.push_back(since);
      return;
    }
    if (!started) {
      started = true;
      out.rss_before_mb = static_cast<double>(test::resident_memory().now) / (1 << 20);
      reset_peak_resident();
      started_at = now;
      a.run_command(window.frame_app->host(), app::Command::of(app::Command::Kind::ExportColormap));
      return;
    }
    ++since_start;
    if (std::getenv("QUARREND_COLORMAP_TRACE") && since > 0.2) {
      std::fprintf(stderr, "slow frame %d: %.3f s, tiles done %llu\n", since_start, since,
                   static_cast<unsigned long long>(a.status_progress_done));
    }
    if (since > longest) {
      longest = since;
      out.longest_at = since_start;
    }
    // A frame ends the last tile, or later the export: every tile is drawn once it is over.
    if (!a.jobs.colormap || a.jobs.colormap->tiles_done == a.jobs.colormap->tiles_total) {
      out.end_ms = std::max(out.end_ms, since * 1000.0);
    }
    if (a.jobs.colormap) return;
    out.export_frames = since_start;
    out.export_s = std::chrono::duration<double>(now - started_at).count();
    out.rss_peak_mb = static_cast<double>(test::resident_memory().peak) / (1 << 20);
    out.written = std::filesystem::exists(file) && a.status.rfind("Colormap exported", 0) == 0;
    glfwSetWindowShouldClose(w, GLFW_TRUE);
  };
  if (!app::platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer)) return std::nullopt;
  std::sort(ordinary.begin(), ordinary.end());
  out.ordinary_ms = ordinary.empty() ? 0.0 : ordinary[ordinary.size() / 2] * 1000.0;
  out.longest_ms = longest * 1000.0;
  return out;
}

void BM_ColormapExportFrames(benchmark::State& state) {
  if (!bench::display_or_skip(state)) return;
  const bench::WindowScratch scratch;
  ExportFrames last;
  int round = 0;
  for (auto _ : state) {
    const std::optional<ExportFrames> got = export_frames(scratch.dir / ("colormap" + std::to_string(round++) + ".png"));
    if (!got) return state.SkipWithError("the window did not open");
    if (!got->written) return state.SkipWithError("the export did not end with a file");
    last = *got;
    state.SetIterationTime(last.longest_ms / 1000.0);
  }
  state.counters["ordinary_ms"] = last.ordinary_ms;
  state.counters["longest_ms"] = last.longest_ms;
  state.counters["longest_at"] = last.longest_at;
  state.counters["end_ms"] = last.end_ms;
  state.counters["export_frames"] = last.export_frames;
  state.counters["export_s"] = last.export_s;
  state.counters["rss_before_mb"] = last.rss_before_mb;
  state.counters["rss_peak_mb"] = last.rss_peak_mb;
}
BENCHMARK(BM_ColormapExportFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
