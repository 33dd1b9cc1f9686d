// The river tool in the real window under a private X server, every step a pointer or key event
// sent through X, on a 256 × 256 map at height 64: the River button of the view's palette, three
// clicks drawing a path in the 2D view, Enter applying it (the carved bed read back, the path
// consumed), Ctrl+Z giving back every height bit for bit and the path to the tool, then the
// riverbed profile window opened from the tool's options.
// Screenshots kept beside the test binary for a person to look at: "river_path_xvfb.png" (the
// drawn path with its band and points), "river_applied_xvfb.png" (the carved river),
// "river_profile_xvfb.png" (the profile window).
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_session.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

constexpr uint64_t kSide = 256;

std::shared_ptr<core::TerrainProject> flat_map() {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(kSide, kSide).value());
  for (uint64_t c = 0; c < kSide * kSide; ++c) p->set_height_at(c, 64.0f);
  return p;
}

std::vector<float> all_heights(const core::TerrainProject& p) { return p.heights_rect(0, 0, p.width, p.depth); }

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
           return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
         });
}

using Session = test::WindowSession;

TEST(PathXvfb, ARiverDrawnAppliedAndUndoneThenTheProfileWindow) {
  Session s;
  const auto path_shot = test::kept_output_dir() / "river_path_xvfb.png";
  const auto applied_shot = test::kept_output_dir() / "river_applied_xvfb.png";
  const auto profile_shot = test::kept_output_dir() / "river_profile_xvfb.png";
  std::optional<widgets::NamedControl> view;
  std::optional<Tool> picked;
  std::vector<float> before, applied, undone;
  uint64_t drawn_points = 0, points_after_apply = 99, points_after_undo = 0;
  bool profile_shown = false, shots = false;

  const auto screen = [&](float x, float z) {
    const MapTransform t = view2d::geometry(view->min, view->max, kSide, kSide, s.app().map2d.zoom, s.app().map2d.pan)
                               .transform();
    return ImVec2(t.origin_x + x * t.points_per_cell, t.origin_y + z * t.points_per_cell);
  };
  bool adopted = false;
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) {
      a.adopt_new_project(flat_map());
      adopted = true;
    }
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (!adopted || number < 8 || a.project_mut() == nullptr || a.project->width != kSide) return false;
    view = widgets::find_named("view2d");
    return view && test::colours_in(*s.frame, *view) >= 1;
  };
  const auto start = [&] {
    before = all_heights(*s.app().project);
    s.steps.click([&] {
      const auto button = test::named_inside("River", *view);
      return button ? test::centre(*button) : ImVec2(-1, -1);
    });
    s.script.then([&] {
      picked = s.app().tools.tool;
      return true;
    });
    // Three points across the lower right of the map, clear of the palette and the options.
    for (const auto& [x, z] : {std::pair{120.5f, 170.5f}, std::pair{165.5f, 190.5f}, std::pair{215.5f, 175.5f}}) {
      s.steps.click([&, x, z] { return screen(x, z); });
    }
    s.script.wait(3);
    s.script.then([&] {
      drawn_points = s.app().tools.paths.river.point_count();
      test::save_screenshot(*s.frame, path_shot);
      return true;
    });
    s.steps.chord({XK_Return});
    s.project_free();
    s.script.wait(3);
    s.script.then([&] {
      applied = all_heights(*s.app().project);
      points_after_apply = s.app().tools.paths.river.point_count();
      test::save_screenshot(*s.frame, applied_shot);
      return true;
    });
    s.steps.chord({XK_Control_L, XK_z});
    s.project_free();
    s.script.wait(3);
    s.script.then([&] {
      undone = all_heights(*s.app().project);
      points_after_undo = s.app().tools.paths.river.point_count();
      return true;
    });
    // The options' toggle opens the profile window.
    s.click_named("Riverbed profile…");
    s.script.wait(6);
    s.script.then([&] {
      profile_shown = s.app().tools.paths.profile_open && widgets::find_named("river_profile_canvas").has_value();
      test::save_screenshot(*s.frame, profile_shot);
      shots = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 2500, ready, start));
  ASSERT_TRUE(s.started) << "the 2D view drew the map";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_EQ(picked, Tool::River);
  EXPECT_EQ(drawn_points, 3u) << "three clicks, three points";
  ASSERT_EQ(applied.size(), before.size());
  const uint64_t lowered =
      static_cast<uint64_t>(std::count_if(applied.begin(), applied.end(), [](float h) { return h < 64.0f; }));
  EXPECT_GT(lowered, 200u) << "Enter carved the river bed";
  EXPECT_EQ(points_after_apply, 0u) << "the applied path left the tool";
  EXPECT_TRUE(same_bits(undone, before)) << "Ctrl+Z restored every height";
  EXPECT_EQ(points_after_undo, 3u) << "Ctrl+Z gave the path back";
  EXPECT_TRUE(profile_shown) << "the profile window opened";
  EXPECT_TRUE(shots);
}

}  // namespace
}  // namespace quarrend::app
