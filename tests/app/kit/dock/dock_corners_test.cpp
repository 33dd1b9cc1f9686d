// Corner handles: where they are in the default arrangement, how they clamp, and what a double
// click and a diagonal drag do in a headless GUI.
#include "app/kit/dock/dock_corners.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/kit/dock/dock_style.hpp"
#include "support/dock_frame.hpp"

namespace quarrend::app::dock_corners {
namespace {

using dock::Point;
using dock::Rect;

dock::Tree laid_out_default(float w, float h) {
  dock::Tree t = *dock::default_dock_layout().tree(0);
  dock::lay_out(t, Rect{{0, 0}, {w, h}}, 26.0f);
  return t;
}

TEST(DockCorners, DefaultArrangementHasFiveHandles) {
  const dock::Tree t = laid_out_default(1600, 900);
  const std::vector<Corner> found = corners(collect(t), 12.0f);
  struct Want {
    uint64_t h, v;
    Point p;
  };
  const std::vector<Want> want = {{0, 1, {320, 405}},     {0, 2, {320, 720}}, {5, 2, {1369.6f, 720}},
                                  {5, 12, {1369.6f, 180}}, {6, 2, {1472, 720}}};
  ASSERT_EQ(found.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(found[i].horizontal_node, want[i].h) << i;
    EXPECT_EQ(found[i].vertical_node, want[i].v) << i;
    EXPECT_NEAR(found[i].point.x, want[i].p.x, 1e-3) << i;
    EXPECT_NEAR(found[i].point.y, want[i].p.y, 1e-3) << i;
  }
}

TEST(DockCorners, SetFractionKeepsTheLimitOnLongSplitsAndWidensOnShortOnes) {
  struct Case {
    float length, wanted, stored;
  };
  const Case cases[] = {
      {1000, 0.1f, 0.175f}, {1000, 0.9f, 0.825f}, {1000, 0.5f, 0.5f},  // longer than 2 x 175
      {250, 0.1f, 0.3f},    {250, 0.9f, 0.7f},    {250, 0.5f, 0.5f},   // between 175 and 350
      {100, 0.05f, 0.05f},  {100, 1.5f, 1.0f},    {100, -0.2f, 0.0f},  // shorter than 175
  };
  for (const Case& c : cases) {
    for (const bool horizontal : {true, false}) {
      dock::Tree t = dock::Tree::with_leaf({dock::Tab::Tools});
      t.split(0, horizontal ? dock::Side::Right : dock::Side::Below, 0.4f, {dock::Tab::Layers});
      const Sep sep{0, Rect{{0, 0}, {horizontal ? c.length : 10.0f, horizontal ? 10.0f : c.length}}, 0.4f, horizontal};
      set_fraction(t, sep, c.wanted, 175.0f);
      EXPECT_NEAR(dock::as_split(t.nodes[0])->fraction, c.stored, 1e-6) << c.length << " " << c.wanted;
    }
  }
}

TEST(DockCorners, SetFractionIgnoresSplitsOfNoLengthAndNodesThatAreNoSplit) {
  dock::Tree t = dock::Tree::with_leaf({dock::Tab::Tools});
  t.split(0, dock::Side::Right, 0.4f, {dock::Tab::Layers});
  set_fraction(t, Sep{0, Rect{{5, 0}, {5, 10}}, 0.4f, true}, 0.9f, 175.0f);
  set_fraction(t, Sep{1, Rect{{0, 0}, {100, 10}}, 0.4f, true}, 0.9f, 175.0f);
  set_fraction(t, Sep{77, Rect{{0, 0}, {100, 10}}, 0.4f, true}, 0.9f, 175.0f);
  EXPECT_EQ(dock::as_split(t.nodes[0])->fraction, 0.4f);
  EXPECT_NE(t.leaf(1), nullptr);
}

TEST(DockCorners, CornersCloserThanTheHandleGiveOneHandle) {
  const std::vector<Sep> seps = {
      Sep{0, Rect{{0, 0}, {200, 100}}, 0.5f, true},    // x = 100
      Sep{1, Rect{{0, 0}, {210, 100}}, 0.5f, true},    // x = 105
      Sep{2, Rect{{0, 0}, {200, 100}}, 0.5f, false},   // y = 50
  };
  const std::vector<Corner> found = corners(seps, 12.0f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].horizontal_node, 0u);
}

TEST(DockCorners, SplitsWithoutAFiniteRectangleOrWithCollapsedChildrenAreNotCollected) {
  dock::Tree t = laid_out_default(1600, 900);
  dock::as_split(t.nodes[1])->rect.min.x = std::numeric_limits<float>::quiet_NaN();
  t.leaf(14)->collapsed = true;  // the Mini-map beside the Node editor
  t.update_collapse_counts();
  std::vector<uint64_t> nodes;
  for (const Sep& s : collect(t)) nodes.push_back(s.node);
  EXPECT_EQ(nodes, (std::vector<uint64_t>{0, 2, 5, 12}));
}

class DockCornersFrames : public ::testing::Test {
 protected:
  test::DockFrame f{{1600, 900}};
};

TEST_F(DockCornersFrames, DoubleClickSetsBothSplitsToExactlyOneHalf) {
  const Point corner{320, 405};
  f.frame(corner, false);
  f.frame(corner, true);
  f.frame(corner, false);
  f.frame(corner, true);
  EXPECT_EQ(f.split(0).fraction, 0.5f);
  EXPECT_EQ(f.split(1).fraction, 0.5f);
}

TEST_F(DockCornersFrames, DiagonalDragMovesBothSeparatorsWithThePointer) {
  f.frame({320, 405}, false);
  f.frame({320, 405}, true);
  f.frame({340, 425}, true);
  f.frame({370, 435}, true);
  f.frame({370, 435}, false);
  EXPECT_NEAR(f.split(0).fraction, 370.0f / 1600.0f, 1e-5);
  EXPECT_NEAR(f.split(1).fraction, 435.0f / 900.0f, 1e-5);
  EXPECT_NEAR(f.split(2).fraction, 0.8f, 1e-6) << "the separator below is not moved";
}

TEST_F(DockCornersFrames, SplitsInFloatingWindowsGetNoHandles) {
  dock::DockState d = dock::DockState::with_leaf({dock::Tab::Tools});
  dock::Tree w = *dock::default_dock_layout().tree(0);
  d.surfaces.push_back(dock::WindowSurface{w, dock::WindowState{}});
  std::get<dock::WindowSurface>(d.surfaces[1]).window.next_size = Point{1200, 800};
  f.dock = d;
  f.frame({10, 10}, false);
  f.frame({10, 10}, false);
  EXPECT_TRUE(f.interaction.corner_squares.empty());
  EXPECT_TRUE(dock::as_split(std::get<dock::WindowSurface>(f.dock.surfaces[1]).tree.nodes[0])->rect.finite());
}

}  // namespace
}  // namespace quarrend::app::dock_corners
