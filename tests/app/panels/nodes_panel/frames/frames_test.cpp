#include <gtest/gtest.h>

#include <random>
#include <set>

#include "app/panels/nodes_panel/canvas/frames_draw.hpp"
#include "app/panels/nodes_panel/frames/frames_geometry.hpp"
#include "app/panels/nodes_panel/frames/frames_ops.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/panels/nodes_panel/editing/node_history.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "support/context_fixture.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;
using Ids = std::vector<uint32_t>;

// Every node is a 100 × 50 box and every label byte 7 units wide, so the numbers below can be
// worked out by hand.
FrameMetrics boxes() {
  return FrameMetrics{.node_size = [](const core::NodeGraph&, const core::Node&) { return Vec2{100.0f, 50.0f}; },
                      .label_width = [](std::string_view t) { return 7.0f * static_cast<float>(t.size()); }};
}

uint32_t node(core::NodeGraph& g, float x, float y) { return *append_node(g, core::new_node_kind(K::Slope), {x, y}); }

uint32_t frame(core::NodeGraph& g, Vec2 pos, Vec2 size, Ids members = {}, std::optional<uint32_t> parent = {}) {
  return *g.add_frame("F", pos, size, std::move(members), parent);
}

// ---- geometry

TEST(FrameGeometry, SyncGrowsExpandedFramesAroundContentOnly) {
  core::NodeGraph g;
  const uint32_t inside = node(g, 100, 100);
  const uint32_t beyond = node(g, 1000, 100);
  const uint32_t empty = frame(g, {0, 0}, {200, 100});
  const uint32_t roomy = frame(g, {50, 0}, {400, 400}, {inside});
  const uint32_t grows = frame(g, {900, 100}, {150, 80}, {beyond});
  const uint32_t folded = frame(g, {900, 500}, {150, 80});
  const uint32_t folded_node = node(g, 2000, 2000);
  g.set_node_frame(folded_node, folded);
  g.frame(folded)->collapsed = true;
  const NodesUiState ui;
  sync_frame_bounds(g, ui, boxes());
  EXPECT_EQ(g.frame(empty)->pos, (Vec2{0, 0}));
  EXPECT_EQ(g.frame(empty)->size, (Vec2{200, 100}));
  EXPECT_EQ(g.frame(roomy)->size, (Vec2{400, 400}));  // never shrunk
  // The node reaches 1100; the margins take the frame to 1118 on the right and 56 above the node.
  EXPECT_EQ(g.frame(grows)->pos, (Vec2{900, 56}));
  EXPECT_EQ(g.frame(grows)->size, (Vec2{218, 124}));
  EXPECT_EQ(g.frame(folded)->size, (Vec2{150, 80}));
  EXPECT_EQ(g.frame(folded)->pos, (Vec2{900, 500}));
}

TEST(FrameGeometry, SyncWaitsWhileAGestureMovesThings) {
  core::NodeGraph g;
  const uint32_t f = frame(g, {0, 0}, {150, 80}, {node(g, 500, 500)});
  NodesUiState ui;
  ui.resizing_frame = f;
  sync_frame_bounds(g, ui, boxes());
  EXPECT_EQ(g.frame(f)->size, (Vec2{150, 80}));
}

TEST(FrameGeometry, NestedFramesGrowInnermostFirst) {
  core::NodeGraph g;
  const uint32_t outer = frame(g, {0, 0}, {150, 80});
  const uint32_t inner = frame(g, {20, 50}, {150, 80}, {node(g, 400, 300)}, outer);
  sync_frame_bounds(g, NodesUiState{}, boxes());
  EXPECT_EQ(g.frame(inner)->pos, (Vec2{20, 50}));
  EXPECT_EQ(g.frame(inner)->size, (Vec2{498, 318}));  // to 518 × 368
  EXPECT_EQ(g.frame(outer)->size, (Vec2{536, 386}));  // the inner frame plus 18 right and bottom
}

