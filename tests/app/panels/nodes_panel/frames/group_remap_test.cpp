#include "app/panels/nodes_panel/frames/group_remap.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/panels/nodes_panel/frames/group_save.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/panels/nodes_panel/editing/node_history.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "io/project_file/layer_library.hpp"
#include "io/project_file/node_library.hpp"
#include "app/panels/nodes_panel/panel.hpp"
#include "support/app_fixture.hpp"
#include "support/small_map.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;
using R = core::LayerRef;
namespace k = core::kinds;
namespace fs = std::filesystem;

core::Material material(std::string name) { return core::Material::solid(std::move(name), {1, 2, 3}, "minecraft:stone"); }
core::GroundCover cover(std::string name) {
  core::GroundCover c;
  c.name = std::move(name);
  return c;
}

// The fixture's project with materials "Stone", "Sand" and one ground cover "Grass".
void set_layers(QuarrendApp& app, std::vector<std::string> materials = {"Stone", "Sand"},
                std::vector<std::string> covers = {"Grass"}) {
  core::TerrainProject& p = *app.project_mut();
  p.materials.clear();
  for (std::string& m : materials) p.materials.push_back(material(std::move(m)));
  p.ground_covers.clear();
  for (std::string& c : covers) p.ground_covers.push_back(cover(std::move(c)));
}

uint32_t add(core::NodeGraph& g, core::NodeKind kind) { return *append_node(g, std::move(kind), {0, 0}); }

std::string status(const QuarrendApp& app) { return app.status; }

TEST(GroupRemap, MissingReferencesByKind) {
  test::AppFixture fx;
  QuarrendApp& app = *fx.app;
  set_layers(app);
  auto presets = std::make_shared<std::unordered_map<std::string, core::brush::ConstraintPreset>>();
  (*presets)["Cliffs"] = {};
  app.constraint_presets = presets;
  const fs::path picture = fx.data.path() / "b.png";
  std::ofstream(picture) << "x";
  core::NodeGraph& g = app.node_graph;
  k::NearLayer near_wired;
  near_wired.target = R::Cover(9);
  k::ImageInput empty_image, folder_image, file_image;
  folder_image.path = fx.data.path().string();
  file_image.path = picture.string();
  k::Script loaded, unloaded, unnamed;
  loaded.file = "erode.rhai";
  unloaded.file = "gone.rhai";
  struct Case {
    core::NodeKind kind;
    std::optional<MissingRef> want;
  };
  const std::vector<Case> cases{
      {k::CoverZone{0}, missing::Layer{R::Cover(0)}},
      {k::ApplyCover{1}, std::nullopt},
      {k::ApplyCover{2}, missing::Layer{R::Cover(2)}},
      {k::MaterialZone{0}, std::nullopt},
      {k::MaterialZone{2}, missing::Layer{R::Material(2)}},
      {k::ApplyAnnotation{16}, std::nullopt},
      {k::ApplyAnnotation{17}, missing::Layer{R::Annotation(17)}},
      {near_wired, std::nullopt},
      {empty_image, std::nullopt},
      {folder_image, missing::Image{folder_image.path}},
      {file_image, std::nullopt},
      {k::ConstraintSet{""}, std::nullopt},
      {k::ConstraintSet{"Cliffs"}, std::nullopt},
      {k::ConstraintSet{"Dunes"}, missing::ConstraintSet{"Dunes"}},
      {loaded, std::nullopt},
      {unloaded, missing::Script{"gone.rhai"}},
      {unnamed, std::nullopt},
      {core::new_node_kind(K::Slope), std::nullopt},
  };
  std::vector<uint32_t> ids;
  for (const Case& c : cases) ids.push_back(add(g, c.kind));
  const uint32_t source = add(g, core::new_node_kind(K::Slope));
  ASSERT_TRUE(g.connect(source, 0, ids[7], 0));  // the NearLayer measures a wired mask instead
  ids.insert(ids.begin() + 3, 999);              // an id that names no node is skipped
  const MissingRefs got = missing_refs(app, ids, {{"erode.rhai", "Erode"}});
  MissingRefs want;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].want) want.emplace_back(g.nodes[i].id, *cases[i].want);
  }
  EXPECT_EQ(got, want);
}

