// The script editor in the real window under a private X server, every step a pointer or key
// event sent through X: in the default layout with the example scripts installed, the Scripts
// tab's "New" opens the editor on the template; a line typed after its end and "Save" write the
// file; a click back into the code, a second line and "Save & reload" write it again, list it
// among the scripts, choose the first script and leave the tab's message empty. Kept beside the
// test binary for a person to look at: "scripts_tab_default_xvfb.png" (the tab in the default
// layout, its Run row in view) and "script_editor_xvfb.png" (the editor before the first save).
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "app/quarrend_app.hpp"
#include "app/windows/script_editor/editor_dialog.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

// A point inside the named control this frame; off the window when it is not drawn.
ImVec2 centre_of(std::string_view name) {
  const std::optional<widgets::NamedControl> c = widgets::find_named(name);
  return c ? test::centre(*c) : ImVec2(-1, -1);
}

// True when the named control lies whole inside the body of the Scripts tab's leaf.
bool row_in_view(QuarrendApp& a, std::string_view name) {
  const std::optional<widgets::NamedControl> c = widgets::find_named(name);
  const auto at = a.dock_area.dock->find(Tab::Scripts);
  const dock::Tree* tree = at ? a.dock_area.dock->tree(at->surface) : nullptr;
  const dock::Leaf* leaf = tree ? tree->leaf(at->node) : nullptr;
  if (!c || !leaf) return false;
  const dock::Rect& body = leaf->viewport;
  return c->min.x >= body.min.x && c->max.x <= body.max.x && c->min.y >= body.min.y && c->max.y <= body.max.y;
}

TEST(ScriptEditorXvfb, TheTabsNewOpensTheTemplateAndSaveAndReloadListsTheTypedScript) {
  test::WindowSession s;
  // The data folder as the program's start lays it out, with the installed example scripts.
  ASSERT_TRUE(startup::init_app_dirs());
  fs::path path;
  std::string in_editor, saved_message, reloaded_message;
  std::optional<std::string> opened_on;
  bool run_in_view = false, shot = false;
  std::optional<size_t> chosen_after_reload;
  size_t listed_before = 0;
  bool listed_after = false;
  std::string saved_file;
  const auto ready = [&](int number) {
    if (number < 4) return false;
    test::activate_tab(s.app(), Tab::Scripts);
    const auto& tab = s.app().scripts_tab;
    return !tab.scripts.empty() && widgets::find_named("New") && widgets::find_named("scripts_combo");
  };
  const auto start = [&] {
    s.script.wait(3);  // the tab's rows have settled in place
    s.script.then([&] {
      // The whole Run row lies inside the body of the tab's leaf in the default layout.
      run_in_view = row_in_view(s.app(), s.app().locale.get("scripts.run").view()) && row_in_view(s.app(), "New");
      listed_before = s.app().scripts_tab.scripts.size();
      test::save_screenshot(*s.frame, test::kept_output_dir() / "scripts_tab_default_xvfb.png");
      return true;
    });
    s.steps.click([] { return centre_of("New"); });
    s.script.then([&] {
      if (!s.app().dialogs.script_editor) return false;
      path = s.app().dialogs.script_editor->path;
      opened_on = s.app().dialogs.script_editor->text();
      return true;
    });
    s.script.wait(3);
    // To the end of the text, the empty line after the last brace.
    s.steps.chord({XK_Control_L, XK_End});
    s.steps.type("let extra = 1;");
    s.script.then([&] {
      in_editor = s.app().dialogs.script_editor->text();
      test::save_screenshot(*s.frame, test::kept_output_dir() / "script_editor_xvfb.png");
      shot = true;
      return true;
    });
    s.click_named("Save");
    s.script.then([&] { return !s.app().dialogs.script_editor->modified; });
    s.script.then([&] {
      saved_message = s.app().scripts_tab.script_message;
      saved_file = test::read_file(path);
      return true;
    });
    // The button took the keyboard: a click into the code gives it back, then to the end again.
    s.click_named("script_code");
    s.steps.chord({XK_Control_L, XK_End});
    s.steps.type(" let more = 2;");
    s.click_named("Save & reload");
    s.script.then([&] { return !s.app().dialogs.script_editor->modified; });
    s.script.then([&] {
      // Read while the window's application still exists: closing ends it.
      const auto& tab = s.app().scripts_tab;
      listed_after = std::any_of(tab.scripts.begin(), tab.scripts.end(), [&](const scripting::LoadedScript& script) {
        return script.path == path && !script.error;
      });
      chosen_after_reload = tab.selected_script;
      reloaded_message = tab.script_message;
      in_editor = s.app().dialogs.script_editor->text();
      s.close();
      return true;
    });
  };
  // The 2D view in front: the 3D view of the start's map makes every frame slow on a software
  // renderer, and this session types a key a frame.
  ASSERT_TRUE(s.run(test::FirstFrame{.front_tab = Tab::View2D}, 1200, ready, start));
  ASSERT_TRUE(s.started) << "the Scripts tab showed the installed examples";
  EXPECT_TRUE(run_in_view) << "the default layout shows the tab's Run row";
  EXPECT_TRUE(shot);
  EXPECT_EQ(path.filename(), "new_script.rhai");
  EXPECT_EQ(path.parent_path().filename(), "scripts");
  EXPECT_EQ(opened_on, std::string(script_editor::new_script_template()));
  EXPECT_EQ(saved_file, std::string(script_editor::new_script_template()) + "let extra = 1;");
  EXPECT_EQ(saved_message, "Script saved.");
  EXPECT_EQ(in_editor, std::string(script_editor::new_script_template()) + "let extra = 1; let more = 2;");
  EXPECT_EQ(test::read_file(path), in_editor);
  EXPECT_TRUE(listed_after) << "the reload listed the new script";
  EXPECT_GT(listed_before, 0u);
  EXPECT_EQ(chosen_after_reload, 0u) << "the reload chose the first script";
  EXPECT_EQ(reloaded_message, "");
}

}  // namespace
}  // namespace quarrend::app
