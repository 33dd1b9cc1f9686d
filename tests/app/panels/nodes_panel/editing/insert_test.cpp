#include "app/panels/nodes_panel/editing/insert.hpp"

#include <gtest/gtest.h>

#include <random>

#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;
using core::PortType;
constexpr std::array<PortType, 5> kTypes{PortType::Mask, PortType::Scalar, PortType::Color, PortType::Material,
                                         PortType::Image};

// A node whose single output carries `t` (a Reroute fed by such a source for the types no plain
// kind has a lone output of).
uint32_t source_of(core::NodeGraph& g, PortType t) {
  K k = K::Everywhere;
  switch (t) {
    case PortType::Mask: k = K::Everywhere; break;
    case PortType::Scalar: k = K::HeightInput; break;
    case PortType::Color: k = K::ConstantColor; break;
    case PortType::Material: k = K::ConstantMaterial; break;
    case PortType::Image: k = K::MergeRGB; break;
  }
  const uint32_t id = *append_node(g, core::new_node_kind(k), {0, 0});
  EXPECT_EQ(g.resolved_output_type(id, 0), t);
  return id;
}

TEST(NodeInsert, AcceptanceRuleEqualsWhatConnectDoesForEveryKindPortAndType) {
  size_t checked = 0;
  for (const CatalogueEntry& e : all_node_defaults()) {
    for (PortType t : kTypes) {
      const uint32_t n_in = std::min<uint32_t>(e.kind.input_count(), 8);
      for (uint32_t p = 0; p < n_in; ++p) {
        core::NodeGraph g;
        const uint32_t from = source_of(g, t);
        const uint32_t to = *append_node(g, e.kind, {300, 0});
        EXPECT_EQ(core::port_accepts(e.kind, static_cast<uint8_t>(p), t), g.connect(from, 0, to, static_cast<uint8_t>(p)))
            << e.name_key << " port " << p << " type " << static_cast<int>(t);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 250u);
}

TEST(NodeInsert, RuleSpecialCases) {
  struct Case {
    K kind;
    uint8_t port;
    PortType t;
    bool accepts;
  };
  for (const Case& c : {Case{K::Altitude, 0, PortType::Mask, false}, Case{K::Altitude, 0, PortType::Scalar, true},
                        Case{K::NoiseField, 1, PortType::Mask, false}, Case{K::Remap, 1, PortType::Mask, false},
                        Case{K::Remap, 4, PortType::Scalar, true}, Case{K::Preview, 0, PortType::Image, true},
                        Case{K::Reroute, 0, PortType::Material, true}, Case{K::Portal, 0, PortType::Color, true}}) {
    EXPECT_EQ(core::port_accepts(core::new_node_kind(c.kind), c.port, c.t), c.accepts) << static_cast<int>(c.kind);
  }
}

// The brute force: insert a node of the kind on a scratch wire and see both wires made.
bool inserted_between(const core::NodeKind& k, PortType t, const core::NodeKind& target, uint8_t q) {
  core::NodeGraph g;
  const uint32_t from = source_of(g, t);
  const uint32_t to = *append_node(g, target, {600, 0});
  if (!g.connect(from, 0, to, q)) return false;
  NodesUiState ui;
  ui.selected_wires = g.connections;
  add_from_canvas_menu(g, ui, k, {300, 0});
  const uint32_t n = g.nodes.back().id;
  const auto has = [&](uint32_t a, uint32_t b) {
    return std::any_of(g.connections.begin(), g.connections.end(),
                       [&](const core::Connection& c) { return c.from == a && c.to == b; });
  };
  return has(from, n) && has(n, to);
}

TEST(NodeInsert, FitsBetweenAndTheMenuFlagsEqualAnInsertionOnAScratchGraph) {
  const std::vector<CatalogueEntry> all = all_node_defaults();
  struct Target {
    K kind;
    uint8_t port;
  };
  for (const Target& tg : {Target{K::Combine, 0}, Target{K::Preview, 0}, Target{K::ApplyMaterial, 1},
                           Target{K::Remap, 0}, Target{K::NoiseField, 0}}) {
    const core::NodeKind target = core::new_node_kind(tg.kind);
    for (PortType t : kTypes) {
      if (!core::port_accepts(target, tg.port, t)) continue;
      core::NodeGraph g;
      const uint32_t from = source_of(g, t);
      const uint32_t to = *append_node(g, target, {600, 0});
      ASSERT_TRUE(g.connect(from, 0, to, tg.port));
      NodesUiState ui;
      ui.selected_wires = g.connections;
      const std::vector<bool> flags = canvas_menu_flags(g, ui, all);
      for (size_t i = 0; i < all.size(); ++i) {
        const bool brute = inserted_between(all[i].kind, t, target, tg.port);
        EXPECT_EQ(fits_between(all[i].kind, t, target, tg.port), brute) << all[i].name_key << " type " << int(t);
        EXPECT_EQ(flags[i], brute) << all[i].name_key;
      }
    }
  }
}

TEST(NodeInsert, SuggestionFiltersEqualAConnectionOnAScratchGraph) {
  const std::vector<CatalogueEntry> all = all_node_defaults();
  for (PortType t : kTypes) {
    core::NodeGraph g;
    const uint32_t from = source_of(g, t);
    const std::vector<bool> flags = suggestion_flags(g, SuggestPopup{{0, 0}, std::pair{from, uint8_t{0}}, {}}, all);
    for (size_t i = 0; i < all.size(); ++i) {
      core::NodeGraph scratch = g;
      add_from_suggestion(scratch, SuggestPopup{{0, 0}, std::pair{from, uint8_t{0}}, {}}, all[i].kind, 1.0f);
      EXPECT_EQ(flags[i], scratch.connections.size() == 1) << all[i].name_key << " type " << int(t);
    }
  }
  for (const auto& [kind, port] : {std::pair{K::Combine, uint8_t{0}}, std::pair{K::ApplyMaterial, uint8_t{1}},
                                   std::pair{K::Altitude, uint8_t{0}}}) {
    core::NodeGraph g;
    const uint32_t to = *append_node(g, core::new_node_kind(kind), {0, 0});
    const SuggestPopup popup{{0, 0}, {}, std::pair{to, port}};
    const std::vector<bool> flags = suggestion_flags(g, popup, all);
    for (size_t i = 0; i < all.size(); ++i) {
      core::NodeGraph scratch = g;
      add_from_suggestion(scratch, popup, all[i].kind, 1.0f);
      EXPECT_EQ(flags[i], scratch.connections.size() == 1) << all[i].name_key;
    }
  }
}

TEST(NodeInsert, InvertGoesOnAMaskWireIntoCombineAndIsSelected) {
  core::NodeGraph g;
  const uint32_t src = source_of(g, PortType::Mask);
  const uint32_t comb = *append_node(g, core::new_node_kind(K::Combine), {400, 0});
  ASSERT_TRUE(g.connect(src, 0, comb, 0));
  NodesUiState ui;
  ui.selected_wires = g.connections;
  const std::vector<CatalogueEntry> all = all_node_defaults();
  const std::vector<bool> flags = canvas_menu_flags(g, ui, all);
  auto flag_of = [&](K k) {
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i].kind.kind() == k) return flags[i];
    }
    return false;
  };
  EXPECT_TRUE(flag_of(K::Invert));
  EXPECT_FALSE(flag_of(K::ConstantColor));
  add_from_canvas_menu(g, ui, core::new_node_kind(K::Invert), {200, 10});
  const core::Node& inv = g.nodes.back();
  EXPECT_EQ(inv.pos, (std::array<float, 2>{200, 10}));
  EXPECT_EQ(g.connections, (std::vector<core::Connection>{{src, 0, inv.id, 0}, {inv.id, 0, comb, 0}}));
  EXPECT_EQ(ui.selected_node, inv.id);
  EXPECT_TRUE(ui.selected_wires.empty());
  ui.selected_wires = {g.connections[0]};
  ui.selected_nodes = {comb};
  EXPECT_EQ(canvas_menu_flags(g, ui, all), std::vector<bool>(all.size(), true));
}

