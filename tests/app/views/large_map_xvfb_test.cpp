// The largest map in the real window under a memory budget: New Project makes a 65536² map while
// the services report 3 GiB, then the 2D view shows it whole and the 3D view orbits it. The
// software rasteriser keeps textures in the process's memory, so the page textures the device holds
// must stay within the views' share of that budget; the process's peak is logged beside them.
#include <gtest/gtest.h>

#include <string>

#include "app/quarrend_app.hpp"
#include "core/project/paging.hpp"
#include "render/terrain/page_budget.hpp"
#include "support/resident_memory.hpp"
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
  s.every_frame = [&] {
    if (!s.app().render_state) return;
    const uint64_t bytes = s.app().render_state->device.allocated_bytes();
    most_bytes = std::max(most_bytes, bytes - std::min(base_bytes, bytes));
  };
  // The process's memory at each stage, for the log.
  auto stage = [](const char* name) {
    const test::Resident r = test::resident_memory();
    std::printf("%s: rss %llu MiB, peak %llu MiB\n", name, static_cast<unsigned long long>(r.now / kMiB),
                static_cast<unsigned long long>(r.peak / kMiB));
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
  // The process's peak beside it, for the log: what else the map's pages bring in (its resident
  // tiles among them) adds to the textures there.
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
