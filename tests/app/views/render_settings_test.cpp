#include "app/views/render_settings.hpp"

#include <gtest/gtest.h>

#include "app/options.hpp"
#include "view_harness.hpp"

namespace quarrend::app {
namespace {

using core::CoverRender;
using core::LodQuality;
using core::ObjectRender;

TEST(RenderSettingsRules, LabelsAreTrimmedAtTheirEndOnly) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {{"Azimuth:", "Azimuth"}, {"Time: \xC2\xA0:", "Time"}, {"a:b", "a:b"},
                        {" chunks", " chunks"},   {":::", ""},                {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(render_settings::trim_label(c.in), c.out) << c.in;
  EXPECT_EQ(render_settings::literal_format("50% off"), "50%% off");
}

TEST(RenderSettingsRules, DistancesSnapToWholeChunksOfAtLeastOne) {
  struct Case {
    float cells, chunks, back;
  };
  const Case cases[] = {{0, 1, 16},      {5, 1, 16},      {400, 25, 400},  {410, 26, 416},
                        {100, 6, 96},    {104, 7, 112},   {8, 1, 16},      {24, 2, 32},  // halves away from zero
                        {1600, 100, 1600}, {-40, 1, 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(render_settings::chunks_of(c.cells), c.chunks) << c.cells;
    EXPECT_EQ(render_settings::cells_of(render_settings::chunks_of(c.cells)), c.back) << c.cells;
  }
  EXPECT_EQ(render_settings::cells_of(6.25f), 100.0f) << "a dragged value is written as it stands";
}

TEST(RenderSettingsRules, ValueTexts) {
  EXPECT_EQ(render_settings::azimuth_digits(7.9f), "007");
  EXPECT_EQ(render_settings::azimuth_digits(45.2f), "045");
  EXPECT_EQ(render_settings::azimuth_digits(360.0f), "360");
  EXPECT_EQ(render_settings::tick_digits(6000), "06000");
  EXPECT_EQ(render_settings::tick_digits(23999), "23999");
  struct Case {
    uint32_t ticks;
    const char* clock;
  };
  const Case cases[] = {{0, "06:00"}, {6000, "12:00"}, {12000, "18:00"}, {18000, "00:00"},
                        {23999, "05:59"}, {24000, "06:00"}, {1000, "07:00"}, {17999, "23:59"}};
  for (const Case& c : cases) EXPECT_EQ(render_settings::clock_text(c.ticks), c.clock) << c.ticks;
}

// The tab drawn in the harness window.
struct TabHarness : test::ViewHarness {
  TabHarness() {
    draw = [this] { f.app->draw_render_settings_panel(); };
  }
};

TEST(RenderSettingsTab, ContourGapsTurnContoursOnAndOff) {
  TabHarness h;
  Options& o = h.f.app->options;
  o.contour_step = 7;
  o.show_contours = true;
  ASSERT_TRUE(h.click("10"));
  EXPECT_EQ(o.contour_step, 10);
  EXPECT_TRUE(o.show_contours);
  EXPECT_TRUE(h.f.app->options_dirty);
  h.f.app->options_dirty = false;
  ASSERT_TRUE(h.click("None"));  // the first "None" is the contour row's
  EXPECT_EQ(o.contour_step, 0);
  EXPECT_FALSE(o.show_contours);
  EXPECT_TRUE(h.f.app->options_dirty);
  h.f.app->options_dirty = false;
  ASSERT_TRUE(h.click("None"));  // already selected: nothing changes
  EXPECT_FALSE(h.f.app->options_dirty);
}

TEST(RenderSettingsTab, GridSizesTurnTheGridOnAndOff) {
  TabHarness h;
  Options& o = h.f.app->options;
  o.grid_step = 128;
  o.show_grid = true;
  ASSERT_TRUE(h.click("None", 0, 1));
  EXPECT_EQ(o.grid_step, 0u);
  EXPECT_FALSE(o.show_grid);
  ASSERT_TRUE(h.click("1"));
  EXPECT_EQ(o.grid_step, 1u);
  EXPECT_TRUE(o.show_grid);
}

TEST(RenderSettingsTab, SegmentedLodAndModeComboWriteTheirValues) {
  TabHarness h;
  Options& o = h.f.app->options;
  o.lod_quality = LodQuality::Medium;
  ASSERT_TRUE(h.click("Extreme"));
  EXPECT_EQ(o.lod_quality, LodQuality::Extreme);
  o.object_render = ObjectRender::ColorBillboard;
  h.f.app->options_dirty = false;
  ASSERT_TRUE(h.click("objects_mode"));  // opens the combo
  ASSERT_TRUE(h.click("Billboards"));
  EXPECT_EQ(o.object_render, ObjectRender::Billboard);
  EXPECT_TRUE(h.f.app->options_dirty);
}

TEST(RenderSettingsTab, DrawingSnapsDistancesSilentlyAndDraggingStoresWholeChunks) {
  TabHarness h;
  Options& o = h.f.app->options;
  o.billboard_distance = 410;
  o.cover_render = CoverRender::Color;  // its row greyed out, still snapped
  o.cover_distance = 0;
  h.frame();
  EXPECT_EQ(o.billboard_distance, 416);
  EXPECT_EQ(o.cover_distance, 16);
  EXPECT_FALSE(h.f.app->options_dirty) << "snapping is not a change";

  ASSERT_TRUE(h.drag("Distance", 0.3f, 0.995f, 1));  // the ground-cover row: disabled
  EXPECT_EQ(o.cover_distance, 16);
  EXPECT_FALSE(h.f.app->options_dirty);
  o.object_render = ObjectRender::Billboard;
  ASSERT_TRUE(h.drag("Distance", 0.3f, 0.995f, 0));
  EXPECT_EQ(o.billboard_distance, 1600);
  EXPECT_TRUE(h.f.app->options_dirty);
}

TEST(RenderSettingsTab, SunSlidersStayInRange) {
  TabHarness h;
  Options& o = h.f.app->options;
  ASSERT_TRUE(h.drag("sun_time", 0.5f, 1.5f));
  EXPECT_EQ(o.sun_time, 23999u);
  ASSERT_TRUE(h.drag("sun_azimuth", 0.5f, 1.5f));
  EXPECT_EQ(o.sun_azimuth, 360.0f);
  ASSERT_TRUE(h.drag("sun_azimuth", 0.5f, -1.0f));
  EXPECT_EQ(o.sun_azimuth, 0.0f);
}

TEST(RenderSettingsTab, TheNextFramePassWritesTheFileOnceWithTheSnappedValues) {
  TabHarness h;
  Options& o = h.f.app->options;
  o.cover_distance = 410;
  const auto file = h.f.data_folder() / "options.json";
  h.frame();  // snaps silently
  ASSERT_TRUE(h.click("Show X/Z axes"));
  ASSERT_TRUE(h.f.app->options_dirty);
  std::filesystem::remove(file);
  h.f.frame();
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(h.f.app->options_dirty);
  auto read = Options::from_json_text(test::read_file(file));
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_TRUE(read->show_axes);
  EXPECT_EQ(read->cover_distance, 416.0f);
  std::filesystem::remove(file);
  h.f.frame();
  EXPECT_FALSE(std::filesystem::exists(file)) << "written once";
}

}  // namespace
}  // namespace quarrend::app