TEST(NodeInsert, ARerouteOnAScalarWireIsWiredIntoAScalarOnlyInput) {
  core::NodeGraph g;
  const uint32_t src = source_of(g, PortType::Scalar);
  const uint32_t alt = *append_node(g, core::new_node_kind(K::Altitude), {400, 0});
  ASSERT_TRUE(g.connect(src, 0, alt, 0));
  NodesUiState ui;
  ui.selected_wires = g.connections;
  add_from_canvas_menu(g, ui, core::new_node_kind(K::Reroute), {200, 0});
  const uint32_t r = g.nodes.back().id;
  EXPECT_EQ(g.connections, (std::vector<core::Connection>{{src, 0, r, 0}, {r, 0, alt, 0}}));
}

TEST(NodeInsert, WithoutAWireTheNewNodeLandsInTheFrameUnderThePoint) {
  core::NodeGraph g;
  const uint32_t outer = *g.add_frame("outer", {0, 0}, {500, 500}, {}, std::nullopt);
  const uint32_t inner = *g.add_frame("inner", {100, 100}, {100, 100}, {}, outer);
  NodesUiState ui;
  add_from_canvas_menu(g, ui, core::new_node_kind(K::Invert), {150, 150});
  EXPECT_EQ(g.frame_of(g.nodes.back().id), inner);
  add_from_canvas_menu(g, ui, core::new_node_kind(K::Invert), {300, 300});
  EXPECT_EQ(g.frame_of(g.nodes.back().id), outer);
  EXPECT_FALSE(ui.selected_node);
}