TEST(FrameGeometry, CollapsedWidthFollowsTheLabelWithinBounds) {
  struct Case {
    std::string title;
    float width;
    size_t nodes;
    float want;
  };
  // The label is "title  (n)": 5 bytes beside the title for one digit.
  for (const Case& c : {Case{"A", 300, 0, 120},                       // short: the minimum
                        Case{std::string(20, 'x'), 300, 3, 7 * 25 + 30},  // the label plus 30
                        Case{std::string(60, 'x'), 300, 3, 300},          // never wider than expanded
                        Case{std::string(60, 'x'), 90, 3, 120}}) {        // unless that is below 120
    core::NodeGraph g;
    Ids members;
    for (size_t i = 0; i < c.nodes; ++i) members.push_back(node(g, 0, 0));
    const uint32_t f = frame(g, {0, 0}, {c.width, 100}, members);
    g.frame(f)->title = c.title;
    EXPECT_FLOAT_EQ(collapsed_width(g, f, boxes()), c.want) << c.title.size() << " " << c.width;
    g.frame(f)->collapsed = true;
    EXPECT_FLOAT_EQ(frame_rect(g, f, boxes()).width(), c.want);
    EXPECT_FLOAT_EQ(frame_rect(g, f, boxes()).height(), kFrameBand);
  }
  core::NodeGraph g;
  EXPECT_FLOAT_EQ(collapsed_width(g, 7, boxes()), 120.0f);
}

TEST(FrameGeometry, CollapsedLabelCountsTheWholeSubtree) {
  core::NodeGraph g;
  const uint32_t outer = frame(g, {0, 0}, {1000, 100}, {node(g, 0, 0), node(g, 0, 0)});
  frame(g, {0, 0}, {100, 100}, {node(g, 0, 0), node(g, 0, 0), node(g, 0, 0)}, outer);
  g.frame(outer)->title = "Group";
  FrameMetrics m = boxes();
  std::string seen;
  m.label_width = [&](std::string_view t) {
    seen = std::string(t);
    return 0.0f;
  };
  collapsed_width(g, outer, m);
  EXPECT_EQ(seen, "Group  (5)");
}

TEST(FrameGeometry, HitTestAnswersTheDeepestVisibleExpandedFrame) {
  core::NodeGraph g;
  const uint32_t a = frame(g, {0, 0}, {400, 400});
  const uint32_t inner = frame(g, {100, 100}, {100, 100}, {}, a);
  const uint32_t b = frame(g, {300, 0}, {400, 400});  // overlaps a, same depth, later
  const uint32_t folded = frame(g, {1000, 0}, {400, 400});
  frame(g, {1100, 100}, {100, 100}, {}, folded);
  g.frame(folded)->collapsed = true;
  struct Case {
    Vec2 p;
    std::optional<uint32_t> want;
  };
  for (const Case& c : {Case{{150, 150}, inner}, Case{{200, 200}, inner},  // the border is inside
                        Case{{50, 50}, a}, Case{{350, 50}, b}, Case{{0, 0}, a}, Case{{-1, 0}, std::nullopt},
                        Case{{1150, 150}, std::nullopt}, Case{{1010, 10}, std::nullopt}}) {
    EXPECT_EQ(frame_at_point(g, c.p), c.want) << c.p[0] << "," << c.p[1];
  }
  // A dropped node is tested at its centre; an unknown node at the origin.
  const uint32_t n = node(g, 100, 125);  // centre (150, 150)
  EXPECT_EQ(node_drop_target(g, n, boxes()), inner);
  EXPECT_EQ(node_drop_target(g, 999, boxes()), a);
}

TEST(FrameGeometry, NestingNeedsHalfTheAreaInsideAVisibleFrameOutsideItself) {
  struct Case {
    float x;  // left of a 100 × 100 frame whose right part overlaps the 200 × 200 target at 0
    bool nests;
  };
  for (const Case& c : {Case{150, true}, Case{150.5f, false}, Case{0, true}, Case{199, false}}) {
    core::NodeGraph g;
    const uint32_t target = frame(g, {0, 0}, {200, 200});
    const uint32_t moved = frame(g, {c.x, 50}, {100, 100});
    EXPECT_EQ(frame_parent_target(g, moved, boxes()), c.nests ? std::optional<uint32_t>(target) : std::nullopt)
        << c.x;
  }
  core::NodeGraph g;
  const uint32_t outer = frame(g, {0, 0}, {300, 300});
  const uint32_t child = frame(g, {10, 10}, {280, 280}, {}, outer);
  const uint32_t folded = frame(g, {1000, 0}, {300, 300});
  const uint32_t hidden = frame(g, {1000, 0}, {300, 300}, {}, folded);
  g.frame(folded)->collapsed = true;
  EXPECT_EQ(frame_parent_target(g, outer, boxes()), std::nullopt);  // never into its own child
  const uint32_t loose = frame(g, {1050, 50}, {100, 100});
  EXPECT_EQ(frame_parent_target(g, loose, boxes()), std::nullopt);
  (void)child;
  (void)hidden;
}

