// The dock's tree: the default arrangement node by node, splitting with its side and fraction
// rules, removing with collapse, appending to the focused or the first leaf, floating a panel.
#include "app/kit/dock/dock_state.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quarrend::app::dock {
namespace {

struct SplitAt {
  uint64_t node;
  bool horizontal;
  float fraction;
};
struct LeafAt {
  uint64_t node;
  std::vector<Tab> tabs;
  uint64_t active;
};

TEST(DockState, DefaultArrangementIsSixSplitsOverSevenLeaves) {
  const DockState d = default_dock_layout();
  ASSERT_EQ(d.surfaces.size(), 1u);
  const Tree& t = *d.tree(0);
  const std::vector<SplitAt> splits = {{0, true, 0.2f}, {1, false, 0.45f}, {2, false, 0.8f},
                                       {5, true, 0.82f}, {6, true, 0.9f},  {12, false, 0.25f}};
  const std::vector<LeafAt> leaves = {{3, {Tab::Tools}, 0},
                                      {4, {Tab::Layers}, 0},
                                      {11, {Tab::View3D, Tab::View2D, Tab::ViewFov}, 0},
                                      {13, {Tab::NodeEditor}, 0},
                                      {14, {Tab::MiniMap}, 0},
                                      {25, {Tab::Brushes, Tab::Scripts}, 0},
                                      {26, {Tab::ToolConstraints}, 0}};
  size_t seen = 0;
  for (const SplitAt& s : splits) {
    ASSERT_LT(s.node, t.nodes.size());
    const Split* split = as_split(t.nodes[s.node]);
    ASSERT_NE(split, nullptr) << "node " << s.node;
    EXPECT_EQ(is_horizontal(t.nodes[s.node]), s.horizontal) << "node " << s.node;
    EXPECT_EQ(split->fraction, s.fraction) << "node " << s.node;
    ++seen;
  }
  for (const LeafAt& l : leaves) {
    const Leaf* leaf = t.leaf(l.node);
    ASSERT_NE(leaf, nullptr) << "node " << l.node;
    EXPECT_EQ(leaf->tabs, l.tabs) << "node " << l.node;
    EXPECT_EQ(leaf->active, l.active);
    ++seen;
  }
  size_t non_empty = 0;
  for (const Node& n : t.nodes) non_empty += std::holds_alternative<EmptyNode>(n) ? 0 : 1;
  EXPECT_EQ(non_empty, seen) << "nothing but these thirteen nodes";
  EXPECT_FALSE(d.contains(Tab::RenderSettings));
}

TEST(DockState, SplitPutsTheNewLeafOnTheNamedSide) {
  struct Case {
    Side side;
    bool horizontal;
    uint64_t old_index, new_index;
  };
  for (const Case& c : {Case{Side::Left, true, 2, 1}, Case{Side::Right, true, 1, 2}, Case{Side::Above, false, 2, 1},
                        Case{Side::Below, false, 1, 2}}) {
    Tree t = Tree::with_leaf({Tab::View2D});
    const auto [old_index, new_index] = t.split(0, c.side, 0.3f, {Tab::Tools});
    EXPECT_EQ(old_index, c.old_index);
    EXPECT_EQ(new_index, c.new_index);
    EXPECT_EQ(is_horizontal(t.nodes[0]), c.horizontal);
    EXPECT_EQ(as_split(t.nodes[0])->fraction, 0.3f);
    EXPECT_EQ(t.leaf(old_index)->tabs, std::vector<Tab>{Tab::View2D});
    EXPECT_EQ(t.leaf(new_index)->tabs, std::vector<Tab>{Tab::Tools});
  }
}

TEST(DockState, SplittingASplitMovesItsWholeSubtreeDownOneLevel) {
  Tree t = Tree::with_leaf({Tab::View2D});
  t.split(0, Side::Right, 0.5f, {Tab::Tools});  // 0: split, 1: View2D, 2: Tools
  t.split(2, Side::Below, 0.5f, {Tab::Layers});  // 2: split, 5: Tools, 6: Layers
  t.split(0, Side::Above, 0.7f, {Tab::Brushes});  // the whole tree moves under node 2
  EXPECT_EQ(t.leaf(1)->tabs, std::vector<Tab>{Tab::Brushes});
  ASSERT_NE(as_split(t.nodes[2]), nullptr);
  EXPECT_EQ(t.leaf(5)->tabs, std::vector<Tab>{Tab::View2D});
  ASSERT_NE(as_split(t.nodes[6]), nullptr);
  EXPECT_EQ(t.leaf(13)->tabs, std::vector<Tab>{Tab::Tools});
  EXPECT_EQ(t.leaf(14)->tabs, std::vector<Tab>{Tab::Layers});
}

TEST(DockState, RemovingTheLastTabCollapsesItsSplitIntoTheSibling) {
  DockState d = default_dock_layout();
  // Tools gone: Layers fills the left column (its subtree moves up into node 1).
  ASSERT_TRUE(d.remove(*d.find(Tab::Tools)));
  const Tree& t = *d.tree(0);
  ASSERT_NE(t.leaf(1), nullptr);
  EXPECT_EQ(t.leaf(1)->tabs, std::vector<Tab>{Tab::Layers});
  EXPECT_EQ(t.leaf(3), nullptr);
  EXPECT_EQ(t.leaf(4), nullptr);
  // The views' column collapses with a deeper subtree: the Brushes column replaces node 5.
  for (Tab tab : {Tab::View3D, Tab::View2D, Tab::ViewFov}) ASSERT_TRUE(d.remove(*d.find(tab)));
  const Tree& u = *d.tree(0);
  ASSERT_NE(as_split(u.nodes[5]), nullptr);
  EXPECT_FALSE(is_horizontal(u.nodes[5]));
  EXPECT_EQ(u.leaf(11)->tabs, (std::vector<Tab>{Tab::Brushes, Tab::Scripts}));
  EXPECT_EQ(u.leaf(12)->tabs, std::vector<Tab>{Tab::ToolConstraints});
  EXPECT_FALSE(d.find(Tab::View3D));
}

TEST(DockState, RemovingAnActiveTabKeepsAnActiveTabInRange) {
  Tree t = Tree::with_leaf({Tab::View3D, Tab::View2D, Tab::ViewFov});
  t.leaf(0)->active = 2;
  ASSERT_TRUE(t.remove(0, 2));
  EXPECT_EQ(t.leaf(0)->active, 1u);
  ASSERT_TRUE(t.remove(0, 0));
  EXPECT_EQ(t.leaf(0)->active, 0u);
  EXPECT_EQ(t.leaf(0)->tabs, std::vector<Tab>{Tab::View2D});
  EXPECT_FALSE(t.remove(0, 5));
  EXPECT_FALSE(t.remove(9, 0));
}

TEST(DockState, AppendGoesToTheFocusedLeafElseTheFirst) {
  DockState d = default_dock_layout();
  d.append_to_focused(Tab::RenderSettings);  // nothing focused: the first leaf (Tools, node 3)
  EXPECT_EQ(d.find(Tab::RenderSettings), (Location{0, 3, 1}));
  EXPECT_EQ(d.tree(0)->leaf(3)->active, 1u);
  ASSERT_TRUE(d.remove(*d.find(Tab::RenderSettings)));
  d.set_focus(0, 26);
  d.append_to_focused(Tab::RenderSettings);
  EXPECT_EQ(d.find(Tab::RenderSettings), (Location{0, 26, 1}));
  ASSERT_TRUE(d.remove(*d.find(Tab::RenderSettings)));
  d.set_focus(0, 2);  // a split is no usable focus
  d.append_to_focused(Tab::RenderSettings);
  EXPECT_EQ(d.find(Tab::RenderSettings), (Location{0, 3, 1}));
}

TEST(DockState, AppendToFirstGivesAnEmptyTreeARootLeaf) {
  DockState d = DockState::with_leaf({Tab::Tools});
  ASSERT_TRUE(d.remove(*d.find(Tab::Tools)));
  EXPECT_TRUE(d.tree(0)->empty());
  d.append_to_first(Tab::Layers);
  EXPECT_EQ(d.find(Tab::Layers), (Location{0, 0, 0}));
}

TEST(DockState, EjectingFloatsThePanelAndAnEmptiedWindowLeavesAnEmptySlot) {
  DockState d = default_dock_layout();
  d.eject(*d.find(Tab::MiniMap), {100, 100}, {400, 300});
  ASSERT_EQ(d.surfaces.size(), 2u);
  EXPECT_EQ(d.find(Tab::MiniMap), (Location{1, 0, 0}));
  EXPECT_EQ(d.focused_surface, 1u);
  ASSERT_TRUE(d.remove(*d.find(Tab::MiniMap)));
  EXPECT_TRUE(std::holds_alternative<EmptySurface>(d.surfaces[1]));
  EXPECT_FALSE(d.focused_surface);
  EXPECT_FALSE(d.is_leaf(1, 0));
  d.eject(*d.find(Tab::Scripts), {0, 0}, {400, 300});
  EXPECT_EQ(d.surfaces.size(), 2u) << "the emptied slot is used again";
  EXPECT_EQ(d.find(Tab::Scripts), (Location{1, 0, 0}));
}

TEST(DockState, IndicesFromOutsideAreCheckedBeforeUse) {
  DockState d = default_dock_layout();
  EXPECT_FALSE(d.is_leaf(0, 999));
  EXPECT_FALSE(d.is_leaf(7, 0));
  EXPECT_FALSE(d.is_leaf(0, 0));
  EXPECT_TRUE(d.is_leaf(0, 3));
  EXPECT_FALSE(d.remove(Location{3, 0, 0}));
  d.focused_surface = 42;
  d.append_to_focused(Tab::RenderSettings);
  EXPECT_EQ(d.find(Tab::RenderSettings), (Location{0, 3, 1}));
}

}  // namespace
}  // namespace quarrend::app::dock
