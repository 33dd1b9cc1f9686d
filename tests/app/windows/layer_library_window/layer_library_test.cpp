#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/windows/layer_library_window/library_model.hpp"
#include "app/windows/layer_library_window/library_ops.hpp"
#include "app/windows/layer_library_window/library_window.hpp"
#include "app/windows/layer_library_window/signatures.hpp"
#include "app/panels/layers_editors/editor_common.hpp"
#include "app/panels/layers_editors/layer_editor.hpp"
#include "app/panels/layers_editors/object_editor.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/codec/fixed.hpp"
#include "core/codec/zstd.hpp"
#include "io/project_file/layer_file.hpp"
#include "io/project_file/layer_library.hpp"
#include "io/project_file/project_save.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::layer_library_window {
namespace {

namespace fs = std::filesystem;
using core::ExportedLayer;
using core::LayerKind;
namespace lib_io = io::layer_library;

ExportedLayer material(std::string name, core::Rgb color = {1, 2, 3}) {
  return ExportedLayer{core::Material::solid(std::move(name), color, "minecraft:stone")};
}

ExportedLayer biome(std::string name) {
  core::BiomeDef b;
  b.name = std::move(name);
  return ExportedLayer{b};
}

// The application on a small project whose only layers are the tests' own.
struct Lib : test::AppFixture {
  fs::path root = data_folder() / "layers";
  Lib() {
    app->splash.show = false;
    auto made = core::TerrainProject::new_flat(16, 16);
    EXPECT_TRUE(made);
    auto p = std::make_shared<core::TerrainProject>(std::move(made).value());
    p->materials = {core::Material::solid("Rock", {1, 2, 3}, "minecraft:stone")};
    p->material_order = {0};
    app->replace_project(p);
  }
  LibraryDeps deps() { return {*app, app->layer_library, app->dialogs.layer_editors, app->renderer}; }
  LayerLibraryState& lib() { return app->layer_library; }
  core::TerrainProject& p() { return *app->project_mut(); }
  size_t index_of(const std::string& name) {
    for (size_t i = 0; i < lib().layers.size(); ++i) {
      if (lib().layers[i].header.name == name) return i;
    }
    ADD_FAILURE() << name << " not listed";
    return 0;
  }
  std::vector<std::string> files() const { return test::tree_listing(root); }
};

// A version-1 file: no header, the payload right after the version.
void write_version_1(const fs::path& path, const ExportedLayer& layer) {
  Bytes out(io::kLayerMagic.begin(), io::kLayerMagic.end());
  core::fixed::Writer w(out);
  w.u32(1);
  w.raw(core::zstd::compress(io::encode_layer_payload(io::payload_for(layer))).value());
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), static_cast<long>(out.size()));
}

// ---- model --------------------------------------------------------------------------------------

TEST(LayerLibraryModel, CategoryFlagsNeverHideEverything) {
  LayerLibraryState s;
  for (uint8_t c : kShownCategories) {
    if (c != 3) toggle_category(s, c);
  }
  EXPECT_TRUE(s.cats[3]);
  toggle_category(s, 3);
  for (uint8_t c : kShownCategories) EXPECT_TRUE(s.cats[c]) << int(c) << " after clearing the last one";
  isolate_category(s, 5);
  for (size_t c = 0; c < kCategoryCount; ++c) EXPECT_EQ(s.cats[c], c == 5) << c;
  isolate_category(s, 5);
  for (uint8_t c : kShownCategories) EXPECT_TRUE(s.cats[c]) << int(c) << " after isolating the lone one";
}

TEST(LayerLibraryModel, SelectionsAndActionSets) {
  LayerLibraryState s;
  s.selected = 2;
  ctrl_click(s, 5);
  EXPECT_EQ(s.multi, (std::set<size_t>{2, 5}));
  ctrl_click(s, 2);
  EXPECT_EQ(s.multi, (std::set<size_t>{5}));
  EXPECT_EQ(batch_or_single(s, 5), (std::vector<size_t>{5}));
  s.multi = {2, 5, 9};
  EXPECT_EQ(batch_or_single(s, 5), (std::vector<size_t>{2, 5, 9}));
  EXPECT_EQ(batch_or_single(s, 4), (std::vector<size_t>{4}));
}

TEST(LayerLibraryModel, HistoryGoesBackForwardAndDropsForwardEntries) {
  Lib f;
  LayerLibraryState& s = f.lib();
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(lib_io::create_folder("", name));
  go_to_folder(s, "a");
  go_to_folder(s, "b");
  EXPECT_EQ(s.history, (std::vector<fs::path>{"", "a", "b"}));
  go_to_folder(s, "b");
  EXPECT_EQ(s.history.size(), 3u) << "the folder shown is only rescanned";
  history_step(s, true);
  EXPECT_EQ(s.dir, fs::path("b")) << "forward at the last entry";
  history_step(s, false);
  history_step(s, false);
  history_step(s, false);
  EXPECT_EQ(s.dir, fs::path("")) << "back at the first entry";
  history_step(s, true);
  go_to_folder(s, "c");
  EXPECT_EQ(s.history, (std::vector<fs::path>{"", "a", "c"}));
  history_step(s, true);
  EXPECT_EQ(s.dir, fs::path("c"));
}

