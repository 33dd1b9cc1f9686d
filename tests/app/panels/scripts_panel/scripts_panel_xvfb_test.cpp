// The Scripts tab in the real window under a private X server, every step a pointer or key event
// sent through X: on a 512 × 512 map in the default layout, "Raise / lower all" is chosen in the
// tab's list and run; the tab shows the pass's progress bar, the cell under the pointer in the 2D
// view reads 8 higher once the pass is adopted, and Ctrl+Z brings it back. The screenshot of the
// running tab is kept beside the test binary ("scripts_tab_running_xvfb.png") for a person to
// look at.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>

#include "app/quarrend_app.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_session.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

ImVec2 centre(const widgets::NamedControl& c) { return ImVec2((c.min.x + c.max.x) * 0.5f, (c.min.y + c.max.y) * 0.5f); }

// A point inside the named control this frame, 4 points below its top edge; off the window when
// it is not drawn.
ImVec2 centre_of(std::string_view name) {
  const std::optional<widgets::NamedControl> c = widgets::find_named(name);
  return c ? ImVec2(centre(*c).x, c->min.y + 4.0f) : ImVec2(-1, -1);
}

TEST(ScriptsPanelXvfb, RaiseAllRunsFromTheTabAndCtrlZRestoresTheHeights) {
  test::WindowSession s;
  // The data folder as the program's start lays it out, with the installed example scripts.
  ASSERT_TRUE(startup::init_app_dirs());
  const auto shot = test::kept_output_dir() / "scripts_tab_running_xvfb.png";
  std::optional<widgets::NamedControl> view;
  bool asked_for_map = false, progress_seen = false;
  std::optional<std::string> chosen;
  // The height the status bar's read-out shows for the hovered cell: before, after, undone.
  std::optional<float> before, after, undone;
  const auto hovered_height = [&]() -> std::optional<float> {
    const QuarrendApp& a = s.app();
    if (!a.hovered_cell || a.hovered_view != ViewKind::TwoD) return std::nullopt;
    const auto [x, z] = *a.hovered_cell;
    return a.project->height_at(static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * a.project->width);
  };
  const auto hover_view = [&] {
    s.script.then([&] {
      test::move_pointer(s.w(), centre(*view).x, centre(*view).y);
      return true;
    });
    s.script.wait(3);
  };

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (!asked_for_map && number >= 5 && a.project_mut() != nullptr) {
      asked_for_map = true;
      NewProjectSettings settings = a.default_new_project_settings();
      settings.width = settings.length = 512;
      a.new_project(settings);
    }
    if (!asked_for_map || a.project_mut() == nullptr || a.project->width != 512) return false;
    test::activate_tab(a, Tab::View2D);
    test::activate_tab(a, Tab::Scripts);
    view = widgets::find_named("view2d");
    return view && test::colours_in(*s.frame, *view) >= 8 && widgets::find_named("scripts_combo");
  };
  const auto start = [&] {
    hover_view();
    s.script.then([&] {
      before = hovered_height();
      return true;
    });
    s.steps.click([] { return centre_of("scripts_combo"); });
    s.steps.click([] { return centre_of("Raise / lower all"); });
    s.script.then([&] {
      const auto& tab = s.app().scripts_tab;
      if (tab.selected_script) chosen = tab.scripts[*tab.selected_script].file_name;
      return true;
    });
    s.script.wait(3);  // the chosen script's rows have settled in place
    s.steps.click([&] { return centre_of(s.app().locale.get("scripts.run").view()); });
    s.script.then([&] { return progress_seen && !s.app().jobs.script && !s.app().scripts_tab.script_run; });
    hover_view();
    s.script.then([&] {
      after = hovered_height();
      return true;
    });
    s.steps.chord({XK_Control_L, XK_z});
    s.project_free();
    s.script.wait(2);
    s.script.then([&] {
      undone = hovered_height();
      s.close();
      return true;
    });
  };
  // The first frame that draws the progress bar is the screenshot.
  s.every_frame = [&] {
    if (!progress_seen && widgets::find_named("script_progress")) {
      progress_seen = true;
      test::save_screenshot(*s.frame, shot);
    }
  };
  ASSERT_TRUE(s.run({}, 3000, ready, start));
  ASSERT_TRUE(s.started) << "the 512 × 512 map was made and drawn with the Scripts tab";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_EQ(chosen, "raise_all.rhai") << "the list's entry chose the script";
  EXPECT_TRUE(progress_seen) << "the tab showed the running pass";
  ASSERT_TRUE(before && after && undone) << "the pointer was over the 2D view";
  EXPECT_FLOAT_EQ(*after, *before + 8.0f);
  EXPECT_FLOAT_EQ(*undone, *before);
  EXPECT_TRUE(std::filesystem::exists(shot));
}

}  // namespace
}  // namespace quarrend::app
