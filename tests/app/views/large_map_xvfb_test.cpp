// The largest map in the real window under a memory budget: New Project makes a 65536² map while
// the services report 3 GiB, then the 2D view shows it whole, the 3D view orbits it, a wide stroke
// raises its middle and the map is saved. The software rasteriser keeps textures in the process's
// memory, so the page textures the device holds must stay within the views' share of that budget,
// and the whole process within the budget itself; its memory at each step is logged.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/quarrend_app.hpp"
#include "core/project/paging.hpp"
#include "render/terrain/page_budget.hpp"
#include "support/resident_memory.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

TEST(LargeMapXvfb, ANew65536MapStaysInsideTheViewsShareOfTheBudget) {
  constexpr uint64_t kSide = 65536;
  const core::planes::MemFigures memory{3 * core::kGiB, 3 * core::kGiB};
  const uint64_t budget = render::terrain3d::page_texture_budget(memory);
  test::WindowSession s;
  s.window.services->ram = memory;
  uint64_t base_bytes = 0, most_bytes = 0;
  test::Resident before;
  uint64_t width = 0;
  bool paged = false;
  int frames_shown = 0;
  bool stroked = false, saved = false;
  const test::TempDir dir;
  s.every_frame = [&] {
    if (!s.app().render_state) return;
    const uint64_t bytes = s.app().render_state->device.allocated_bytes();
    most_bytes = std::max(most_bytes, bytes - std::min(base_bytes, bytes));
  };
  // The process's memory at each stage, for the log.
  const auto began = std::chrono::steady_clock::now();
  auto stage = [&](const char* name) {
    const test::Resident r = test::resident_memory();
    const core::TileStore* store = s.app().project ? s.app().project->planes.store() : nullptr;
    std::printf("%s (%.0f s): rss %llu MiB, peak %llu MiB, tiles %llu MiB (%zu), textures %llu MiB\n", name,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(),
                static_cast<unsigned long long>(r.now / kMiB), static_cast<unsigned long long>(r.peak / kMiB),
                static_cast<unsigned long long>(store ? store->resident_bytes() / kMiB : 0),
                store ? store->resident_count() : size_t{0},
                static_cast<unsigned long long>(s.app().render_state->device.allocated_bytes() / kMiB));
  };
  auto start = [&] {
    QuarrendApp& app = s.app();
    // What the device and an ordinary map cost before the large one.
    base_bytes = app.render_state->device.allocated_bytes();
    before = test::resident_memory();
    NewProjectSettings settings = app.default_new_project_settings();
    settings.width = settings.length = kSide;
    settings.terrain = TerrainKind::Flat;
    app.new_project(settings);
    s.script.then([&] { return s.app().project->width == kSide && !s.app().jobs.world.has_value(); });
    s.script.then([&] {
      width = s.app().project->width;
      paged = s.app().project->is_paged();
      stage("made");
      test::activate_tab(s.app(), Tab::View2D);
      return true;
    });
    // The whole map in the 2D view streams every page's coarse levels, a few pages a frame.
    s.script.then([&] { return ++frames_shown >= 160; });
    s.script.then([&] {
      stage("2D view");
      test::activate_tab(s.app(), Tab::View3D);
      frames_shown = 0;
      return true;
    });
    s.script.then([&] { return ++frames_shown >= 40; });
    s.script.then([&] {
      stage("3D view");
      // One wide raise stroke across the tiles at the middle of the map: its undo capture holds the
      // tiles it touched.
      QuarrendApp& app = s.app();
      app.tools.tool = Tool::Raise;
      app.options.brush_radius = 300;
      app.options.brush_intensity = 100.0f;
      const tools::DabDeps deps{app.renderer, std::nullopt};
      for (int64_t k = 0; k < 8; ++k) tools::apply_brush_stroke(app.tools, app, deps, 32768 - 512 + 128 * k, 32768, false);
      tools::finish_stroke(app.tools, app);
      stroked = app.undo.undo_count() == 1;
      frames_shown = 0;
      return true;
    });
    s.script.then([&] { return ++frames_shown >= 20; });
    s.script.then([&] {
      stage("stroke");
      s.app().save_to_path(dir / "large.quarrend");
      return true;
    });
    s.script.then([&] { return !s.app().jobs.save.has_value(); });
    s.script.then([&] {
      saved = !s.app().dirty && std::filesystem::exists(dir / "large.quarrend");
      stage("save");
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 3000, [](int n) { return n >= 3; }, start));
  ASSERT_EQ(width, kSide) << "the map was made";
  EXPECT_TRUE(paged);
  const test::Resident after = test::resident_memory();
  EXPECT_GT(most_bytes, 0u) << "the views made page textures";
  EXPECT_LE(most_bytes, budget) << "page textures against the views' share of the budget";
  EXPECT_TRUE(stroked) << "the stroke made one undo step";
  EXPECT_TRUE(saved) << "the map was saved";
  // The whole process stays inside the memory it was told of: the resident tiles (half of it),
  // the textures (a quarter of that) and the rest of the editor. Freed tile planes kept in the
  // loading threads' heaps took it past 3 GiB in the 3D view and to 4.5 GiB by the save. Under
  // the address sanitizer the process also holds the freed blocks it keeps aside and their
  // shadow, which no budget of ours governs: there the textures' own count above is the check.
  if (!test::address_sanitizer()) {
    EXPECT_LE(after.peak, memory.total) << "peak " << after.peak / kMiB << " MiB";
  }
  std::printf(
      "65536² in a 3 GiB budget: page textures %llu MiB of %llu MiB, "
      "peak %llu MiB (before %llu MiB)\n",
      static_cast<unsigned long long>(most_bytes / kMiB), static_cast<unsigned long long>(budget / kMiB),
      static_cast<unsigned long long>(after.peak / kMiB), static_cast<unsigned long long>(before.now / kMiB));
  RecordProperty("peak_mib", std::to_string(after.peak / kMiB));
  RecordProperty("textures_mib", std::to_string(most_bytes / kMiB));
}

}  // namespace
}  // namespace quarrend::app
