#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/layers/resources.hpp"
#include "core/project/terrain_project.hpp"
#include "io/image/png.hpp"
#include "io/import/schematic/load_any.hpp"
#include "support/app_fixture.hpp"
#include "support/fake_layer_files.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

struct DropFixture : test::AppFixture {
  DropFixture() {
    app->splash.show = false;
    app->schematic_loader = [this](const fs::path& p) -> Result<core::Schematic> {
      schematics_read.push_back(p);
      core::Schematic s;
      s.palette = {"minecraft:air", "minecraft:stone"};
      s.air_mask = {true, false};
      s.size = {2, 3, 4};
      s.blocks.assign(24, 1);
      return s;
    };
    app->project_loader = [this](const fs::path& p, io::Progress*) -> Result<io::LoadedProject> {
      projects_read.push_back(p);
      return Error::other("not in this test");
    };
  }
  // A load job the test started runs the loader above on its own thread and writes into these
  // lists; the application detaches such a job when it goes, so the fixture waits for it first.
  ~DropFixture() {
    if (app && app->jobs.load) {
      while (!app->jobs.load->job.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    app.reset();
  }
  std::vector<fs::path> schematics_read;
  std::vector<fs::path> projects_read;
};

TEST(FileDrop, PicturesOpenTheQuestionWhateverTheCaseAndOtherFilesAreIgnored) {
  struct Case {
    const char* name;
    bool asks;
  };
  const Case cases[] = {{"a.PNG", true},  {"a.jpeg", true}, {"a.Tif", true},  {"a.bmp", true},  {"a.gif", true},
                        {"a.webp", false}, {"a.tga", false}, {"a.png.gz", false}, {"png", false}, {"a.", false}};
  for (const Case& c : cases) {
    DropFixture f;
    f.app->route_dropped_files({fs::path("/d") / c.name});
    EXPECT_EQ(f.app->dialogs.dropped_image.has_value(), c.asks) << c.name;
    EXPECT_EQ(f.app->status, "Ready") << c.name;
  }
  DropFixture f;
  f.app->route_dropped_files({"/d/one.png", "/d/two.jpg"});
  EXPECT_EQ(f.app->dialogs.dropped_image, fs::path("/d/two.jpg"));
}

TEST(FileDrop, TwoSchematicsBecomeTheNextTwoNumberedObjectLayers) {
  DropFixture f;
  core::TerrainProject* p = f.app->project_mut();
  ASSERT_NE(p, nullptr);
  p->object_layers.resize(3);
  p->object_order = {0, 1, 2};
  f.app->route_dropped_files({"/d/Oak.SCHEM", "/d/rock.litematic"});
  ASSERT_EQ(p->object_layers.size(), 5u);
  const core::ObjectLayer& first = p->object_layers[3];
  EXPECT_EQ(first.name, "Schematic 4");
  EXPECT_EQ(p->object_layers[4].name, "Schematic 5");
  EXPECT_EQ(first.color, (core::Rgb{90, 140, 200}));
  EXPECT_EQ(first.density, 0.5f);
  ASSERT_EQ(first.schematics.size(), 1u);
  EXPECT_EQ(first.schematics[0].name, "Oak");
  EXPECT_EQ(first.schematics[0].source_path, "/d/Oak.SCHEM");
  EXPECT_EQ(first.schematics[0].trunk_variation, (core::TrunkVariation{false, 3}));
  ASSERT_NE(first.schematics[0].schematic, nullptr);
  EXPECT_EQ(p->object_order, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(f.app->dirty);
  EXPECT_TRUE(f.app->layers_changed);
  EXPECT_EQ(f.app->status, "Schematic rock imported (2x3x4)");
}

TEST(FileDrop, SchematicsThatFailOrMeetASharedProjectChangeNothing) {
  DropFixture f;
  f.app->schematic_loader = io::schems::load_schematic_any;
  const size_t layers = f.app->project->object_layers.size();
  f.app->route_dropped_files({"/d/a.bp"});
  EXPECT_EQ(f.app->status, "Schematic error: reading /d/a.bp: opening /d/a.bp: No such file or directory");
  EXPECT_EQ(f.app->project->object_layers.size(), layers);

  DropFixture g;
  const std::shared_ptr<const core::TerrainProject> job_holds = g.app->project;
  g.app->route_dropped_files({"/d/a.schem"});
  EXPECT_EQ(g.schematics_read.size(), 1u);
  EXPECT_EQ(g.app->project->object_layers.size(), layers);
  EXPECT_FALSE(g.app->dirty);
  EXPECT_EQ(g.app->status, "Ready");
}

TEST(FileDrop, SchematicFilesOfEveryFormatLoadThroughTheRegistry) {
  DropFixture f;
  f.app->schematic_loader = io::schems::load_schematic_any;
  test::TempDir dir;
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:stone"};
  s.air_mask = {true, false};
  s.size = {1, 2, 1};
  s.blocks = {1, 1};
  std::vector<fs::path> files;
  for (const char* name : {"a.schem", "b.LITEMATIC", "c.bp"}) {
    files.push_back(dir / name);
    ASSERT_TRUE(io::schems::save_schematic_any(s, files.back()).has_value()) << name;
  }
  const size_t before = f.app->project->object_layers.size();
  f.app->route_dropped_files(files);
  const auto& layers = f.app->project->object_layers;
  ASSERT_EQ(layers.size(), before + 3);
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NE(layers[before + i].schematics.at(0).schematic, nullptr);
    EXPECT_EQ(layers[before + i].schematics[0].schematic->blocks, s.blocks);
  }
  EXPECT_EQ(f.app->status, "Schematic c imported (1x2x1)");
}

TEST(FileDrop, ALayerFileNamingAnExistingLayerChangesNothing) {
  DropFixture f;
  core::TerrainProject* p = f.app->project_mut();
  p->feature_layers.push_back(core::FeatureLayer::make("Tunnels", core::Rgb{}, 3));
  const size_t features = p->feature_layers.size();
  auto files = std::make_shared<test::FakeLayerFiles>();
  files->layers.emplace("/d/tunnels.QUARRENDL", core::ExportedLayer{core::FeatureLayer::make("Tunnels", core::Rgb{}, 3)});
  f.app->layer_files = files;
  f.app->route_dropped_files({"/d/tunnels.QUARRENDL"});
  EXPECT_EQ(f.app->status, "Layer \"tunnels\" already exists");
  EXPECT_EQ(p->feature_layers.size(), features);
  EXPECT_FALSE(f.app->dirty);

  f.app->layer_files = io::default_layer_files();
  f.app->route_dropped_files({"/d/x.quarrendl"});
  EXPECT_EQ(f.app->status.rfind("Layer import failed: /d/x.quarrendl: ", 0), 0u) << f.app->status;
}

TEST(FileDrop, AProjectOpensAtOnceWhenCleanAndAfterTheQuestionWhenModified) {
  DropFixture f;
  f.app->route_dropped_files({"/d/other.quarrend"});
  EXPECT_TRUE(f.app->jobs.load);
  EXPECT_FALSE(f.app->dialogs.pending_action);

  DropFixture g;
  g.app->dirty = true;
  g.app->route_dropped_files({"/d/other.quarrend", "/d/w.world"});
  EXPECT_FALSE(g.app->jobs.load);
  ASSERT_TRUE(g.app->dialogs.pending_action);
  EXPECT_TRUE(std::holds_alternative<pending::ImportDroppedWorld>(*g.app->dialogs.pending_action));
  g.app->route_dropped_files({"/d/other.quarrend"});
  ASSERT_TRUE(std::holds_alternative<pending::OpenRecent>(*g.app->dialogs.pending_action));
  g.app->answer_dirty(g.host, QuarrendApp::DirtyAnswer::Discard);
  EXPECT_TRUE(g.app->jobs.load);
}

TEST(FileDrop, FilesDroppedOnTheWindowAreRoutedInTheFrame) {
  DropFixture f;
  f.host.dropped = {"/d/a.png"};
  f.frame();
  EXPECT_EQ(f.app->dialogs.dropped_image, fs::path("/d/a.png"));
  EXPECT_NE(ImGui::FindWindowByName("Import image###dropped_image"), nullptr);
}

TEST(FileDrop, ThePictureQuestionsThreeAnswers) {
  test::TempDir dir;
  // Heightmap: on a modified project the import waits for the unsaved-changes question.
  DropFixture f;
  f.app->dirty = true;
  f.app->dialogs.dropped_image = dir / "h.png";
  f.app->answer_dropped_image(QuarrendApp::DroppedImageChoice::Heightmap);
  EXPECT_FALSE(f.app->dialogs.dropped_image);
  ASSERT_TRUE(f.app->dialogs.pending_action);
  EXPECT_TRUE(std::holds_alternative<pending::ImportDroppedHeightmap>(*f.app->dialogs.pending_action));

  // Colormap: an undecodable file reports the error and closes the question.
  test::write_file(dir / "bad.png", "not a picture");
  f.app->dialogs.dropped_image = dir / "bad.png";
  f.app->answer_dropped_image(QuarrendApp::DroppedImageChoice::Colormap);
  EXPECT_FALSE(f.app->dialogs.dropped_image);
  EXPECT_EQ(f.app->status.rfind("Image error: ", 0), 0u) << f.app->status;
  EXPECT_FALSE(f.app->dialogs.posterize);

  // Colormap: a picture replaces the posterize state, keeping the colour-group count.
  const uint8_t rgb[] = {255, 0, 0, 0, 255, 0};
  ASSERT_TRUE(io::image::write_png_rgb8(dir / "c.png", 2, 1, rgb).has_value());
  f.app->dialogs.posterize = PosterizeDialog::make({}, 7);
  f.app->dialogs.dropped_image = dir / "c.png";
  f.app->answer_dropped_image(QuarrendApp::DroppedImageChoice::Colormap);
  ASSERT_TRUE(f.app->dialogs.posterize);
  EXPECT_EQ(f.app->dialogs.posterize->color_count, 7u);
  EXPECT_EQ(f.app->dialogs.posterize->source_image.image.width, 2u);
  EXPECT_EQ(f.app->status, "Posterization image loaded");

  // Cancel only closes it.
  f.app->dialogs.dropped_image = dir / "c.png";
  f.app->answer_dropped_image(QuarrendApp::DroppedImageChoice::Cancel);
  EXPECT_FALSE(f.app->dialogs.dropped_image);
}

}  // namespace
}  // namespace quarrend::app
