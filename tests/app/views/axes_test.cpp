#include "app/views/axes.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/recording_painter.hpp"

namespace quarrend::app {
namespace {

using test::PaintCall;
using test::RecordingPainter;
using Kind = PaintCall::Kind;

// Screen x = 100 + (x / 25) × 50 for a 100-wide rectangle: nx = x / 25 − 1, ny = 0, w = `w`.
render::math::Mat4 along_x(float w) {
  render::math::Mat4 m{};
  m[0] = w / 25.0f;
  m[12] = -w;
  m[15] = w;
  return m;
}

TEST(Axes, ArrowTipNeedsAFiniteDirectionOfHalfAPoint) {
  struct Case {
    ImVec2 d;
    bool drawn;
  };
  const Case cases[] = {{{1, 0}, true}, {{0.3f, 0.4f}, true}, {{0.3f, 0.3f}, false}, {{0, 0}, false},
                        {{NAN, 1}, false}, {{INFINITY, 0}, false}};
  for (const Case& c : cases) {
    RecordingPainter p;
    axes::arrow_tip(p, axes::X_COLOUR, ImVec2(50, 50), c.d);
    EXPECT_EQ(p.calls.size(), c.drawn ? 1u : 0u) << c.d.x << "," << c.d.y;
  }
  RecordingPainter p;
  axes::arrow_tip(p, axes::X_COLOUR, ImVec2(50, 50), ImVec2(1, 0));
  ASSERT_EQ(p.calls[0].kind, Kind::ConvexFill);
  const std::vector<ImVec2>& t = p.calls[0].points;
  EXPECT_FLOAT_EQ(t[0].x, 50);
  EXPECT_FLOAT_EQ(t[1].x, 40);
  EXPECT_FLOAT_EQ(t[1].y, 53.8f);
  EXPECT_FLOAT_EQ(t[2].y, 46.2f);
}

TEST(Axes, TwoDAxesRunAlongTheTopAndLeftEdges) {
  RecordingPainter p;
  axes::draw_axes_2d(p, 10, 20, 110, 70);
  // 100 points of x axis: dashes at 0, 22, 44, 66, 88 (the last cut at 100); 50 of z: 0, 22, 44.
  const auto lines = p.of(Kind::Line);
  size_t x_dashes = 0, z_dashes = 0;
  for (const PaintCall& l : lines) {
    if (l.colour == axes::X_COLOUR) {
      ++x_dashes;
      EXPECT_FLOAT_EQ(l.points[0].y, 20);
      EXPECT_LE(l.points[1].x, 110);
    } else {
      ++z_dashes;
      EXPECT_FLOAT_EQ(l.points[0].x, 10);
    }
  }
  EXPECT_EQ(x_dashes, 5u);
  EXPECT_EQ(z_dashes, 3u);
  const auto texts = p.of(Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "X");
  EXPECT_FLOAT_EQ(texts[0].points[0].x, 60);
  EXPECT_FLOAT_EQ(texts[0].points[0].y, 33);
  EXPECT_EQ(texts[1].text, "Z");
  EXPECT_FLOAT_EQ(texts[1].points[0].x, 23);
  EXPECT_FLOAT_EQ(texts[1].points[0].y, 45);
}

TEST(Axes, ZeroSizeMapStillDrawsArrowsAndLabelsAtTheCorner) {
  RecordingPainter p;
  axes::draw_axes_2d(p, 30, 40, 30, 40);
  EXPECT_TRUE(p.of(Kind::Line).empty());
  const auto arrows = p.of(Kind::ConvexFill);
  ASSERT_EQ(arrows.size(), 2u);
  EXPECT_FLOAT_EQ(arrows[0].points[0].x, 30);
  EXPECT_FLOAT_EQ(arrows[1].points[0].y, 40);
  EXPECT_EQ(p.of(Kind::Text).size(), 2u);
}

TEST(Axes, StraightAxisBehindTheCameraDrawsNothing) {
  RecordingPainter p;
  axes::draw_straight_axis(p, along_x(-1.0f), ImVec2(100, 0), ImVec2(200, 100), 50, 0, axes::X_COLOUR, "X", 0);
  EXPECT_TRUE(p.calls.empty());
}

TEST(Axes, StraightAxisLeavingTheViewEndsItsArrowAtTheLastVisibleSample) {
  RecordingPainter p;
  // nx = x / 25 − 1 is within ±2 up to x = 75: samples 0 … 48 of an axis 100 long.
  axes::draw_straight_axis(p, along_x(1.0f), ImVec2(100, 0), ImVec2(200, 100), 100, 0, axes::X_COLOUR, "X", 0);
  const auto arrows = p.of(Kind::ConvexFill);
  ASSERT_EQ(arrows.size(), 1u);
  EXPECT_FLOAT_EQ(arrows[0].points[0].x, 100 + (75.0f / 25.0f) * 50.0f);
  EXPECT_FLOAT_EQ(arrows[0].points[0].y, 50);
  EXPECT_FALSE(p.of(Kind::Line).empty());
  // The label's sideways point (along +z) projects onto the same screen point: no label.
  EXPECT_TRUE(p.of(Kind::Text).empty());
}

TEST(Compass, NeedlePointsUpLookingNorthAndVanishesLookingDown) {
  const std::array<std::string, 4> letters{"N", "S", "E", "W"};
  RecordingPainter down;
  viewport3d::draw_compass(down, ImVec2(0, 0), ImVec2(400, 300), {0.0f, -1.0f, 0.0f}, letters);
  EXPECT_TRUE(down.calls.empty());

  RecordingPainter p;
  viewport3d::draw_compass(p, ImVec2(0, 0), ImVec2(400, 300), {0.0f, -0.5f, -0.8f}, letters);
  const ImVec2 c(304, 44);
  const auto fills = p.of(Kind::ConvexFill);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_NEAR(fills[0].points[0].x, c.x, 1e-4);
  EXPECT_NEAR(fills[0].points[0].y, c.y - 18, 1e-4);
  const auto texts = p.of(Kind::Text);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "N");
  EXPECT_NEAR(texts[0].points[0].y, c.y - 33, 1e-4);
  EXPECT_EQ(texts[2].text, "E");
  EXPECT_NEAR(texts[2].points[0].x, c.x + 33, 1e-4);

  // Turned to look east (+x): north is to the left on screen.
  RecordingPainter east;
  viewport3d::draw_compass(east, ImVec2(0, 0), ImVec2(400, 300), {1.0f, 0.0f, 0.0f}, letters);
  const auto n = east.of(Kind::Text)[0];
  EXPECT_NEAR(n.points[0].x, c.x - 33, 1e-4);
  EXPECT_NEAR(n.points[0].y, c.y, 1e-4);
}

}  // namespace
}  // namespace quarrend::app
