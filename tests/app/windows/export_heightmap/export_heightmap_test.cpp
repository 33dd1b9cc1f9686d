#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "app/windows/export_heightmap/export_heightmap_model.hpp"
#include "app/windows/export_heightmap/export_heightmap_window.hpp"
#include "core/project/terrain_project.hpp"
#include "io/image/decode.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

TEST(HeightmapExportDialog, FileNamesGainPngUnlessTheyEndInItInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"terrain", "terrain.png"}, {"map.PNG", "map.PNG"}, {"a/b:c", "a_b_c.png"}, {"x.png ", "x.png"}, {"png", "png.png"}};
  for (const auto& [typed, written] : cases) EXPECT_EQ(heightmap_file_name(typed), written) << typed;
}

TEST(HeightmapExportDialog, AltitudeTextRoundsOutwardAndSaturates) {
  EXPECT_EQ(altitude_text(-63.5f, 319.2f), "-64..320");
  EXPECT_EQ(altitude_text(62.0f, 62.0f), "62..62");
  EXPECT_EQ(altitude_text(std::numeric_limits<float>::quiet_NaN(), 1e20f), "0..2147483647");
}

struct DialogFixture : test::AppFixture {
  DialogFixture() {
    app->splash.show = false;
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(6, 4).value());
    p->name = "My Map";
    for (uint64_t i = 0; i < p->cells(); ++i) p->set_height_at(i, -63.5f + static_cast<float>(i));
    app->replace_project(std::move(p));
  }
};

// The fixture's heights rise cell by cell: normalised, its first cell is grey 0 and its last white.
void expect_full_ramp(const fs::path& written) {
  auto back = io::image::decode_grey16_file(written);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 6u);
  EXPECT_EQ(back->pixels.front(), 0);
  EXPECT_EQ(back->pixels.back(), 65535);
}

TEST(HeightmapExportDialog, OpensWithTheProjectsNameAndTheRememberedFolder) {
  DialogFixture f;
  f.app->export_heightmap_dialog();
  ASSERT_TRUE(f.app->dialogs.heightmap_export);
  EXPECT_EQ(f.app->dialogs.heightmap_export->file_name, "My Map.png");
  EXPECT_FALSE(f.app->dialogs.heightmap_export->dest);

  f.app->options.export_path = "/worlds";
  f.app->export_heightmap_dialog();
  EXPECT_EQ(f.app->dialogs.heightmap_export->dest, fs::path("/worlds"));
  f.app->options.heightmap_path = "/maps";
  f.app->export_heightmap_dialog();
  EXPECT_EQ(f.app->dialogs.heightmap_export->dest, fs::path("/maps"));
}

TEST(HeightmapExportDialog, ExportWritesThePngAndRemembersTheFolder) {
  DialogFixture f;
  test::TempDir out;
  f.app->export_heightmap_now({.file_name = "terrain", .dest = out.path(), .water_as_elevation = false,
                               .normalize = true});
  const fs::path written = out / "terrain.png";
  ASSERT_TRUE(fs::is_regular_file(written));
  EXPECT_EQ(f.app->options.heightmap_path, out.path().string());
  EXPECT_EQ(f.app->status, "Heightmap exported to " + written.string() + " (altitude -64..-40)");
  expect_full_ramp(written);
}

TEST(HeightmapExportDialog, AFailedWriteKeepsTheOldFolderForTheNextOpening) {
  DialogFixture f;
  test::TempDir out;
  f.app->options.heightmap_path = "/old/maps";
  f.app->export_heightmap_now({.file_name = "t", .dest = out / "missing", .water_as_elevation = false,
                               .normalize = false});
  EXPECT_EQ(f.app->status.rfind("Heightmap export failed: ", 0), 0u) << f.app->status;
  EXPECT_EQ(f.app->options.heightmap_path, "/old/maps");
  f.app->export_heightmap_dialog();
  EXPECT_EQ(f.app->dialogs.heightmap_export->dest, fs::path("/old/maps"));
}

