// The script editor's state without a window: the free name of a new script, the template it
// starts from (which loads and runs), opening loaded scripts, and saving with its hooks.
#include "app/windows/script_editor/editor_dialog.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "scripting/script_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::script_editor {
namespace {

namespace fs = std::filesystem;

using test::read_file;
using test::write_file;
namespace st = scripting::test;

TEST(NewScript, TakesTheFirstNameNoEntryHas) {
  struct Case {
    std::vector<const char*> present;
    const char* chosen;
  };
  const std::vector<Case> cases = {
      {{}, "new_script.rhai"},
      {{"new_script.rhai"}, "new_script_2.rhai"},
      {{"new_script.rhai", "new_script_2.rhai"}, "new_script_3.rhai"},
      // A gap is filled before the numbers go on.
      {{"new_script_2.rhai"}, "new_script.rhai"},
      // A folder of that name is an entry too.
      {{"new_script.rhai/"}, "new_script_2.rhai"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    for (const char* name : c.present) {
      if (std::string_view(name).ends_with('/')) fs::create_directory(dir / std::string(name));
      else write_file(dir / name, "x");
    }
    EXPECT_EQ(free_new_script_path(dir.path()), dir / c.chosen) << c.chosen;
  }
  // A link whose target is gone still holds its name.
  test::TempDir dir;
  fs::create_symlink(dir / "gone.rhai", dir / "new_script.rhai");
  EXPECT_EQ(free_new_script_path(dir.path()), dir / "new_script_2.rhai");
}

TEST(NewScript, OpensTheTemplateModifiedInTheScriptsFolderWithoutWritingIt) {
  test::TempDir data;
  const fs::path folder = data / "nested" / "scripts";
  std::optional<ScriptEditorDialog> made = new_script(data / "nested");
  ASSERT_TRUE(made);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(made->path, folder / "new_script.rhai");
  EXPECT_EQ(made->file_name, "new_script.rhai");
  EXPECT_EQ(made->text(), new_script_template());
  EXPECT_TRUE(made->modified);
  EXPECT_FALSE(made->error);
  EXPECT_FALSE(fs::exists(made->path));
  // A data folder whose scripts folder cannot be made still gives an editor; saving reports it.
  write_file(data / "plain", "not a folder");
  made = new_script(data / "plain");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->path, data / "plain" / "scripts" / "new_script.rhai");

  EXPECT_FALSE(new_script(std::nullopt));
}

TEST(NewScript, TheTemplateLoadsAndRaisesEveryCellByItsAmount) {
  const std::string_view text = new_script_template();
  EXPECT_EQ(text.size(), 610u);
  EXPECT_TRUE(text.starts_with("// Nouveau script Quarrend (Rhai).\n// Voir les scripts d'exemple pour l'API complete.\n\n"));
  EXPECT_TRUE(text.ends_with("}\n"));
  EXPECT_NE(text.find("\"Traitement\u2026\""), std::string_view::npos);

  scripting::ScriptEngine engine = scripting::ScriptEngine::make(st::test_host());
  EXPECT_EQ(engine.validate(text), std::nullopt);
  scripting::LoadedScript s = engine.load_source("new_script.rhai", text);
  ASSERT_FALSE(s.error) << *s.error;
  EXPECT_EQ(s.name, "Mon script");
  EXPECT_EQ(s.description, "Decrivez ici ce que fait le script.");
  EXPECT_TRUE(s.undoable);
  ASSERT_EQ(s.params.size(), 1u);
  EXPECT_EQ(s.params[0].id, "amount");
  EXPECT_EQ(s.params[0].label, "Quantite");
  ASSERT_EQ(s.values.size(), 1u);
  EXPECT_EQ(s.values[0], scripting::ParamValue(int64_t{10}));

  scripting::ScriptRunInputs in{s.params, {scripting::ParamValue(int64_t{7})}, nullptr, 0, nullptr, false};
  scripting::ScriptEvent e = scripting::ScriptEngine::run_in_thread(
      s.source, st::project(3, 2), std::make_shared<scripting::api::ScriptProgress>(), in, st::test_host());
  ASSERT_TRUE(std::holds_alternative<scripting::ScriptSuccess>(e)) << std::get<scripting::ScriptFailure>(e).error;
  const core::TerrainProject& p = std::get<scripting::ScriptSuccess>(e).project;
  for (uint64_t i = 0; i < p.cells(); ++i) EXPECT_EQ(p.height_at(i), 71.0f) << i;
}

scripting::LoadedScript loaded(fs::path path, std::string source) {
  scripting::LoadedScript s;
  s.file_name = path.filename().string();
  s.path = std::move(path);
  s.source = std::move(source);
  return s;
}

TEST(OpenScriptEditor, TakesTheSourceElseTheFileAsItIsNowElseNothing) {
  test::TempDir dir;
  write_file(dir / "on_disk.rhai", "fn apply(map, p) { }\n");
  write_file(dir / "latin1.rhai", "// caf\xe9\n");
  ASSERT_EQ(mkfifo((dir / "pipe.rhai").c_str(), 0600), 0);
  const std::vector<scripting::LoadedScript> scripts = {
      loaded(dir / "kept.rhai", "// the source loaded\n"),
      // Unreadable when the list was loaded, readable now.
      loaded(dir / "on_disk.rhai", ""),
      loaded(dir / "missing.rhai", ""),
      loaded(dir / "latin1.rhai", ""),
      // A folder where the file should be.
      loaded(dir.path(), ""),
      // A pipe: opening it for reading would wait for a writer.
      loaded(dir / "pipe.rhai", ""),
  };
  const std::vector<std::string> texts = {"// the source loaded\n", "fn apply(map, p) { }\n", "", "", "", ""};
  for (size_t i = 0; i < scripts.size(); ++i) {
    std::optional<ScriptEditorDialog> slot = ScriptEditorDialog("/before.rhai", "before.rhai", "old");
    slot->modified = true;
    open_script_editor(slot, scripts, i);
    ASSERT_TRUE(slot) << i;
    EXPECT_EQ(slot->text(), texts[i]) << i;
    EXPECT_EQ(slot->path, scripts[i].path) << i;
    EXPECT_EQ(slot->file_name, scripts[i].file_name) << i;
    EXPECT_FALSE(slot->modified) << i;
    EXPECT_FALSE(slot->error) << i;
  }
  std::optional<ScriptEditorDialog> slot = ScriptEditorDialog("/before.rhai", "before.rhai", "old");
  open_script_editor(slot, scripts, scripts.size());
  EXPECT_EQ(slot->file_name, "before.rhai");
  std::optional<ScriptEditorDialog> none;
  open_script_editor(none, {}, 0);
  EXPECT_FALSE(none);
}

// Hooks with the real compiler that count what they were told.
struct Recorder {
  scripting::ScriptEngine engine = scripting::ScriptEngine::make(st::test_host());
  std::vector<std::string> messages;
  int reloads = 0;
  ScriptEditorHooks hooks() {
    ScriptEditorHooks h;
    h.validate = [this](std::string_view source) { return engine.validate(source); };
    h.saved = [this](std::string m) { messages.push_back(std::move(m)); };
    h.reload_scripts = [this] { ++reloads; };
    h.saved_text = "saved!";
    return h;
  }
};

constexpr std::string_view kGood = "fn apply(map, p) {\n    map.add_height(0, 0, 1);\n}\n";

TEST(ScriptEditorSave, WritesOnlyACompilingTextAndTellsTheOwner) {
  struct Case {
    const char* what;
    std::string_view text;
    EditorAction action;
    bool target_in_missing_folder;
    bool written;
    const char* error_part;  // in the shown error when not written
    int reloads;
  };
  const std::vector<Case> cases = {
      {"save", kGood, EditorAction::Save, false, true, "", 0},
      {"save and reload", kGood, EditorAction::SaveReload, false, true, "", 1},
      {"no entry point", "fn meta() { #{} }\n", EditorAction::Save, false, false, "apply", 0},
      {"syntax error", "fn apply(map, p) { let = ; }\n", EditorAction::SaveReload, false, false, "", 0},
      {"write error", kGood, EditorAction::SaveReload, true, false, "No such file or directory", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path path = c.target_in_missing_folder ? dir / "gone" / "s.rhai" : dir / "s.rhai";
    if (!c.target_in_missing_folder) write_file(path, "// as it was\n");
    Recorder r;
    std::optional<ScriptEditorDialog> slot = ScriptEditorDialog(path, "s.rhai", c.text);
    slot->modified = true;
    slot->error = "an older error";
    apply_action(slot, c.action, r.hooks());
    ASSERT_TRUE(slot);
    if (c.written) {
      EXPECT_EQ(read_file(path), c.text);
      EXPECT_FALSE(slot->error);
      EXPECT_FALSE(slot->modified);
      EXPECT_EQ(r.messages, std::vector<std::string>{"saved!"});
    } else {
      ASSERT_TRUE(slot->error);
      EXPECT_NE(*slot->error, "an older error");
      EXPECT_NE(slot->error->find(c.error_part), std::string::npos) << *slot->error;
      EXPECT_TRUE(slot->modified);
      EXPECT_TRUE(r.messages.empty());
      if (c.target_in_missing_folder) {
        EXPECT_FALSE(fs::exists(dir / "gone"));
      } else {
        EXPECT_EQ(read_file(path), "// as it was\n");
      }
      // The text stays for the user to mend.
      EXPECT_EQ(slot->text(), c.text);
    }
    EXPECT_EQ(r.reloads, c.reloads);
    // Only the file: no temporary file is left beside it.
    if (!c.target_in_missing_folder) {
      EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
  }
}

TEST(ScriptEditorSave, CloseDiscardsTheTextAndNoneKeepsIt) {
  test::TempDir dir;
  Recorder r;
  std::optional<ScriptEditorDialog> slot = ScriptEditorDialog(dir / "s.rhai", "s.rhai", kGood);
  slot->modified = true;
  apply_action(slot, EditorAction::None, r.hooks());
  ASSERT_TRUE(slot);
  EXPECT_TRUE(slot->modified);
  apply_action(slot, EditorAction::Close, r.hooks());
  EXPECT_FALSE(slot);
  EXPECT_FALSE(fs::exists(dir / "s.rhai"));
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.reloads, 0);
}

}  // namespace
}  // namespace quarrend::app::script_editor
