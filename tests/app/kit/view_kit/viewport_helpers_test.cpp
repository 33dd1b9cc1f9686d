#include "app/kit/view_kit/viewport_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "support/recording_painter.hpp"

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

// nx = x / 1000, ny = −z / 1000, w = 1: the map seen from above, heights ignored.
render::math::Mat4 top_down() {
  render::math::Mat4 m{};
  m[0] = 1e-3f;
  m[9] = -1e-3f;
  m[15] = 1.0f;
  return m;
}

TEST(ProjectToScreen, KeepsPointsWithinTwiceTheView) {
  struct Case {
    float w, nx;
    bool kept;
  };
  // Row 3 gives w, row 0 gives nx × w: the point (x, 0, 0) with x = nx.
  const Case cases[] = {{1, 1.5f, true}, {1, 2.5f, false}, {1, -2.0f, true}, {0, 0.5f, false},
                        {1e-7f, 0.0f, false}, {-1, 1.0f, true},  // behind the camera, mirrored in the window
                        {1, NAN, false}};
  for (const Case& c : cases) {
    render::math::Mat4 m{};
    m[0] = c.w;  // row 0 = w × x
    m[15] = c.w;
    const auto p = viewport_helpers::project_to_screen(m, ImVec2(10, 20), ImVec2(110, 220), c.nx, 0, 0);
    EXPECT_EQ(p.has_value(), c.kept) << c.w << " " << c.nx;
    if (p && c.w > 0) {
      EXPECT_FLOAT_EQ(p->x, 10 + (c.nx + 1) / 2 * 100);
      EXPECT_FLOAT_EQ(p->y, 120);
    }
  }
}

struct Cursor {
  std::vector<test::PaintCall> quads, segments, dots;
};

Cursor draw_cursor(const core::brush::Brush& brush, uint64_t radius, float rotation, const core::TerrainProject& project,
                   int64_t x = 200, int64_t z = 200, render::math::Mat4 vp = top_down()) {
  test::RecordingPainter p;
  viewport_helpers::draw_brush_cursor(p, ImVec2(0, 0), ImVec2(2000, 2000), vp, x, z, radius, rotation, brush, project,
                                      IM_COL32(200, 100, 50, 255));
  return {p.of(test::PaintCall::Kind::ConvexFill), p.of(test::PaintCall::Kind::Line),
          p.of(test::PaintCall::Kind::CircleFill)};
}

const core::brush::Brush& named(const std::vector<core::brush::Brush>& all, std::string_view name) {
  for (const core::brush::Brush& b : all)
    if (b.name == name) return b;
  throw std::runtime_error("no brush");
}

// A quad's side in cells (one point per cell at this projection).
float quad_side(const test::PaintCall& q) { return q.points[1].x - q.points[0].x; }

TEST(BrushCursor, BlocksGrowSoNoMoreThan49PerSideAreDrawn) {
  const auto brushes = core::brush::default_brushes();
  const auto& disc = named(brushes, "Hard circle");
  core::TerrainProject project = core::TerrainProject::new_flat(512, 512).value();
  struct Case {
    uint64_t radius;
    float side;
  };
  for (const Case c : {Case{10, 1}, Case{40, 2}, Case{100, 5}}) {
    const Cursor cur = draw_cursor(disc, c.radius, 0, project, 256, 256);
    ASSERT_FALSE(cur.quads.empty()) << c.radius;
    EXPECT_NEAR(quad_side(cur.quads[0]), c.side, 1e-3) << c.radius;
    EXPECT_LE(cur.quads.size(), 49u * 49u);
    EXPECT_EQ(cur.segments.size(), 36u);
    EXPECT_EQ(cur.dots.size(), 1u);
  }
  EXPECT_LE(draw_cursor(disc, 10, 0, project).quads.size(), 21u * 21u);
  // Radius 0 draws as radius 1.
  const Cursor zero = draw_cursor(disc, 0, 0, project), one = draw_cursor(disc, 1, 0, project);
  EXPECT_EQ(zero.quads.size(), one.quads.size());
  EXPECT_EQ(zero.segments[0].points[0].x, one.segments[0].points[0].x);
}