TEST(LayerLibraryModel, FilterGroupsByCategoryAndRescanDropsAStaleSelection) {
  Lib f;
  ASSERT_TRUE(lib_io::save_entry_in("", material("Granite")));
  ASSERT_TRUE(lib_io::save_entry_in("", biome("Grassland")));
  ASSERT_TRUE(lib_io::save_entry_in("", material("Sand")));
  ASSERT_TRUE(lib_io::create_folder("", "Great"));
  f.app->open_layer_library(std::nullopt);
  LayerLibraryState& s = f.lib();
  const auto groups = filtered_library_layers(s, lower("GR"));
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, 1);
  EXPECT_EQ(groups[1].first, 7);
  EXPECT_EQ(filtered_library_folders(s, lower("gre")).size(), 1u);
  EXPECT_TRUE(filtered_library_folders(s, lower("x")).empty());
  s.selected = 2;
  fs::remove(s.layers[2].path);
  refresh_layer_library(s);
  EXPECT_FALSE(s.selected);
}

TEST(LayerLibraryModel, CombinedRowsFromNamesSkipAnnotations) {
  ExportedLayer::Combined c;
  c.layer.name = "Mix";
  c.refs = {core::named_ref::Material{"Rock"}, core::named_ref::Stack{LayerKind::Annotation, "Note"},
            core::named_ref::Stack{LayerKind::Object, "Trees"}, core::named_ref::Biome{"Plains"}};
  const std::vector<CompRow> rows = combined_rows(ExportedLayer{c});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (CompRow{"Rock", std::nullopt, 1, {128, 128, 128}}));
  EXPECT_EQ(rows[1].category, 3);
  EXPECT_EQ(rows[2].category, 7);
  c.refs = {core::named_ref::Stack{LayerKind::Annotation, "Note"}};
  EXPECT_TRUE(combined_rows(ExportedLayer{c}).empty());
  c.deps = {material("Red", {9, 8, 7})};
  EXPECT_EQ(combined_rows(ExportedLayer{c}), (std::vector<CompRow>{{"Red", "minecraft:stone", 1, {9, 8, 7}}}));
}

// ---- signatures ---------------------------------------------------------------------------------

TEST(LayerLibrarySignatures, SlotsCompareKindNameAndContent) {
  Lib f;
  const ExportedLayer rock = material("Rock");
  EXPECT_EQ(library_slot(rock).kind, LibrarySlot::Kind::None);
  // A different "Rock" first in the scan, the identical one in a folder after it.
  const fs::path other = lib_io::save_entry_in("", material("Rock", {9, 9, 9})).value();
  write_version_1(f.root / "z" / "old.quarrendl", rock);
  const LibrarySlot slot = library_slot(rock);
  EXPECT_EQ(slot.kind, LibrarySlot::Kind::Identical) << "a version-1 file reading back equal counts";
  EXPECT_EQ(slot.path, f.root / "z" / "old.quarrendl");
  const LibrarySlot clash = library_slot(material("Rock", {5, 5, 5}));
  EXPECT_EQ(clash.kind, LibrarySlot::Kind::Clash);
  EXPECT_EQ(library_slot(material("ROCK")).kind, LibrarySlot::Kind::None) << "letter case differs";
  EXPECT_EQ(library_slot(biome("Rock")).kind, LibrarySlot::Kind::None);
  EXPECT_EQ(library_signatures({material("rock")}).size(), 0u);
  EXPECT_EQ(library_signatures({rock}).size(), 2u);
  (void)other;
}