TEST(GroupRemap, ProjectLayerNamedIsExactAndFirst) {
  test::AppFixture fx;
  QuarrendApp& app = *fx.app;
  set_layers(app, {"Stone", "Sand", "Sand"}, {"Grass"});
  struct Case {
    core::LayerCat cat;
    std::string name;
    std::optional<R> want;
  };
  const std::vector<Case> cases{{core::LayerCat::Material, "Sand", R::Material(1)},
                                {core::LayerCat::Material, "sand", std::nullopt},
                                {core::LayerCat::Cover, "Grass", R::Cover(1)},
                                {core::LayerCat::Biome, "Grass", std::nullopt},
                                {core::LayerCat::Annotation, "Light Blue", R::Annotation(7)}};
  for (const Case& c : cases) EXPECT_EQ(app.project_layer_named(c.cat, c.name), c.want) << c.name;
}

core::NodeGroup group_of(std::vector<core::NodeKind> kinds, std::vector<core::GroupLayer> layers = {}) {
  core::NodeGroup group;
  group.title = "Rocks";
  uint32_t id = 10;
  for (core::NodeKind& kind : kinds) {
    core::Node n;
    n.id = id++;
    n.kind = std::move(kind);
    group.nodes.push_back(std::move(n));
  }
  group.layers = std::move(layers);
  return group;
}

TEST(GroupRemap, InsertOpensTheRewiringOnlyWhenSomethingIsMissing) {
  test::AppFixture fx;
  QuarrendApp& app = *fx.app;
  set_layers(app);
  NodesUiState& ui = app.nodes_ui;
  app.insert_node_group(group_of({k::MaterialZone{1}, k::ApplyCover{1}}), {5, 5});
  EXPECT_FALSE(ui.library.remap);
  EXPECT_EQ(status(app), "2 node(s) inserted from « Rocks »");
  EXPECT_TRUE(app.node_inputs_changed);

  const core::NodeGroup missing = group_of({k::MaterialZone{4}, k::ApplyCover{1}}, {{R::Material(4), "Basalt"}});
  app.insert_node_group(missing, {5, 5});
  ASSERT_TRUE(ui.library.remap);
  EXPECT_EQ(ui.library.remap->title, "Rocks");
  EXPECT_EQ(ui.library.remap->nodes, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(ui.library.remap->layers, missing.layers);
  // A later insert with nothing missing leaves the pending rewiring as it is.
  app.insert_node_group(group_of({k::MaterialZone{0}}), {5, 5});
  ASSERT_TRUE(ui.library.remap);
  EXPECT_EQ(ui.library.remap->nodes, (std::vector<uint32_t>{2, 3}));
  // A group with frames only: the frames come in, nothing is active, the count is 0.
  core::NodeGroup frames_only;
  frames_only.title = "Empty";
  core::Frame f;
  f.id = 3;
  f.title = "Empty";
  frames_only.frames = {f};
  app.insert_node_group(frames_only, {0, 0});
  EXPECT_EQ(status(app), "0 node(s) inserted from « Empty »");
  EXPECT_EQ(ui.selected_node, std::nullopt);
  EXPECT_EQ(ui.selected_frames.size(), 1u);
  // An empty group does nothing at all.
  app.status.clear();
  app.node_inputs_changed = false;
  app.insert_node_group(core::NodeGroup{}, {0, 0});
  EXPECT_EQ(status(app), "");
  EXPECT_FALSE(app.node_inputs_changed);
}

TEST(GroupRemap, RowsNameWhatIsMissingAndOfferTheFittingLayers) {
  test::AppFixture fx;
  QuarrendApp& app = *fx.app;
  set_layers(app);
  core::NodeGraph& g = app.node_graph;
  k::LayerInput input;
  input.target = R::Feature(2);
  k::ImageInput image;
  image.path = "/nowhere/pictures/b.png";
  const uint32_t cover_node = add(g, k::ApplyCover{3});
  const uint32_t input_node = add(g, input);
  const uint32_t image_node = add(g, image);
  const uint32_t annotation = add(g, k::ApplyAnnotation{20});
  GroupRemap remap{"Rocks", {cover_node, input_node, image_node, annotation}, {{R::Feature(2), "Caves"}}};
  const std::vector<RemapRow> rows = remap_rows(app, remap, missing_refs(app, remap.nodes, {}));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].missing_label, "#3");  // no name recorded
  EXPECT_EQ(rows[1].missing_label, "Caves");
  EXPECT_EQ(rows[2].missing_label, "b.png");
  EXPECT_EQ(rows[0].node_label, app.locale.get(g.nodes[0].kind.loc_key()).str());
  EXPECT_FALSE(rows[0].node_label.empty());
  // A cover node offers the covers; a layer input every category, materials first.
  EXPECT_EQ(rows[0].layer_choices, (LayerChoices{{R::Cover(1), "Grass"}}));
  ASSERT_EQ(rows[1].layer_choices.size(), 2u + 1u + 16u + app.project->biome_defs.size() +
                                              app.project->object_layers.size() + app.project->resource_layers.size() +
                                              app.project->feature_layers.size() + app.project->combined_layers.size());
  EXPECT_EQ(rows[1].layer_choices.front(), (std::pair<R, std::string>{R::Material(0), "Stone"}));
  EXPECT_TRUE(rows[2].layer_choices.empty());
  EXPECT_TRUE(library_import_possible(remap, rows));

  struct Case {
    std::vector<core::GroupLayer> layers;
    bool want;
  };
  const std::vector<Case> cases{{{}, false},                                     // saved before names were recorded
                                {{{R::Annotation(20), "Cyan"}}, false},            // annotations are no files
                                {{{R::Cover(3), "Moss"}}, true},
                                {{{R::Cover(4), "Moss"}}, false}};                 // names another index
  for (size_t i = 0; i < cases.size(); ++i) {
    GroupRemap r{"Rocks", {cover_node, annotation}, cases[i].layers};
    EXPECT_EQ(library_import_possible(r, remap_rows(app, r, missing_refs(app, r.nodes, {}))), cases[i].want) << i;
  }
}