TEST(FrameGeometry, CapturableNodesAreFreeOwnOrFromAnAncestor) {
  core::NodeGraph g;
  const uint32_t free_node = node(g, 0, 0), in_outer = node(g, 0, 0), in_sibling = node(g, 0, 0),
                 in_child = node(g, 0, 0);
  const uint32_t outer = frame(g, {0, 0}, {10, 10}, {in_outer});
  const uint32_t f = frame(g, {0, 0}, {10, 10}, {}, outer);
  frame(g, {0, 0}, {10, 10}, {in_sibling}, outer);
  frame(g, {0, 0}, {10, 10}, {in_child}, f);
  EXPECT_TRUE(capturable_node(g, f, free_node));
  EXPECT_TRUE(capturable_node(g, f, in_outer));
  EXPECT_FALSE(capturable_node(g, f, in_sibling));
  EXPECT_FALSE(capturable_node(g, f, in_child));
}

TEST(FrameGeometry, RecaptureAfterADragRedecidesNestingAndMembers) {
  core::NodeGraph g;
  const uint32_t parent = frame(g, {0, 0}, {1000, 1000});
  const uint32_t left_behind = node(g, 100, 100);
  const uint32_t f = frame(g, {50, 50}, {300, 300}, {left_behind}, parent);
  // Less than half of either lies in the other, but the sibling's node sits inside the moved frame.
  const uint32_t sibling_node = node(g, 720, 100);
  const uint32_t sibling = frame(g, {700, 50}, {400, 200}, {sibling_node}, parent);
  const uint32_t free_node = node(g, 650, 450);
  // Dragged away from its node, over the sibling's node and a free node, still inside the parent.
  g.frame(f)->pos = {560, 60};
  g.frame(f)->size = {300, 450};
  recapture_frame(g, f, boxes());
  EXPECT_EQ(g.frame(f)->parent, parent);
  EXPECT_EQ(g.frame(sibling)->parent, parent);
  EXPECT_EQ(g.frame_of(left_behind), std::nullopt);  // released, even though the parent still covers it
  EXPECT_EQ(g.frame_of(sibling_node), sibling);       // a sibling's node is not taken
  EXPECT_EQ(g.frame_of(free_node), f);
}

TEST(FrameGeometry, RecaptureMovesChildFramesUpOrDown) {
  core::NodeGraph g;
  const uint32_t top = frame(g, {0, 0}, {2000, 2000});
  const uint32_t f = frame(g, {0, 0}, {500, 500}, {}, top);
  const uint32_t leaves = frame(g, {450, 0}, {100, 100}, {}, f);  // half out: stays
  const uint32_t out = frame(g, {460, 100}, {100, 100}, {}, f);   // less than half in: moves up
  const uint32_t joins = frame(g, {100, 300}, {100, 100});        // top-level, inside f now
  recapture_frame(g, f, boxes());
  EXPECT_EQ(g.frame(f)->parent, top);
  EXPECT_EQ(g.frame(leaves)->parent, f);
  EXPECT_EQ(g.frame(out)->parent, top);
  EXPECT_EQ(g.frame(joins)->parent, f);
}

TEST(FrameGeometry, PendingCapturePreviewsWhatTheDraggedFrameWouldTake) {
  core::NodeGraph g;
  const uint32_t f = frame(g, {0, 0}, {400, 400});
  const uint32_t inner = frame(g, {10, 10}, {100, 100}, {}, f);
  const uint32_t own = node(g, 20, 20);
  g.set_node_frame(own, inner);
  const uint32_t free_node = node(g, 200, 200);
  const uint32_t far_node = node(g, 900, 900);
  const uint32_t other = frame(g, {300, 300}, {60, 60});
  const uint32_t other_node = node(g, 250, 250);
  frame(g, {5000, 0}, {100, 100}, {other_node});
  NodesUiState ui;
  EXPECT_TRUE(pending_capture(g, ui, boxes()).empty());
  ui.dragged_frame = std::pair{f, std::array<float, 2>{0, 0}};
  const PendingCapture pc = pending_capture(g, ui, boxes());
  EXPECT_EQ(pc.frames, Ids{other});
  EXPECT_EQ(pc.nodes, Ids{free_node});  // not its own, not the far one, not another frame's
  (void)far_node;
}