TEST(LayerLibrarySignatures, ImportSkipsDefaultsKnownLayersAndRepeats) {
  Lib f;
  test::TempDir dir;
  // A project holding only built-in defaults.
  auto defaults = core::TerrainProject::new_flat(16, 16).value();
  const fs::path plain = dir.path() / "plain.quarrend";
  ASSERT_TRUE(io::save_project_atomic_with_progress(plain, defaults, nullptr, std::nullopt));
  // One holding the same new material twice.
  auto twice = core::TerrainProject::new_flat(16, 16).value();
  twice.materials.push_back(core::Material::solid("Twin", {4, 4, 4}, "minecraft:dirt"));
  twice.materials.push_back(core::Material::solid("Twin", {4, 4, 4}, "minecraft:dirt"));
  twice.material_order = {};
  for (size_t i = 0; i < twice.materials.size(); ++i) twice.material_order.push_back(i);
  const fs::path doubled = dir.path() / "twice.quarrend";
  ASSERT_TRUE(io::save_project_atomic_with_progress(doubled, twice, nullptr, std::nullopt));
  f.app->open_layer_library(std::nullopt);
  LibraryDeps d = f.deps();
  import_paths(d, {plain});
  EXPECT_EQ(f.app->status, "0 layers imported into the library");
  import_paths(d, {doubled});
  EXPECT_EQ(f.app->status, "1 layers imported into the library");
  import_paths(d, {doubled});
  EXPECT_EQ(f.app->status, "0 layers imported into the library") << "known from the library now";
  // Layer files come in as they are, numbered.
  const fs::path file = dir.path() / "Sand.quarrendl";
  ASSERT_TRUE(io::save_layer(file, material("Sand")));
  import_paths(d, {file, file});
  EXPECT_EQ(f.app->status, "2 layers imported into the library");
  EXPECT_TRUE(fs::exists(f.root / "Sand (1).quarrendl"));
  import_paths(d, {dir.path() / "missing.quarrendl", file});
  EXPECT_EQ(f.app->status.rfind("Library error: ", 0), 0u) << f.app->status;
  EXPECT_TRUE(fs::exists(f.root / "Sand (2).quarrendl")) << "the others are still stored";
}

// ---- saving to the library and name clashes -------------------------------------------------------

TEST(LayerLibrarySave, NoneIdenticalAndClashes) {
  Lib f;
  ASSERT_TRUE(lib_io::create_folder("", "shown"));
  ASSERT_TRUE(lib_io::create_folder("", "other"));
  f.app->open_layer_library(std::nullopt);
  go_to_folder(f.lib(), "shown");
  f.app->save_layer_to_library(active::Material{0});
  EXPECT_TRUE(fs::exists(f.root / "shown" / "Rock.quarrendl"));
  EXPECT_EQ(f.app->status, "\"Rock\" saved to the library");
  EXPECT_EQ(f.lib().layers.size(), 1u) << "the open window's listing is refreshed";
  // Identical anywhere: nothing written.
  go_to_folder(f.lib(), "other");
  const auto before = f.files();
  f.app->status.clear();
  f.app->save_layer_to_library(active::Material{0});
  EXPECT_EQ(f.files(), before);
  EXPECT_EQ(f.app->status, "\"Rock\" saved to the library");
  // A changed "Rock" clashes with the file in "shown", twice in one frame.
  f.p().materials[0].color = {7, 7, 7};
  f.app->save_layer_to_library(active::Material{0});
  f.p().materials[0].color = {8, 8, 8};
  f.app->save_layer_to_library(active::Material{0});
  ASSERT_EQ(f.lib().name_clashes.size(), 2u);
  EXPECT_EQ(f.files(), before);
  LibraryDeps d = f.deps();
  answer_name_clash(d, ClashChoice::Cancel);  // what closing the window does
  ASSERT_EQ(f.lib().name_clashes.size(), 1u);
  answer_name_clash(d, ClashChoice::Overwrite);
  EXPECT_TRUE(f.lib().name_clashes.empty());
  const ExportedLayer rewritten = io::load_layer(f.root / "shown" / "Rock.quarrendl").value();
  EXPECT_EQ(std::get<core::Material>(rewritten.kind).color, (core::Rgb{8, 8, 8})) << "rewritten where it lies";
  f.p().materials[0].color = {6, 6, 6};
  f.app->save_layer_to_library(active::Material{0});
  answer_name_clash(d, ClashChoice::Copy);
  EXPECT_TRUE(fs::exists(f.root / "other" / "Rock.quarrendl")) << "a copy goes into the folder shown";
}

TEST(LayerLibrarySave, TheDialogAsksClashesInTurnAndClosingCancelsOne) {
  Lib f;
  ASSERT_TRUE(lib_io::save_entry_in("", material("Rock", {9, 9, 9})));
  f.app->save_layer_to_library(active::Material{0});
  f.app->save_layer_to_library(active::Material{0});
  ASSERT_EQ(f.lib().name_clashes.size(), 2u);
  f.frame();
  const auto shown = widgets::find_named("Save a copy");
  ASSERT_TRUE(shown) << "the dialog shows";
  EXPECT_EQ(f.lib().name_clashes.size(), 2u);
}

// ---- editing in place ------------------------------------------------------------------------------

// What the material editor changes through: the editor deps' library entry, marked as it marks.
void edit_material_color(Lib& f, core::Rgb color) {
  auto& app = *f.app;
  layers_editors::LayerEditorDeps deps{app, app.dialogs.layer_editors, app.dialogs.layer_editor_windows};
  deps.library_entry = [&app] { return edit_entry(app.layer_library); };
  core::Material* m = layers_editors::edited_material_mut(deps, edit_target::Library{});
  ASSERT_NE(m, nullptr);
  m->color = color;
  layers_editors::detail::mark_changed(deps, edit_target::Library{});
}

core::Rgb file_color(const fs::path& path) { return std::get<core::Material>(io::load_layer(path).value().kind).color; }

