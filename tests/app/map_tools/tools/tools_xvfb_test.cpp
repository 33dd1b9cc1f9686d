// The map tools in the real window under a private X server, every step a pointer or key event
// sent through X: Raise picked on the 2D view's floating palette and a drag over the view raise
// the terrain there and Ctrl+Z puts it back; a material paint stroke, a flood-fill click, a sponge
// click (on water a second flood fill put there) and an erosion stroke each change the project and
// Ctrl+Z undoes each. "tools_2d_xvfb.png" (the Tools tab beside the 2D view and its palette) and
// "tools_3d_xvfb.png" (the 3D view's palette) are kept beside the test binary for a person to
// look at.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/view_kit/view2d.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/project/generated_project.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

// What a step compares: the terrain around one cell, all of its planes.
struct Patch {
  std::vector<float> heights;
  std::vector<uint8_t> surface;
  std::vector<int16_t> water;
  friend bool operator==(const Patch&, const Patch&) = default;
};

constexpr uint64_t kPatch = 96;

Patch patch_at(const core::TerrainProject& p, std::array<uint64_t, 2> centre) {
  const uint64_t x0 = centre[0] > kPatch / 2 ? centre[0] - kPatch / 2 : 0;
  const uint64_t z0 = centre[1] > kPatch / 2 ? centre[1] - kPatch / 2 : 0;
  const uint64_t w = std::min(kPatch, p.width - x0), h = std::min(kPatch, p.depth - z0);
  Patch out;
  out.heights = p.heights_rect(x0, z0, w, h);
  for (uint64_t z = z0; z < z0 + h; ++z) {
    for (uint64_t x = x0; x < x0 + w; ++x) {
      out.surface.push_back(p.surface_at(x + z * p.width));
      out.water.push_back(p.tile_water_at(x + z * p.width));
    }
  }
  return out;
}

// The start's 1024² rolling terrain from fixed noise shifts.
std::shared_ptr<core::TerrainProject> fixed_terrain() {
  constexpr core::TerrainOffsets kShifts = {37.0f, 141.0f, 88.0f, 203.0f};
  auto made = core::new_sinusoidal_with_offsets(1024, 1024, -64, 320, std::nullopt, kShifts, nullptr);
  return std::make_shared<core::TerrainProject>(std::move(made).value().project);
}

// One tool's round: its state before the edit, after it, and after Ctrl+Z; the undo steps the
// edit made.
struct Round {
  std::string tool;
  std::optional<Tool> picked;
  std::optional<Patch> before, edited, undone;
  size_t undo_before = 0, steps = 0;
};

