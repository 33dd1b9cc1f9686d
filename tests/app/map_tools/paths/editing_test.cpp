// The path editor's model through its pointer rule: clicks chaining, prepending and branching,
// deletion with pruning and merging, the width handle moving every selected width by one amount,
// depth handles for the river only, Ctrl+click, edge stops, and damaged anchors that never hang.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/map_tools/paths/editing.hpp"
#include "support/path_point.hpp"

namespace quarrend::app::paths {
namespace {

constexpr float kZoom = 10.0f;  // pixels per cell of the test's 2D view

Projector grid() {
  return [](float x, float z, float lift) -> std::optional<ImVec2> { return ImVec2(x * kZoom, (z + lift) * kZoom); };
}

ImVec2 screen(float x, float z) { return ImVec2(x * kZoom, z * kZoom); }

// Drives the pointer rule frame by frame on a 256 × 128 map with a height span of 384.
struct Driver {
  PathToolState tool;
  EditLimits limits{256.0f, 128.0f, 384.0f, true};

  PathInput at(ImVec2 pointer, bool down) const {
    PathInput in;
    in.hovered = in.contains_pointer = true;
    in.primary_down = down;
    in.pointer = pointer;
    in.pointer_cell = std::array<float, 2>{pointer.x / kZoom, pointer.y / kZoom};
    return in;
  }
  void frame(const PathInput& in) { handle_input(tool, in, grid(), limits); }
  // A press and release at the cell, nothing moved.
  void click(float x, float z, bool ctrl = false) {
    PathInput in = at(screen(x, z), true);
    in.ctrl = ctrl;
    frame(in);
    in.primary_down = false;
    frame(in);
  }
  // A press at one screen point, dragged over frames to another, released there.
  void drag(ImVec2 from, ImVec2 to, int steps = 3) {
    frame(at(from, true));
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      PathInput in = at(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), true);
      in.dragged = true;
      frame(in);
    }
    frame(at(to, false));
  }
  void secondary(ImVec2 pointer) {
    PathInput in = at(pointer, false);
    in.secondary_clicked = true;
    frame(in);
  }
};

// A branch's shape: its anchor and its points' x.
struct Shape {
  std::optional<std::array<uint64_t, 2>> anchor;
  std::vector<float> xs;
  friend bool operator==(const Shape&, const Shape&) = default;
};

std::vector<Shape> shape(const PathToolState& t) {
  std::vector<Shape> out;
  for (const core::PathBranch& b : t.branches) {
    Shape s{b.anchor, {}};
    for (const core::PathPoint& p : b.points) s.xs.push_back(p.x);
    out.push_back(s);
  }
  return out;
}

std::string describe(const std::vector<Shape>& shapes) {
  std::string s;
  for (const Shape& b : shapes) {
    s += "[";
    if (b.anchor) s += "@" + std::to_string((*b.anchor)[0]) + "," + std::to_string((*b.anchor)[1]) + ":";
    for (float x : b.xs) s += " " + std::to_string(static_cast<int>(x));
    s += " ]";
  }
  return s;
}

// ---- clicks ------------------------------------------------------------------------------------------

struct ClickCase {
  const char* name;
  std::vector<std::pair<float, float>> clicks;  // each a click on the cell (a point there is selected)
  std::vector<Shape> expected;
};