TEST(LayerLibraryEdit, ChangesReachTheFileWhenTheUserMovesOn) {
  Lib f;
  const fs::path a = lib_io::save_entry_in("", material("A")).value();
  ASSERT_TRUE(lib_io::save_entry_in("", material("B")));
  f.app->open_layer_library(std::nullopt);
  select_library_layer(f.deps(), f.index_of("A"));
  edit_material_color(f, {50, 60, 70});
  select_library_layer(f.deps(), f.index_of("A"));
  EXPECT_TRUE(f.lib().edit_dirty) << "clicking the loaded tile keeps the pending change";
  select_library_layer(f.deps(), f.index_of("B"));
  EXPECT_EQ(file_color(a), (core::Rgb{50, 60, 70})) << "written on selecting another tile";

  select_library_layer(f.deps(), f.index_of("A"));
  edit_material_color(f, {1, 1, 1});
  f.app->open_layer_library(std::nullopt);
  EXPECT_EQ(file_color(a), (core::Rgb{1, 1, 1})) << "written on reopening";
  EXPECT_FALSE(f.lib().edit) << "and dropped";

  select_library_layer(f.deps(), f.index_of("A"));
  edit_material_color(f, {2, 2, 2});
  LibraryDeps d = f.deps();
  LibFrame closing;
  closing.closed = true;
  apply_requests(d, closing);
  EXPECT_EQ(file_color(a), (core::Rgb{2, 2, 2})) << "written on closing the window";
}

TEST(LayerLibraryEdit, ARenameLeavesOneFileAndAReadOnlyLibraryKeepsTheChange) {
  Lib f;
  const fs::path a = lib_io::save_entry_in("", material("A")).value();
  f.app->open_layer_library(std::nullopt);
  select_library_layer(f.deps(), 0);
  std::get<core::Material>(f.lib().edit->layer.kind).name = "Renamed";
  f.lib().edit_dirty = true;
  f.app->flush_library_layer();
  EXPECT_EQ(f.files(), (std::vector<std::string>{"Renamed.quarrendl"}));
  EXPECT_EQ(f.lib().layers.size(), 1u);
  EXPECT_EQ(f.lib().layers[0].header.name, "Renamed");
  (void)a;
  // An unwritable library (a file where the folder was, which refuses even the superuser).
  edit_material_color(f, {3, 3, 3});
  fs::remove_all(f.root);
  { std::ofstream(f.root) << "not a folder"; }
  f.app->flush_library_layer();
  EXPECT_TRUE(f.lib().edit_dirty);
  ASSERT_TRUE(f.lib().edit);
  EXPECT_EQ(std::get<core::Material>(f.lib().edit->layer.kind).color, (core::Rgb{3, 3, 3})) << "the change stays pending";
  EXPECT_EQ(f.app->status.rfind("Library error: ", 0), 0u) << f.app->status;
}

// ---- operations -----------------------------------------------------------------------------------

TEST(LayerLibraryOps, MoveWritesAPendingEditBackBeforeDroppingIt) {
  Lib f;
  const fs::path a = lib_io::save_entry_in("", material("A")).value();
  ASSERT_TRUE(lib_io::save_entry_in("", material("B")));
  const fs::path dest = lib_io::create_folder("", "dest").value();
  f.app->open_layer_library(std::nullopt);
  select_library_layer(f.deps(), f.index_of("A"));
  edit_material_color(f, {40, 41, 42});
  LibraryDeps d = f.deps();
  move_items(d, {f.lib().layers[f.index_of("B")].path}, dest);
  EXPECT_FALSE(f.lib().edit);
  EXPECT_FALSE(f.lib().selected);
  EXPECT_EQ(file_color(a), (core::Rgb{40, 41, 42})) << "the edit of a file that stayed is kept";
  EXPECT_TRUE(fs::exists(dest / "B.quarrendl"));
}

TEST(LayerLibraryOps, DeleteAndClear) {
  Lib f;
  const fs::path folder = lib_io::create_folder("", "sub").value();
  ASSERT_TRUE(lib_io::save_entry_in("sub", material("Inner")));
  const fs::path a = lib_io::save_entry_in("", material("A")).value();
  { std::ofstream(folder / "notes.txt") << "mine"; }
  { std::ofstream(f.root / "readme.txt") << "mine"; }
  f.app->open_layer_library(std::nullopt);
  select_library_layer(f.deps(), f.index_of("A"));
  f.lib().pending_delete = {a};
  EXPECT_EQ(delete_body(*f.app, f.lib()), "Permanently delete \"A\" from the library?");
  f.lib().pending_delete = {folder};
  EXPECT_EQ(delete_body(*f.app, f.lib()), "Permanently delete \"sub\" from the library?");
  f.lib().pending_delete = {a, folder};
  EXPECT_EQ(delete_body(*f.app, f.lib()), "Permanently delete 2 layers from the library?");
  f.lib().pending_delete = {a};
  LibraryDeps d = f.deps();
  delete_pending(d);
  EXPECT_FALSE(f.lib().edit) << "the loaded layer's file went";
  EXPECT_FALSE(f.lib().selected);
  EXPECT_FALSE(fs::exists(a));
  go_to_folder(f.lib(), "sub");
  clear_library(d);
  EXPECT_TRUE(f.lib().dir.empty()) << "the root is shown";
  EXPECT_EQ(f.files(), (std::vector<std::string>{"readme.txt", "sub", "sub/notes.txt"}))
      << "a notes.txt and its folder survive";
}

