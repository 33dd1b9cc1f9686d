// The script editor in the real window under a private X server: a new script opens on the
// template, a line typed with X key events after its end, and "Save" clicked with the pointer
// writes the file. "script_editor_xvfb.png" (before the save) is kept beside the test binary for a
// person to look at.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <string>

#include "app/quarrend_app.hpp"
#include "app/script_editor/editor_dialog.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

TEST(ScriptEditorXvfb, NewScriptTypedIntoAndSavedWithAClick) {
  test::WindowSession s;
  fs::path path;
  std::string in_editor, saved_message;
  bool shot = false;
  const bool ran = s.run({}, 400, [](int number) { return number >= 4; }, [&] {
    s.script.then([&] {
      s.app().new_script();
      path = s.app().dialogs.script_editor->path;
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
      // Read while the window's application still exists: closing ends it.
      saved_message = s.app().scripts_tab.script_message;
      s.close();
      return true;
    });
  });
  ASSERT_TRUE(ran);
  EXPECT_TRUE(shot);
  EXPECT_EQ(path.filename(), "new_script.rhai");
  EXPECT_EQ(in_editor, std::string(script_editor::new_script_template()) + "let extra = 1;");
  EXPECT_EQ(test::read_file(path), in_editor);
  EXPECT_EQ(saved_message, "Script saved.");
}

}  // namespace
}  // namespace quarrend::app