// The round trip of the library: a nested frame using a material and a cover is saved in one
// project and inserted in another that lacks the material; "From library" imports it from a layer
// file once for both nodes and the window ends; one undo takes the whole insertion back.
TEST(GroupRemap, FromLibraryImportsAMissingMaterialOnceForTwoNodes) {
  test::AppFixture fx;
  QuarrendApp& app = *fx.app;
  set_layers(app, {"Stone", "Basalt"}, {"Grass"});
  core::NodeGraph& g = app.node_graph;
  const uint32_t a = *append_node(g, k::MaterialZone{1}, {150, 250});
  const uint32_t b = *append_node(g, k::ApplyMaterial{1}, {400, 250});
  const uint32_t c = *append_node(g, k::ApplyCover{1}, {420, 300});
  const uint32_t outer = *g.add_frame("Outer", {100, 200}, {700, 400}, {a}, {});
  (void)g.add_frame("Inner", {380, 230}, {300, 250}, {b, c}, outer);
  const core::TerrainProject* source = app.project.get();
  ASSERT_TRUE(save_frame_to_library(app, outer, [source](core::LayerCat cat) { return project_layer_choices(source, cat); }, {}));
  ASSERT_TRUE(io::layer_library::save_entry_in("", core::ExportedLayer{material("Basalt")}));

  // The other project: no Basalt, the same cover.
  app.node_graph = core::NodeGraph{};
  set_layers(app, {"Stone"}, {"Grass"});
  NodesUiState& ui = app.nodes_ui;
  ui.undo.reset();
  const core::NodeGraph before = app.node_graph;
  record_node_history(app, ui, before, 0.0, false);
  const std::vector<io::node_library::GroupEntry> entries = io::node_library::scan_groups();
  ASSERT_EQ(entries.size(), 1u);
  app.insert_node_group(entries[0].group, {0, 0});
  ASSERT_TRUE(ui.library.remap);
  const std::vector<RemapRow> rows = remap_rows(app, *ui.library.remap, missing_refs(app, ui.library.remap->nodes, {}));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].missing_label, "Basalt");
  app.dirty = false;
  const LibraryImport done = import_missing_layers(app, *ui.library.remap, rows);
  EXPECT_EQ(done.imported, 1u);
  EXPECT_TRUE(done.not_found.empty());
  EXPECT_EQ(status(app), "1 layer(s) imported from the library.");
  EXPECT_TRUE(app.dirty);
  ASSERT_EQ(app.project->materials.size(), 2u);
  EXPECT_EQ(app.project->materials[1].name, "Basalt");
  size_t rebound = 0;
  for (const core::Node& n : app.node_graph.nodes) {
    const std::optional<R> r = node_layer_ref(n);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, r->cat == core::LayerCat::Material ? R::Material(1) : R::Cover(1));
    rebound += r->cat == core::LayerCat::Material;
  }
  EXPECT_EQ(rebound, 2u);
  // Nothing is missing any more: the window ends without being drawn.
  draw_group_remap_dialog(app, ui, {});
  EXPECT_FALSE(ui.library.remap);
  record_node_history(app, ui, before, 5.0, false);
  nodes_undo(app, ui);
  EXPECT_TRUE(app.node_graph.same_structure(before));
}