TEST(PathClicks, ChainPrependAndBranchFromTheSelectedPoint) {
  const std::vector<ClickCase> cases = {
      {"first click makes a branch", {{10, 10}}, {{std::nullopt, {10}}}},
      {"clicks chain", {{10, 10}, {20, 10}, {30, 10}}, {{std::nullopt, {10, 20, 30}}}},
      // A click on the first point selects it; the next click on empty ground prepends.
      {"prepend at the first point", {{10, 10}, {20, 10}, {10, 10}, {5, 20}}, {{std::nullopt, {5, 10, 20}}}},
      // The middle point selected: a new branch anchored at it.
      {"branch from a middle point",
       {{10, 10}, {20, 10}, {30, 10}, {20, 10}, {25, 40}, {35, 40}},
       {{std::nullopt, {10, 20, 30}}, {std::array<uint64_t, 2>{0, 1}, {25, 35}}}},
      // Selecting the last point continues the chain there.
      {"continue from the last point", {{10, 10}, {20, 10}, {20, 10}, {40, 10}}, {{std::nullopt, {10, 20, 40}}}},
  };
  for (const ClickCase& c : cases) {
    Driver d;
    for (const auto& [x, z] : c.clicks) d.click(x, z);
    EXPECT_EQ(shape(d.tool), c.expected) << c.name << ": " << describe(shape(d.tool));
  }
}

TEST(PathClicks, PrependingMovesTheAnchorsOfTheBranchUp) {
  Driver d;
  for (float x : {10.0f, 20.0f, 30.0f}) d.click(x, 10);
  d.click(20, 10);  // the middle point
  d.click(20, 40);  // branch 1 anchored at (0, 1)
  d.click(10, 10);  // the first point
  d.click(2, 10);   // prepended
  ASSERT_EQ(d.tool.branches.size(), 2u);
  EXPECT_EQ(d.tool.branches[1].anchor, (std::array<uint64_t, 2>{0, 2}));
  // The anchored branch still starts at the point it hung from.
  EXPECT_EQ(resolved(d.tool, 1).front().x, 20.0f);
}

TEST(PathClicks, CtrlClickTogglesAPointAndInsertsOnTheCurve) {
  Driver d;
  for (float x : {10.0f, 30.0f}) d.click(x, 10);
  d.click(10, 10);
  ASSERT_EQ(d.tool.selection, (std::vector<PointRef>{{0, 0}}));
  d.click(30, 10, true);
  EXPECT_EQ(d.tool.selection, (std::vector<PointRef>{{0, 0}, {0, 1}}));
  EXPECT_FALSE(d.tool.drag.has_value()) << "a toggle starts no drag";
  d.click(30, 10, true);
  EXPECT_EQ(d.tool.selection, (std::vector<PointRef>{{0, 0}}));
  // On the curve between the two points: a point inserted between them.
  d.click(20, 10, true);
  EXPECT_EQ(shape(d.tool), (std::vector<Shape>{{std::nullopt, {10, 20, 30}}}));
  // Ctrl on empty ground adds nothing.
  d.click(20, 60, true);
  EXPECT_EQ(d.tool.point_count(), 3u);
}

TEST(PathClicks, ASelectionDraggedToTheEdgeStopsWhenTheFirstPointReachesIt) {
  Driver d;
  for (float x : {10.0f, 30.0f}) d.click(x, 10);
  select_all(d.tool);
  d.drag(screen(10, 10), screen(-50, 5));
  ASSERT_EQ(d.tool.point_count(), 2u);
  EXPECT_FLOAT_EQ(d.tool.branches[0].points[0].x, 0.0f);
  EXPECT_FLOAT_EQ(d.tool.branches[0].points[1].x, 20.0f) << "both points moved by the same offset";
  EXPECT_FLOAT_EQ(d.tool.branches[0].points[0].z, 5.0f);
  EXPECT_EQ(d.tool.selection.size(), 2u) << "a moved selection stays selected";
}

// ---- handles -----------------------------------------------------------------------------------------

