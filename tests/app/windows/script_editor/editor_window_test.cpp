// The script editor's window in a headless GUI: its title, the code scheme of each theme variant,
// and, in the application's frame, "New" with typed text saved by a click, and a refused save
// whose message is drawn in the error colour.
#include "app/windows/script_editor/editor_window.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/kit/code_editor/palette.hpp"
#include "app/kit/widgets/kit_frame.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app::script_editor {
namespace {

namespace fs = std::filesystem;
using widgets::test_kit::painted;

ImU32 col(code_editor::Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

TEST(ScriptEditorWindow, TitleNamesTheFileAfterAnEmDashWithAStarWhileUnsaved) {
  ScriptEditorDialog d("/s/new_script_3.rhai", "new_script_3.rhai", "");
  EXPECT_EQ(window_title("Script editor", d), "Script editor \xe2\x80\x94 new_script_3.rhai");
  d.modified = true;
  EXPECT_EQ(window_title("Script editor", d), "Script editor \xe2\x80\x94 new_script_3.rhai*");
}

TEST(ScriptEditorWindow, DrawsTheCodeInTheGruvboxSchemeOfTheThemesVariant) {
  struct Case {
    const char* theme;
    const code_editor::CodePalette& shown;
    const code_editor::CodePalette& not_shown;
  };
  const Case cases[] = {{"dark", code_editor::gruvbox_palette(), code_editor::gruvbox_light_palette()},
                        {"light", code_editor::gruvbox_light_palette(), code_editor::gruvbox_palette()}};
  const core::localization::Locale locale = core::localization::Locale::from_lang("en");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    test::HeadlessGui gui(1.0f, c.theme);
    ScriptEditorDialog d("/s/a.rhai", "a.rhai", "let x = 1;");
    gui.new_frame();
    EXPECT_EQ(draw_window(d, locale, nullptr), EditorAction::None);
    gui.end_frame();
    EXPECT_TRUE(painted(col(c.shown.background)));
    EXPECT_FALSE(painted(col(c.not_shown.background)));
    EXPECT_FALSE(d.modified);
  }
}

struct EditorApp : test::AppFixture {
  EditorApp() { app->splash.show = false; }
  ImGuiWindow* window() const { return ImGui::FindWindowByName("###script_editor"); }
  // The centre of the window's button with that label, as the last frame drew it.
  static ImVec2 button(std::string_view label) {
    const std::optional<widgets::NamedControl> c = widgets::find_named(label);
    EXPECT_TRUE(c) << label;
    return c ? widgets::test_kit::centre(c->min, c->max) : ImVec2(-1, -1);
  }
  void click(ImVec2 at) {
    gui.io().MousePos = at;
    frame();
    gui.io().MouseDown[0] = true;
    frame();
    gui.io().MouseDown[0] = false;
    frame();
  }
};

TEST(ScriptEditorWindow, NewOpensTheTemplateUnderAFreeNameAndSaveWritesTheTypedText) {
  EditorApp f;
  const fs::path scripts = f.data_folder() / "scripts";
  fs::create_directories(scripts);
  test::write_file(scripts / "new_script.rhai", "// one\n");
  test::write_file(scripts / "new_script_2.rhai", "// two\n");
  f.app->new_script();
  f.frame();
  ASSERT_NE(f.window(), nullptr);
  EXPECT_STREQ(f.window()->Name, "Script editor \xe2\x80\x94 new_script_3.rhai*###script_editor");

  // The editor has the keyboard from the start.
  f.gui.io().AddInputCharactersUTF8("// mine ");
  f.frame();
  ASSERT_TRUE(f.app->dialogs.script_editor);
  const std::string typed = f.app->dialogs.script_editor->text();
  EXPECT_EQ(typed, "// mine " + std::string(new_script_template()));

  f.click(f.button("Save"));
  ASSERT_TRUE(f.app->dialogs.script_editor);
  EXPECT_FALSE(f.app->dialogs.script_editor->modified);
  EXPECT_EQ(test::read_file(scripts / "new_script_3.rhai"), typed);
  EXPECT_EQ(f.app->scripts_tab.script_message, "Script saved.");
  EXPECT_FALSE(f.app->scripts_tab.script_message_is_error);

  f.click(f.button("Close"));
  EXPECT_FALSE(f.app->dialogs.script_editor);
}

// The Scripts tab's requests open the editor; "Save & reload" lists the saved file, leaves the
// tab's message empty and chooses the first script again.
TEST(ScriptEditorWindow, TheTabsNewAndEditOpenItAndSaveAndReloadListsTheFile) {
  EditorApp f;
  const fs::path scripts = f.data_folder() / "scripts";
  fs::create_directories(scripts);
  const std::string b = "fn meta() { #{ name: \"B\" } }\nfn apply(map, p) {}\n";
  test::write_file(scripts / "b.rhai", b);
  f.app->reload_scripts();
  ASSERT_EQ(f.app->scripts_tab.scripts.size(), 1u);

  f.app->answer_script_editor_request({scripts_panel::ScriptEditorRequest::Kind::Edit, 0});
  ASSERT_TRUE(f.app->dialogs.script_editor);
  EXPECT_EQ(f.app->dialogs.script_editor->text(), b);

  f.app->answer_script_editor_request({});
  f.frame();
  ASSERT_TRUE(f.app->dialogs.script_editor);
  EXPECT_EQ(f.app->dialogs.script_editor->path, scripts / "new_script.rhai");
  f.app->scripts_tab.selected_script.reset();
  f.click(f.button("Save & reload"));
  EXPECT_TRUE(fs::exists(scripts / "new_script.rhai"));
  ASSERT_EQ(f.app->scripts_tab.scripts.size(), 2u);
  EXPECT_EQ(f.app->scripts_tab.scripts[1].file_name, "new_script.rhai");
  EXPECT_EQ(f.app->scripts_tab.selected_script, 0u);
  EXPECT_EQ(f.app->scripts_tab.script_message, "");
}

TEST(ScriptEditorWindow, ARefusedSaveShowsTheCompilersMessageInTheErrorColour) {
  EditorApp f;
  f.app->new_script();
  f.app->dialogs.script_editor->code.state.set_text("fn meta() { #{} }\n");
  f.frame();
  const ImU32 error = theme::tk().error.u32();
  EXPECT_FALSE(painted(error));
  f.click(f.button("Save"));
  ASSERT_TRUE(f.app->dialogs.script_editor);
  ASSERT_TRUE(f.app->dialogs.script_editor->error);
  EXPECT_NE(f.app->dialogs.script_editor->error->find("apply"), std::string::npos);
  // The message shows from the frame after the click.
  f.frame();
  EXPECT_TRUE(painted(error));
  EXPECT_FALSE(fs::exists(f.app->dialogs.script_editor->path));
  EXPECT_TRUE(f.app->dialogs.script_editor->modified);
}

}  // namespace
}  // namespace quarrend::app::script_editor
