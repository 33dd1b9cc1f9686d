// The whole-map tools and the tool constraints in the real window under a private X server, every
// step a pointer or key event sent through X:
// - the global painter on the 2D view's floating palette asks its question, Enter paints the active layer
//   on every cell (read back from the project) and Ctrl+Z puts every cell back;
// - on a 512 × 512 map, the erosion block's "Apply to whole map" in the Tools tab erodes the map
//   on its worker and Ctrl+Z restores every height bit for bit;
// - on a flat 512 × 512 map with a ramp, a Slope row added in the Tool constraints tab, its maximum typed in, keeps a raise stroke off
//   the steep cells while the flat ones rise.
// Screenshots kept beside the test binary for a person to look at: "global_paint_question_xvfb.png",
// "erosion_options_xvfb.png" (the Tools tab with the erosion block, the view's options overlay),
// "tool_constraints_xvfb.png" (the Slope row in its tab).
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_window.hpp"
#include "app/cli/window_main.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_session.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

std::vector<float> all_heights(const core::TerrainProject& p) { return p.heights_rect(0, 0, p.width, p.depth); }

// Heights compared bit for bit: an undo that restores a value by arithmetic would pass `==` on
// most floats and still be wrong.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](float x, float y) {
           return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y);
         });
}

// The centre of a control.
ImVec2 centre(const widgets::NamedControl& c) { return ImVec2((c.min.x + c.max.x) * 0.5f, (c.min.y + c.max.y) * 0.5f); }

using Session = test::WindowSession;

TEST(MapToolsXvfb, GlobalPainterAsksEnterPaintsEveryCellAndCtrlZRestoresThem) {
  Session s;
  const auto shot = test::kept_output_dir() / "global_paint_question_xvfb.png";
  bool asked = false, shot_taken = false;
  std::vector<uint8_t> before, painted, restored;
  std::optional<widgets::NamedControl> view;

  const auto ready = [&](int number) {
    if (number == 3) test::activate_tab(s.app(), Tab::View2D);
    if (number < 5 || s.app().project_mut() == nullptr) return false;
    view = widgets::find_named("view2d");
    return view && test::colours_in(*s.frame, *view) >= 8;
  };
  const auto start = [&] {
    // Material 1 is what the Layers tab would make active; the map starts all material 0.
    core::TerrainProject& p = *s.app().project_mut();
    if (p.materials.size() < 2) p.materials.push_back(p.materials.front());
    s.app().tools.active_layer = active::Material{1};
    before = test::surfaces(p);
    s.steps.click([&] {
      const auto button = test::named_inside("Global paint", *view);
      return button ? centre(*button) : ImVec2(-1, -1);
    });
    s.script.then([&] {
      asked = s.app().dialogs.global_paint_confirm;
      return true;
    });
    s.script.wait(3);  // the question has settled in place
    s.script.then([&] {
      test::save_screenshot(*s.frame, shot);
      shot_taken = true;
      return true;
    });
    s.steps.chord({XK_Return});
    s.project_free();
    s.script.then([&] {
      painted = test::surfaces(*s.app().project);
      return true;
    });
    s.steps.chord({XK_Control_L, XK_z});
    s.project_free();
    s.script.then([&] {
      restored = test::surfaces(*s.app().project);
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 2000, ready, start));
  ASSERT_TRUE(s.started) << "the 2D view drew the map";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_TRUE(asked) << "the palette's button asked the question";
  EXPECT_TRUE(shot_taken);
  ASSERT_FALSE(before.empty());
  EXPECT_NE(std::count(before.begin(), before.end(), uint8_t{1}), static_cast<ptrdiff_t>(before.size()));
  ASSERT_EQ(painted.size(), before.size());
  EXPECT_EQ(std::count(painted.begin(), painted.end(), uint8_t{1}), static_cast<ptrdiff_t>(painted.size()))
      << "Enter painted material 1 on every cell";
  EXPECT_EQ(restored, before) << "Ctrl+Z put every cell back";
}

TEST(MapToolsXvfb, ErosionBlockErodesA512MapOnItsWorkerAndCtrlZRestoresEveryHeight) {
  Session s;
  const auto shot = test::kept_output_dir() / "erosion_options_xvfb.png";
  std::optional<widgets::NamedControl> view;
  std::optional<Tool> picked;
  std::vector<float> before, eroded, restored;
  bool job_seen = false, shot_taken = false;
  size_t undo_before = 0, steps = 0;

  bool asked_for_map = false;
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (!asked_for_map && number >= 5 && a.project_mut() != nullptr) {
      asked_for_map = true;
      NewProjectSettings settings = a.default_new_project_settings();
      settings.width = settings.length = 512;
      a.new_project(settings);
    }
    if (!asked_for_map || a.project_mut() == nullptr || a.project->width != 512) return false;
    view = widgets::find_named("view3d");
    return view && test::colours_in(*s.frame, *view) >= 8;
  };
  const auto start = [&] {
    s.steps.click([&] {
      const auto button = test::named_inside("Erosion", *view);
      return button ? centre(*button) : ImVec2(-1, -1);
    });
    s.project_free();
    s.script.then([&] {
      picked = s.app().tools.tool;
      before = all_heights(*s.app().project);
      undo_before = s.app().undo.undo_count();
      test::save_screenshot(*s.frame, shot);
      shot_taken = true;
      return true;
    });
    s.steps.click([&] {
      const auto button = widgets::find_named(s.app().locale.get("dialog_erosion.apply_all").view());
      return button ? centre(*button) : ImVec2(-1, -1);
    });
    s.script.then([&] { return job_seen && !s.app().jobs.erosion.has_value() && s.app().project_mut() != nullptr; });
    s.script.then([&] {
      eroded = all_heights(*s.app().project);
      steps = s.app().undo.undo_count() - undo_before;
      return true;
    });
    s.steps.chord({XK_Control_L, XK_z});
    s.project_free();
    s.script.then([&] {
      restored = all_heights(*s.app().project);
      s.close();
      return true;
    });
  };
  // A small map's job can start and end between two script steps: every frame looks for it.
  s.every_frame = [&] { job_seen = job_seen || s.app().jobs.erosion.has_value(); };
  // Under the sanitizers the erosion of 512 × 512 cells takes a while: the limit is generous.
  ASSERT_TRUE(s.run({.tools_panel = true}, 20000, ready, start));
  ASSERT_TRUE(s.started) << "the 512 × 512 map was made and drawn";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_EQ(picked, Tool::Erosion) << "the palette's button picked the tool";
  EXPECT_TRUE(shot_taken);
  EXPECT_TRUE(job_seen) << "the button started the worker";
  ASSERT_EQ(before.size(), 512u * 512u);
  ASSERT_EQ(eroded.size(), before.size());
  EXPECT_FALSE(same_bits(eroded, before)) << "the erosion changed the heights";
  EXPECT_EQ(steps, 1u) << "the whole-map erosion is one undo step";
  EXPECT_TRUE(same_bits(restored, before)) << "Ctrl+Z restored every height bit for bit";
}

