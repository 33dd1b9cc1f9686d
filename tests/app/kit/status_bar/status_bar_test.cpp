#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/kit/status_bar/status_line.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

TEST(StatusBar, ProgressFillWidth) {
  struct Case {
    uint64_t done, total;
    float width;
  };
  const Case cases[] = {{0, 0, 0.0f}, {5, 0, 0.0f}, {1, 1000, 6.0f}, {500, 1000, 90.0f}, {2000, 1000, 180.0f}, {0, 10, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(progress_fill_width(c.done, c.total), c.width) << c.done << "/" << c.total;
}

TEST(StatusBar, WaterSurfaceShownOnlyAboveTheTerrain) {
  struct Case {
    int16_t local, sea;
    float terrain;
    std::optional<int32_t> shown;
  };
  const Case cases[] = {
      {-32768, 62, 40.0f, 62},           // no local water: the sea
      {-32768, 62, 62.4f, std::nullopt},  // at the rounded terrain: not shown
      {-20010, 62, 40.0f, 62},           // t = 10 < sea
      {-20100, 62, 40.7f, std::nullopt},  // t = 100 >= sea: floor of terrain, not above it
      {-5, 62, -10.0f, -5},              // other w <= 0: w itself
      {80, 62, 70.0f, 80},               // w > 0: max(w, sea)
      {50, 62, 55.0f, 62},
  };
  for (const Case& c : cases) EXPECT_EQ(water_surface(c.local, c.sea, c.terrain), c.shown) << c.local;
}

TEST(StatusBar, WaterLevelEditIsDroppedWhileAJobHoldsTheProject) {
  test::AppFixture f;
  SharedProject held = f.app->project;
  EXPECT_EQ(f.app->project_mut(), nullptr);
  f.frame();  // the bar draws with a shared project
  EXPECT_FALSE(f.app->dirty);
}

TEST(StatusBar, ReadoutsOfTheHoveredCell) {
  auto made = core::TerrainProject::new_flat(16, 8);
  ASSERT_TRUE(made);
  core::TerrainProject p = std::move(made).value();
  p.water_level = 62;
  p.set_height_at(3 + 2 * 16, 40.3f);
  p.set_tile_water_at(3 + 2 * 16, -32768);
  p.set_height_at(5 + 1 * 16, 70.0f);
  p.set_tile_water_at(5 + 1 * 16, -32768);
  const std::string dash = "\xE2\x80\x94";
  const std::array<std::string, 5> none{dash, dash, dash, dash, dash};
  using Cell = std::optional<std::pair<int64_t, int64_t>>;
  EXPECT_EQ(cell_readouts(p, std::nullopt), none) << "pointer outside every view";
  for (Cell outside : {Cell{{-1, 0}}, Cell{{0, -1}}, Cell{{16, 0}}, Cell{{0, 8}}}) {
    EXPECT_EQ(cell_readouts(p, outside), none) << outside->first << "," << outside->second;
  }
  const auto under = cell_readouts(p, Cell{{3, 2}});
  EXPECT_EQ(under[0], "3");
  EXPECT_EQ(under[1], "2");
  EXPECT_EQ(under[2], "40.3");
  EXPECT_EQ(under[3].substr(under[3].size() - 2), "\xC2\xB0") << under[3];
  EXPECT_EQ(under[4], "62") << "the sea above the terrain";
  EXPECT_EQ(cell_readouts(p, Cell{{5, 1}})[4], dash) << "water below the terrain is not shown";
}

TEST(StatusBar, RangeAndBoundsNamesFromTwelveHundredPoints) {
  EXPECT_FALSE(entry_names_shown(1199.9f));
  EXPECT_TRUE(entry_names_shown(1200.0f));
  EXPECT_TRUE(entry_names_shown(2560.0f));
  // Both widths draw without trouble.
  test::AppFixture f;
  f.app->hovered_cell = std::pair<int64_t, int64_t>{512, 512};
  for (float width : {800.0f, 1600.0f}) {
    f.host.width = width;
    f.frame();
  }
}

// The status bar drawn headless, with the pointer placed on its row between frames.
struct BarFixture : test::AppFixture {
  BarFixture() {
    app->splash.show = false;
    host.width = 1280.0f;
    frame();
  }
  float row_y() { return bar()->Pos.y + bar()->Size.y * 0.5f; }
  ImGuiWindow* bar() { return ImGui::FindWindowByName("status_bar"); }
  // Whether the water level control is under the pointer at x, the status saying `status`.
  bool water_at(float x, const std::string& status) {
    app->status = status;
    gui.io().MousePos = ImVec2(x, row_y());
    frame();
    return ImGui::GetCurrentContext()->HoveredId == ImHashStr("##water_level", 0, bar()->ID);
  }
};

TEST(StatusBar, WaterLevelKeepsItsPlaceWhateverTheMessageSays) {
  BarFixture f;
  ASSERT_NE(f.bar(), nullptr);
  float low = -1, high = -1;
  for (float x = 0; x < 1280.0f; x += 4.0f) {
    if (!f.water_at(x, "Ready")) continue;
    if (low < 0) low = x;
    high = x;
  }
  ASSERT_GE(low, 0.0f) << "the water level control is on the bar";
  const std::string long_message =
      "Heightmap exported to /home/someone/worlds/a rather long folder name/island.png (altitude)";
  for (const std::string& message : {std::string(), std::string("Project saved"), long_message}) {
    EXPECT_TRUE(f.water_at(low + 2.0f, message)) << '"' << message << '"';
    EXPECT_TRUE(f.water_at(high - 2.0f, message)) << '"' << message << '"';
  }
}

TEST(StatusBar, ThirtyPointsOfDragMoveTheWaterLevelByAFewBlocks) {
  BarFixture f;
  float x = 0;
  while (x < 1280.0f && !f.water_at(x, "Ready")) x += 4.0f;
  ASSERT_LT(x, 1280.0f);
  x += 20.0f;
  const int16_t before = f.app->project->water_level;
  ASSERT_GT(f.app->project->max_height - f.app->project->min_height, 300) << "bounds a slider would spread thin";
  f.gui.io().MouseDown[0] = true;
  for (int step = 0; step <= 30; step += 3) {
    f.gui.io().MousePos = ImVec2(x + static_cast<float>(step), f.row_y());
    f.frame();
  }
  f.gui.io().MouseDown[0] = false;
  f.frame();
  const int moved = f.app->project->water_level - before;
  EXPECT_GT(moved, 0) << "the drag moves the level";
  EXPECT_LE(moved, 8) << "30 points of drag, about 7 blocks";
  EXPECT_TRUE(f.app->dirty);
}

}  // namespace
}  // namespace quarrend::app
