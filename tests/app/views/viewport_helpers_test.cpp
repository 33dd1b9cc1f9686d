#include "app/views/viewport_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrend::app {
namespace {

TEST(SunDirection, FollowsTheEasedDay) {
  struct Case {
    double time, azimuth;
    float x, y, z;
  };
  const Case cases[] = {
      {6000, 0, 0, 1, 0},       {6000, 137, 0, 1, 0},        {18000, 0, 0, -1, 0},
      {18000, 290, 0, -1, 0},   {0, 0, 0, 0.2152f, 0.9766f},  {12000, 0, 0, 0.2152f, -0.9766f},
      {24000, 0, 0, 0.2152f, 0.9766f},  // a whole day later: the same
      {-24000, 0, 0, 0.2152f, 0.9766f},  // before the first day: wrapped forward
      {0, 90, -0.9766f, 0.2152f, 0},       // the azimuth turns the sun about the vertical
  };
  for (const Case& c : cases) {
    const auto d = viewport_helpers::sun_direction(c.time, c.azimuth);
    EXPECT_NEAR(d[0], c.x, 2e-4) << c.time << " " << c.azimuth;
    EXPECT_NEAR(d[1], c.y, 2e-4) << c.time << " " << c.azimuth;
    EXPECT_NEAR(d[2], c.z, 2e-4) << c.time << " " << c.azimuth;
    EXPECT_NEAR(std::hypot(d[0], d[1], d[2]), 1.0, 1e-5);
  }
}

TEST(SunDirection, CrossesTheHorizonNearSunsetAndSunrise) {
  EXPECT_GT(viewport_helpers::sun_direction(12775, 0)[1], 0.0f);
  EXPECT_LT(viewport_helpers::sun_direction(12795, 0)[1], 0.0f);
  EXPECT_LT(viewport_helpers::sun_direction(23205, 0)[1], 0.0f);
  EXPECT_GT(viewport_helpers::sun_direction(23225, 0)[1], 0.0f);
}

TEST(MapTransform, ScreenPointsAndCellCentresAgree) {
  const MapTransform t{100.0f, 50.0f, 4.0f};
  EXPECT_EQ(t.cell_at(100.0f, 50.0f), (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_EQ(t.cell_at(110.0f, 46.0f), (std::array<float, 2>{2.5f, -1.0f}));
  EXPECT_EQ(t.cell_centre(2, 3), (std::array<float, 2>{110.0f, 64.0f}));
  const auto back = t.cell_centre(7, 9);
  EXPECT_EQ(t.cell_at(back[0], back[1]), (std::array<float, 2>{7.5f, 9.5f}));
}

}  // namespace
}  // namespace quarrend::app
