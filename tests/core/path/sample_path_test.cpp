/*
 * Turns short lists of points into samples and pins down spacing, exact end points, segment
 * numbers and the limits on width, depth and sample count. The tests build their points with pt(),
 * pass them to sample_path() or handle_at() and compare the returned values. They share no mutable
 * state, so their order does not matter.
 */
#include "core/path/sample_path.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quarrend::core::path {
namespace {

const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Leaves the three optional members empty, so width and depth come from PathDefaults and the
// tangent is worked out from the neighbouring points.
PathPoint pt(float x, float z) { return PathPoint{x, z, std::nullopt, std::nullopt, std::nullopt}; }

TEST(SamplePath, SamplesHalfACellApartEndingExactlyOnTheLastPoint) {
  const std::vector<PathPoint> two = {pt(5, 5), pt(15, 5)};
  const std::vector<PathSample> s = sample_path(two, PathDefaults{});
  // Length 10 at a step of 0.5 gives 20 steps, plus one sample for the last point.
  ASSERT_EQ(s.size(), 21u);
  EXPECT_EQ(s.front().x, 5.0f);
  EXPECT_EQ(s.front().z, 5.0f);
  EXPECT_EQ(s.back().x, 15.0f);
  EXPECT_EQ(s.back().z, 5.0f);
  EXPECT_EQ(s.back().segment, 0u);
  for (const PathSample& x : s) {
    EXPECT_EQ(x.width, 7.0f);
    EXPECT_EQ(x.depth, 3.0f);
  }
  // The automatic tangents ease in at both ends: samples are closer there than in the middle.
  EXPECT_LT(s[1].x - s[0].x, s[11].x - s[10].x);

  const std::vector<PathPoint> same = {pt(3, 4), pt(3, 4)};
  const std::vector<PathSample> c = sample_path(same, PathDefaults{});
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].x, 3.0f);
  EXPECT_EQ(c[1].x, 3.0f);

  const std::vector<PathPoint> three = {pt(0, 0), pt(2, 0), pt(2, 3)};
  const std::vector<PathSample> t = sample_path(three, PathDefaults{});
  ASSERT_EQ(t.size(), 4u + 6u + 1u);
  // The joint is stored once and counts for the segment that starts there: indices 0 to 3 cover
  // the first length of 2.
  EXPECT_EQ(t[4].segment, 1u);
  EXPECT_EQ(t[4].x, 2.0f);
  EXPECT_EQ(t.back().segment, 1u);
}

TEST(SamplePath, ClampsAndInterpolatesWidthAndDepthInTheParameter) {
  PathPoint a = pt(0, 0), b = pt(4, 0);
  a.width = 0.5f;
  a.depth = -2.0f;
  b.width = 9.0f;
  b.depth = 4.0f;
  const std::vector<PathPoint> pts = {a, b};
  const std::vector<PathSample> s = sample_path(pts, PathDefaults{});
  ASSERT_EQ(s.size(), 9u);
  // Width 0.5 is clamped to 1 and depth -2 to 0 before interpolation, so j = 4 gives u = 0.5,
  // width 5 and depth 2. Eighths are exact in binary, which lets plain float equality work.
  for (size_t j = 0; j < 8; ++j) {
    const float u = static_cast<float>(j) / 8.0f;
    EXPECT_EQ(s[j].width, 1.0f + u * (9.0f - 1.0f));
    EXPECT_EQ(s[j].depth, 0.0f + u * (4.0f - 0.0f));
  }
  const std::vector<PathPoint> one = {a};
  const std::vector<PathSample> single = sample_path(one, PathDefaults{});
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].width, 1.0f);
  EXPECT_EQ(single[0].depth, 0.0f);
  EXPECT_TRUE(sample_path(std::vector<PathPoint>{}, PathDefaults{}).empty());
}

TEST(SamplePath, GivesBoundedDefinedResultsForHostilePoints) {
  PathPoint wide = pt(0, 0);
  wide.width = 1e30f;
  wide.depth = kInf;
  PathPoint nan_width = pt(1, 1);
  nan_width.width = kNan;
  nan_width.depth = kNan;
  struct Case {
    std::vector<PathPoint> points;
    size_t most;
  };
  std::vector<PathPoint> many_far;
  // Neighbouring points lie 2e30 apart, which makes 39 huge segments; the 40 added to
  // kMaxBranchSamples below leaves room for one sample a segment plus the last point.
  for (int i = 0; i < 40; ++i) many_far.push_back(pt(i % 2 ? 1e30f : -1e30f, 0));
  const Case cases[] = {
      {{pt(kNan, 0), pt(1, kNan)}, 2},
      {{pt(kInf, 0), pt(-kInf, 0), pt(0, 0)}, 2 * kMaxSegmentSamples + 1},
      {{wide, pt(3, 0)}, 7},
      {{nan_width, pt(1, 1)}, 2},
      {{pt(0, 0), pt(1e30f, 1e30f)}, kMaxSegmentSamples + 1},
      {many_far, kMaxBranchSamples + 40},
  };
  for (const Case& c : cases) {
    const std::vector<PathSample> s = sample_path(c.points, PathDefaults{});
    EXPECT_LE(s.size(), c.most);
    EXPECT_GE(s.size(), 2u);
    size_t out_of_bounds = 0;
    for (const PathSample& x : s) {
      // A negated range check, because comparisons with NaN are false: a NaN width or depth is
      // counted here, while a test for too small or too large would miss it.
      if (!(x.width >= 1.0f && x.width <= kMaxWidth && x.depth >= 0.0f && x.depth <= kMaxDepth)) ++out_of_bounds;
    }
    EXPECT_EQ(out_of_bounds, 0u);
  }
}

TEST(HandleAt, UsesTheExplicitTangentTheSplineTangentOrAFallback) {
  PathPoint held = pt(2, 2);
  held.tangent = std::array<float, 2>{0.25f, -3.0f};
  const std::vector<PathPoint> with = {pt(0, 0), held, pt(5, 5)};
  EXPECT_EQ(handle_at(with, 1), (std::array<float, 2>{0.25f, -3.0f}));
  EXPECT_EQ(handle_at(std::vector<PathPoint>{pt(4, 4)}, 0), (std::array<float, 2>{0.0f, 0.0f}));
  // Coincident points give no direction, so the handle falls back to the x axis; the lone point
  // above gets a zero handle.
  EXPECT_EQ(handle_at(std::vector<PathPoint>{pt(4, 4), pt(4, 4)}, 1), (std::array<float, 2>{1.0f, 0.0f}));
  // A straight line: the middle point's handle points along it.
  const std::vector<PathPoint> line = {pt(0, 0), pt(10, 0), pt(20, 0)};
  const std::array<float, 2> mid = handle_at(line, 1);
  EXPECT_GT(mid[0], 0.001f);
  EXPECT_EQ(mid[1], 0.0f);
  const std::array<float, 2> last = handle_at(line, 2);
  EXPECT_GT(last[0], 0.0f);
}

}  // namespace
}  // namespace quarrend::core::path