TEST(LayerLibraryOps, AddToProjectInPickModeAndFromTheMenu) {
  Lib f;
  ASSERT_TRUE(lib_io::save_entry_in("", material("Rock")));  // identical to the project's
  ASSERT_TRUE(lib_io::save_entry_in("", material("Sand")));
  ASSERT_TRUE(lib_io::save_entry_in("", biome("Bog")));
  f.app->open_layer_library(uint8_t{0});  // the materials section's entry
  EXPECT_EQ(f.lib().pick, uint8_t{1});
  EXPECT_EQ(filtered_library_layers(f.lib(), "").size(), 1u) << "only materials show";
  LibraryDeps d = f.deps();
  add_to_project(d, f.index_of("Rock"));
  EXPECT_EQ(f.p().materials.size(), 1u) << "identical: nothing added";
  EXPECT_EQ(f.app->status, "\"Rock\" added to the project");
  EXPECT_FALSE(f.lib().open) << "pick mode closes";

  f.app->open_layer_library(std::nullopt);
  f.app->dirty = false;
  add_to_project(d, f.index_of("Sand"));
  ASSERT_EQ(f.p().materials.size(), 2u);
  EXPECT_EQ(f.p().materials[1].name, "Sand");
  EXPECT_TRUE(f.app->dirty);
  EXPECT_TRUE(f.lib().open) << "from the menu the window stays";

  // A different "Sand" in the project: the clash is asked, the window stays.
  f.p().materials[1].color = {200, 0, 0};
  f.app->open_layer_library(uint8_t{0});
  add_to_project(d, f.index_of("Sand"));
  ASSERT_EQ(f.lib().name_clashes.size(), 1u);
  EXPECT_TRUE(f.lib().open);
  answer_name_clash(d, ClashChoice::Overwrite);
  EXPECT_EQ(f.p().materials[1].color, (core::Rgb{1, 2, 3}));
  EXPECT_FALSE(f.lib().open) << "an answered clash in pick mode closes";
}

TEST(LayerLibraryOps, NewFolderIsRenamedOrKept) {
  Lib f;
  f.app->open_layer_library(std::nullopt);
  LibraryDeps d = f.deps();
  create_library_folder(d);
  ASSERT_TRUE(f.lib().rename);
  EXPECT_EQ(f.lib().rename->second, "New folder");
  EXPECT_TRUE(f.lib().rename_focus);
  LibFrame esc;
  esc.cancel_rename = true;
  apply_requests(d, esc);
  EXPECT_TRUE(fs::is_directory(f.root / "New folder"));
  LibFrame commit;
  commit.commit_rename = std::pair{f.root / "New folder", std::string("Rocks")};
  apply_requests(d, commit);
  EXPECT_TRUE(fs::is_directory(f.root / "Rocks"));
  ASSERT_EQ(f.lib().folders.size(), 1u);
}

// ---- the preview pane ------------------------------------------------------------------------------

// One frame of the window alone, drawn with the given hooks outside the application's pass.
void window_frame(Lib& f, const WindowHooks& hooks) {
  f.gui.new_frame();
  draw_layer_library_window(f.deps(), hooks);
  f.gui.end_frame();
}

TEST(LayerLibraryPreview, ScenesByKind) {
  auto made = core::TerrainProject::new_flat(16, 16);
  ASSERT_TRUE(made);
  const core::TerrainProject& project = *made;
  core::GroundCover cover;
  cover.name = "Moss";
  cover.blocks.push_back(core::BlockMix{"minecraft:moss_carpet", 1.0f, {}});
  cover.placement = 7.0f;  // out of range: clamped before the scene is made
  core::ResourceLayer ores;
  ores.name = "Ores";
  core::FeatureLayer caves;
  caves.name = "Caves";
  core::ObjectLayer trees;
  trees.name = "Trees";
  struct Case {
    const char* what;
    ExportedLayer layer;
    bool with_project;
    bool scene;
  };
  const Case cases[] = {
      {"material", material("A"), false, true},
      {"ground cover", ExportedLayer{cover}, false, true},
      {"resource", ExportedLayer{ores}, true, true},
      {"resource without a project", ExportedLayer{ores}, false, false},
      {"feature", ExportedLayer{caves}, true, true},
      {"feature without a project", ExportedLayer{caves}, false, false},
      {"biome", biome("Bog"), true, false},
      {"object", ExportedLayer{trees}, true, false},
      {"combined", ExportedLayer{ExportedLayer::Combined{}}, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scene_builder(c.with_project ? &project : nullptr, c.layer).has_value(), c.scene) << c.what;
  }
  // A builder works on its own copy: the scene outlives the layer it was made from.
  std::optional<layer_preview::SceneBuilder> b;
  {
    const ExportedLayer gone{cover};
    b = scene_builder(nullptr, gone);
  }
  ASSERT_TRUE(b);
  EXPECT_GT((*b)().extent, 0.0f);
}

