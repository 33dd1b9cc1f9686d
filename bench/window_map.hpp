// What the window benchmarks on a terrain map share: whether a display is there to open the window
// on, their scratch folder, the 4096² rolling map they draw (the same terrain on every run), and
// the opening of the window over it until every page has streamed in.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "app/quarrend_app.hpp"
#include "core/project/generated_project.hpp"
#include "support/temp_dir.hpp"
#include "support/window_events.hpp"

namespace quarrend::bench {

inline bool has_display() {
  const char* x = std::getenv("DISPLAY");
  return x && *x;
}

// False, with the benchmark skipped and told why, when no display is there.
inline bool display_or_skip(benchmark::State& state) {
  if (has_display()) return true;
  state.SkipWithError("no display (run under scripts/xvfb-run-private.sh)");
  return false;
}

// A scratch folder for one benchmark's windows: the temporary files and the data folder inside it.
struct WindowScratch {
  test::TempDir dir;
  test::ScopedEnv tmpdir{"TMPDIR", dir.path().string()};
  test::ScopedEnv xdg{"XDG_DATA_HOME", (dir / "data").string()};
};

// Rolling 4096² terrain with fixed noise shifts; none when it cannot be made.
inline std::shared_ptr<core::TerrainProject> rolling_4096() {
  constexpr core::TerrainOffsets kShifts = {37.0f, 141.0f, 88.0f, 203.0f};
  auto made = core::new_sinusoidal_with_offsets(4096, 4096, -64, 320, std::nullopt, kShifts, nullptr);
  if (!made) return nullptr;
  return std::make_shared<core::TerrainProject>(std::move(made).value().project);
}

// The opening of a window over a map: the map adopted (start screen and minimap off) on the first
// frame, `tab` put in front on the third, then frames until no page is owed.
class MapOpening {
 public:
  MapOpening(std::shared_ptr<core::TerrainProject> map, app::Tab tab, int limit)
      : map_(std::move(map)), tab_(tab), limit_(limit) {}
  // Called once a frame: the frames since streaming ended, or none while the window opens and
  // streams, and once `limit` frames have passed (the window is then asked to close).
  std::optional<int> step(app::QuarrendApp& a, GLFWwindow* w, int number) {
    if (number == 1) {
      a.splash.show = false;
      a.options.show_minimap = false;
      a.adopt_new_project(map_);
    }
    if (number == 3) test::activate_tab(a, tab_);
    if (number > limit_) {
      glfwSetWindowShouldClose(w, GLFW_TRUE);
      return std::nullopt;
    }
    if (settled_at_ < 0) {
      if (number > 10 && a.renderer.dirty_pages.empty() && a.renderer.selection_dirty_pages.empty())
        settled_at_ = number;
      return std::nullopt;
    }
    return number - settled_at_;
  }

 private:
  std::shared_ptr<core::TerrainProject> map_;
  app::Tab tab_;
  int limit_;
  int settled_at_ = -1;
};

}  // namespace quarrend::bench