TEST(MapToolsXvfb, ASlopeRowAddedInItsTabKeepsARaiseStrokeOffTheSteepCells) {
  Session s;
  const auto shot = test::kept_output_dir() / "tool_constraints_xvfb.png";
  std::optional<widgets::NamedControl> view2d;
  int made_at = 0;  // the frame that first saw the new map
  std::optional<Tool> picked;
  std::vector<core::brush::ConstraintRow> rows;
  std::vector<float> before, raised;
  std::vector<float> slope_before;
  uint64_t ramp_from = 0;  // the first column of the ramp
  bool shot_taken = false, asked_for_map = false;

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (!asked_for_map && number >= 5 && a.project_mut() != nullptr) {
      asked_for_map = true;
      NewProjectSettings settings = a.default_new_project_settings();
      settings.width = settings.length = 512;  // the smallest side a new map has
      settings.terrain = TerrainKind::Flat;
      settings.min_height = -64;
      settings.flat_height = -60;
      settings.sea_level = -64;
      a.new_project(settings);
    }
    if (!asked_for_map || a.project_mut() == nullptr || a.project->width != 512) return false;
    if (made_at == 0) made_at = number;
    view2d = widgets::find_named("view2d");
    // A flat map draws in one colour: a few frames after it came are enough for the views.
    return view2d && widgets::find_named(a.locale.get("constraints.slope").view()) && number > made_at + 10;
  };
  // The drag crosses the view's middle, left to right.
  const auto from = [&] {
    return ImVec2(view2d->min.x + (view2d->max.x - view2d->min.x) * 0.46f,
                  view2d->min.y + (view2d->max.y - view2d->min.y) * 0.5f);
  };
  const ImVec2 step(6.0f, 0.0f);
  const auto start = [&] {
    // A ramp rising 3 blocks a cell (72°) from the column under the drag's middle eastward; flat
    // ground west of it.
    s.script.then([&] {
      core::TerrainProject& p = *s.app().project_mut();
      const ImVec2 mid(from().x + step.x * 5.0f, from().y);
      ramp_from = test::view2d_cell(s.app(), *view2d, mid)[0];
      for (uint64_t z = 0; z < p.depth; ++z) {
        for (uint64_t x = ramp_from; x < p.width; ++x) {
          p.set_height_at(x + z * p.width, std::min(-60.0f + 3.0f * static_cast<float>(x - ramp_from + 1), 319.0f));
        }
      }
      return true;
    });
    s.steps.click([&] {
      const auto button = widgets::find_named(s.app().locale.get("constraints.slope").view());
      return button ? centre(*button) : ImVec2(-1, -1);
    });
    // Ctrl+click turns the maximum's drag field into a text field with its text selected.
    s.script.then([&] {
      const auto max = widgets::find_named(s.app().locale.get("constraints.max").view());
      if (!max) return false;
      const ImVec2 at = centre(*max);
      test::move_pointer(s.w(), at.x, at.y);
      return true;
    });
    s.script.wait(2);
    s.script.then([&] { test::send_key(s.w(), XK_Control_L, true); return true; });
    s.script.then([&] {
      const ImVec2 at = centre(*widgets::find_named(s.app().locale.get("constraints.max").view()));
      test::send_button(s.w(), true, at.x, at.y);
      return true;
    });
    s.script.then([&] {
      const ImVec2 at = centre(*widgets::find_named(s.app().locale.get("constraints.max").view()));
      test::send_button(s.w(), false, at.x, at.y);
      return true;
    });
    s.script.then([&] { test::send_key(s.w(), XK_Control_L, false); return true; });
    s.script.wait(2);
    s.steps.type("30");
    s.steps.chord({XK_Return});
    s.script.then([&] {
      rows = s.app().tools.tool_constraints.rows;
      test::save_screenshot(*s.frame, shot);
      shot_taken = true;
      return true;
    });
    s.steps.click([&] {
      const auto button = test::named_inside("Raise", *view2d);
      return button ? centre(*button) : ImVec2(-1, -1);
    });
    s.project_free();
    s.script.then([&] {
      picked = s.app().tools.tool;
      const core::TerrainProject& p = *s.app().project;
      before = all_heights(p);
      slope_before.resize(p.cells());
      for (uint64_t z = 0; z < p.depth; ++z) {
        for (uint64_t x = 0; x < p.width; ++x) slope_before[x + z * p.width] = p.slope_deg(x, z);
      }
      return true;
    });
    s.steps.drag(from(), step, 10);
    s.project_free();
    s.script.then([&] {
      raised = all_heights(*s.app().project);
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 3000, ready, start));
  ASSERT_TRUE(s.started) << "the 512 × 512 map was made and drawn";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_TRUE(shot_taken);
  ASSERT_EQ(rows.size(), 1u) << "the Slope button added one row";
  const auto* slope = std::get_if<core::brush::row::Slope>(&rows[0]);
  ASSERT_NE(slope, nullptr);
  EXPECT_FLOAT_EQ(slope->min, 0.0f);
  EXPECT_FLOAT_EQ(slope->max, 30.0f) << "the typed maximum";
  EXPECT_EQ(picked, Tool::Raise);
  ASSERT_EQ(raised.size(), before.size());
  ASSERT_GT(ramp_from, 0u);
  const uint64_t width = 512;
  size_t flat_raised = 0, steep_seen = 0, steep_changed = 0;
  for (uint64_t c = 0; c < before.size(); ++c) {
    const uint64_t x = c % width;
    if (slope_before[c] == 0.0f && x + 1 < ramp_from && raised[c] > before[c]) ++flat_raised;
    // A raised flat cell beside the ramp lowers the slope of the ramp's first cells, and so on
    // up the ramp: the cells a few columns in stay steep whatever the stroke did beside them.
    if (x >= ramp_from + 6 && x < ramp_from + 100 && slope_before[c] > 60.0f) {
      ++steep_seen;
      if (std::bit_cast<uint32_t>(raised[c]) != std::bit_cast<uint32_t>(before[c])) ++steep_changed;
    }
  }
  EXPECT_GT(flat_raised, 0u) << "the stroke raised the flat ground";
  EXPECT_GT(steep_seen, 0u);
  EXPECT_EQ(steep_changed, 0u) << "the Slope row kept the stroke off the steep cells";
}

}  // namespace
}  // namespace quarrend::app