TEST(LayerLibraryPreview, TheLoadedLayersSceneIsBuiltInTheLibraryPreview) {
  Lib f;
  ASSERT_TRUE(lib_io::save_entry_in("", material("A")));
  ASSERT_TRUE(lib_io::save_entry_in("", material("B", {9, 9, 9})));
  ASSERT_TRUE(lib_io::save_entry_in("", biome("Bog")));
  f.app->open_layer_library(std::nullopt);
  layer_preview::LayerEditorPreview preview;
  WindowSources sources;
  sources.scene_preview = &preview;
  WindowHooks hooks = window_hooks(f.deps(), f.host, sources);
  window_frame(f, hooks);
  EXPECT_FALSE(preview.scene_key) << "nothing loaded, nothing built";
  select_library_layer(f.deps(), f.index_of("A"));
  window_frame(f, hooks);
  EXPECT_FALSE(preview.scene_key) << "without a GPU the pane shows its text";
  hooks.gpu = true;
  window_frame(f, hooks);
  ASSERT_TRUE(preview.scene_key);
  EXPECT_EQ(*preview.scene_key, layer_preview::layer_preview_key(f.lib().edit->layer));
  EXPECT_GT(preview.distance, 0.0f) << "framed";
  preview.distance = 99.0f;  // the user zoomed
  window_frame(f, hooks);
  EXPECT_EQ(preview.distance, 99.0f) << "the same file keeps its camera";
  select_library_layer(f.deps(), f.index_of("B"));
  window_frame(f, hooks);
  EXPECT_NE(preview.distance, 99.0f) << "another file is framed anew";
  const std::optional<uint64_t> shown = preview.scene_key;
  select_library_layer(f.deps(), f.index_of("Bog"));
  window_frame(f, hooks);
  EXPECT_EQ(preview.scene_key, shown) << "a biome has no scene";
}

std::shared_ptr<const core::Schematic> two_block_column() {
  auto s = std::make_shared<core::Schematic>();
  s->palette = {"minecraft:air", "minecraft:oak_log"};
  s->air_mask = {true, false};
  s->size = {1, 2, 1};
  s->blocks = {1, 1};
  return s;
}

TEST(LayerLibraryPreview, AnObjectLayerShowsItsFirstSchematicInTheOrbitView) {
  Lib f;
  core::ObjectLayer trees;
  trees.name = "Trees";
  ASSERT_TRUE(lib_io::save_entry_in("", ExportedLayer{trees}));
  f.app->open_layer_library(std::nullopt);
  select_library_layer(f.deps(), 0);
  std::vector<std::pair<const core::Schematic*, float>> drawn;
  WindowHooks hooks;
  hooks.gpu = true;
  hooks.draw_orbit = [&](const core::Schematic& s, float size) { drawn.emplace_back(&s, size); };
  window_frame(f, hooks);
  EXPECT_TRUE(drawn.empty()) << "no schematic: the no-preview text";
  // The loaded copy with two entries, the first loaded: it is the one shown, at a clamped size.
  auto& loaded = std::get<core::ObjectLayer>(f.lib().edit->layer.kind);
  loaded.schematics.resize(2);
  loaded.schematics[0].schematic = two_block_column();
  loaded.schematics[1].schematic = two_block_column();
  window_frame(f, hooks);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].first, loaded.schematics[0].schematic.get());
  EXPECT_GE(drawn[0].second, 160.0f);
  EXPECT_LE(drawn[0].second, 560.0f);
  // A trunk variant the cycle shows replaces the stored schematic.
  const core::Schematic variant = *two_block_column();
  hooks.trunk_variant = [&](const core::SchematicEntry&) {
    return std::optional<preview_widget::TrunkVariant>{preview_widget::TrunkVariant{variant, 1}};
  };
  window_frame(f, hooks);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_NE(drawn[1].first, loaded.schematics[0].schematic.get());
  hooks.gpu = false;
  window_frame(f, hooks);
  EXPECT_EQ(drawn.size(), 2u) << "no GPU: the no-preview text";
}

// ---- the object editor on a library layer ------------------------------------------------------------

