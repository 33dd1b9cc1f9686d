#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "io/image/png.hpp"
#include "support/app_fixture.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::app {
namespace {

using test::IsOk;

struct ImportFixture : test::AppFixture {
  ImportFixture() {
    app->dialogs.show_splash = false;
    app->replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(256, 128).value()));
    app->project_mut()->water_level = 40;
    app->undo.clear();
  }
  // A 16-bit grey picture of `w` × `h` pixels written to the scratch folder.
  std::filesystem::path png(const std::string& name, uint32_t w, uint32_t h) {
    std::vector<uint16_t> s(size_t{w} * h);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>(i * 37);
    const std::filesystem::path path = files / name;
    EXPECT_THAT(io::image::write_png_grey16(path, {w, h, std::move(s)}), IsOk());
    return path;
  }
  test::TempDir files;
};

TEST(HeightmapImportWindow, PickingOnePictureOpensTheWindowOnIt) {
  ImportFixture f;
  f.services->open_files_answer = {f.png("hills.png", 300, 200)};
  f.app->pick_heightmap_png();
  ASSERT_EQ(f.services->last_filters.size(), 1u);
  EXPECT_EQ(f.services->last_filters[0].label, "Heightmap image");
  EXPECT_EQ(f.services->last_filters[0].extensions, (std::vector<std::string>{"png", "tif", "tiff"}));
  ASSERT_TRUE(f.app->dialogs.heightmap_import);
  HeightmapImportDialog& d = *f.app->dialogs.heightmap_import;
  EXPECT_EQ(d.heightmap->width, 300u);
  EXPECT_EQ(d.sea_level, 40) << "the project's water level";
  EXPECT_FALSE(d.tiles);
  f.frame();
  ImGuiWindow* window = ImGui::FindWindowByName("Import Heightmap###heightmap_import");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Size.x, 960.0f);
  EXPECT_EQ(window->Size.y, 640.0f);
  ASSERT_TRUE(d.preview);
  EXPECT_EQ(d.preview->width, 300u);
  EXPECT_TRUE(d.preview->key);
  // Zone mode samples the map once and draws the zone canvas.
  d.in_zone = true;
  f.frame();
  ASSERT_TRUE(d.world_preview);
  EXPECT_EQ(d.world_preview->cols, 256u);
  d.in_zone = false;
  f.frame();
  EXPECT_TRUE(f.app->dialogs.heightmap_import) << "drawing keeps the window open";
}

TEST(HeightmapImportWindow, TilesOfDifferentSizesOpenOnlyTheMismatchMessage) {
  ImportFixture f;
  f.services->open_files_answer = {f.png("a.png", 64, 64), f.png("b.png", 32, 32), f.png("c.png", 32, 32)};
  f.app->pick_heightmap_png();
  EXPECT_FALSE(f.app->dialogs.heightmap_import);
  ASSERT_TRUE(f.app->dialogs.message);
  EXPECT_EQ(f.app->dialogs.message->title, "Import Heightmap");
  EXPECT_EQ(f.app->dialogs.message->body,
            "Multi-heightmap import requires all heightmaps to have the same dimensions.");
}

TEST(HeightmapImportWindow, TilesOfOneSizeOpenTheTiledWindow) {
  ImportFixture f;
  f.services->open_files_answer = {f.png("map_x1_y0.png", 32, 16), f.png("map_x0_y0.png", 32, 16)};
  f.app->pick_heightmap_png();
  ASSERT_TRUE(f.app->dialogs.heightmap_import);
  const HeightmapImportDialog& d = *f.app->dialogs.heightmap_import;
  ASSERT_TRUE(d.tiles);
  EXPECT_EQ(d.path, f.files / "map_x1_y0.png");
  EXPECT_EQ(d.heightmap->width, 64u);
  EXPECT_EQ(d.zone_width, 64u);
  f.frame();
  EXPECT_TRUE(f.app->dialogs.heightmap_import);
}

TEST(HeightmapImportWindow, AFileThatCannotBeDecodedOpensNothing) {
  ImportFixture f;
  const std::filesystem::path bad = f.files / "notes.png";
  ASSERT_THAT(io::write_file_atomic(bad, ByteSpan(reinterpret_cast<const uint8_t*>("not a picture"), 13)), IsOk());
  f.services->open_files_answer = {f.png("good.png", 8, 8), bad};
  f.app->pick_heightmap_png();
  EXPECT_FALSE(f.app->dialogs.heightmap_import);
  EXPECT_EQ(f.app->status.rfind("Heightmap import failed: decoding ", 0), 0u) << f.app->status;
  EXPECT_NE(f.app->status.find("notes.png"), std::string::npos);
}

TEST(HeightmapImportWindow, ThePickerWaitsForARunningImportButADroppedPictureDoesNot) {
  ImportFixture f;
  const auto picture = f.png("drop.png", 16, 16);
  f.app->jobs.heightmap_import = HeightmapImportJob{};
  f.services->open_files_answer = {picture};
  f.app->pick_heightmap_png();
  EXPECT_EQ(f.services->open_pickers, 0);
  EXPECT_FALSE(f.app->dialogs.heightmap_import);
  f.app->import_dropped_heightmap(picture);
  ASSERT_TRUE(f.app->dialogs.heightmap_import);
  EXPECT_EQ(f.app->dialogs.heightmap_import->path, picture);
  f.app->jobs.heightmap_import.reset();
}

TEST(HeightmapImportWindow, SeaLevelIsClampedInTheFrameTheBoundsChange) {
  ImportFixture f;
  f.app->import_dropped_heightmap(f.png("p.png", 8, 8));
  HeightmapImportDialog& d = *f.app->dialogs.heightmap_import;
  d.choose_min_height(0);
  d.sea_level = -64;
  f.frame();
  EXPECT_EQ(d.sea_level, 0);
  EXPECT_EQ(d.preview->key->sea_level, 0) << "the preview shows the clamped level";
}

TEST(HeightmapImportWindow, ImportStartsTheJobOnlyWithValidHeights) {
  ImportFixture f;
  f.app->import_dropped_heightmap(f.png("p.png", 8, 8));
  f.app->dialogs.heightmap_import->pixel_max_height = f.app->dialogs.heightmap_import->pixel_min_height;
  f.frame();
  f.app->answer_heightmap_import(true, false);
  EXPECT_FALSE(f.app->dialogs.heightmap_import);
  EXPECT_FALSE(f.app->jobs.heightmap_import);

  f.app->import_dropped_heightmap(f.png("p.png", 8, 8));
  f.frame();
  f.app->answer_heightmap_import(true, false);
  EXPECT_FALSE(f.app->dialogs.heightmap_import);
  ASSERT_TRUE(f.app->jobs.heightmap_import);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.heightmap_import; }));
  EXPECT_EQ(f.app->project->width, 8u) << "resized to the picture";
  EXPECT_EQ(f.app->status, "Imported heightmap p.png");
}

}  // namespace
}  // namespace quarrend::app
