#include <gtest/gtest.h>

#include "support/app_fixture.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::app {
namespace {

using io::heightmap::DecodedHeightmap;

std::shared_ptr<const DecodedHeightmap> ramp(size_t w, size_t h) {
  std::vector<uint16_t> s(w * h);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>(i % 4096);
  return std::make_shared<const DecodedHeightmap>(DecodedHeightmap::from_raw(std::move(s), w, h, "ramp"));
}

HeightmapImportDialog dialog_for(std::shared_ptr<const DecodedHeightmap> picture) {
  HeightmapImportDialog d;
  d.path = "/somewhere/ramp.png";
  d.zone_width = picture->width;
  d.zone_length = picture->height;
  d.heightmap = std::move(picture);
  d.pixel_min_height = 0;
  d.pixel_max_height = 100;
  d.sea_level = 30;
  return d;
}

TEST(HeightmapImportPlan, TargetsTheProjectThePictureOrTheZone) {
  HeightmapImportDialog d = dialog_for(ramp(2048, 2048));
  d.resize_project = true;
  HeightmapImportPlan own = plan_heightmap_import(d, 1024, 1024);
  EXPECT_EQ(own.total, 2048u);
  EXPECT_FALSE(own.zone);
  d.resize_project = false;
  HeightmapImportPlan fitted = plan_heightmap_import(d, 1024, 1024);
  EXPECT_EQ(fitted.total, 1024u);
  EXPECT_EQ(fitted.options.width, 1024u);
  d.in_zone = true;
  d.zone_x = -100;
  d.zone_z = 50;
  d.zone_width = 512;
  d.zone_length = 300;
  HeightmapImportPlan zone = plan_heightmap_import(d, 1024, 1024);
  EXPECT_EQ(zone.total, 300u);
  EXPECT_EQ(zone.zone, (std::pair<int64_t, int64_t>{-100, 50}));
  EXPECT_FALSE(zone.options.resize_project);
  EXPECT_EQ(zone.name, "ramp.png");
}

TEST(HeightmapImportPlan, NamesANonUtf8FileHeightmapPng) {
  EXPECT_EQ(heightmap_import_name("/a/b\xff.png"), "heightmap.png");
  EXPECT_EQ(heightmap_import_name("/a/Île.png"), "Île.png");
}

TEST(HeightmapImportPlan, RefusesSidesBeyond65536AndWhatMemoryCannotHold) {
  HeightmapImportDialog d = dialog_for(ramp(4, 4));
  d.in_zone = true;
  d.zone_width = 65537;
  d.zone_length = 4;
  EXPECT_THAT(check_heightmap_import(plan_heightmap_import(d, 64, 64), std::nullopt),
              test::FailsWith(ErrorKind::InvalidData));
  d.zone_width = 1000;
  d.zone_length = 1000;
  const core::planes::MemFigures small{8000000, 5000000};  // 4 MB fits in 4/5 of 5 MB
  EXPECT_THAT(check_heightmap_import(plan_heightmap_import(d, 64, 64), small), test::IsOk());
  d.in_zone = false;
  d.resize_project = false;  // a 1000² whole map needs 13 MB
  EXPECT_THAT(check_heightmap_import(plan_heightmap_import(d, 1000, 1000), small),
              test::FailsWith(ErrorKind::OutOfMemory));
}

struct ImportFixture : test::AppFixture {
  ImportFixture() {
    app->splash.show = false;
    auto p = core::TerrainProject::new_flat(1024, 1024).value();
    for (uint64_t i = 0; i < p.cells(); ++i) p.set_tile_water_at(i, 70);
    p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(3, 1, 255);
    app->replace_project(std::make_shared<core::TerrainProject>(std::move(p)));
  }
  bool finish() {
    return frames_until([&] { return !app->jobs.heightmap_import.has_value(); });
  }
};

TEST(HeightmapImportJob, AWholeMapImportWithResizeTakesThePicturesSize) {
  ImportFixture f;
  test::TempDir dir;
  f.app->project_path = dir / "mine.quarrend";
  f.app->create_lock();
  test::push_height_step(*f.app);
  f.app->map2d.zoom = 4.0f;
  f.app->start_heightmap_import(dialog_for(ramp(2048, 2048)));
  ASSERT_TRUE(f.app->jobs.heightmap_import);
  EXPECT_EQ(f.app->jobs.heightmap_import->total, 2048u);
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status, "Imported heightmap ramp.png");
  EXPECT_EQ(f.app->project->width, 2048u);
  EXPECT_EQ(f.app->project->depth, 2048u);
  EXPECT_EQ(f.app->project->water_level, 30);
  EXPECT_EQ(f.app->project->stacks[0].entries(), 0u);
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
  EXPECT_EQ(f.app->map2d.zoom, 1.0f);
  EXPECT_TRUE(f.app->dirty);
  EXPECT_EQ(f.app->status_progress_total, 0u);
  // The imported map is a new project: it has no file, and Save asks where.
  EXPECT_FALSE(f.app->project_path.has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "mine.quarrend.lock"));
  f.app->save();
  EXPECT_EQ(f.services->proposed_names.size(), 1u);
  EXPECT_FALSE(f.app->jobs.save.has_value()) << "the picker was cancelled: nothing written";
  EXPECT_FALSE(std::filesystem::exists(dir / "mine.quarrend"));
}