TEST(PathHandles, OneWidthHandleMovesEverySelectedWidthByTheSameAmountWithinTheLimits) {
  struct Case {
    float pointer_offset;  // cells from the point along its perpendicular
    float first, second;   // widths expected: the handle's point (default 7) and the other (own 20)
  };
  const std::vector<Case> cases = {
      {5.5f, 11.0f, 24.0f},    // width 11: +4 for both
      {2.0f, 4.0f, 17.0f},     // width 4: −3
      {0.1f, 1.0f, 14.0f},     // width clamped to 1: −6
      {400.0f, 256.0f, 256.0f},  // width clamped to max(256, 128); the other clamped too
  };
  for (const Case& c : cases) {
    Driver d;
    for (float x : {10.0f, 30.0f}) d.click(x, 10);
    d.tool.branches[0].points[1].width = 20.0f;
    d.tool.selection = {{0, 0}, {0, 1}};
    const auto handles = width_handles(d.tool, {0, 0}, grid());
    ASSERT_TRUE(handles[0]);
    // The point's perpendicular is (0, 1) on this eastward path: the + handle lies below it.
    const auto perp = perp_at(d.tool, {0, 0});
    ASSERT_NEAR(perp[1], 1.0f, 1e-6f);
    d.drag(*handles[0], screen(10, 10 + c.pointer_offset));
    EXPECT_FLOAT_EQ(*d.tool.branches[0].points[0].width, c.first) << c.pointer_offset;
    EXPECT_FLOAT_EQ(*d.tool.branches[0].points[1].width, c.second) << c.pointer_offset;
    EXPECT_EQ(d.tool.selection.size(), 2u) << "a handle drag keeps the selection";
  }
}

TEST(PathHandles, DepthHandlesOnlyForTheRiverAndStraightBelowInTwoD) {
  Driver d;
  // A path running down the screen: its width handles lie to the sides, clear of the depth handle.
  for (float z : {10.0f, 30.0f}) d.click(10, z);
  d.tool.selection = {{0, 0}};
  // Default depth 3 × zoom 10 = 30 pixels below the point (more than the 26-pixel reach).
  const auto h = depth_handle(d.tool, {0, 0}, grid());
  ASSERT_TRUE(h);
  EXPECT_FLOAT_EQ(h->x, 100.0f);
  EXPECT_FLOAT_EQ(h->y, 130.0f);
  const auto river = pick_handle(d.tool, true, grid(), *h);
  ASSERT_TRUE(river);
  EXPECT_EQ(river->kind, HandleKind::Depth);
  const auto curve = pick_handle(d.tool, false, grid(), *h);
  EXPECT_TRUE(!curve || curve->kind != HandleKind::Depth) << "the curve tool has no depth handle";
  // Dragging it 20 pixels down deepens the point by 2 blocks.
  d.drag(*h, ImVec2(h->x, h->y + 20.0f));
  EXPECT_FLOAT_EQ(*d.tool.branches[0].points[0].depth, 5.0f);
}

TEST(PathHandles, SecondaryClickClearsAHandlesValueOrDeletesThePoint) {
  Driver d;
  for (float x : {10.0f, 30.0f, 50.0f}) d.click(x, 10);
  d.tool.branches[0].points[0].width = 12.0f;
  d.tool.selection = {{0, 0}};
  d.secondary(*width_handles(d.tool, {0, 0}, grid())[1]);
  EXPECT_FALSE(d.tool.branches[0].points[0].width.has_value());
  EXPECT_EQ(d.tool.point_count(), 3u);
  d.secondary(screen(30, 10));
  EXPECT_EQ(shape(d.tool), (std::vector<Shape>{{std::nullopt, {10, 50}}}));
}

// ---- deletion ----------------------------------------------------------------------------------------

// Three branches: 0 = x 10, 20, 30, 40; 1 hangs from (0, 1) with x 21, 22; 2 hangs from (1, 1) with
// x 23.
PathToolState tree() {
  PathToolState t;
  const auto branch = [](std::optional<std::array<uint64_t, 2>> anchor, std::vector<float> xs) {
    core::PathBranch b{anchor, {}};
    for (float x : xs) b.points.push_back(test::path_point(x, 0.0f));
    return b;
  };
  t.branches = {branch(std::nullopt, {10, 20, 30, 40}), branch(std::array<uint64_t, 2>{0, 1}, {21, 22}),
                branch(std::array<uint64_t, 2>{1, 1}, {23})};
  return t;
}

