// The path overlay's drawing, recorded: a lone point shows no band while an anchored single point
// does; points with their own width are amber, others the base colour; handles only for the
// selection, the depth triangle only for the river; hidden samples leave the centre line's gap.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/map_tools/paths/path_overlay.hpp"
#include "support/path_point.hpp"
#include "support/recording_painter.hpp"

namespace quarrend::app::paths {
namespace {

using test::PaintCall;

Projector grid() {
  return [](float x, float z, float lift) -> std::optional<ImVec2> { return ImVec2(x * 10.0f, (z + lift) * 10.0f); };
}

constexpr ImU32 kBase = IM_COL32(80, 180, 255, 255);
constexpr ImU32 kAmber = IM_COL32(255, 200, 50, 255);

TEST(PathOverlay, BandsOnlyForBranchesOfTwoResolvedPoints) {
  PathToolState t;
  t.branches = {{std::nullopt, {test::path_point(5, 5)}}};
  test::RecordingPainter lone;
  draw_overlay(lone, t, true, grid(), kRiverColour);
  EXPECT_TRUE(lone.of(PaintCall::Kind::Line).empty());
  ASSERT_EQ(lone.of(PaintCall::Kind::CircleFill).size(), 1u);
  EXPECT_EQ(lone.of(PaintCall::Kind::CircleFill)[0].colour, kBase);

  t.branches = {{std::nullopt, {test::path_point(5, 5), test::path_point(25, 5, 12.0f)}},
                {std::array<uint64_t, 2>{0, 1}, {test::path_point(25, 25)}}};
  test::RecordingPainter anchored;
  draw_overlay(anchored, t, true, grid(), kRiverColour);
  const auto fills = anchored.of(PaintCall::Kind::CircleFill);
  ASSERT_EQ(fills.size(), 3u) << "own points only, anchors not drawn twice";
  EXPECT_EQ(fills[1].colour, kAmber) << "a point with its own width";
  // Each branch: two edges and a centre line; the anchored branch's band starts at its anchor.
  const auto lines = anchored.of(PaintCall::Kind::Line);
  const auto centre_from_anchor = std::any_of(lines.begin(), lines.end(), [](const PaintCall& c) {
    return c.stroke == 2.0f && c.points[0].x == 250.0f && c.points[0].y == 50.0f && c.points[1].y > 50.0f;
  });
  EXPECT_TRUE(centre_from_anchor);
}

TEST(PathOverlay, HandlesForTheSelectionWithTheDepthTriangleForTheRiverOnly) {
  PathToolState t;
  t.branches = {{std::nullopt, {test::path_point(5, 5), test::path_point(25, 5)}}};
  for (const bool river : {true, false}) {
    test::RecordingPainter none;
    draw_overlay(none, t, river, grid(), kRiverColour);
    EXPECT_TRUE(none.of(PaintCall::Kind::RectFill).empty());
    t.selection = {{0, 0}};
    test::RecordingPainter sel;
    draw_overlay(sel, t, river, grid(), {10, 20, 30});
    EXPECT_EQ(sel.of(PaintCall::Kind::RectFill).size(), 2u) << "two width handles";
    EXPECT_EQ(sel.of(PaintCall::Kind::ConvexFill).size(), river ? 1u : 0u) << "the depth triangle";
    t.selection.clear();
  }
}

TEST(PathOverlay, HiddenSamplesLeaveTheCentreLineEmptyThere) {
  PathToolState t;
  t.branches = {{std::nullopt, {test::path_point(0, 5), test::path_point(40, 5)}}};
  // Positions from x 15 to 25 do not show.
  const Projector gap = [](float x, float z, float) -> std::optional<ImVec2> {
    if (x > 15.0f && x < 25.0f) return std::nullopt;
    return ImVec2(x * 10.0f, z * 10.0f);
  };
  test::RecordingPainter p;
  draw_overlay(p, t, true, gap, kRiverColour);
  bool centre_across = false, edge_across = false;
  for (const PaintCall& c : p.of(PaintCall::Kind::Line)) {
    const bool across = c.points[0].x <= 150.0f && c.points[1].x >= 250.0f;
    (c.stroke == 2.0f ? centre_across : edge_across) |= across;
  }
  EXPECT_FALSE(centre_across);
  EXPECT_TRUE(edge_across) << "the band's edges bridge the gap";
}

}  // namespace
}  // namespace quarrend::app::paths
