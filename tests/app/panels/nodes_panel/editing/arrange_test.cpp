#include "app/panels/nodes_panel/editing/arrange.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/panels/nodes_panel/panel.hpp"
#include "support/app_fixture.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"

namespace quarrend::app::nodes_panel::arrange {
namespace {

using K = core::NodeKindIndex;
using P = std::array<float, 2>;

// Nodes measure what `size` says (100 × 50 unless listed); collapsed frames their width by 26.
struct Sized {
  std::map<uint32_t, P> size;
  UnitSizes sizes() const {
    return UnitSizes{.node = [this](uint32_t id) {
                       const auto it = size.find(id);
                       return it == size.end() ? P{100, 50} : it->second;
                     },
                     .collapsed_frame = [](uint32_t) { return P{200, 26}; }};
  }
};

uint32_t node(core::NodeGraph& g, float x, float y) { return *append_node(g, core::new_node_kind(K::Slope), {x, y}); }
void wire(core::NodeGraph& g, uint32_t from, uint32_t to, uint8_t port = 0) {
  g.connections.push_back(core::Connection{from, 0, to, port});
}
P pos(const core::NodeGraph& g, uint32_t id) {
  for (const core::Node& n : g.nodes) {
    if (n.id == id) return n.pos;
  }
  ADD_FAILURE() << "no node " << id;
  return {};
}
const core::Frame& frame_of_id(const core::NodeGraph& g, uint32_t id) {
  for (const core::Frame& f : g.frames) {
    if (f.id == id) return f;
  }
  ADD_FAILURE() << "no frame " << id;
  return g.frames.front();
}

TEST(Arrange, UnwiredNodesStackInOneColumnByTheirTopEdge) {
  core::NodeGraph g;
  Sized s;
  const uint32_t a = node(g, 300, 500), b = node(g, 40, 100), c = node(g, 900, 300);
  s.size[c] = {100, 70};
  arrange_container(g, std::nullopt, s.sizes());
  EXPECT_EQ(pos(g, b), (P{40, 100}));
  EXPECT_EQ(pos(g, c), (P{40, 230}));  // 50 high + 80
  EXPECT_EQ(pos(g, a), (P{40, 380}));  // 70 high + 80
}

TEST(Arrange, ChainRunsLeftToRightLevelWithItsSource) {
  core::NodeGraph g;
  Sized s;
  const uint32_t a = node(g, 10, 20), b = node(g, 500, 900), c = node(g, 0, 400);
  s.size = {{a, {120, 60}}, {b, {200, 100}}, {c, {80, 30}}};
  wire(g, a, b);
  wire(g, b, c);
  arrange_container(g, std::nullopt, s.sizes());
  // Columns at 0, wA + 70 and wA + wB + 140 from the left edge (0); centres level at 70, the
  // group's top (B's) at the units' top edge, 20.
  EXPECT_EQ(pos(g, a), (P{0, 40}));
  EXPECT_EQ(pos(g, b), (P{190, 20}));
  EXPECT_EQ(pos(g, c), (P{460, 55}));
}

TEST(Arrange, SourcesOrderByTheirTargetsPort) {
  core::NodeGraph g;
  Sized s;
  const uint32_t to_port1 = node(g, 0, 0), to_port0 = node(g, 0, 500);
  const uint32_t t = node(g, 300, 0);
  wire(g, to_port1, t, 1);
  wire(g, to_port0, t, 0);
  arrange_container(g, std::nullopt, s.sizes());
  EXPECT_LT(pos(g, to_port0)[1], pos(g, to_port1)[1]);
  EXPECT_EQ(pos(g, to_port0)[0], pos(g, to_port1)[0]);
}

TEST(Arrange, CycleIsBrokenAtTheFirstUnit) {
  core::NodeGraph g;
  Sized s;
  const uint32_t a = node(g, 500, 0), b = node(g, 0, 0);
  wire(g, a, b);
  wire(g, b, a);
  arrange_container(g, std::nullopt, s.sizes());
  EXPECT_EQ(pos(g, a), (P{0, 0}));
  EXPECT_EQ(pos(g, b), (P{170, 0}));
}

TEST(Arrange, ChildFramesAreArrangedFirstFittedAndMovedWhole) {
  core::NodeGraph g;
  Sized s;
  const uint32_t x = node(g, 1000, 1000), y = node(g, 1500, 1300);
  const uint32_t in = *g.add_frame("in", {900, 900}, {900, 600}, {x, y}, std::nullopt);
  wire(g, x, y);
  const uint32_t src = node(g, 0, 0);
  wire(g, src, x);
  const uint32_t empty = *g.add_frame("empty", {0, 3000}, {300, 300}, {}, std::nullopt);
  arrange_container(g, std::nullopt, s.sizes());
  const core::Frame& f = frame_of_id(g, in);
  // Inside: x at the frame's content corner, y 170 right of it; fitted 18 around, 44 on top.
  EXPECT_EQ(f.size, (P{306, 112}));
  EXPECT_EQ(pos(g, y)[0] - pos(g, x)[0], 170.0f);
  EXPECT_EQ(pos(g, x)[0] - f.pos[0], 18.0f);
  EXPECT_EQ(pos(g, x)[1] - f.pos[1], 44.0f);
  // At the root the frame is a unit to the right of its source.
  EXPECT_EQ(f.pos[0], 170.0f);
  EXPECT_EQ(frame_of_id(g, empty).size, (P{300, 300}));
  EXPECT_EQ(frame_of_id(g, empty).pos[0], 0.0f);  // stacked as a unit, not resized
}

TEST(Arrange, CollapsedFrameIsABandWhoseMembersTravelWithIt) {
  core::NodeGraph g;
  Sized s;
  const uint32_t m1 = node(g, 1000, 1000), m2 = node(g, 5000, 1000);
  const uint32_t f = *g.add_frame("c", {900, 900}, {900, 600}, {m1, m2}, std::nullopt);
  g.frames.back().collapsed = true;
  const uint32_t n = node(g, 100, 100);
  arrange_container(g, std::nullopt, s.sizes());
  // Groups stack by top edge: the node (100) then the band (900) 50 + 80 below.
  EXPECT_EQ(frame_of_id(g, f).pos, (P{100, 230}));
  EXPECT_EQ(frame_of_id(g, f).size, (P{900, 600}));
  EXPECT_EQ(pos(g, m1), (P{200, 330}));
  EXPECT_EQ(pos(g, m2), (P{4200, 330}));
  EXPECT_EQ(pos(g, n), (P{100, 100}));
}

TEST(Arrange, RepeatedWiresBetweenTwoUnitsKeepTheFirstPort) {
  core::NodeGraph g;
  Sized s;
  const uint32_t fx = node(g, 0, 0), fy = node(g, 0, 100);
  const uint32_t fr = *g.add_frame("f", {-20, -50}, {200, 300}, {fx, fy}, std::nullopt);
  const uint32_t lone = node(g, 0, 600);
  const uint32_t t = node(g, 600, 0);
  wire(g, fx, t, 2);  // the frame's first wire: port 2
  wire(g, fy, t, 0);
  wire(g, lone, t, 1);
  arrange_container(g, std::nullopt, s.sizes());
  // Keys 2 × 0.01 for the frame and 1 × 0.01 for the node: the node goes above.
  EXPECT_LT(pos(g, lone)[1], frame_of_id(g, fr).pos[1]);
}

TEST(Arrange, SizesFoldNodesToTwentyFourButNotReroutes) {
  core::NodeGraph g;
  const uint32_t plain = node(g, 0, 0);
  const uint32_t reroute = *append_node(g, core::new_node_kind(K::Reroute), {0, 0});
  for (core::Node& n : g.nodes) n.collapsed = true;
  g.add_frame("f", {0, 0}, {333, 444}, {}, std::nullopt);
  const UnitSizes u = unit_sizes(g);
  EXPECT_EQ(u.node(plain)[1], 24.0f);
  const core::Node& r = g.nodes[1];
  EXPECT_EQ(u.node(reroute), node_size(r.kind, math_extra_rows(g, r), r.custom_width, r.custom_height));
  EXPECT_EQ(u.collapsed_frame(0), (P{333, 26}));
  EXPECT_EQ(u.node(999), (P{0, 0}));
}

// ---- the big seeded run

struct Snapshot {
  std::vector<uint32_t> node_ids;
  std::vector<core::Connection> wires;
  std::vector<std::vector<uint32_t>> members;
  std::vector<std::optional<uint32_t>> parents;
  std::vector<bool> collapsed;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
Snapshot structure(const core::NodeGraph& g) {
  Snapshot s;
  for (const core::Node& n : g.nodes) s.node_ids.push_back(n.id);
  s.wires = g.connections;
  for (const core::Frame& f : g.frames) {
    s.members.push_back(f.members);
    s.parents.push_back(f.parent);
    s.collapsed.push_back(f.collapsed);
  }
  return s;
}

core::NodeGraph random_graph(uint32_t seed, size_t nodes, size_t frames) {
  std::mt19937 rng(seed);
  auto rnd = [&](float hi) { return std::uniform_real_distribution<float>(0, hi)(rng); };
  core::NodeGraph g;
  for (size_t i = 0; i < nodes; ++i) node(g, rnd(8000), rnd(8000));
  for (size_t i = 0; i < frames; ++i) {
    std::optional<uint32_t> parent;
    if (i > 0 && rng() % 2) parent = g.frames[rng() % g.frames.size()].id;
    g.add_frame("f", {rnd(8000), rnd(8000)}, {300, 200}, {}, parent);
    if (rng() % 6 == 0) g.frames.back().collapsed = true;
  }
  for (const core::Node& n : g.nodes) {
    if (rng() % 3 != 0) g.set_node_frame(n.id, g.frames[rng() % g.frames.size()].id);
  }
  // Wires written straight into the list: cycles included, as a stored graph may hold them.
  for (size_t i = 0; i < nodes * 3 / 2; ++i) {
    g.connections.push_back(core::Connection{g.nodes[rng() % nodes].id, 0, g.nodes[rng() % nodes].id,
                                             static_cast<uint8_t>(rng() % 3)});
  }
  return g;
}

bool overlap(const Box& a, const Box& b) {
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

TEST(Arrange, SeededLargeGraphKeepsStructureAndSeparatesUnits) {
  const core::NodeGraph start = random_graph(4242, 500, 50);
  core::NodeGraph g = start;
  const UnitSizes sizes = unit_sizes(start);
  arrange_container(g, std::nullopt, sizes);
  EXPECT_EQ(structure(g), structure(start));
  core::NodeGraph again = start;
  arrange_container(again, std::nullopt, sizes);
  EXPECT_TRUE(again.same_structure(g));

  std::vector<std::optional<uint32_t>> containers{std::nullopt};
  for (const core::Frame& f : g.frames) containers.push_back(f.id);
  size_t checked = 0;
  for (const std::optional<uint32_t>& c : containers) {
    bool hidden = false;
    if (c) {
      for (uint32_t a : g.frame_ancestors(*c)) hidden |= frame_of_id(g, a).collapsed;
      hidden |= frame_of_id(g, *c).collapsed;
    }
    if (hidden) continue;  // never arranged inside
    std::vector<Box> boxes;
    for (const core::Node& n : g.nodes) {
      if (g.frame_of(n.id) == c) boxes.push_back(unit_box(g, Unit{false, n.id}, sizes));
    }
    for (const core::Frame& f : g.frames) {
      if (f.parent == c) boxes.push_back(unit_box(g, Unit{true, f.id}, sizes));
    }
    for (size_t i = 0; i < boxes.size(); ++i) {
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        ASSERT_FALSE(overlap(boxes[i], boxes[j])) << "container " << c.value_or(9999) << " units " << i << "," << j;
      }
    }
    if (c && !boxes.empty()) {
      const core::Frame& f = frame_of_id(g, *c);
      for (const Box& b : boxes) {
        EXPECT_GE(b[0], f.pos[0] + 18.0f - 0.01f);
        EXPECT_GE(b[1], f.pos[1] + 44.0f - 0.01f);
        EXPECT_LE(b[0] + b[2], f.pos[0] + f.size[0] - 18.0f + 0.01f);
        EXPECT_LE(b[1] + b[3], f.pos[1] + f.size[1] - 18.0f + 0.01f);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 10u);
}

// ---- free spot

TEST(FreeSpot, BesideSourcesOrTargetsElseBelowEverything) {
  struct Case {
    const char* what;
    std::vector<Box> others;  // nodes, the first being wired when `wired` says so
    int wired;                // 0: none, 1: the first is a source, 2: a target
    P want;
  };
  for (const Case& c : {Case{"one source", {{0, 0, 200, 100}}, 1, {270, 10}},
                        Case{"one target", {{500, 0, 200, 100}}, 2, {250, 10}},
                        Case{"no wires", {{40, 0, 200, 100}, {-10, 300, 100, 50}}, 0, {-10, 380}},
                        Case{"empty graph", {}, 0, {0, 0}},
                        // Touches the upper of two obstacles 100 apart; ends 30 under the lower one.
                        Case{"stacked", {{0, 0, 200, 100}, {250, 60, 100, 100}, {250, 200, 100, 100}}, 1, {270, 330}},
                        // Exactly 30 to the right is not in the way.
                        Case{"edge", {{0, 0, 200, 100}, {480, 0, 100, 100}}, 1, {270, 10}}}) {
    core::NodeGraph g;
    Sized s;
    std::vector<uint32_t> ids;
    for (const Box& b : c.others) {
      ids.push_back(node(g, b[0], b[1]));
      s.size[ids.back()] = {b[2], b[3]};
    }
    const uint32_t n = node(g, 7777, 7777);
    s.size[n] = {180, 80};
    if (c.wired == 1) wire(g, ids[0], n);
    if (c.wired == 2) wire(g, n, ids[0]);
    EXPECT_EQ(free_spot(g, n, s.sizes()), std::optional<P>(c.want)) << c.what;
  }
  core::NodeGraph empty;
  EXPECT_EQ(free_spot(empty, 0, Sized{}.sizes()), std::nullopt);
}

TEST(FreeSpot, AFrameAroundTheSourceIsAnObstacle) {
  core::NodeGraph g;
  Sized s;
  const uint32_t src = node(g, 100, 100);
  const uint32_t right = node(g, 500, 100);
  g.add_frame("f", {50, 50}, {700, 300}, {src, right}, std::nullopt);
  const uint32_t n = node(g, 0, 0);
  wire(g, src, n);
  EXPECT_EQ(free_spot(g, n, s.sizes()), std::optional<P>(P{270, 380}));
}

TEST(FreeSpot, RandomObstaclesKeepTheirClearance) {
  std::mt19937 rng(77);
  auto rnd = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  for (int round = 0; round < 50; ++round) {
    core::NodeGraph g;
    Sized s;
    for (int i = 0; i < 40; ++i) {
      const uint32_t id = node(g, rnd(0, 3000), rnd(0, 3000));
      s.size[id] = {rnd(20, 300), rnd(20, 200)};
    }
    for (int i = 0; i < 5; ++i) g.add_frame("f", {rnd(0, 3000), rnd(0, 3000)}, {rnd(150, 600), rnd(80, 400)}, {}, {});
    const uint32_t n = node(g, 0, 0);
    for (int i = 0; i < static_cast<int>(rng() % 3); ++i) wire(g, g.nodes[rng() % 40].id, n);
    const std::optional<P> spot = free_spot(g, n, s.sizes());
    ASSERT_TRUE(spot);
    const Box me{(*spot)[0], (*spot)[1], 100, 50};
    for (const core::Node& o : g.nodes) {
      if (o.id == n) continue;
      const Box b = unit_box(g, Unit{false, o.id}, s.sizes());
      EXPECT_FALSE(overlap({me[0] - 30, me[1] - 30, me[2] + 60, me[3] + 60}, b)) << round;
    }
    for (const core::Frame& f : g.frames) {
      const Box b = unit_box(g, Unit{true, f.id}, s.sizes());
      EXPECT_FALSE(overlap({me[0] - 30, me[1] - 30, me[2] + 60, me[3] + 60}, b)) << round;
    }
  }
}

TEST(FreeSpot, AutoPlaceMovesOnlyThatNode) {
  core::NodeGraph g;
  const uint32_t a = node(g, 0, 0);
  const uint32_t b = node(g, 0, 0);
  wire(g, a, b);
  const core::NodeGraph before = g;
  EXPECT_TRUE(auto_place_node(g, b));
  EXPECT_EQ(pos(g, a), (P{0, 0}));
  EXPECT_GT(pos(g, b)[0], 0.0f);
  EXPECT_FALSE(auto_place_node(g, 99));
  EXPECT_EQ(g.connections, before.connections);
}

// Ids of another graph name other nodes: a replaced graph must not inherit the placed set.
TEST(FreeSpot, ReplacingTheGraphForgetsThePlacedNodes) {
  test::AppFixture fx;
  QuarrendApp& app = *fx.app;
  core::NodeGraph other;
  node(other, 0, 0);
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  for (const Step& s : {Step{"paste", [&] { ASSERT_TRUE(import_graph_from_text(app, app.nodes_ui, other.serialize())); }},
                        Step{"clear", [&] { clear_graph(app, app.nodes_ui); }}}) {
    app.mcp_auto_placed = {0, 1};
    s.run();
    EXPECT_TRUE(app.mcp_auto_placed.empty()) << s.what;
  }
  // Placing through the application moves the node beside its source.
  const uint32_t a = node(app.node_graph, 0, 0), b = node(app.node_graph, 0, 0);
  wire(app.node_graph, a, b);
  app.auto_place_node(b);
  EXPECT_GT(pos(app.node_graph, b)[0], 0.0f);
}

}  // namespace
}  // namespace quarrend::app::nodes_panel::arrange