TEST(FrameGeometry, LayoutsListVisibleFramesParentsFirstAtTheContentScale) {
  core::NodeGraph g;
  const uint32_t child = frame(g, {10, 10}, {100, 100});
  const uint32_t folded = frame(g, {0, 0}, {300, 300});
  frame(g, {20, 20}, {50, 50}, {}, folded);
  g.frame(child)->parent = folded;
  g.frame(folded)->collapsed = true;
  const uint32_t top = frame(g, {500, 0}, {200, 100});
  const uint32_t nested = frame(g, {510, 40}, {150, 50}, {}, top);
  const std::vector<FrameLayout> l = frame_layouts(g, boxes(), 2.0f);
  Ids ids;
  for (const FrameLayout& x : l) ids.push_back(x.id);
  EXPECT_EQ(ids, (Ids{folded, top, nested}));
  EXPECT_EQ(l[1].rect, (FrameRect{1000, 0, 1400, 200}));
  EXPECT_EQ(l[2].depth, 1u);
  EXPECT_FLOAT_EQ(l[0].rect.height(), 2 * kFrameBand);
}

TEST(FrameGeometry, OverlapShareIsZeroForEmptyOrTouchingRectangles) {
  EXPECT_FLOAT_EQ(overlap_share({0, 0, 0, 10}, {0, 0, 10, 10}), 0.0f);
  EXPECT_FLOAT_EQ(overlap_share({10, 0, 20, 10}, {0, 0, 10, 10}), 0.0f);
  EXPECT_FLOAT_EQ(overlap_share({5, 0, 15, 10}, {0, 0, 10, 10}), 0.5f);
}

// ---- operations

struct Scene {
  core::NodeGraph g;
  NodesUiState ui;
};

TEST(FrameOps, CreateFrameAroundTheSelectionOrEmpty) {
  {
    Scene s;
    const std::optional<uint32_t> f = create_frame(s.g, s.ui, {40, 60}, boxes(), "Group");
    ASSERT_TRUE(f);
    EXPECT_EQ(s.g.frame(*f)->pos, (Vec2{40, 60}));
    EXPECT_EQ(s.g.frame(*f)->size, (Vec2{280, 180}));
    EXPECT_EQ(s.g.frame(*f)->parent, std::nullopt);
    EXPECT_EQ(s.ui.selected_frames, std::set<uint32_t>{*f});
    EXPECT_EQ(s.ui.editing_frame, f);
    EXPECT_EQ(s.ui.frame_title_text, "Group");
  }
  {
    Scene s;
    const uint32_t n = node(s.g, 100, 100);
    s.ui.selected_node = n;
    const uint32_t f = *create_frame(s.g, s.ui, {0, 0}, boxes(), "Group");
    EXPECT_EQ(s.g.frame(f)->pos, (Vec2{82, 56}));
    EXPECT_EQ(s.g.frame(f)->size, (Vec2{150, 112}));  // 136 wide grows to the minimum 150
    EXPECT_EQ(s.g.frame(f)->members, Ids{n});
    EXPECT_EQ(s.ui.selected_node, n);  // the node selection is kept
  }
}

TEST(FrameOps, CreateFrameNestsOnlyWhereEveryPieceWas) {
  struct Case {
    int a_home, b_home;  // 0: free, 1: frame one, 2: frame two
    bool nested;
  };
  for (const Case& c : {Case{1, 1, true}, Case{1, 2, false}, Case{1, 0, false}, Case{0, 0, false}}) {
    Scene s;
    const uint32_t one = frame(s.g, {0, 0}, {1000, 1000});
    const uint32_t two = frame(s.g, {0, 0}, {1000, 1000});
    const uint32_t a = node(s.g, 0, 0), b = node(s.g, 200, 0);
    const uint32_t homes[] = {0, one, two};
    if (c.a_home) s.g.set_node_frame(a, homes[c.a_home]);
    if (c.b_home) s.g.set_node_frame(b, homes[c.b_home]);
    s.ui.selected_nodes = {a, b};
    const uint32_t f = *create_frame(s.g, s.ui, {0, 0}, boxes(), "G");
    EXPECT_EQ(s.g.frame(f)->parent, c.nested ? std::optional<uint32_t>(one) : std::nullopt) << c.a_home << c.b_home;
    EXPECT_EQ(s.g.frame_of(a), f);
    EXPECT_EQ(s.g.frame_of(b), f);
  }
}

