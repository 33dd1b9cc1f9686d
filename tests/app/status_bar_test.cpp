#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quarrend::app