TEST(ToolsXvfb, PaletteClicksStrokesAndClicksChangeTheMapAndCtrlZUndoesEach) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  platform::FrameContext* frame = nullptr;
  std::optional<widgets::NamedControl> view2d, view3d;
  std::vector<Round> rounds;
  bool shot_2d = false, shot_3d = false;
  test::Script script;

  const auto app = [&]() -> QuarrendApp& { return window.app(); };
  const auto w = [&] { return frame->window.handle(); };
  test::WindowSteps steps(script, w);
  // The cell under a point of the 2D view.
  const auto cell_at = [&](ImVec2 p) { return test::view2d_cell(app(), *view2d, p); };
  const auto point = [&](float fx, float fy) {
    return ImVec2(view2d->min.x + (view2d->max.x - view2d->min.x) * fx,
                  view2d->min.y + (view2d->max.y - view2d->min.y) * fy);
  };
  // The centre of a tool's button on the 2D view's palette; off the window when there is none.
  const auto palette_button = [&](const std::string& label) {
    const auto button = test::named_inside(label, *view2d);
    return button ? ImVec2((button->min.x + button->max.x) * 0.5f, (button->min.y + button->max.y) * 0.5f)
                  : ImVec2(-1, -1);
  };
  const auto press_and_release = [&](std::function<ImVec2()> at) { steps.click(std::move(at)); };
  // A drag of ten small moves from `from`.
  const auto drag = [&](ImVec2 from) { steps.drag(from, ImVec2(3.0f, 2.0f), 10); };
  const auto ctrl_z_while = [&](std::function<bool()> more, int most) { steps.ctrl_z_while(std::move(more), most); };
  // Picks the tool on the 2D view's palette, edits at `at` (a drag or a click) and undoes it; the
  // project around the edited cell is kept before, after the edit and after the undo. A click held
  // over slow frames gets held dabs, and each water dab is an undo step of its own, so Ctrl+Z is
  // pressed once for each step the edit made.
  const auto round = [&](std::string label, ImVec2 at, bool stroke) {
    const size_t n = rounds.size();
    rounds.emplace_back().tool = label;
    press_and_release([=] { return palette_button(label); });
    script.then([=, &rounds] {
      rounds[n].picked = app().tools.tool;
      rounds[n].before = patch_at(*app().project, cell_at(at));
      rounds[n].undo_before = app().undo.undo_count();
      return true;
    });
    if (stroke) {
      drag(at);
    } else {
      press_and_release([=] { return at; });
    }
    script.then([=, &rounds] {
      rounds[n].edited = patch_at(*app().project, cell_at(at));
      rounds[n].steps = app().undo.undo_count() - rounds[n].undo_before;
      return true;
    });
    ctrl_z_while([=, &rounds] { return app().undo.undo_count() > rounds[n].undo_before; }, 8);
    script.then([=, &rounds] { rounds[n].undone = patch_at(*app().project, cell_at(at)); return true; });
  };
  // Erosion cuts nothing at or below the sea level: the erosion stroke starts where the view shows
  // the steepest land among a few points clear of the palette and of the water the flood fill
  // leaves.
  const auto steep_land_point = [&] {
    const core::TerrainProject& p = *app().project;
    constexpr uint64_t kReach = 8;
    ImVec2 best = point(0.45f, 0.4f);
    int steepest = -1;
    for (int j = 0; j <= 6; ++j) {
      for (int i = 0; i <= 6; ++i) {
        const ImVec2 at = point(0.35f + 0.05f * static_cast<float>(i), 0.35f + 0.05f * static_cast<float>(j));
        const auto [x, z] = cell_at(at);
        if (x < kReach || z < kReach || x + kReach >= p.width || z + kReach >= p.depth) continue;
        const int h = p.get(x, z);
        if (h <= p.water_level + 2) continue;
        int drop = 0;
        for (uint64_t dz = z - kReach; dz <= z + kReach; ++dz) {
          for (uint64_t dx = x - kReach; dx <= x + kReach; ++dx) drop = std::max(drop, std::abs(p.get(dx, dz) - h));
        }
        if (drop > steepest) {
          steepest = drop;
          best = at;
        }
      }
    }
    return best;
  };

  auto observer = [&](platform::FrameContext& f, int number) {
    frame = &f;
    f.repaint.request_now();
    QuarrendApp& a = app();
    if (number == 1) {
      test::first_frame(a, w(), {.tools_panel = true});
      // The start's terrain is new noise on every run; the edits need the same land each time
      // (a flood fill on a peak that spills off the map fills nothing).
      a.adopt_new_project(fixed_terrain());
    }
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (number > 1500) {
      glfwSetWindowShouldClose(w(), GLFW_TRUE);
      return;
    }
    if (!view2d && number > 30) {
      const auto v = widgets::find_named("view2d");
      if (!v || test::colours_in(f, *v) < 8) return;  // the map has not streamed in yet
      view2d = v;
      test::save_screenshot(f, dir / "tools_2d_xvfb.png");
      shot_2d = true;
      // The palette covers the view's top-left corner; the edits stay clear of it.
      round("Raise", point(0.55f, 0.55f), true);
      script.then([&] {
        app().tools.active_layer = active::Material{1};  // what the Layers tab would make active
        return true;
      });
      round("Paint", point(0.35f, 0.7f), true);
      round("Flood fill", point(0.75f, 0.75f), false);
      // The sponge drains water a second flood fill has put there first.
      press_and_release([&] { return palette_button("Flood fill"); });
      script.then([&] { return app().project_mut() != nullptr; });
      press_and_release([&] { return point(0.75f, 0.75f); });
      round("Sponge", point(0.75f, 0.75f), false);
      round("Erosion", steep_land_point(), true);
      script.then([&] {
        test::activate_tab(app(), Tab::View3D);
        return true;
      });
      script.then([&] {
        const auto v = widgets::find_named("view3d");
        if (!v || test::colours_in(*frame, *v) < 8) return false;
        view3d = v;
        test::save_screenshot(*frame, dir / "tools_3d_xvfb.png");
        shot_3d = true;
        glfwSetWindowShouldClose(w(), GLFW_TRUE);
        return true;
      });
      return;
    }
    if (view2d) script.step();
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(view2d.has_value()) << "the 2D tab drew the map";
  EXPECT_TRUE(shot_2d && shot_3d) << "both views were drawn";
  EXPECT_TRUE(script.done()) << "the session ran to its end";
  const std::vector<std::pair<std::string, Tool>> expected = {
      {"Raise", Tool::Raise},
      {"Paint", Tool::Paint},
      {"Flood fill", Tool::FloodFill},
      {"Sponge", Tool::Sponge},
      {"Erosion", Tool::Erosion}};
  ASSERT_EQ(rounds.size(), expected.size());
  for (size_t i = 0; i < rounds.size(); ++i) {
    const Round& r = rounds[i];
    SCOPED_TRACE(r.tool);
    EXPECT_EQ(r.picked, expected[i].second) << "the palette's button picked the tool";
    ASSERT_TRUE(r.before && r.edited && r.undone);
    EXPECT_NE(*r.edited, *r.before) << "the edit changed the project";
    EXPECT_EQ(*r.undone, *r.before) << "Ctrl+Z put it back";
    if (r.tool == "Flood fill" || r.tool == "Sponge") {
      EXPECT_GE(r.steps, 1u) << "the click and each held dab are steps of their own";
    } else {
      EXPECT_EQ(r.steps, 1u) << "a stroke is one undo step";
    }
  }
  // The raise stroke raised the cells under the drag.
  const Round& raise = rounds[0];
  ASSERT_TRUE(raise.before && raise.edited);
  float gained = 0.0f;
  for (size_t i = 0; i < raise.before->heights.size(); ++i) {
    gained += std::max(0.0f, raise.edited->heights[i] - raise.before->heights[i]);
  }
  EXPECT_GT(gained, 0.0f);
}

}  // namespace
}  // namespace quarrend::app
