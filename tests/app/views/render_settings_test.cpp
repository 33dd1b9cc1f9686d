#include "app/views/render_settings.hpp"

#include <gtest/gtest.h>

#include "app/kit/settings/options.hpp"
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

TEST(RenderSettingsRules, DecimalTextDropsTrailingZeros) {
  const std::pair<float, const char*> cases[] = {{0.0f, "0"},   {-0.0f, "0"},     {3.5f, "3.5"}, {3.47f, "3.47"},
                                                 {3.999f, "4"}, {100.0f, "100"}, {12.05f, "12.05"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(render_settings::decimal_text(value), text) << value;
}

TEST(RenderSettingsRules, SegmentRowsWrapWhenTheirLabelsDoNotFit) {
  using render_settings::SegmentLayout;
  struct Case {
    float available, spacing;
    size_t count;
    float widest;
    SegmentLayout layout;
  };
  const Case cases[] = {
      {400, 8, 4, 60, {4, 94}},    // the Part's row: equal shares, all in one
      {212, 8, 4, 60, {2, 102}},   // 4 × 47 is too narrow for 60: two rows of two
      {300, 8, 6, 40, {6, 43.333336f}},
      {200, 8, 6, 40, {3, 61.333332f}},  // 6 → 3 + 3, not 5 + 1 or 4 + 2
      {150, 8, 5, 40, {3, 44.666668f}},  // 5 → 3 + 2
      {90, 8, 5, 40, {2, 41}},
      {30, 8, 4, 60, {1, 30}},     // not even one fits: one a row, clipped
      {0, 8, 4, 60, {1, 1}},       // never a zero width
      {-20, 8, 2, 10, {1, 1}},
      {100, 8, 0, 10, {0, 0}},
  };
  for (const Case& c : cases) {
    const SegmentLayout got = render_settings::segment_layout(c.available, c.spacing, c.count, c.widest);
    EXPECT_EQ(got.per_row, c.layout.per_row) << c.available << " " << c.count;
    EXPECT_FLOAT_EQ(got.width, c.layout.width) << c.available << " " << c.count;
  }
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

TEST(RenderSettingsTab, ANarrowColumnWrapsSegmentRowsSoNoLabelsOverlap) {
  TabHarness h;
  h.view_max.x = h.view_min.x + 230.0f;  // the dock's left column at its narrowest
  h.frame();
  const std::vector<std::vector<std::string>> rows = {{"Low", "Medium", "High", "Extreme"},
                                                      {"None", "5", "10", "15", "20", "50"},
                                                      {"None", "1", "16", "128", "512"}};
  std::vector<widgets::NamedControl> buttons;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (const std::string& label : rows[r]) {
      const auto c = h.find(label, label == "None" && r == 2 ? 1 : 0);
      ASSERT_TRUE(c) << label;
      EXPECT_GE(c->max.x - c->min.x, ImGui::CalcTextSize(label.c_str()).x) << label << " fits its button";
      EXPECT_LE(c->max.x, h.view_max.x) << label << " stays in the column";
      buttons.push_back(*c);
    }
  }
  for (size_t i = 0; i < buttons.size(); ++i) {
    for (size_t j = i + 1; j < buttons.size(); ++j) {
      const auto& a = buttons[i];
      const auto& b = buttons[j];
      // Selectables' hit areas reach half the item spacing past their sides, so neighbours share
      // an edge; a fraction of a point of rounding is not an overlap.
      constexpr float kEdge = 0.5f;
      const bool apart = a.max.x <= b.min.x + kEdge || b.max.x <= a.min.x + kEdge || a.max.y <= b.min.y + kEdge ||
                         b.max.y <= a.min.y + kEdge;
      EXPECT_TRUE(apart) << a.label << " (" << a.min.x << "," << a.min.y << ")-(" << a.max.x << "," << a.max.y
                         << ") overlaps " << b.label << " (" << b.min.x << "," << b.min.y << ")-(" << b.max.x << ","
                         << b.max.y << ")";
    }
  }
  EXPECT_GT(h.find("Extreme")->min.y, h.find("Low")->min.y) << "the LOD row wrapped";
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
  settings_file::flush();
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