TEST(FrameOps, CreateFrameAroundAFrameLeavesItsNodesAndSkipsHiddenOnes) {
  Scene s;
  const uint32_t inner_node = node(s.g, 100, 100);
  const uint32_t inner = frame(s.g, {50, 50}, {300, 300}, {inner_node});
  const uint32_t hidden = node(s.g, 2000, 2000);
  const uint32_t folded = frame(s.g, {2000, 2000}, {150, 80}, {hidden});
  s.g.frame(folded)->collapsed = true;
  const uint32_t loose = node(s.g, 600, 100);
  s.ui.selected_frames = {inner};
  s.ui.selected_nodes = {inner_node, hidden, loose};
  const uint32_t f = *create_frame(s.g, s.ui, {0, 0}, boxes(), "G");
  EXPECT_EQ(s.g.frame(f)->members, Ids{loose});
  EXPECT_EQ(s.g.frame_of(inner_node), inner);
  EXPECT_EQ(s.g.frame_of(hidden), folded);
  EXPECT_EQ(s.g.frame(inner)->parent, f);
  EXPECT_EQ(s.g.frame(f)->pos, (Vec2{32, 6}));  // the inner frame's corner less the margins
}

TEST(FrameOps, MovingTheSelectionMovesEverythingOnce) {
  Scene s;
  const uint32_t a = node(s.g, 0, 0), b = node(s.g, 0, 0), c = node(s.g, 0, 0), d = node(s.g, 0, 0);
  const uint32_t outer = frame(s.g, {0, 0}, {10, 10}, {a});
  const uint32_t inner = frame(s.g, {0, 0}, {10, 10}, {b}, outer);
  const uint32_t other = frame(s.g, {0, 0}, {10, 10}, {d});
  s.ui.selected_frames = {outer, inner};
  s.ui.selected_nodes = {b, c};
  move_selection(s.g, s.ui, {10, 5}, other, std::nullopt);
  for (const core::Node& n : s.g.nodes) EXPECT_EQ(n.pos, (Vec2{10, 5})) << n.id;
  for (const core::Frame& f : s.g.frames) EXPECT_EQ(f.pos, (Vec2{10, 5})) << f.id;
}

TEST(FrameOps, CollapsingRepairsTheSelection) {
  Scene s;
  const uint32_t a = node(s.g, 0, 0), b = node(s.g, 0, 0), free_node = node(s.g, 0, 0);
  const uint32_t f = frame(s.g, {0, 0}, {10, 10}, {a});
  const uint32_t child = frame(s.g, {0, 0}, {10, 10}, {b}, f);
  s.ui.selected_nodes = {a, b, free_node};
  s.ui.selected_node = b;
  s.ui.selected_frames = {child};
  set_frame_collapsed(s.g, s.ui, f, true);
  EXPECT_TRUE(s.g.frame(f)->collapsed);
  EXPECT_EQ(s.ui.selected_nodes, std::set<uint32_t>{free_node});
  EXPECT_EQ(s.ui.selected_node, std::nullopt);
  EXPECT_EQ(s.ui.selected_frames, std::set<uint32_t>{f});
  set_frame_collapsed(s.g, s.ui, f, false);
  EXPECT_FALSE(s.g.frame(f)->collapsed);
  EXPECT_EQ(s.g.frame(f)->size, (Vec2{10, 10}));
}

TEST(FrameOps, SelectionMenuCollapseRepairsTheSelectionToo) {
  Scene s;
  const uint32_t n = node(s.g, 0, 0);
  const uint32_t outer = frame(s.g, {0, 0}, {10, 10});
  const uint32_t inner = frame(s.g, {0, 0}, {10, 10}, {n}, outer);
  s.ui.selected_frames = {outer, inner};
  s.ui.selected_nodes = {n};
  EXPECT_FALSE(run_selection_command(s.g, s.ui, CommandRecord{SelectionCommand::Collapse, 1}));
  EXPECT_TRUE(s.g.frame(outer)->collapsed);
  EXPECT_TRUE(s.g.frame(inner)->collapsed);
  EXPECT_EQ(s.ui.selected_frames, std::set<uint32_t>{outer});
  EXPECT_TRUE(s.ui.selected_nodes.empty());
}