TEST(PathDelete, PrunesAndMergesAsTheTreeRequires) {
  struct Case {
    const char* name;
    std::vector<PointRef> deleted;
    std::vector<Shape> expected;
  };
  const std::vector<Case> cases = {
      {"the anchor point takes its branch and the branch hanging from that",
       {{0, 1}},
       {{std::nullopt, {10, 30, 40}}}},
      {"a branch's last point takes the branch and what hangs from it",
       {{1, 0}, {1, 1}},
       {{std::nullopt, {10, 20, 30, 40}}}},
      // Merging repeats: the continuation's own lone continuation joins too.
      {"points after an anchor: the lone continuations are merged",
       {{0, 2}, {0, 3}},
       {{std::nullopt, {10, 20, 21, 22, 23}}}},
      {"the merged branch carries on into its own continuation",
       {{0, 2}, {0, 3}, {1, 1}},
       {{std::nullopt, {10, 20, 21}}}},
      // Nothing deleted, yet a branch hanging alone from another's last point (a file can hold
      // one) is merged as after any deletion.
      {"pairs that name nothing are skipped",
       {{7, 0}, {0, 9}},
       {{std::nullopt, {10, 20, 30, 40}}, {std::array<uint64_t, 2>{0, 1}, {21, 22, 23}}}},
  };
  for (const Case& c : cases) {
    PathToolState t = tree();
    t.selection = {{0, 0}};
    t.last_added = PointRef{0, 3};
    delete_points(t, c.deleted);
    EXPECT_EQ(shape(t), c.expected) << c.name << ": " << describe(shape(t));
    EXPECT_TRUE(t.selection.empty() && !t.last_added) << c.name;
  }
}

TEST(PathDelete, TwoBranchesHangingFromThePointAreNotMerged) {
  PathToolState t = tree();
  t.branches[2].anchor = std::array<uint64_t, 2>{0, 1};
  delete_points(t, {{0, 2}, {0, 3}});
  ASSERT_EQ(t.branches.size(), 3u);
  EXPECT_EQ(t.branches[0].points.size(), 2u);
}

// ---- damaged anchors ----------------------------------------------------------------------------------

TEST(PathAnchors, DamagedAnchorsCountAsDanglingAndEditsEnd) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::array<uint64_t, 2>>> anchors;  // per branch of two points
    std::vector<uint8_t> valid;
  };
  using A = std::array<uint64_t, 2>;
  const std::vector<Case> cases = {
      {"own branch", {A{0, 1}}, {0}},
      {"missing point", {std::nullopt, A{0, 5}}, {0, 0}},
      {"missing branch", {std::nullopt, A{9, 0}}, {0, 0}},
      {"loop of two", {A{1, 1}, A{0, 1}}, {0, 0}},
      {"loop of three with a tail", {A{1, 0}, A{2, 0}, A{0, 1}, A{2, 1}}, {0, 0, 0, 0}},
      {"a chain into a broken link is fine", {std::nullopt, A{0, 1}, A{1, 0}}, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    PathToolState t;
    for (const auto& a : c.anchors) t.branches.push_back({a, {test::path_point(1, 1), test::path_point(2, 2)}});
    EXPECT_EQ(valid_anchors(t.branches), c.valid) << c.name;
    for (uint64_t b = 0; b < t.branches.size(); ++b) {
      EXPECT_EQ(resolved(t, b).size(), 2u + c.valid[b]) << c.name;
    }
    // Every deletion order ends (the test would hang otherwise) and leaves no dangling selection.
    PathToolState last_first = t;
    delete_points(last_first, {{0, 1}});
    select_all(last_first);
    delete_points(last_first, last_first.selection);
    EXPECT_EQ(last_first.point_count(), 0u) << c.name;
    PathToolState pruned = t;
    remove_branches(pruned, {0});
    EXPECT_LT(pruned.branches.size(), t.branches.size()) << c.name;
  }
}

}  // namespace
}  // namespace quarrend::app::paths