TEST(NodeInsert, ClockSeedsEqualTheValuesOfTheScriptBesideThisTest) {
  // From clock_seed_values.py; the last five have r >= 3,294,967,296 and wrap.
  using u128 = unsigned __int128;
  struct Case {
    std::optional<u128> nanos;
    uint32_t seed;
  };
  const u128 two64 = static_cast<u128>(1) << 64;
  const u128 two100 = static_cast<u128>(1) << 100;
  for (const Case& c : {Case{std::nullopt, 1000000000u}, Case{u128{0}, 1000000000u}, Case{u128{1}, 1621174272u},
                        Case{u128{1700000000123456789ull}, 103839137u}, Case{u128{1765000000000000000ull}, 3053367446u},
                        Case{two64 + 5, 877171070u}, Case{two100 + 12345, 1612529431u},
                        Case{u128{1234567890000000000ull}, 2877062789u}}) {
    EXPECT_EQ(clock_seed(c.nanos), c.seed);
  }
}

TEST(NodeInsert, FreshKindReseedsOnlyNoiseNodes) {
  const std::optional<unsigned __int128> now = static_cast<unsigned __int128>(1);
  const core::NodeKind zone = fresh_kind(core::new_node_kind(K::NoiseZone), now);
  const core::NodeKind field = fresh_kind(core::new_node_kind(K::NoiseField), now);
  EXPECT_EQ(zone.get<core::kinds::NoiseZone>()->seed, 1621174272u);
  EXPECT_EQ(field.get<core::kinds::NoiseField>()->seed, 1621174272u);
  for (const CatalogueEntry& e : all_node_defaults()) {
    if (e.kind.kind() == K::NoiseZone || e.kind.kind() == K::NoiseField) continue;
    EXPECT_EQ(fresh_kind(e.kind, now), e.kind) << e.name_key;
  }
}

TEST(NodeInsert, AddMenuPlacementStepsDiagonallyAndWraps) {
  std::vector<std::array<float, 2>> got;
  for (size_t n = 0; n < 7; ++n) got.push_back(add_menu_position(n, 1.0f, {0, 0}));
  EXPECT_EQ(got, (std::vector<std::array<float, 2>>{{40, 40}, {66, 66}, {92, 92}, {118, 118}, {144, 144}, {170, 170},
                                                    {40, 40}}));
  EXPECT_EQ(add_menu_position(0, 2.0f, {100, -60}), (std::array<float, 2>{-10, 70}));
  EXPECT_EQ(add_menu_position(0, 0.0f, {1, 1}), (std::array<float, 2>{-60, -60}));
}

// Added one after another from the menu's start place, new nodes land where no node stands: each
// box clear of the others, the first at the start place itself.
TEST(NodeInsert, AddedNodesLandWhereNoNodeStands) {
  core::NodeGraph g;
  std::vector<std::array<float, 2>> boxes;  // x0, z0 of each; sizes read back below
  for (int i = 0; i < 8; ++i) {
    const core::NodeKind kind = core::new_node_kind(i % 2 == 0 ? K::Invert : K::NoiseField);
    const std::array<float, 2> start = add_menu_position(g.nodes.size(), 1.0f, {0, 0});
    const std::array<float, 2> at = free_add_position(g, kind, start);
    if (i == 0) {
      EXPECT_EQ(at, start);
    }
    ASSERT_TRUE(append_node(g, kind, at).has_value());
  }
  const auto no_title = [](const core::NodeKind&) { return 0.0f; };
  for (size_t i = 0; i < g.nodes.size(); ++i) {
    const Vec2 a = node_size_of(g, g.nodes[i], no_title);
    for (size_t j = i + 1; j < g.nodes.size(); ++j) {
      const Vec2 b = node_size_of(g, g.nodes[j], no_title);
      const auto& p = g.nodes[i].pos;
      const auto& q = g.nodes[j].pos;
      const bool apart = p[0] + a[0] <= q[0] || q[0] + b[0] <= p[0] || p[1] + a[1] <= q[1] || q[1] + b[1] <= p[1];
      EXPECT_TRUE(apart) << "nodes " << i << " and " << j;
    }
  }
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