TEST(FrameOps, TitleCommitKeepsTheOldTitleForBlankOrCancelled) {
  struct Case {
    std::string buffer;
    bool cancel;
    std::string want;
  };
  for (const Case& c : {Case{"  Caves \t", false, "Caves"}, Case{"   ", false, "Old"}, Case{"", false, "Old"},
                        Case{"New", true, "Old"}}) {
    Scene s;
    const uint32_t f = frame(s.g, {0, 0}, {10, 10});
    s.g.frame(f)->title = "Old";
    begin_title_edit(s.g, s.ui, f);
    EXPECT_EQ(s.ui.frame_title_text, "Old");
    s.ui.frame_title_text = c.buffer;
    if (c.cancel) {
      cancel_frame_title(s.ui);
    } else {
      commit_frame_title(s.g, s.ui);
    }
    EXPECT_EQ(s.g.frame(f)->title, c.want) << c.buffer;
    EXPECT_EQ(s.ui.editing_frame, std::nullopt);
  }
}

TEST(FrameOps, FlagsColourAndFit) {
  Scene s;
  const uint32_t f = frame(s.g, {0, 0}, {1000, 1000}, {node(s.g, 100, 100)});
  s.g.frame(f)->disabled = true;
  EXPECT_TRUE(set_frame_solo(s.g, f, true));
  EXPECT_FALSE(s.g.frame(f)->disabled);  // solo on enables
  EXPECT_TRUE(set_frame_disabled(s.g, f, true));
  EXPECT_TRUE(s.g.frame(f)->solo);
  set_frame_color(s.g, f, 5);
  EXPECT_EQ(s.g.frame(f)->color, 5);
  fit_frame(s.g, f, boxes());
  EXPECT_EQ(s.g.frame(f)->pos, (Vec2{82, 56}));
  EXPECT_EQ(s.g.frame(f)->size, (Vec2{150, 112}));
  EXPECT_FALSE(set_frame_solo(s.g, 77, true));
}

TEST(FrameOps, DeletingAFrameKeepsOrTakesItsNodes) {
  Scene s;
  const uint32_t a = node(s.g, 0, 0), b = node(s.g, 0, 0), c = node(s.g, 0, 0);
  const uint32_t top = frame(s.g, {0, 0}, {10, 10}, {a});
  const uint32_t mid = frame(s.g, {0, 0}, {10, 10}, {b}, top);
  const uint32_t low = frame(s.g, {0, 0}, {10, 10}, {c}, mid);
  s.ui.selected_frames = {mid};
  EXPECT_TRUE(delete_frame(s.g, s.ui, mid));
  EXPECT_EQ(s.g.frame_of(b), std::nullopt);
  EXPECT_EQ(s.g.frame(low)->parent, top);
  EXPECT_TRUE(s.ui.selected_frames.empty());
  s.ui.selected_nodes = {a, c};
  s.ui.selected_node = c;
  EXPECT_TRUE(delete_frame_with_nodes(s.g, s.ui, top));
  EXPECT_TRUE(s.g.frames.empty());
  ASSERT_EQ(s.g.nodes.size(), 1u);
  EXPECT_EQ(s.g.nodes[0].id, b);
  EXPECT_TRUE(s.ui.selected_nodes.empty());
  EXPECT_EQ(s.ui.selected_node, std::nullopt);
  EXPECT_FALSE(delete_frame(s.g, s.ui, top));
}

TEST(FrameOps, TitleBandGesturesSelectDragAndRecapture) {
  Scene s;
  const uint32_t f = frame(s.g, {0, 0}, {300, 300});
  const uint32_t g2 = frame(s.g, {1000, 0}, {300, 300});
  const uint32_t far_node = node(s.g, 1050, 50);
  s.ui.selected_frames = {g2};
  s.ui.selected_nodes = {far_node};
  frame_band_click(s.ui, f, true);
  EXPECT_EQ(s.ui.selected_frames, (std::set<uint32_t>{f, g2}));
  frame_band_click(s.ui, f, true);
  EXPECT_EQ(s.ui.selected_frames, std::set<uint32_t>{g2});
  frame_band_click(s.ui, f, false);
  EXPECT_EQ(s.ui.selected_frames, std::set<uint32_t>{f});
  EXPECT_TRUE(s.ui.selected_nodes.empty());
  // Drawing scale 2: the pointer grabs the band 10 units in; the frame follows to x = 500.
  frame_drag_start(s.ui, f, {20, 10}, {0, 0});
  frame_drag_update(s.g, s.ui, f, {1020, 10}, 2.0f);
  EXPECT_EQ(s.g.frame(f)->pos, (Vec2{500, 0}));
  frame_drag_end(s.g, s.ui, f, boxes());
  EXPECT_EQ(s.ui.dragged_frame, std::nullopt);
  // An unselected frame pressed for a drag becomes the only selection.
  s.ui.selected_nodes = {far_node};
  frame_drag_start(s.ui, g2, {0, 0}, {0, 0});
  EXPECT_EQ(s.ui.selected_frames, std::set<uint32_t>{g2});
  EXPECT_TRUE(s.ui.selected_nodes.empty());
}