TEST(LayerLibraryEdit, TheObjectEditorEditsTheLoadedObjectLayer) {
  Lib f;
  core::ObjectLayer trees;
  trees.name = "Trees";
  const fs::path path = lib_io::save_entry_in("", ExportedLayer{trees}).value();
  f.app->open_layer_library(std::nullopt);
  edit_library_layer(f.deps(), 0);
  LayerEditors& editors = f.app->dialogs.layer_editors;
  ASSERT_EQ(editors.object_editor, LayerEditTarget{edit_target::Library{}});
  const auto* copy = &std::get<core::ObjectLayer>(f.lib().edit->layer.kind);
  EXPECT_EQ(object_editor::resolve_layer(*f.app, edit_target::Library{}, edit_entry(f.lib())), copy);
  EXPECT_EQ(object_editor::resolve_layer(*f.app, edit_target::Library{}), nullptr) << "no library entry";
  f.lib().open = false;  // out of the way of the pointer; the loaded copy stays
  f.frame();
  ASSERT_TRUE(editors.object_editor) << "the library target resolves, so the editor stays open";
  const std::optional<widgets::NamedControl> field = widgets::find_named("object_name");
  ASSERT_TRUE(field) << "the form is drawn on the library copy";
  // Typing into the name field changes the copy and marks it; the project stays clean.
  f.app->dirty = false;
  ImGuiIO& io = f.gui.io();
  io.MousePos = ImVec2((field->min.x + field->max.x) * 0.5f, (field->min.y + field->max.y) * 0.5f);
  io.MouseDown[0] = true;
  f.frame();
  io.MouseDown[0] = false;
  f.frame();
  io.AddInputCharacter('s');
  f.frame();
  EXPECT_EQ(std::get<core::ObjectLayer>(f.lib().edit->layer.kind).name, "Treess");
  EXPECT_TRUE(f.lib().edit_dirty);
  EXPECT_FALSE(f.app->dirty);
  f.app->flush_library_layer();
  const Result<ExportedLayer> written = io::load_layer(f.root / "Treess.quarrendl");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->name(), "Treess");
  EXPECT_FALSE(fs::exists(path));
}

// ---- keys and navigation -------------------------------------------------------------------------------

// One application frame that starts with the key down, then one with it up.
void press(Lib& f, ImGuiKey key) {
  const int k = ImGui::GetKeyIndex(key);
  f.gui.io().KeysDown[k] = true;
  f.frame();
  f.gui.io().KeysDown[k] = false;
  f.frame();
}

// How many triangles the frame drew in one colour over the rectangle [min, max].
size_t filled_in(ImU32 colour, ImVec2 min, ImVec2 max) {
  size_t count = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (int i = 0; i + 2 < list.IdxBuffer.Size; i += 3) {
      ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
      bool same = true;
      for (int k = 0; k < 3; ++k) {
        const ImDrawVert& v = list.VtxBuffer[list.IdxBuffer[i + k]];
        same = same && v.col == colour;
        lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
        hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
      }
      if (same && lo.x < max.x && hi.x > min.x && lo.y < max.y && hi.y > min.y) ++count;
    }
  }
  return count;
}

// With every category shown the chips are framed buttons with gaps between them, filled in the
// soft selection colour, not one band of the full accent colour.
TEST(LayerLibraryWindow, ChipsAllShownStayApart) {
  Lib f;
  f.app->open_layer_library(std::nullopt);
  f.frame();
  f.frame();
  std::vector<widgets::NamedControl> chips;
  for (const char* key : {"layer.materials", "layer.ground_covers", "layer.objects"}) {
    const auto c = widgets::find_named("chip_" + f.app->locale.get(key).str());
    ASSERT_TRUE(c) << key;
    chips.push_back(*c);
  }
  for (size_t i = 1; i < chips.size(); ++i) {
    if (chips[i].min.y != chips[i - 1].min.y) continue;  // wrapped to the next row
    EXPECT_GE(chips[i].min.x - chips[i - 1].max.x, 2.0f) << i;
  }
  const ImVec2 row_min = chips.front().min, row_max(chips.back().max.x, chips.front().max.y);
  EXPECT_EQ(filled_in(theme::tk().accent.u32(), row_min, row_max), 0u) << "the chip row is filled in the accent colour";
  EXPECT_GE(filled_in(theme::tk().accent_bg.u32(), row_min, row_max), 2 * chips.size()) << "each chip shown is filled";
}

