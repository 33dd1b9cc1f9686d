/*
 * Checks how river profiles are normalised and how a path set travels through JSON. Profiles given
 * in code and profiles read from JSON must come out in the same normal form, so the JSON tests
 * reuse the rules pinned by the first test. The fault table then fixes which inputs are refused
 * and with what message.
 */
#include "core/path/path_set.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

using Point = RiverProfile::Point;

// Copies out just the points in use, so they compare with a plain list whatever the capacity of
// the fixed array.
std::vector<Point> used(const RiverProfile& p) { return {p.used().begin(), p.used().end()}; }

TEST(RiverProfile, NormalisesItsPoints) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Point> dflt = {{0, 0}, {0.4f, 0.08f}, {0.75f, 0.55f}, {1, 1}};
  struct Case {
    std::vector<Point> in;
    std::vector<Point> want;
  };
  // Non-finite points are dropped, and fewer than two left give the default. The rest are clamped
  // to 0..1, sorted and stripped of points too close to an end, and the ends become (0, 0) and (1,
  // 1). So (−3, 0.5) turns into (0, 0.5) and then (0, 0). Ten points are cut to eight, the eighth
  // giving way to (1, 1).
  const Case cases[] = {
      {{}, dflt},
      {{{0.5f, 0.5f}}, dflt},
      {{{nan, 0}, {0.5f, INFINITY}}, dflt},
      {{{0.3f, 0.2f}, {0.6f, 0.5f}}, {{0, 0}, {1, 1}}},  // both ends overwritten
      {{{0, 0}, {0.01f, 0.5f}, {1, 1}}, {{0, 0}, {1, 1}}},
      {{{0, 0}, {0.5f, 0.3f}, {0.99f, 0.9f}, {1, 1}}, {{0, 0}, {0.5f, 0.3f}, {1, 1}}},
      {{{1, 1}, {-3, 0.5f}, {0.5f, 2}}, {{0, 0}, {0.5f, 1}, {1, 1}}},  // clamped, sorted
      {{{0, 0}, {0.1f, 0}, {0.2f, 0}, {0.3f, 0}, {0.4f, 0}, {0.5f, 0}, {0.6f, 0}, {0.7f, 0}, {0.8f, 0}, {0.9f, 0}},
       {{0, 0}, {0.1f, 0}, {0.2f, 0}, {0.3f, 0}, {0.4f, 0}, {0.5f, 0}, {0.6f, 0}, {1, 1}}},
  };
  for (const Case& c : cases) {
    const RiverProfile p = RiverProfile::make(c.in);
    EXPECT_EQ(used(p), c.want);
    // Slots past count must be zeroed, so that no dropped input point lingers in the array.
    for (size_t i = p.count; i < RiverProfile::kMaxPoints; ++i) EXPECT_EQ(p.points[i], (Point{0, 0}));
  }
}

TEST(PathSet, DefaultSetIsEmptyWithTheDefaultProfile) {
  const PathSet s;
  EXPECT_TRUE(s.branches.empty());
  EXPECT_EQ(s.defaults.width, 7.0f);
  EXPECT_EQ(s.defaults.depth, 3.0f);
  EXPECT_EQ(s.defaults.profile, RiverProfile::default_profile());
  EXPECT_EQ(s.defaults.profile.count, 4);
  EXPECT_EQ(s.defaults.water, std::nullopt);
  EXPECT_EQ(rec::to_json_text(s),
            R"({"branches":[],"defaults":{"width":7.0,"depth":3.0,"profile":[[0.0,0.0],[0.4,0.08],[0.75,0.55],[1.0,1.0]],"water":null}})");
}

TEST(PathSet, JsonRoundTripsAndFillsDefaults) {
  PathSet s;
  PathBranch b;
  b.anchor = std::array<uint64_t, 2>{0, 2};
  b.points = {PathPoint{1.5f, 2.0f, 4.0f, std::nullopt, std::array<float, 2>{0.5f, -1.0f}}, PathPoint{10, 3, std::nullopt, std::nullopt, std::nullopt}};
  s.branches = {b};
  s.defaults.water = 0.5f;
  s.defaults.profile = RiverProfile::make(std::vector<Point>{{0, 0}, {0.5f, 0.2f}, {1, 1}});
  Result<PathSet> back = rec::from_json_text<PathSet>(rec::to_json_text(s));
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, s);

  Result<PathSet> empty = rec::from_json_text<PathSet>("{}");
  ASSERT_THAT(empty, test::IsOk());
  EXPECT_EQ(*empty, PathSet{});

  // Reading repairs a profile instead of refusing it: both points are overwritten as ends, as in
  // the first test.
  Result<PathSet> sanitised = rec::from_json_text<PathSet>(R"({"defaults":{"width":5,"depth":1,"profile":[[0.3,0.2],[0.6,0.5]]}})");
  ASSERT_THAT(sanitised, test::IsOk());
  EXPECT_EQ(used(sanitised->defaults.profile), (std::vector<Point>{{0, 0}, {1, 1}}));
}

TEST(PathSet, ReadingReportsTheFirstFault) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A null message marks input that must be read without error: an unknown key is ignored, and an
  // array of four may leave out the fifth element, while an array of two is too short.
  const Case cases[] = {
      {R"({"defaults":{"depth":1}})", "missing field `width`"},
      {R"({"branches":[{"anchor":null}]})", "missing field `points`"},
      {R"({"branches":[{"points":[[1,2]]}]})", "invalid length 2, expected struct PathPoint with 5 elements"},
      {R"({"branches":[{"points":[{"z":1}]}]})", "missing field `x`"},
      {R"({"branches":[{"points":[{"x":1,"z":2,"y":9}]}]})", nullptr},
      {R"({"branches":[{"points":[[1,2,null,null]]}]})", nullptr},
      {R"({"branches":[{"anchor":[1,-1],"points":[]}]})", "invalid value: integer `-1`, expected u64"},
      {R"({"defaults":{"width":1,"depth":1,"profile":[[0,0,1]]}})", "invalid length 3, expected fewer elements in array"},
      {R"([[],{"width":1,"depth":2},3])", "invalid length 3, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct PathSet"},
  };
  for (const Case& c : cases) {
    Result<PathSet> r = rec::from_json_text<PathSet>(c.text);
    if (c.message == nullptr) {
      EXPECT_THAT(r, test::IsOk()) << c.text;
    } else {
      ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData)) << c.text;
      EXPECT_EQ(r.error().message(), c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace quarrend::core