TEST(FrameOps, ResizeKeepsTheMinimumAndRecaptures) {
  Scene s;
  const uint32_t f = frame(s.g, {0, 0}, {300, 300});
  const uint32_t n = node(s.g, 350, 100);
  frame_resize_start(s.ui, f);
  frame_resize_update(s.g, f, {20, 20}, {0, 0}, 1.0f);
  EXPECT_EQ(s.g.frame(f)->size, (Vec2{150, 80}));
  frame_resize_update(s.g, f, {1000, 600}, {0, 0}, 2.0f);
  EXPECT_EQ(s.g.frame(f)->size, (Vec2{500, 300}));
  frame_resize_end(s.g, s.ui, f, boxes());
  EXPECT_EQ(s.g.frame_of(n), f);
  EXPECT_EQ(s.ui.resizing_frame, std::nullopt);
}

TEST(FrameOps, DroppedNodesJoinTheFrameUnderTheirCentre) {
  Scene s;
  const uint32_t outer = frame(s.g, {0, 0}, {1000, 1000});
  const uint32_t inner = frame(s.g, {100, 100}, {300, 300}, {}, outer);
  const uint32_t a = node(s.g, 150, 150), b = node(s.g, 600, 600), c = node(s.g, 5000, 0);
  s.g.set_node_frame(c, inner);
  s.ui.selected_nodes = {b, c};
  drop_dragged_nodes(s.g, s.ui, a, boxes());
  EXPECT_EQ(s.g.frame_of(a), inner);
  EXPECT_EQ(s.g.frame_of(b), outer);
  EXPECT_EQ(s.g.frame_of(c), std::nullopt);
}

TEST(FrameOps, BandTakesWholeFramesThenNodesThenWires) {
  core::NodeGraph g;
  const uint32_t in_frame = node(g, 100, 100);
  const uint32_t f = frame(g, {50, 50}, {300, 300}, {in_frame});
  const uint32_t outside = node(g, 500, 100);
  const core::Connection w{1, 0, 2, 0};
  const std::vector<WireRecord> wires{{w, ImVec2(0, 2000), ImVec2(800, 2000)}};
  struct Case {
    ImVec2 a, b;
    Ids frames, nodes;
    size_t wires;
  };
  for (const Case& c : {Case{{0, 0}, {700, 400}, {f}, {outside}, 0},    // whole frame: its node is not listed
                        Case{{0, 0}, {200, 200}, {}, {in_frame}, 0},    // part of it: the node only
                        Case{{300, 1900}, {400, 2100}, {}, {}, 1},      // only a wire
                        Case{{450, 1900}, {550, 2100}, {}, {}, 1},
                        Case{{500, 100}, {550, 2100}, {}, {outside}, 0}}) {  // a node beats the wire
    const BandTargets t = band_targets(g, c.a, c.b, wires, boxes(), 1.0f);
    EXPECT_EQ(t.frames, c.frames) << c.a.x << "," << c.a.y;
    EXPECT_EQ(t.nodes, c.nodes) << c.a.x << "," << c.a.y;
    EXPECT_EQ(t.wires.size(), c.wires) << c.a.x << "," << c.a.y;
  }
  // At drawing scale 2 the band is in drawing coordinates too.
  EXPECT_EQ(band_targets(g, {0, 0}, {1400, 800}, {}, boxes(), 2.0f).frames, Ids{f});
}

// ---- a seeded random run of edits, each recorded and then all undone