TEST(GroupRemap, FromLibraryRebindsToProjectLayersAndNamesWhatIsNowhere) {
  test::AppFixture fx;
  QuarrendApp& app = *fx.app;
  set_layers(app, {"Stone", "Sand"}, {"Grass"});
  core::NodeGraph& g = app.node_graph;
  const uint32_t sand = add(g, k::MaterialZone{7});
  const uint32_t moss1 = add(g, k::ApplyCover{5});
  const uint32_t moss2 = add(g, k::CoverZone{5});
  const uint32_t bog = add(g, k::ApplyBiome{9});
  GroupRemap remap{"Rocks", {sand, moss1, moss2, bog}, {{R::Material(7), "Sand"}, {R::Cover(5), "Moss"}, {R::Biome(9), "Bog"}}};
  const std::vector<RemapRow> rows = remap_rows(app, remap, missing_refs(app, remap.nodes, {}));
  ASSERT_EQ(rows.size(), 4u);
  app.dirty = false;
  const LibraryImport done = import_missing_layers(app, remap, rows);
  EXPECT_EQ(done.imported, 0u);
  EXPECT_EQ(done.not_found, (std::vector<std::string>{"Moss", "Bog"}));
  EXPECT_EQ(status(app), "0 layer(s) imported; not found in the library: Moss, Bog");
  EXPECT_FALSE(app.dirty);
  EXPECT_EQ(node_layer_ref(g.nodes[0]), R::Material(1));  // found in the project by name
  EXPECT_EQ(node_layer_ref(g.nodes[1]), R::Cover(5));     // unresolved references stay
  EXPECT_EQ(missing_refs(app, remap.nodes, {}).size(), 3u);
}