TEST(HeightmapImportJob, AnImportThatShrinksTheMapDropsTheObjectsBeyondItsEdges) {
  ImportFixture f;
  core::TerrainProject& p = *f.app->project_mut();
  ASSERT_GT(p.width, 256u);
  p.placed_objects = {core::PlacedObject{.x = 10, .z = 255}, core::PlacedObject{.x = 256, .z = 10},
                      core::PlacedObject{.x = 600, .z = 600}};
  f.app->start_heightmap_import(dialog_for(ramp(256, 256)));
  ASSERT_TRUE(f.finish());
  ASSERT_EQ(f.app->project->width, 256u);
  ASSERT_EQ(f.app->project->placed_objects.size(), 1u) << "only the object on the new map stays";
  EXPECT_EQ(f.app->project->placed_objects[0].x, 10);
  EXPECT_EQ(f.app->project->placed_objects[0].z, 255);
}

TEST(HeightmapImportJob, AZoneImportWritesOnlyInsideTheMapAndKeepsTheRest) {
  ImportFixture f;
  f.app->project_path = "/kept/mine.quarrend";
  f.app->map2d.zoom = 4.0f;
  for (int round = 0; round < 2; ++round) {
    test::push_height_step(*f.app);
    HeightmapImportDialog d = dialog_for(ramp(64, 64));
    d.in_zone = true;
    d.zone_x = -100;
    d.zone_z = 50;
    d.zone_width = 512;
    d.zone_length = 512;
    f.app->start_heightmap_import(d);
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.app->undo.undo_count(), 0u) << round;
  }
  const core::TerrainProject& p = *f.app->project;
  EXPECT_EQ(p.width, 1024u);
  EXPECT_EQ(p.tile_water_at(0 + 50 * 1024), core::Tile::kNoWater) << "inside the zone";
  EXPECT_EQ(p.tile_water_at(411 + 50 * 1024), core::Tile::kNoWater) << "the zone's last column";
  EXPECT_EQ(p.tile_water_at(412 + 50 * 1024), 70) << "right of the zone";
  EXPECT_EQ(p.tile_water_at(0 + 49 * 1024), 70) << "above the zone";
  EXPECT_EQ(p.tile_water_at(0 + 562 * 1024), 70) << "below the zone";
  EXPECT_EQ(p.stacks[0].entries(), 1u);
  EXPECT_EQ(f.app->map2d.zoom, 4.0f) << "a zone import keeps the views";
  EXPECT_EQ(f.app->project_path, std::filesystem::path("/kept/mine.quarrend")) << "and edits the project's own file";
}

TEST(HeightmapImportJob, AResultWaitsWhileTheProjectIsShared) {
  ImportFixture f;
  auto held_by_save = f.app->project;
  f.app->start_heightmap_import(dialog_for(ramp(32, 32)));
  ASSERT_TRUE(f.frames_until([&] { return f.app->jobs.heightmap_import->waiting.has_value(); }));
  f.frame();
  EXPECT_EQ(f.app->project->width, 1024u) << "not written under the sharer";
  held_by_save.reset();
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->project->width, 32u);
}

TEST(HeightmapImportJob, ACodecErrorIsReportedAndTheProjectKept) {
  ImportFixture f;
  HeightmapImportDialog d = dialog_for(ramp(8, 8));
  d.pixel_max_height = d.pixel_min_height;
  f.app->start_heightmap_import(d);
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status, "Heightmap import failed: pixel_max_height must be above pixel_min_height");
  EXPECT_EQ(f.app->project->width, 1024u);
}

TEST(HeightmapImportJob, ATargetBeyond65536IsRefusedBeforeStarting) {
  ImportFixture f;
  HeightmapImportDialog d = dialog_for(ramp(8, 8));
  d.in_zone = true;
  d.zone_width = 70000;
  f.app->start_heightmap_import(d);
  EXPECT_FALSE(f.app->jobs.heightmap_import);
  EXPECT_EQ(f.app->status.rfind("Heightmap import failed: ", 0), 0u) << f.app->status;
}

}  // namespace
}  // namespace quarrend::app