TEST(HeightmapExportDialog, AnEmptyProjectReportsTheEncoderError) {
  DialogFixture f;
  f.app->project->width = 0;
  test::TempDir out;
  f.app->export_heightmap_now({.file_name = "t", .dest = out.path(), .water_as_elevation = false, .normalize = false});
  EXPECT_EQ(f.app->status, "Heightmap export failed: project is empty");
  EXPECT_TRUE(fs::is_empty(out.path()));
}

// A map above the in-call size (here any) is written by the job: the call returns with the job in
// its slot holding a share of the map, and the frames take the outcome in.
TEST(HeightmapExportDialog, ABigMapIsWrittenByItsJobWhileTheFramesGoOn) {
  DialogFixture f;
  test::TempDir out;
  export_heightmap::export_now(*f.app, {.file_name = "terrain", .dest = out.path(), .water_as_elevation = false,
                                        .normalize = true}, 0);
  ASSERT_TRUE(f.app->jobs.heightmap_export.has_value());
  // The job reads a share of the map: it is not changed in place under the worker.
  EXPECT_EQ(f.app->project_mut(), nullptr);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.heightmap_export; }));
  const fs::path written = out / "terrain.png";
  EXPECT_EQ(f.app->status, "Heightmap exported to " + written.string() + " (altitude -64..-40)");
  EXPECT_EQ(f.app->options.heightmap_path, out.path().string());
  EXPECT_NE(f.app->project_mut(), nullptr);
  expect_full_ramp(written);
}

TEST(HeightmapExportDialog, AJobsFailedWriteIsReportedAndKeepsTheOldFolder) {
  DialogFixture f;
  test::TempDir out;
  f.app->options.heightmap_path = "/old/maps";
  export_heightmap::export_now(*f.app, {.file_name = "t", .dest = out / "missing", .water_as_elevation = false,
                                        .normalize = false}, 0);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.heightmap_export; }));
  EXPECT_EQ(f.app->status.rfind("Heightmap export failed: ", 0), 0u) << f.app->status;
  EXPECT_EQ(f.app->options.heightmap_path, "/old/maps");
  EXPECT_FALSE(fs::exists(out / "missing"));
}

// One export at a time: a second request while the job runs starts nothing, and says so.
TEST(HeightmapExportDialog, ASecondExportWaitsForTheRunningJob) {
  DialogFixture f;
  test::TempDir out;
  export_heightmap::export_now(*f.app, {.file_name = "first", .dest = out.path(), .water_as_elevation = false,
                                        .normalize = false}, 0);
  export_heightmap::export_now(*f.app, {.file_name = "second", .dest = out.path(), .water_as_elevation = false,
                                        .normalize = false});
  EXPECT_EQ(f.app->status, "A background task is using the project; nothing was changed.");
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.heightmap_export; }));
  EXPECT_TRUE(fs::is_regular_file(out / "first.png"));
  EXPECT_FALSE(fs::exists(out / "second.png"));
}

TEST(HeightmapExportDialog, TheWindowShowsWhileOpenAndNamesItsFirstMissingField) {
  DialogFixture f;
  f.app->export_heightmap_dialog();
  f.frame();
  EXPECT_NE(ImGui::FindWindowByName("Export Heightmap###heightmap_export"), nullptr);
  ExportHeightmapDialog d{.file_name = "   ", .dest = std::nullopt, .water_as_elevation = false, .normalize = false};
  EXPECT_EQ(heightmap_dialog_problem(d), "dialog_heightmap_export.empty_name");
  d.file_name = "map";
  EXPECT_EQ(heightmap_dialog_problem(d), "dialog_heightmap_export.empty_path");
  d.dest = "/maps";
  EXPECT_EQ(heightmap_dialog_problem(d), std::nullopt);
}

}  // namespace
}  // namespace quarrend::app
