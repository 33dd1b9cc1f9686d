#include "app/windows/world_edit/world_edit_model.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/result_matchers.hpp"

namespace quarrend::app {
namespace {

using test::IsOk;

std::shared_ptr<core::TerrainProject> project_of(uint64_t w, uint64_t d) {
  auto p = core::TerrainProject::new_flat(w, d);
  EXPECT_THAT(p, IsOk());
  return std::make_shared<core::TerrainProject>(std::move(*p));
}

TEST(WorldEditDialog, OpensWithTheProjectsValues) {
  auto p = project_of(1000, 600);
  p->name = "Isle";
  p->seed = 1234567890;
  p->min_height = -128;
  p->max_height = 512;
  p->water_level = 70;
  const WorldEditDialog d = WorldEditDialog::open(*p);
  EXPECT_EQ(d.settings.name, "Isle");
  EXPECT_EQ(d.settings.width, 1000u);
  EXPECT_EQ(d.settings.depth, 600u);
  EXPECT_EQ(d.settings.seed, 1234567890u);
  EXPECT_EQ(d.settings.min_height, -128);
  EXPECT_EQ(d.settings.max_height, 512);
  EXPECT_EQ(d.settings.water_level, 70);
  EXPECT_EQ(d.settings.void_floor, -128);
  EXPECT_EQ(d.split, 0.5f);
  EXPECT_FALSE(d.settings.crop);
  EXPECT_EQ(d.settings.offset_x, 0);
  EXPECT_EQ(d.preview.cols, 512u);
  EXPECT_EQ(d.preview.rows, 307u);
}

TEST(WorldEditDialog, CenterSnapsToSixteenTowardZero) {
  struct Case {
    uint64_t old_w, old_d, w, d;
    int64_t x, z;
  };
  for (const Case& c : {Case{1000, 1000, 1536, 1000, -256, 0}, Case{4096, 2048, 1024, 512, 1536, 768},
                        Case{1000, 1, 512, 1, 240, 0}}) {
    EXPECT_EQ(center_offsets(c.old_w, c.old_d, c.w, c.d), (std::pair<int64_t, int64_t>{c.x, c.z}));
  }
}

TEST(WorldEditDialog, NewHeightRangeShiftsAndClampsTheTerrain) {
  WorldEditDialog d;
  d.settings.min_height = -64;
  d.settings.max_height = 320;
  d.settings.height_offset = 250;
  EXPECT_EQ(new_height_range(d.settings, 40, 100), (std::pair<int32_t, int32_t>{290, 320}));
  d.settings.height_offset = -200;
  EXPECT_EQ(new_height_range(d.settings, 40, 100), (std::pair<int32_t, int32_t>{-64, -64}));
  d.settings.height_offset = 32767;
  d.settings.max_height = 32767;
  EXPECT_EQ(new_height_range(d.settings, 32767, 32767), (std::pair<int32_t, int32_t>{32767, 32767}));
  d.settings.max_height = d.settings.min_height;
  EXPECT_FALSE(d.valid());
  EXPECT_EQ(new_height_range(d.settings, 40, 100), std::nullopt);
}

TEST(WorldEditDialog, FrameLeavesTheMapOnlyPastItsEdges) {
  WorldEditDialog d;
  d.settings.width = 512;
  d.settings.depth = 512;
  EXPECT_FALSE(frame_leaves_map(d.settings, 1024, 1024));
  d.settings.offset_x = 512;
  EXPECT_FALSE(frame_leaves_map(d.settings, 1024, 1024));
  d.settings.offset_x = 513;
  EXPECT_TRUE(frame_leaves_map(d.settings, 1024, 1024));
  d.settings.offset_x = 0;
  d.settings.offset_z = -16;
  EXPECT_TRUE(frame_leaves_map(d.settings, 1024, 1024));
}

TEST(WorldEditRequest, ClampsTheSizeAndSendsOffsetsOnlyWhenCropping) {
  auto p = project_of(1024, 1024);
  WorldEditDialog d = WorldEditDialog::open(*p);
  struct Case {
    const char* what;
    bool crop;
    int64_t ox, oz;
    uint64_t w, dep;
    int64_t want_ox;
    uint64_t want_w, want_d;
    bool geometry;
  };
  const std::vector<Case> cases = {
      {"unchanged", false, 0, 0, 1024, 1024, 0, 1024, 1024, false},
      {"scale ignores offsets", false, -512, 64, 1024, 1024, 0, 1024, 1024, false},
      {"crop at (-512, 0)", true, -512, 0, 1024, 1024, -512, 1024, 1024, true},
      {"new size", false, 0, 0, 2048, 1024, 0, 2048, 1024, true},
      {"clamped", false, 0, 0, 100000, 0, 0, 65536, 1, true},
  };
  for (const Case& c : cases) {
    d.settings.crop = c.crop;
    d.settings.offset_x = c.ox;
    d.settings.offset_z = c.oz;
    d.settings.width = c.w;
    d.settings.depth = c.dep;
    const auto [r, geometry] = world_edit_request(d, p);
    EXPECT_EQ(r.settings.offset_x, c.want_ox) << c.what;
    EXPECT_EQ(r.settings.offset_z, c.crop ? c.oz : 0) << c.what;
    EXPECT_EQ(r.settings.width, c.want_w) << c.what;
    EXPECT_EQ(r.settings.depth, c.want_d) << c.what;
    EXPECT_EQ(geometry, c.geometry) << c.what;
    EXPECT_EQ(r.project, p);
  }
}

TEST(ApplyWorldEdit, ClampsToTheNewBoundsBeforeShifting) {
  auto p = project_of(16, 8);
  for (uint64_t i = 0; i < p->cells(); ++i) p->set_height_at(i, i % 3 == 0 ? -64.0f : i % 3 == 1 ? 320.0f : 60.0f);
  WorldEditDialog d = WorldEditDialog::open(*p);
  d.settings.min_height = 0;
  d.settings.max_height = 100;
  d.settings.height_offset = 50;
  d.settings.seed = 4242424242;
  d.settings.name = "Renamed";
  d.settings.water_level = 90;
  d.settings.width = 16;
  d.settings.depth = 8;
  const auto [request, geometry] = world_edit_request(d, p);
  io::Progress progress;
  auto edited = apply_world_edit(request, progress);
  ASSERT_THAT(edited, IsOk());
  core::TerrainProject& e = **edited;
  EXPECT_FALSE(geometry);
  for (uint64_t i = 0; i < e.cells(); ++i) EXPECT_EQ(e.height_at(i), i % 3 == 0 ? 50.0f : 100.0f) << i;
  EXPECT_EQ(e.min_height, 0);
  EXPECT_EQ(e.max_height, 100);
  EXPECT_EQ(e.seed, 4242424242);
  EXPECT_EQ(e.name, "Renamed");
  EXPECT_EQ(e.water_level, 90);
  EXPECT_TRUE(e.range_dirty);
  EXPECT_EQ(progress.done.load(), 8u);
  EXPECT_EQ(progress.total.load(), 8u);
  EXPECT_EQ(p->min_height, -64) << "the source is never changed";
  EXPECT_EQ(p->height_at(0), -64.0f);
}

TEST(ApplyWorldEdit, CropsAroundTheOffsetWithTheEmptyAreaGround) {
  auto p = project_of(16, 8);
  p->set_height_at(0, 77.0f);
  WorldEditDialog d = WorldEditDialog::open(*p);
  d.settings.crop = true;
  d.settings.offset_x = -4;
  d.settings.offset_z = 0;
  d.settings.width = 16;
  d.settings.depth = 8;
  d.settings.void_floor = 10;
  const auto [request, geometry] = world_edit_request(d, p);
  EXPECT_TRUE(geometry);
  io::Progress progress;
  auto edited = apply_world_edit(request, progress);
  ASSERT_THAT(edited, IsOk());
  EXPECT_EQ((*edited)->width, 16u);
  EXPECT_EQ((*edited)->height_at(0), 10.0f);
  EXPECT_EQ((*edited)->height_at(4), 77.0f);
}

}  // namespace
}  // namespace quarrend::app
