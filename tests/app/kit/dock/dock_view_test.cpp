// The dock drawn headless: leaves tile the area, separators follow the pointer within the limit,
// tabs move between leaves, split leaves at their edges and float when dropped outside.
#include "app/kit/dock/dock_view.hpp"

#include <gtest/gtest.h>


#include "support/dock_frame.hpp"

namespace quarrend::app::dock {
namespace {

TEST(DockView, LeavesOfTheDefaultArrangementTileTheArea) {
  Tree t = *default_dock_layout().tree(0);
  const Rect area{{0, 20}, {1280, 700}};
  lay_out(t, area, 26.0f);
  EXPECT_EQ(test::tiling_faults(t, area, 7.0f), 0);
  EXPECT_EQ(t.leaf(3)->viewport.min.y, t.leaf(3)->rect.min.y + 26.0f);
}

TEST(DockView, CollapsedLeafKeepsItsTabBarAndGivesTheRestAway) {
  Tree t = *default_dock_layout().tree(0);
  t.leaf(3)->collapsed = true;  // Tools, above Layers
  lay_out(t, Rect{{0, 0}, {1000, 800}}, 26.0f);
  EXPECT_EQ(t.leaf(3)->rect.height(), 26.0f);
  EXPECT_EQ(t.leaf(4)->rect.min.y, 26.0f);
  EXPECT_EQ(t.collapsed_leaf_count, 1);
}

TEST(DockView, DropZonesAreTheQuarterBandsAlongEachEdge) {
  Leaf leaf;
  leaf.rect = Rect{{0, 0}, {400, 426}};
  leaf.viewport = Rect{{0, 26}, {400, 426}};
  EXPECT_EQ(drop_zone(leaf, {200, 10}), DropZone::Center);  // the tab bar
  EXPECT_EQ(drop_zone(leaf, {200, 226}), DropZone::Center);
  EXPECT_EQ(drop_zone(leaf, {20, 226}), DropZone::Left);
  EXPECT_EQ(drop_zone(leaf, {390, 226}), DropZone::Right);
  EXPECT_EQ(drop_zone(leaf, {200, 40}), DropZone::Above);
  EXPECT_EQ(drop_zone(leaf, {200, 420}), DropZone::Below);
}

class DockViewFrames : public ::testing::Test {
 protected:
  test::DockFrame f{{1600, 900}};
};

TEST_F(DockViewFrames, SeparatorFollowsThePointerAndStopsAtTheLimit) {
  // The views/Node-editor separator (node 2) lies at y = 720 over x 320..1600.
  f.frame({800, 720}, false);
  f.frame({800, 720}, true);
  f.frame({800, 600}, true);
  EXPECT_NEAR(f.split(2).fraction, 600.0f / 900.0f, 1e-5);
  f.frame({800, 850}, true);  // 175 points from the bottom at most
  EXPECT_NEAR(f.split(2).fraction, (900.0f - 175.0f) / 900.0f, 1e-5);
  f.frame({800, 850}, false);
  f.frame({800, 300}, false);
  EXPECT_NEAR(f.split(2).fraction, (900.0f - 175.0f) / 900.0f, 1e-5) << "released: no longer follows";
}

// Drags the tab at `from` to `to` with the primary button.
void drag(test::DockFrame& f, Point from, Point to) {
  f.frame(from, false);
  f.frame(from, true);
  f.frame({from.x + 10, from.y + 10}, true);
  f.frame(to, true);
  f.frame(to, false);
  f.frame(to, false);
}

TEST_F(DockViewFrames, TabDroppedOnAnotherLeafJoinsItAsActiveAndFocused) {
  f.frame({0, 0}, false);
  const Leaf& views = *f.dock.main_tree().leaf(11);
  const Point second_tab{views.rect.min.x + 70, views.rect.min.y + 13};  // "View2D"
  drag(f, second_tab, {100, 600});  // the Layers leaf's body centre
  const std::optional<Location> at = f.dock.find(Tab::View2D);
  ASSERT_TRUE(at);
  EXPECT_EQ(f.dock.main_tree().leaf(at->node)->tabs, (std::vector<Tab>{Tab::Layers, Tab::View2D}));
  EXPECT_EQ(f.dock.main_tree().leaf(at->node)->active, 1u);
  EXPECT_EQ(f.dock.main_tree().focused_node, at->node);
}

TEST_F(DockViewFrames, TabDroppedOnALeafEdgeSplitsThatLeaf) {
  f.frame({0, 0}, false);
  const Leaf& views = *f.dock.main_tree().leaf(11);
  const Point first_tab{views.rect.min.x + 20, views.rect.min.y + 13};  // "View3D"
  const Point right_edge{views.viewport.max.x - 20, (views.viewport.min.y + views.viewport.max.y) / 2};
  drag(f, first_tab, right_edge);
  const Tree& t = f.dock.main_tree();
  ASSERT_TRUE(is_horizontal(t.nodes[11]));
  EXPECT_EQ(as_split(t.nodes[11])->fraction, 0.5f);
  EXPECT_EQ(t.leaf(23)->tabs, (std::vector<Tab>{Tab::View2D, Tab::ViewFov}));
  EXPECT_EQ(t.leaf(24)->tabs, std::vector<Tab>{Tab::View3D});
}

TEST_F(DockViewFrames, TabMenuEjectFloatsThePanelInAWindowOfTheDock) {
  f.frame({0, 0}, false);
  const Leaf& minimap = *f.dock.main_tree().leaf(14);
  const Point tab{minimap.rect.min.x + 20, minimap.rect.min.y + 13};
  f.gui.io().MouseDown[1] = true;
  f.frame(tab, false);
  f.gui.io().MouseDown[1] = false;
  f.frame(tab, false);
  // The menu opens below the pointer with the dock's own entry as its only item.
  const Point entry{tab.x + 20, tab.y + 18};
  f.frame(entry, false);
  f.frame(entry, true);
  f.frame(entry, false);
  f.frame(entry, false);
  const std::optional<Location> at = f.dock.find(Tab::MiniMap);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->surface, 1u);
  EXPECT_TRUE(std::get<WindowSurface>(f.dock.surfaces[1]).window.screen_rect.has_value());
}

}  // namespace
}  // namespace quarrend::app::dock