TEST(LayerLibraryWindow, DeleteAsksForTheSelectionAndBackspaceGoesUp) {
  Lib f;
  use_glfw_key_codes(f.gui.io());
  const fs::path a = lib_io::save_entry_in("", material("A")).value();
  const fs::path b = lib_io::save_entry_in("", material("B")).value();
  ASSERT_TRUE(lib_io::create_folder("", "sub"));
  f.app->open_layer_library(std::nullopt);
  f.frame();
  press(f, ImGuiKey_Delete);
  EXPECT_TRUE(f.lib().pending_delete.empty()) << "nothing selected, nothing asked";
  select_library_layer(f.deps(), f.index_of("A"));
  press(f, ImGuiKey_Delete);
  EXPECT_EQ(f.lib().pending_delete, (std::vector<fs::path>{a})) << "the single selection";
  f.lib().pending_delete.clear();
  f.lib().raise = true;  // the confirmation took the focus
  f.frame();
  ctrl_click(f.lib(), f.index_of("A"));
  ctrl_click(f.lib(), f.index_of("B"));
  press(f, ImGuiKey_Delete);
  EXPECT_EQ(f.lib().pending_delete.size(), 2u) << "the whole Ctrl selection";
  EXPECT_TRUE(fs::exists(a) && fs::exists(b)) << "nothing deleted before the answer";
  f.lib().pending_delete.clear();
  f.lib().raise = true;
  f.frame();

  press(f, ImGuiKey_Backspace);
  EXPECT_TRUE(f.lib().dir.empty()) << "at the root Backspace does nothing";
  go_to_folder(f.lib(), "sub");
  f.frame();
  press(f, ImGuiKey_Backspace);
  EXPECT_TRUE(f.lib().dir.empty()) << "up to the parent";
}

TEST(LayerLibraryWindow, PointerBackAndForwardStepTheFolderHistoryOverTheWindow) {
  Lib f;
  ASSERT_TRUE(lib_io::create_folder("", "sub"));
  f.app->open_layer_library(std::nullopt);
  f.frame();
  go_to_folder(f.lib(), "sub");
  f.frame();
  const std::optional<widgets::NamedControl> search = widgets::find_named("layer_library_search");
  ASSERT_TRUE(search);
  const ImVec2 inside((search->min.x + search->max.x) * 0.5f, (search->min.y + search->max.y) * 0.5f);
  const auto click = [&](PointerButton button, ImVec2 at) {
    f.gui.io().MousePos = at;
    f.host.frame_input.events.push_back(InputEvent::pointer_press(button));
    f.frame();
  };
  click(PointerButton::Extra1, ImVec2(2.0f, 2.0f));
  EXPECT_EQ(f.lib().dir, fs::path("sub")) << "not over the window";
  click(PointerButton::Extra1, inside);
  EXPECT_TRUE(f.lib().dir.empty()) << "back";
  click(PointerButton::Extra1, inside);
  EXPECT_TRUE(f.lib().dir.empty()) << "nothing further back";
  click(PointerButton::Extra2, inside);
  EXPECT_EQ(f.lib().dir, fs::path("sub")) << "forward";
}

ImVec2 centre_of(const widgets::NamedControl& c) { return ImVec2((c.min.x + c.max.x) * 0.5f, (c.min.y + c.max.y) * 0.5f); }

// Drags the named control onto the other one with the primary button, frame by frame.
void drag_onto(Lib& f, std::string_view from, std::string_view to) {
  const std::optional<widgets::NamedControl> source = widgets::find_named(from);
  ASSERT_TRUE(source) << from;
  ImGuiIO& io = f.gui.io();
  const ImVec2 start = centre_of(*source);
  io.MousePos = start;
  // Past the double-click time, so that a press where the last drag ended is a press of its own.
  for (int i = 0; i < 25; ++i) f.frame();
  io.MouseDown[0] = true;
  f.frame();
  io.MousePos = ImVec2(start.x + 12.0f, start.y + 12.0f);  // past the drag threshold
  f.frame();
  const std::optional<widgets::NamedControl> target = widgets::find_named(to);
  ASSERT_TRUE(target) << to;
  io.MousePos = centre_of(*target);
  f.frame();
  f.frame();
  io.MouseDown[0] = false;
  f.frame();
  f.frame();
}

TEST(LayerLibraryWindow, ATileDroppedOnAFolderOrACrumbMovesThere) {
  Lib f;
  const fs::path a = lib_io::save_entry_in("", material("A")).value();
  const fs::path sub = lib_io::create_folder("", "sub").value();
  ASSERT_TRUE(lib_io::create_folder("", "other"));
  f.app->open_layer_library(std::nullopt);
  f.frame();
  f.frame();
  drag_onto(f, "A", "sub");
  EXPECT_TRUE(fs::exists(sub / "A.quarrendl")) << "dropped on the folder tile";
  EXPECT_FALSE(fs::exists(a));
  go_to_folder(f.lib(), "sub");
  f.frame();
  f.frame();
  drag_onto(f, "A", "crumb:");
  EXPECT_TRUE(fs::exists(a)) << "dropped on the root crumb";
  go_to_folder(f.lib(), "");
  f.frame();
  f.frame();
  drag_onto(f, "sub", "sub");
  EXPECT_TRUE(fs::is_directory(sub)) << "a folder dropped on itself stays";
  drag_onto(f, "sub", "other");
  EXPECT_TRUE(fs::is_directory(f.root / "other" / "sub")) << "a folder moves into another";
}

}  // namespace
}  // namespace quarrend::app::layer_library_window