void expect_sound(const core::NodeGraph& g, int step) {
  std::set<uint32_t> framed;
  std::set<uint32_t> ids;
  for (const core::Frame& f : g.frames) ids.insert(f.id);
  for (const core::Frame& f : g.frames) {
    for (uint32_t m : f.members) EXPECT_TRUE(framed.insert(m).second) << "node " << m << " twice, step " << step;
    EXPECT_TRUE(!f.parent || ids.contains(*f.parent)) << "step " << step;
    std::set<uint32_t> seen{f.id};
    for (std::optional<uint32_t> p = f.parent; p;) {
      ASSERT_TRUE(seen.insert(*p).second) << "parent cycle at step " << step;
      const auto it = std::find_if(g.frames.begin(), g.frames.end(), [&](const core::Frame& x) { return x.id == *p; });
      if (it == g.frames.end()) break;
      p = it->parent;
    }
  }
}

TEST(FrameOps, SeededRandomEditsKeepTheTreeSoundAndUndoToTheStart) {
  test::ContextFixture fx;
  AppContext& ctx = fx.ctx;
  NodesUiState ui;
  std::mt19937 rng(20261218);
  auto rnd = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  core::NodeGraph& g = ctx.node_graph;
  for (int i = 0; i < 30; ++i) node(g, rnd(0, 3000), rnd(0, 3000));
  const core::NodeGraph first = g.snapshot();
  double now = 10.0;
  record_node_history(ctx, ui, g, now, false);
  auto pick_frame = [&]() -> std::optional<uint32_t> {
    if (g.frames.empty()) return std::nullopt;
    return g.frames[rng() % g.frames.size()].id;
  };
  const FrameMetrics m = boxes();
  for (int step = 0; step < 100; ++step) {  // within the history's depth
    const core::NodeGraph start = g;
    ui.selected_nodes.clear();
    ui.selected_frames.clear();
    ui.selected_node.reset();
    switch (rng() % 7) {
      case 0: {  // a frame around a few nodes, or an empty one
        for (int k = static_cast<int>(rng() % 4); k > 0 && !g.nodes.empty(); --k) {
          ui.selected_nodes.insert(g.nodes[rng() % g.nodes.size()].id);
        }
        if (auto f = pick_frame(); f && rng() % 2) ui.selected_frames.insert(*f);
        create_frame(g, ui, {rnd(0, 3000), rnd(0, 3000)}, m, "G");
        break;
      }
      case 1:  // a frame drag, ended
        if (auto f = pick_frame()) {
          frame_drag_start(ui, *f, {0, 0}, {0, 0});
          move_selection(g, ui, {rnd(-500, 500), rnd(-500, 500)}, *f, std::nullopt);
          frame_drag_end(g, ui, *f, m);
        }
        break;
      case 2:  // a resize, ended
        if (auto f = pick_frame()) {
          frame_resize_start(ui, *f);
          frame_resize_update(g, *f, {rnd(0, 900), rnd(0, 900)}, {0, 0}, 1.0f);
          frame_resize_end(g, ui, *f, m);
        }
        break;
      case 3:  // collapse or expand
        if (auto f = pick_frame()) set_frame_collapsed(g, ui, *f, rng() % 2);
        break;
      case 4:  // a frame put half onto another
        if (g.frames.size() >= 2) {
          const core::Frame& target = g.frames[rng() % g.frames.size()];
          const uint32_t moved = g.frames[rng() % g.frames.size()].id;
          const Vec2 to{target.pos[0] + target.size[0] * 0.5f, target.pos[1]};
          for (core::Frame& f : g.frames) {
            if (f.id == moved) f.pos = to;
          }
          recapture_frame(g, moved, m);
        }
        break;
      case 5:  // a node drag ended over whatever lies there
        if (!g.nodes.empty()) {
          core::Node& n = g.nodes[rng() % g.nodes.size()];
          n.pos = {rnd(0, 3000), rnd(0, 3000)};
          drop_dragged_nodes(g, ui, n.id, m);
        }
        break;
      default:
        if (auto f = pick_frame()) {
          if (rng() % 3 == 0) {
            delete_frame_with_nodes(g, ui, *f);
          } else {
            delete_frame(g, ui, *f);
          }
        }
        break;
    }
    sync_frame_bounds(g, ui, m);
    expect_sound(g, step);
    now += 1.0;
    record_node_history(ctx, ui, start, now, false);
  }
  while (!ui.undo.undo_stack.empty()) nodes_undo(ctx, ui);
  EXPECT_TRUE(g.same_structure(first));
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