TEST(GroupRemap, PicksRebindEachRowAndTheWindowEndsWithTheLast) {
  test::AppFixture fx;
  QuarrendApp& app = *fx.app;
  set_layers(app);
  const fs::path picture = fx.data.path() / "c.png";
  std::ofstream(picture) << "x";
  fx.services->open_answer = picture;
  core::NodeGraph& g = app.node_graph;
  k::ImageInput image;
  image.path = "/nowhere/b.png";
  k::Script script;
  script.file = "gone.rhai";
  const uint32_t cover_node = add(g, k::ApplyCover{4});
  const uint32_t set_node = add(g, k::ConstraintSet{"Dunes"});
  const uint32_t script_node = add(g, script);
  const uint32_t image_node = add(g, image);
  NodesUiState& ui = app.nodes_ui;
  ui.library.remap = GroupRemap{"Rocks", {cover_node, set_node, script_node, image_node}, {}};
  auto presets = std::make_shared<std::unordered_map<std::string, core::brush::ConstraintPreset>>();
  (*presets)["Cliffs"] = {};
  app.constraint_presets = presets;
  std::vector<uint32_t> synced;
  const RemapSources sources{{{"erode.rhai", "Erode"}}, [&](uint32_t id) { synced.push_back(id); }};
  auto rows = [&] { return remap_rows(app, *ui.library.remap, missing_refs(app, ui.library.remap->nodes, sources.scripts)); };
  ASSERT_EQ(rows().size(), 4u);

  RemapPicks picks;
  picks.layer = std::pair(cover_node, R::Cover(1));
  picks.constraint_set = std::pair(set_node, std::string("Cliffs"));
  apply_remap_picks(app, ui, rows(), picks, sources);
  ASSERT_TRUE(ui.library.remap);
  ASSERT_EQ(rows().size(), 2u);
  picks = {};
  picks.script = std::pair(script_node, std::string("erode.rhai"));
  picks.image = image_node;
  app.node_inputs_changed = false;
  apply_remap_picks(app, ui, rows(), picks, sources);
  EXPECT_TRUE(app.node_inputs_changed);
  EXPECT_EQ(synced, (std::vector<uint32_t>{script_node}));
  EXPECT_EQ(fx.services->last_filters.at(0).label, "Images");
  EXPECT_EQ(fx.services->last_filters.at(0).extensions.size(), 9u);
  EXPECT_EQ(std::get<k::ImageInput>(g.nodes[3].kind.params).path, picture.string());
  // Picks for nodes of another kind change nothing; the script pick still resynchronizes.
  picks = {};
  picks.constraint_set = std::pair(cover_node, std::string("Cliffs"));
  picks.script = std::pair(cover_node, std::string("erode.rhai"));
  apply_remap_picks(app, ui, {}, picks, sources);
  EXPECT_EQ(node_layer_ref(g.nodes[0]), R::Cover(1));
  EXPECT_EQ(synced.back(), cover_node);
  // Every row answered: the window ends by itself on its next frame.
  draw_group_remap_dialog(app, ui, sources);
  EXPECT_FALSE(ui.library.remap);
}

TEST(GroupRemap, CloseLeavesTheReferencesUnresolved) {
  test::AppFixture fx;
  QuarrendApp& app = *fx.app;
  set_layers(app);
  const uint32_t n = add(app.node_graph, k::ApplyCover{4});
  NodesUiState& ui = app.nodes_ui;
  for (bool by_button : {true, false}) {
    ui.library.remap = GroupRemap{"Rocks", {n}, {}};
    RemapPicks picks;
    picks.close = by_button;
    picks.window_open = by_button;
    apply_remap_picks(app, ui, {}, picks, {});
    EXPECT_FALSE(ui.library.remap) << by_button;
    EXPECT_EQ(node_layer_ref(app.node_graph.nodes[0]), R::Cover(4));
  }
}

// The pending rewiring names nodes by id: once another graph replaces the working one, those ids
// name other nodes (or none), which the window must never rewire.
TEST(GroupRemap, ReplacingTheGraphDropsThePendingRewiring) {
  test::AppFixture fx;
  QuarrendApp& app = *fx.app;
  NodesUiState& ui = app.nodes_ui;
  const std::string other = core::NodeGraph{}.serialize();
  struct Step {
    const char* what;
    std::function<void()> run;
    bool drops;
  };
  for (const Step& s : {Step{"paste", [&] { ASSERT_TRUE(import_graph_from_text(app, ui, other)); }, true},
                        Step{"bad paste", [&] { ASSERT_FALSE(import_graph_from_text(app, ui, "{")); }, false},
                        Step{"clear", [&] { clear_graph(app, ui); }, true},
                        Step{"new project", [&] { app.adopt_new_project(test::flat_project(64, 64, 40.0f)); }, true}}) {
    ui.library.remap = GroupRemap{"Rocks", {0, 1}, {}};
    s.run();
    EXPECT_EQ(ui.library.remap.has_value(), !s.drops) << s.what;
  }
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
