#include <gtest/gtest.h>

#include <map>

#include "app/windows/export_world/export_model.hpp"
#include "core/layers/defaults.hpp"
#include "support/app_fixture.hpp"
#include "support/fake_layer_files.hpp"

namespace quarrend::app {
namespace {

using core::ExportedLayer;
using core::LayerKind;
using test::FakeLayerFiles;

// A small project with lists the tests fill themselves (materials and biomes emptied).
struct Exchange : test::AppFixture {
  Exchange() {
    app->splash.show = false;
    auto made = core::TerrainProject::new_flat(16, 16);
    EXPECT_TRUE(made);
    auto p = std::make_shared<core::TerrainProject>(std::move(made).value());
    p->materials.clear();
    p->material_order.clear();
    p->biome_defs.clear();
    p->biome_order.clear();
    p->ground_covers.clear();
    p->cover_order.clear();
    p->object_layers.clear();
    p->object_order.clear();
    p->resource_layers.clear();
    p->resource_order.clear();
    p->feature_layers.clear();
    p->feature_order.clear();
    p->combined_layers.clear();
    p->combined_order.clear();
    app->replace_project(p);
  }
  core::TerrainProject& p() { return *app->project; }
};

core::Material material(std::string name) { return core::Material::solid(std::move(name), {1, 2, 3}, "minecraft:stone"); }
core::BiomeDef biome(std::string name) {
  core::BiomeDef b;
  b.name = std::move(name);
  return b;
}
core::ObjectLayer object(std::string name) {
  core::ObjectLayer o;
  o.name = std::move(name);
  return o;
}
core::GroundCover cover(std::string name) {
  core::GroundCover c;
  c.name = std::move(name);
  return c;
}
core::CombinedLayer combined(std::string name, std::vector<core::CombinedRef> components) {
  return core::CombinedLayer{std::move(name), {9, 9, 9}, std::move(components)};
}
core::CombinedRef stack(LayerKind kind, uint8_t id) { return core::combined_ref::Stack{kind, id}; }

// ---- records of the project ---------------------------------------------------------------------

TEST(LayerRecords, SelectionsWithoutADefinitionGiveNone) {
  Exchange f;
  f.p().materials = {material("Rock")};
  f.p().biome_defs = {biome("Plains")};
  f.p().ground_covers = {cover("Grass")};
  f.p().object_layers = {object("Trees")};
  f.p().combined_layers = {combined("Mix", {})};
  const ActiveLayer none[] = {
      active::Material{1},       active::Biome{1},
      active::Stack{LayerKind::GroundCover, 0}, active::Stack{LayerKind::GroundCover, 2},
      active::Stack{LayerKind::Object, 0},      active::Stack{LayerKind::Object, 2},
      active::Stack{LayerKind::Resource, 1},    active::Stack{LayerKind::Feature, 1},
      active::Stack{LayerKind::Combined, 0},    active::Stack{LayerKind::Combined, 2},
      active::Stack{LayerKind::Annotation, 1},  active::Liquid{0},
      active::NoLayer{}};
  for (const ActiveLayer& layer : none) EXPECT_FALSE(f.app->exported_layer_for(layer)) << layer.index();
  const auto rock = f.app->exported_layer_for(active::Material{0});
  ASSERT_TRUE(rock);
  EXPECT_EQ(rock->name(), "Rock");
  EXPECT_TRUE(std::holds_alternative<core::Material>(rock->kind));
}

TEST(LayerRecords, CombinedCarriesNamedComponentsAndTheirRecordsInOrder) {
  Exchange f;
  f.p().materials = {material("Rock")};
  f.p().biome_defs = {biome("Plains")};
  f.p().object_layers = {object("Trees")};
  // The fourth component names an object layer that was deleted: it is in neither list.
  f.p().combined_layers = {combined("Forest", {core::combined_ref::Material{0}, core::combined_ref::Biome{0},
                                               stack(LayerKind::Object, 1), stack(LayerKind::Object, 2)})};
  const auto record = f.app->exported_layer_for(active::Stack{LayerKind::Combined, 1});
  ASSERT_TRUE(record);
  const auto& c = std::get<ExportedLayer::Combined>(record->kind);
  EXPECT_EQ(c.layer, f.p().combined_layers[0]);
  const std::vector<core::NamedLayerRef> refs = {core::named_ref::Material{"Rock"}, core::named_ref::Biome{"Plains"},
                                                 core::named_ref::Stack{LayerKind::Object, "Trees"}};
  EXPECT_EQ(c.refs, refs);
  ASSERT_EQ(c.deps.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<core::Material>(c.deps[0].kind));
  EXPECT_TRUE(std::holds_alternative<core::BiomeDef>(c.deps[1].kind));
  EXPECT_EQ(c.deps[2].name(), "Trees");
}

TEST(LayerRecords, ACombinedLayerThatReachesItselfTerminates) {
  Exchange f;
  f.p().materials = {material("Rock")};
  // A names itself and B; B names A back.
  f.p().combined_layers = {combined("A", {stack(LayerKind::Combined, 1), stack(LayerKind::Combined, 2)}),
                           combined("B", {stack(LayerKind::Combined, 1), core::combined_ref::Material{0}})};
  const auto a = f.app->exported_layer_for(active::Stack{LayerKind::Combined, 1});
  ASSERT_TRUE(a);
  const auto& deps = std::get<ExportedLayer::Combined>(a->kind).deps;
  ASSERT_EQ(deps.size(), 1u) << "A itself is skipped on its own path";
  EXPECT_EQ(deps[0].name(), "B");
  const auto& b_deps = std::get<ExportedLayer::Combined>(deps[0].kind).deps;
  ASSERT_EQ(b_deps.size(), 1u);
  EXPECT_EQ(b_deps[0].name(), "Rock");
}

TEST(LayerRecords, ARecordAddedToAnEmptyProjectRecreatesTheCombinedLayerByName) {
  Exchange from;
  from.p().materials = {material("Other"), material("Rock")};
  from.p().ground_covers = {cover("Fern")};
  from.p().combined_layers = {combined("Mix", {core::combined_ref::Material{1}, stack(LayerKind::GroundCover, 1)})};
  const auto record = from.app->exported_layer_for(active::Stack{LayerKind::Combined, 1});
  ASSERT_TRUE(record);

  Exchange to;
  ASSERT_TRUE(to.app->add_imported_layer(*record));
  ASSERT_EQ(to.p().materials.size(), 1u);
  EXPECT_EQ(to.p().materials[0].name, "Rock");
  ASSERT_EQ(to.p().ground_covers.size(), 1u);
  ASSERT_EQ(to.p().combined_layers.size(), 1u);
  const std::vector<core::CombinedRef> components = {core::combined_ref::Material{0}, stack(LayerKind::GroundCover, 1)};
  EXPECT_EQ(to.p().combined_layers[0].components, components);
  EXPECT_EQ(to.p().combined_order, std::vector<uint64_t>{0});
}

TEST(LayerRecords, ProjectRootIsTheFileSystemRoot) { EXPECT_EQ(export_world::project_root(), std::filesystem::path("/")); }

// ---- merging ------------------------------------------------------------------------------------

TEST(LayerMerge, CapacityOfEachKindBoundsTheAppend) {
  struct Case {
    const char* what;
    size_t before;
    bool added;
  };
  const Case materials[] = {{"256 materials", 256, false}, {"255 materials", 255, true}};
  for (const Case& c : materials) {
    Exchange f;
    for (size_t i = 0; i < c.before; ++i) f.p().materials.push_back(material("m" + std::to_string(i)));
    for (size_t i = 0; i < c.before; ++i) f.p().material_order.push_back(i);
    EXPECT_EQ(f.app->add_imported_layer(ExportedLayer{material("New")}), c.added) << c.what;
    EXPECT_EQ(f.p().materials.size(), c.before + (c.added ? 1 : 0)) << c.what;
    EXPECT_EQ(f.p().material_order.back(), c.added ? c.before : c.before - 1) << c.what;
  }
  const Case covers[] = {{"255 covers", 255, false}, {"254 covers", 254, true}};
  for (const Case& c : covers) {
    Exchange f;
    for (size_t i = 0; i < c.before; ++i) f.p().ground_covers.push_back(cover("c" + std::to_string(i)));
    EXPECT_EQ(f.app->add_imported_layer(ExportedLayer{cover("New")}), c.added) << c.what;
    EXPECT_EQ(f.p().cover_order, c.added ? std::vector<uint64_t>{c.before} : std::vector<uint64_t>{}) << c.what;
  }
}

TEST(LayerMerge, DependenciesStayWhenTheCombinedLayerDoesNotFit) {
  Exchange f;
  f.p().materials = {material("Rock")};
  for (int i = 0; i < 255; ++i) f.p().combined_layers.push_back(combined("c" + std::to_string(i), {}));
  ExportedLayer record{ExportedLayer::Combined{
      combined("Mix", {}),
      {core::named_ref::Material{"Rock"}, core::named_ref::Stack{LayerKind::GroundCover, "Fern"}},
      {ExportedLayer{material("Rock")}, ExportedLayer{cover("Fern")}}}};
  EXPECT_FALSE(f.app->add_imported_layer(std::move(record)));
  EXPECT_EQ(f.p().materials.size(), 1u) << "a same-named material serves";
  ASSERT_EQ(f.p().ground_covers.size(), 1u);
  EXPECT_EQ(f.p().ground_covers[0].name, "Fern");
  EXPECT_EQ(f.p().combined_layers.size(), 255u);
}

TEST(LayerMerge, UnresolvedReferencesAreDroppedAndTheFirstOfANameServes) {
  Exchange f;
  f.p().materials = {material("Rock"), material("Rock")};
  ExportedLayer record{ExportedLayer::Combined{
      combined("Mix", {core::combined_ref::Material{7}}),
      {core::named_ref::Stack{LayerKind::Object, "Gone"}, core::named_ref::Material{"Rock"}},
      {ExportedLayer{material("Rock")}}}};
  ASSERT_TRUE(f.app->add_imported_layer(std::move(record)));
  EXPECT_EQ(f.p().materials.size(), 2u);
  EXPECT_EQ(f.p().combined_layers[0].components, std::vector<core::CombinedRef>{core::combined_ref::Material{0}});
  // The same record twice gives two definitions of one name.
  ASSERT_TRUE(f.app->add_imported_layer(ExportedLayer{material("Rock")}));
  EXPECT_EQ(f.p().materials.size(), 3u);
}

TEST(LayerMerge, ReplaceRefusesKindsThatDoNotMatch) {
  struct Case {
    const char* what;
    ActiveLayer target;
    ExportedLayer record;
    bool replaced;
  };
  const Case cases[] = {
      {"cover id 0", active::Stack{LayerKind::GroundCover, 0}, ExportedLayer{cover("X")}, false},
      {"cover by resource", active::Stack{LayerKind::GroundCover, 1}, ExportedLayer{core::ResourceLayer{}}, false},
      {"annotation", active::Stack{LayerKind::Annotation, 1}, ExportedLayer{cover("X")}, false},
      {"liquid", active::Liquid{0}, ExportedLayer{material("X")}, false},
      {"material by biome", active::Material{0}, ExportedLayer{biome("X")}, false},
      {"material past the list", active::Material{1}, ExportedLayer{material("X")}, false},
      {"cover", active::Stack{LayerKind::GroundCover, 1}, ExportedLayer{cover("X")}, true},
      {"biome", active::Biome{0}, ExportedLayer{biome("X")}, true},
  };
  for (const Case& c : cases) {
    Exchange f;
    f.p().materials = {material("Rock")};
    f.p().biome_defs = {biome("Plains")};
    f.p().ground_covers = {cover("Grass")};
    EXPECT_EQ(f.app->replace_imported_layer(c.target, c.record), c.replaced) << c.what;
    const bool renamed = f.p().materials[0].name == "X" || f.p().biome_defs[0].name == "X" ||
                         f.p().ground_covers[0].name == "X";
    EXPECT_EQ(renamed, c.replaced) << c.what;
  }
}

TEST(LayerMerge, WholeMapRedrawOnlyWhenSmoothingStartsOrStopsRaisingTheTerrain) {
  auto smoothed = [](std::string smooth_block) {
    core::Material m = material("Rock");
    m.smooth = true;
    m.smooth_blocks = {std::move(smooth_block)};
    return m;
  };
  core::Material off = material("Rock");
  struct Case {
    const char* what;
    core::Material before, after;
    bool redraw;
  };
  const Case cases[] = {
      {"air to stone", smoothed("minecraft:air"), smoothed("minecraft:stone"), true},
      {"air to air", smoothed("minecraft:air"), smoothed("minecraft:air"), false},
      {"air to off", smoothed("minecraft:air"), off, false},
  };
  for (const Case& c : cases) {
    Exchange f;
    f.p().materials = {c.before};
    f.app->renderer.dirty_rect.reset();
    ASSERT_TRUE(f.app->replace_imported_layer(active::Material{0}, ExportedLayer{c.after})) << c.what;
    EXPECT_EQ(f.app->renderer.dirty_rect.has_value(), c.redraw) << c.what;
    if (c.redraw) {
      EXPECT_EQ(*f.app->renderer.dirty_rect, (render::CellRect{0, 0, 15, 15}));
    }
  }
}

TEST(LayerMerge, NothingChangesWhileASaveHoldsTheProject) {
  Exchange f;
  f.p().materials = {material("Rock")};
  const SharedProject held = f.app->project;  // what a running save holds
  EXPECT_FALSE(f.app->add_imported_layer(ExportedLayer{material("New")}));
  EXPECT_FALSE(f.app->replace_imported_layer(active::Material{0}, ExportedLayer{material("New")}));
  EXPECT_FALSE(f.app->add_imported_layer(
      ExportedLayer{ExportedLayer::Combined{combined("Mix", {}), {}, {ExportedLayer{cover("Fern")}}}}));
  EXPECT_EQ(f.p().materials.size(), 1u);
  EXPECT_EQ(f.p().materials[0].name, "Rock");
  EXPECT_TRUE(f.p().ground_covers.empty());
  EXPECT_TRUE(f.app->has_layer_named(ExportedLayer{material("Rock")}));
}

// ---- import commands ----------------------------------------------------------------------------

TEST(LayerImport, OfThreeFilesTheFirstAndThirdFailing) {
  Exchange f;
  auto files = std::make_shared<FakeLayerFiles>();
  files->layers.emplace("/in/b.quarrendl", ExportedLayer{material("B")});
  f.app->layer_files = files;
  f.services->open_files_answer = {"/in/a.quarrendl", "/in/b.quarrendl", "/in/c.quarrendl"};
  f.app->import_layers_from_files();
  EXPECT_EQ(f.app->status, "Layer import failed: /in/c.quarrendl: not a layer file");
  ASSERT_EQ(f.p().materials.size(), 1u);
  EXPECT_EQ(f.p().materials[0].name, "B");
  EXPECT_TRUE(f.app->dirty);
  ASSERT_EQ(f.services->last_filters.size(), 1u);
  EXPECT_EQ(f.services->last_filters[0].extensions, std::vector<std::string>{"quarrendl"});
}

TEST(LayerImport, TheLayerFilesOfThisBuildAnswerAnError) {
  Exchange f;
  f.services->open_files_answer = {"/in/a.quarrendl"};
  f.app->import_layers_from_files();
  EXPECT_EQ(f.app->status.rfind("Layer import failed: /in/a.quarrendl: ", 0), 0u) << f.app->status;
  EXPECT_FALSE(f.app->dirty);
}

TEST(LayerImport, ProjectImportSkipsDefaultsAndNamesPresent) {
  Exchange f;
  f.p().materials = {material("Here")};
  auto files = std::make_shared<FakeLayerFiles>();
  io::ProjectLayers other;
  other.materials = {core::layers::default_materials()[1], material("Here")};
  other.ground_covers = core::layers::default_ground_covers();
  other.biome_defs = core::layers::default_biomes();
  files->project = other;
  f.app->layer_files = files;
  f.services->open_answer = "/in/other.quarrend";
  f.app->import_layers_from_project();
  EXPECT_EQ(f.app->status, "0 layer(s) imported");
  EXPECT_FALSE(f.app->dirty);
  EXPECT_EQ(f.p().materials.size(), 1u) << "a default name never comes in, even when missing here";
}

TEST(LayerImport, ProjectImportResolvesCombinedLayersAfterEveryOtherKind) {
  Exchange f;
  const core::Material grass = core::layers::default_materials()[0];
  f.p().materials = {material("Here"), grass};
  auto files = std::make_shared<FakeLayerFiles>();
  io::ProjectLayers other;
  other.materials = {grass, material("Basalt"), material("Basalt")};
  other.ground_covers = {cover("Fern")};
  other.combined_layers.emplace_back(
      combined("Mix", {}), std::vector<core::NamedLayerRef>{core::named_ref::Material{grass.name},
                                                            core::named_ref::Stack{LayerKind::GroundCover, "Fern"}});
  files->project = other;
  f.app->layer_files = files;
  f.services->open_answer = "/in/other.quarrend";
  f.app->import_layers_from_project();
  EXPECT_EQ(f.app->status, "4 layer(s) imported") << "both Basalts, Fern and Mix";
  EXPECT_TRUE(f.app->dirty);
  ASSERT_EQ(f.p().combined_layers.size(), 1u);
  const std::vector<core::CombinedRef> components = {core::combined_ref::Material{1}, stack(LayerKind::GroundCover, 1)};
  EXPECT_EQ(f.p().combined_layers[0].components, components);
}

TEST(LayerImport, AProjectThatCannotBeReadImportsNothing) {
  Exchange f;
  f.app->layer_files = std::make_shared<FakeLayerFiles>();
  f.services->open_answer = "/in/other.quarrend";
  f.app->import_layers_from_project();
  EXPECT_EQ(f.app->status, "Layer import failed: /in/other.quarrend: not a project file");
  f.app->status.clear();
  f.services->open_answer.reset();
  f.app->import_layers_from_project();
  EXPECT_EQ(f.app->status, "") << "a cancelled picker shows nothing";
}

// ---- layer export -------------------------------------------------------------------------------

TEST(LayerExport, OneLayerProposesItsSanitizedName) {
  Exchange f;
  f.p().materials = {material("Red: rock?")};
  auto files = std::make_shared<FakeLayerFiles>();
  f.app->layer_files = files;
  f.services->save_answer = "/out/chosen.quarrendl";
  f.app->dialogs.layer_export = std::vector<ActiveLayer>{active::Material{0}};
  f.frame();
  EXPECT_FALSE(f.app->dialogs.layer_export) << "taken, runs once";
  EXPECT_EQ(f.services->proposed_names, std::vector<std::string>{"Red_ rock_.quarrendl"});
  ASSERT_EQ(files->saved.size(), 1u);
  EXPECT_EQ(files->saved[0].first, std::filesystem::path("/out/chosen.quarrendl"));
  EXPECT_EQ(f.app->status, "Layer \"Red: rock?\" exported");
}

TEST(LayerExport, SameNamesInOneFolderAreNumberedAndAFailureSpoilsNoOther) {
  Exchange f;
  f.p().materials = {material("Rock"), material("Rock")};
  f.p().ground_covers = {cover("Rock"), cover("Fern")};
  auto files = std::make_shared<FakeLayerFiles>();
  files->fail_saves = {"Fern.quarrendl"};
  f.app->layer_files = files;
  f.services->folder_answer = "/out";
  f.app->dialogs.layer_export = std::vector<ActiveLayer>{
      active::Material{0}, active::Stack{LayerKind::GroundCover, 2}, active::Material{1},
      active::Liquid{0},  // nothing to export: skipped
      active::Stack{LayerKind::GroundCover, 1}};
  f.frame();
  const std::vector<std::pair<std::filesystem::path, std::string>> saved = {
      {"/out/Rock.quarrendl", "Rock"}, {"/out/Rock (2).quarrendl", "Rock"}, {"/out/Rock (3).quarrendl", "Rock"}};
  EXPECT_EQ(files->saved, saved);
  EXPECT_EQ(f.app->status, "3 layers exported");
}

TEST(LayerExport, AFailedSingleWriteIsReported) {
  Exchange f;
  f.p().materials = {material("Fern")};
  auto files = std::make_shared<FakeLayerFiles>();
  files->fail_saves = {"Fern.quarrendl"};
  f.app->layer_files = files;
  f.services->save_answer = "/out/Fern.quarrendl";
  f.app->dialogs.layer_export = std::vector<ActiveLayer>{active::Material{0}};
  f.frame();
  EXPECT_EQ(f.app->status, "Layer export failed: /out/Fern.quarrendl: disk on fire");
}

}  // namespace
}  // namespace quarrend::app