TEST(BrushCursor, FilledSquareReachesRootTwoRadiiInEveryRotation) {
  const auto brushes = core::brush::default_brushes();
  const auto& square = named(brushes, "Hard square");
  core::TerrainProject project = core::TerrainProject::new_flat(512, 512).value();
  const float r = 20.0f;
  for (float rotation : {0.0f, 30.0f, 45.0f}) {
    const Cursor cur = draw_cursor(square, 20, rotation, project);
    float farthest = 0.0f;
    for (const test::PaintCall& q : cur.quads) {
      // Screen = 1000 + cell on both axes.
      const float cx = (q.points[0].x + q.points[2].x) * 0.5f - 1200.5f, cz = (q.points[0].y + q.points[2].y) * 0.5f - 1200.5f;
      farthest = std::max(farthest, std::hypot(cx, cz));
    }
    EXPECT_NEAR(farthest, std::numbers::sqrt2_v<float> * r, 1.5f) << rotation;
    // The outline stays at the plain radius.
    const ImVec2 first = cur.segments[0].points[0];
    EXPECT_NEAR(first.x - 1200.5f, r, 1e-3) << rotation;
  }
}

// The outline of a mask is its edge in every direction: a circle for the disc, the turned square for
// the square, the centre for a mask without weight.
TEST(BrushOutline, FollowsTheEdgeOfTheTurnedMask) {
  const auto brushes = core::brush::default_brushes();
  core::brush::Brush empty = named(brushes, "Hard square");
  std::fill(empty.mask.begin(), empty.mask.end(), 0.0f);
  struct Case {
    const char* name;
    const core::brush::Brush& brush;
    float degrees;
    std::function<float(float, float)> edge;  // 1 on the expected outline (point in radius units)
  };
  const auto square_at = [](float degrees) {
    const float t = degrees * std::numbers::pi_v<float> / 180.0f;
    return [c = std::cos(t), s = std::sin(t)](float x, float z) {
      return std::max(std::fabs(c * x + s * z), std::fabs(c * z - s * x));
    };
  };
  const Case cases[] = {
      {"disc", named(brushes, "Hard circle"), 0.0f, [](float x, float z) { return std::hypot(x, z); }},
      {"square", named(brushes, "Hard square"), 0.0f, square_at(0.0f)},
      {"square turned 30 degrees", named(brushes, "Hard square"), 30.0f, square_at(30.0f)},
      {"square turned 45 degrees", named(brushes, "Hard square"), 45.0f, square_at(45.0f)},
  };
  for (const Case& c : cases) {
    const std::vector<std::array<float, 2>> outline =
        viewport_helpers::brush_outline(c.brush, c.degrees * std::numbers::pi_v<float> / 180.0f, 36);
    ASSERT_EQ(outline.size(), 36u) << c.name;
    for (const auto& [x, z] : outline) EXPECT_NEAR(c.edge(x, z), 1.0f, 0.02f) << c.name << " at " << x << ", " << z;
  }
  for (const auto& [x, z] : viewport_helpers::brush_outline(empty, 0.0f, 8)) {
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 0.0f);
  }
}

TEST(BrushCursor, CellsBeyondTheEdgeTakeTheEdgeHeight) {
  const auto brushes = core::brush::default_brushes();
  const auto& square = named(brushes, "Hard square");
  core::TerrainProject project = core::TerrainProject::new_flat(4, 4).value();
  for (uint64_t z = 0; z < 4; ++z) project.set_height_at(3 + z * 4, 7.2f);
  // Seen from the side: nx = x / 1000, ny = y / 1000, so a quad's screen y gives its height.
  render::math::Mat4 side{};
  side[0] = 1e-3f;
  side[5] = 1e-3f;
  side[15] = 1.0f;
  const Cursor cur = draw_cursor(square, 2, 0, project, 3, 1, side);
  ASSERT_FALSE(cur.quads.empty());
  size_t beyond = 0;
  for (const test::PaintCall& q : cur.quads) {
    const float x0 = q.points[0].x;  // 1 point per cell, from 1000
    const float height = (1000.0f - q.points[0].y);
    if (x0 - 1000.0f >= 4.0f - 1e-3f) {
      ++beyond;
      EXPECT_NEAR(height, 7.5f, 1e-3);
    }
  }
  EXPECT_GT(beyond, 0u);
}

}  // namespace
}  // namespace quarrend::app
