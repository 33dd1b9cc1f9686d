// Schematic files added to an object layer through the dialog host: the picker, each file's
// status and the entries appended.
#include "app/panels/layers_editors/schematic_import.hpp"

#include <gtest/gtest.h>

#include "core/project/terrain_project.hpp"
#include "io/import/schematic/load_any.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

core::Schematic pillar() {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:stone"};
  s.air_mask = {true, false};
  s.size = {1, 2, 1};
  s.blocks = {1, 1};
  return s;
}

struct ImportFixture : test::AppFixture {
  ImportFixture() {
    app->splash.show = false;
    ok_a = data.path() / "rock.schem";
    ok_b = data.path() / "Tall.bp";
    broken = data.path() / "broken.litematic";
    EXPECT_TRUE(io::schems::save_schematic_any(pillar(), ok_a).has_value());
    EXPECT_TRUE(io::schems::save_schematic_any(pillar(), ok_b).has_value());
    test::write_file(broken, "not gzip");
    core::TerrainProject* p = app->project_mut();
    p->object_layers.assign(2, core::ObjectLayer{});
    p->object_order = {0, 1};
    app->dirty = false;
  }
  fs::path ok_a, ok_b, broken;
};

TEST(SchematicImport, ChosenFilesJoinTheLayerAndEachShowsItsStatus) {
  ImportFixture f;
  f.services->open_files_answer = {f.ok_a, f.broken, f.ok_b};
  f.app->dialogs.layer_editors.schematic_import = edit_target::Project{1};
  f.frame();
  EXPECT_FALSE(f.app->dialogs.layer_editors.schematic_import.has_value());
  EXPECT_EQ(f.services->open_pickers, 1);
  ASSERT_EQ(f.services->last_filters.size(), 1u);
  EXPECT_EQ(f.services->last_filters[0].label, "Schematics (.bp, .schem, .litematic)");
  EXPECT_EQ(f.services->last_filters[0].extensions, (std::vector<std::string>{"bp", "schem", "litematic"}));
  const core::ObjectLayer& layer = f.app->project->object_layers[1];
  ASSERT_EQ(layer.schematics.size(), 2u);
  EXPECT_TRUE(f.app->project->object_layers[0].schematics.empty());
  const core::SchematicEntry& rock = layer.schematics[0];
  EXPECT_EQ(rock.name, "rock");
  EXPECT_EQ(rock.source_path, f.ok_a.string());
  EXPECT_EQ(rock.weight, 1.0f);
  EXPECT_EQ(rock.trunk_variation, (core::TrunkVariation{false, 3}));
  ASSERT_NE(rock.schematic, nullptr);
  EXPECT_EQ(rock.schematic->blocks, pillar().blocks);
  EXPECT_EQ(layer.schematics[1].name, "Tall");
  // Two files joined: the status ends on their count.
  EXPECT_EQ(f.app->status, "2 schematics imported");
  EXPECT_TRUE(f.app->dirty);
  EXPECT_TRUE(f.app->layers_changed);
  // One file joined, then the broken one: its error is the last status.
  f.services->open_files_answer = {f.ok_a, f.broken};
  f.app->dialogs.layer_editors.schematic_import = edit_target::Project{1};
  f.frame();
  EXPECT_EQ(f.app->status, "Schematic error: decoding NBT: NBT root is not a compound (tag 110)");
  EXPECT_EQ(f.app->project->object_layers[1].schematics.size(), 3u);
}

// The object editor opened on the library's loaded object layer: the files join that copy, which
// is marked for writing back, and the project stays as it was.
TEST(SchematicImport, ALibraryObjectLayerTakesTheFilesAndIsMarkedChanged) {
  ImportFixture f;
  f.app->layer_library.edit = layer_library_window::OpenLibLayer{f.data.path() / "layers" / "Trees.quarrendl",
                                                                 core::ExportedLayer{core::ObjectLayer{}}};
  f.app->layer_library.edit_dirty = false;
  f.app->layers_changed = false;
  f.services->open_files_answer = {f.ok_a};
  f.app->dialogs.layer_editors.schematic_import = edit_target::Library{};
  f.frame();
  EXPECT_EQ(f.services->open_pickers, 1);
  const auto* layer = std::get_if<core::ObjectLayer>(&f.app->layer_library.edit->layer.kind);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->schematics.size(), 1u);
  EXPECT_EQ(layer->schematics[0].name, "rock");
  EXPECT_TRUE(f.app->layer_library.edit_dirty);
  EXPECT_FALSE(f.app->dirty);
  for (const core::ObjectLayer& l : f.app->project->object_layers) EXPECT_TRUE(l.schematics.empty());
}

TEST(SchematicImport, ACancelledPickerOrAnInvalidTargetDoesNothing) {
  struct Case {
    const char* what;
    LayerEditTarget target;
    bool shared;  // a job holds the project too
    int pickers;
  };
  const Case cases[] = {
      {"cancelled", edit_target::Project{0}, false, 1},
      {"past the layers", edit_target::Project{2}, false, 0},
      {"a library layer, none loaded", edit_target::Library{}, false, 0},
      {"a shared project", edit_target::Project{0}, true, 0},
  };
  for (const Case& c : cases) {
    ImportFixture f;
    if (std::string(c.what) != "cancelled") f.services->open_files_answer = {f.ok_a};
    const std::shared_ptr<const core::TerrainProject> job_holds = c.shared ? f.app->project : nullptr;
    f.app->dialogs.layer_editors.schematic_import = c.target;
    f.frame();
    EXPECT_FALSE(f.app->dialogs.layer_editors.schematic_import.has_value()) << c.what;
    EXPECT_EQ(f.services->open_pickers, c.pickers) << c.what;
    for (const core::ObjectLayer& l : f.app->project->object_layers) EXPECT_TRUE(l.schematics.empty()) << c.what;
    EXPECT_FALSE(f.app->dirty) << c.what;
  }
}

}  // namespace
}  // namespace quarrend::app
