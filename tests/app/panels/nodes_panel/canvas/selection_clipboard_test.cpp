#include <gtest/gtest.h>

#include <map>
#include <random>

#include "app/panels/nodes_panel/editing/clipboard.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/panels/nodes_panel/canvas/node_search.hpp"
#include "app/panels/nodes_panel/canvas/selection.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "core/text/case.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;

uint32_t add(core::NodeGraph& g, K k, float x = 0, float y = 0) {
  return *append_node(g, core::new_node_kind(k), {x, y});
}

// ---- search

TEST(NodeSearch, ZoneListsTheSixZoneKindsUnderInputInMenuOrder) {
  const core::localization::Locale l = core::localization::Locale::from_lang("en");
  for (const std::string q : {"zone", "ZONE"}) {
    const std::vector<SearchMatch> m = search_matches(l, core::to_lower_unicode(q), {});
    std::vector<std::string> names;
    for (const SearchMatch& s : m) {
      EXPECT_EQ(s.category, 1u);
      names.push_back(s.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Material zone", "Cover zone", "Biome zone", "Schematic zone",
                                               "Annotation zone", "Noise zone"}));
  }
  EXPECT_TRUE(search_matches(l, "qqqq", {}).empty());
  EXPECT_EQ(search_matches(l, "", {}).size(), 54u);
  // A short flag list filters only the entries it covers.
  EXPECT_EQ(search_matches(l, "", {false, false}).size(), 52u);
}

TEST(NodeSearch, HighlightMovesWithinTheMatches) {
  struct Case {
    size_t index;
    bool down, up;
    size_t count, want;
  };
  for (const Case& c : {Case{2, true, false, 3, 2}, Case{0, false, true, 3, 0}, Case{0, true, true, 3, 0},
                        Case{2, true, true, 3, 2}, Case{1, true, false, 3, 2}, Case{5, false, false, 3, 2}}) {
    EXPECT_EQ(next_highlight(c.index, c.down, c.up, c.count), c.want) << c.index << c.down << c.up;
  }
}

// ---- band, clicks, Delete

TEST(NodeSelection, BandReplacesOrAddsAndClicksSelectWires) {
  const core::Connection w1{1, 0, 2, 0}, w2{3, 0, 4, 0};
  const std::vector<NodeBox> boxes{{1, ImVec2(0, 0), ImVec2(10, 10)}, {2, ImVec2(100, 0), ImVec2(110, 10)}};
  const std::vector<WireRecord> wires{{w1, ImVec2(10, 5), ImVec2(100, 5)}, {w2, ImVec2(0, 300), ImVec2(100, 300)}};
  EXPECT_EQ(band_targets(ImVec2(-5, -5), ImVec2(10, 10), boxes, wires).nodes, std::vector<uint32_t>{1});
  // Wires only count when no node is in the band.
  EXPECT_EQ(band_targets(ImVec2(-5, 290), ImVec2(40, 310), boxes, wires).wires, std::vector<core::Connection>{w2});
  NodesUiState ui;
  ui.selected_nodes = {9};
  ui.box_select_start = std::array<float, 2>{0, 0};
  release_band(ui, BandTargets{{}, {1}, {}}, false);
  EXPECT_EQ(ui.selected_nodes, (std::set<uint32_t>{1}));
  EXPECT_EQ(ui.selected_node, 1u);
  EXPECT_FALSE(ui.box_select_start);
  release_band(ui, BandTargets{{}, {2}, {w1}}, true);
  EXPECT_EQ(ui.selected_nodes, (std::set<uint32_t>{1, 2}));
  release_band(ui, BandTargets{}, false);
  EXPECT_TRUE(ui.selected_nodes.empty());
  EXPECT_FALSE(ui.selected_node);
  ui.selected_nodes = {1};
  ui.editing_frame = 3;
  canvas_click(ui, w1, false);
  EXPECT_EQ(ui.selected_wires, std::vector<core::Connection>{w1});
  EXPECT_TRUE(ui.selected_nodes.empty());
  EXPECT_FALSE(ui.editing_frame);
  canvas_click(ui, w1, true);
  EXPECT_TRUE(ui.selected_wires.empty());
  ui.selected_nodes = {1};
  canvas_click(ui, std::nullopt, true);
  EXPECT_TRUE(ui.selected_nodes.empty());
}

TEST(NodeSelection, DeleteTakesFramesTheirNestedFramesTheirNodesAndTheWires) {
  core::NodeGraph g;
  const uint32_t a = add(g, K::Everywhere), b = add(g, K::Invert), c = add(g, K::Invert), d = add(g, K::Invert);
  ASSERT_TRUE(g.connect(a, 0, d, 0));
  const uint32_t outer = *g.add_frame("o", {0, 0}, {10, 10}, {a}, std::nullopt);
  const uint32_t inner = *g.add_frame("i", {0, 0}, {5, 5}, {b}, outer);
  const uint32_t child = *g.add_frame("c", {0, 0}, {5, 5}, {}, inner);
  (void)child;
  NodesUiState ui;
  ui.selected_frames = {outer};
  ui.selected_node = c;
  ui.selected_wires = g.connections;
  bool changed = false;
  const std::vector<uint32_t> list = delete_selection(g, ui, changed);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(g.frames.empty());
  EXPECT_TRUE(g.connections.empty());
  EXPECT_TRUE(carry_out_delete_list(g, ui, list));
  ASSERT_EQ(g.nodes.size(), 1u);
  EXPECT_EQ(g.nodes[0].id, d);
}

// ---- the selection menu

TEST(NodeSelection, MenuEntriesReadFromTheSelection) {
  core::NodeGraph g;
  const uint32_t a = add(g, K::Everywhere), b = add(g, K::Everywhere), s = add(g, K::HeightInput);
  NodesUiState ui;
  ui.selected_nodes = {a, b};
  g.nodes[0].disabled = true;
  auto keys = [&] {
    std::vector<std::string> out;
    for (const MultiMenuEntry& e : multi_menu_entries(g, ui)) out.push_back(e.key);
    return out;
  };
  EXPECT_EQ(keys(), (std::vector<std::string>{"nodes.disable", "nodes.collapse", "nodes.solo",
                                              "nodes.combine_selection", "nodes.frame_around_selection",
                                              "nodes.delete"}));
  EXPECT_TRUE(run_selection_command(g, ui, CommandRecord{SelectionCommand::Enable, 1}));
  EXPECT_TRUE(g.nodes[0].disabled && g.nodes[1].disabled);
  EXPECT_EQ(keys()[0], "nodes.enable");
  ui.selected_nodes = {a, s};
  EXPECT_EQ(keys().size(), 5u);  // a Scalar output: no combine
  ui.selected_nodes = {a, b};
  ui.selected_frames = {*g.add_frame("f", {0, 0}, {1, 1}, {}, std::nullopt)};
  EXPECT_EQ(keys().size(), 5u);  // a frame: no combine
  g.nodes[0].collapsed = g.nodes[1].collapsed = g.frames[0].collapsed = true;
  EXPECT_EQ(keys()[1], "nodes.expand");
  EXPECT_FALSE(run_selection_command(g, ui, CommandRecord{SelectionCommand::Collapse, 0}));
  EXPECT_FALSE(g.nodes[0].collapsed || g.frames[0].collapsed);
  g.nodes[0].solo = g.nodes[1].solo = g.frames[0].solo = true;
  EXPECT_EQ(multi_menu_entries(g, ui)[2].record, (CommandRecord{SelectionCommand::Solo, 0}));
}

TEST(NodeSelection, CombineSortsTopDownThenLeftRightAndPlacesToTheRight) {
  core::NodeGraph g;
  const uint32_t a = add(g, K::Everywhere, 0, 0), b = add(g, K::Everywhere, 0, 100), c = add(g, K::Everywhere, 200, 50);
  NodesUiState ui;
  ui.selected_nodes = {a, b, c};
  combine_selected_nodes(g, ui);
  const core::Node& n = g.nodes.back();
  EXPECT_EQ(n.kind.kind(), K::Combine);
  EXPECT_EQ(n.pos, (std::array<float, 2>{444, 50}));
  EXPECT_EQ(n.kind.input_count(), 4u);  // three wired, one free
  EXPECT_EQ(g.connections, (std::vector<core::Connection>{{a, 0, n.id, 0}, {c, 0, n.id, 1}, {b, 0, n.id, 2}}));
  EXPECT_EQ(ui.selected_node, n.id);
  EXPECT_TRUE(ui.selected_nodes.empty());
  core::NodeGraph big;
  NodesUiState many;
  for (int i = 0; i < 30; ++i) many.selected_nodes.insert(add(big, K::Everywhere, 0, static_cast<float>(i)));
  combine_selected_nodes(big, many);
  EXPECT_EQ(big.connections.size(), 26u);
  EXPECT_EQ(big.connections.back().from, big.nodes[25].id);
}

// ---- the clipboard

TEST(NodeClipboard, ReaderTakesTheRecordFormsAndRefusesTheRest) {
  struct Case {
    std::string text;
    bool ok;
  };
  const std::string node = R"({"id":3,"pos":[1,2],"kind":"Everywhere","custom_height":null,"custom_width":null,"disabled":false})";
  for (const Case& c : std::vector<Case>{
           {R"({"quarrend_nodes":1,"nodes":[)" + node + R"(],"connections":[],"frames":[]})", true},
           {R"({"nodes":[],"connections":[],"quarrend_nodes":77,"other":5})", true},
           {R"([1,[],[]])", true},
           {R"({"quarrend_nodes":1,"nodes":[],"connections":[]} x)", false},
           {R"({"quarrend_nodes":1,"nodes":[],"nodes":[],"connections":[]})", false},
           {R"({"quarrend_nodes":1,"connections":[]})", false},
           {std::string(5000, '[') + std::string(5000, ']'), false}}) {
    EXPECT_EQ(read_node_clip(c.text).has_value(), c.ok) << c.text.substr(0, 80);
  }
}

// Random graphs: Everywhere / Invert / Reroute chains with nested frames. Wires go into port 0
// only: a variadic input beyond the first exists only while the ports before it are wired, which
// a partial copy need not carry.
core::NodeGraph random_graph(std::mt19937& rng) {
  core::NodeGraph g;
  const K kinds[] = {K::Everywhere, K::Invert, K::Reroute};
  const int n = 3 + static_cast<int>(rng() % 10);
  for (int i = 0; i < n; ++i) add(g, kinds[rng() % 3], static_cast<float>(rng() % 500), static_cast<float>(rng() % 500));
  for (int i = 0; i < 2 * n; ++i) {
    const core::Node& a = g.nodes[rng() % g.nodes.size()];
    const core::Node& b = g.nodes[rng() % g.nodes.size()];
    (void)g.connect(a.id, 0, b.id, 0);
  }
  std::optional<uint32_t> parent;
  for (int f = 0; f < 3; ++f) {
    std::vector<uint32_t> members{g.nodes[rng() % g.nodes.size()].id};
    parent = g.add_frame("f" + std::to_string(f), {static_cast<float>(rng() % 50), 5}, {60, 60}, members,
                         rng() % 2 ? parent : std::nullopt);
  }
  return g;
}

TEST(NodeClipboard, CopyThenPasteEqualsTheOriginalUpToIdsAndTheOffset) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; ++round) {
    core::NodeGraph g = random_graph(rng);
    NodesUiState ui;
    for (const core::Node& n : g.nodes) {
      if (rng() % 2) ui.selected_nodes.insert(n.id);
    }
    if (rng() % 2) ui.selected_frames.insert(g.frames[rng() % g.frames.size()].id);
    const std::optional<NodeClip> clip = selection_clip(g, ui);
    if (!clip) continue;
    const Result<NodeClip> back = read_node_clip(write_node_clip(*clip));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back.value(), *clip);
    // Pasted back into the graph it came from, as the editor does.
    const size_t old_nodes = g.nodes.size(), old_frames = g.frames.size();
    const uint32_t first_new = g.next_id;
    ASSERT_TRUE(paste_clip(g, ui, back.value(), PasteAnchor{}));
    ASSERT_EQ(g.nodes.size(), old_nodes + clip->nodes.size());
    std::map<uint32_t, uint32_t> ids;
    for (size_t i = 0; i < clip->nodes.size(); ++i) {
      const core::Node& o = clip->nodes[i];
      core::Node p = g.nodes[old_nodes + i];
      ids[o.id] = p.id;
      EXPECT_GE(p.id, first_new);
      EXPECT_EQ(p.pos, (std::array<float, 2>{o.pos[0] + 24, o.pos[1] + 24}));
      p.id = o.id;
      p.pos = o.pos;
      if (o.kind.kind() == K::Reroute) p.kind = o.kind;  // its port count follows its wires
      EXPECT_EQ(p, o);
    }
    std::vector<core::Connection> mapped;
    for (core::Connection c : clip->connections) {
      c.from = ids[c.from];
      c.to = ids[c.to];
      mapped.push_back(c);
    }
    std::vector<core::Connection> made;  // the pasted wires, without the feeds of pasted Reroutes
    for (const core::Connection& c : g.connections) {
      if (c.from >= first_new && c.to >= first_new) made.push_back(c);
    }
    EXPECT_EQ(made, mapped) << "round " << round;
    ASSERT_EQ(g.frames.size(), old_frames + clip->frames.size());
    EXPECT_EQ(ui.selected_nodes.size(), clip->nodes.size());
    EXPECT_TRUE(ui.selected_frames.empty());
  }
}

TEST(NodeClipboard, PasteRebuildsNestingAndFeedsCopiedReroutes) {
  core::NodeGraph g;
  const uint32_t src = add(g, K::Everywhere, 0, 0), r = add(g, K::Reroute, 100, 0), x = add(g, K::Invert, 50, 50);
  ASSERT_TRUE(g.connect(src, 0, r, 0));
  const uint32_t outer = *g.add_frame("o", {10, 10}, {100, 100}, {}, std::nullopt);
  const uint32_t inner = *g.add_frame("i", {20, 20}, {50, 50}, {x}, outer);
  NodesUiState ui;
  ui.selected_node = r;
  const NodeClip rclip = *selection_clip(g, ui);
  ASSERT_TRUE(paste_clip(g, ui, rclip, PasteAnchor{std::array<float, 2>{300, 300}}));
  const uint32_t r2 = g.nodes.back().id;
  EXPECT_EQ(g.nodes.back().pos, (std::array<float, 2>{300, 300}));
  EXPECT_EQ(g.connections.back(), (core::Connection{r, 0, r2, 0}));
  ui = NodesUiState{};
  ui.selected_frames = {outer};
  const NodeClip fclip = *selection_clip(g, ui);
  EXPECT_EQ(fclip.frames.size(), 2u);
  ASSERT_TRUE(paste_clip(g, ui, fclip, PasteAnchor{}));
  ASSERT_EQ(g.frames.size(), 4u);
  EXPECT_EQ(g.frames[3].parent, g.frames[2].id);
  EXPECT_EQ(g.frames[3].members, std::vector<uint32_t>{g.nodes.back().id});
  // A member listed twice (a clipboard edited by hand) is taken once.
  NodeClip twice = rclip;
  twice.frames = {core::Frame{}};
  twice.frames[0].members = {r, r};
  ASSERT_TRUE(paste_clip(g, ui, twice, PasteAnchor{}));
  EXPECT_EQ(g.frames.back().members, std::vector<uint32_t>{g.nodes.back().id});
  // A frame whose parent was not copied lands at top level.
  ui = NodesUiState{};
  ui.selected_frames = {inner};
  ASSERT_TRUE(paste_clip(g, ui, *selection_clip(g, ui), PasteAnchor{}));
  EXPECT_FALSE(g.frames.back().parent);
}

TEST(NodeClipboard, AVariadicNodeKeepsItsHighWireAndConstantsWhenItsLowerInputsStayBehind) {
  core::NodeGraph g;
  const uint32_t a = add(g, K::Everywhere), b = add(g, K::Everywhere), c = add(g, K::Everywhere);
  const uint32_t comb = add(g, K::Combine, 100), inv = add(g, K::Invert, 200);
  const uint32_t h = add(g, K::HeightInput), m = add(g, K::Math, 100, 100);
  // Copied wires first in the list, so that their connects resync the counts before the others.
  ASSERT_TRUE(g.connect(c, 0, inv, 0));
  ASSERT_TRUE(g.connect(a, 0, comb, 0));
  ASSERT_TRUE(g.connect(b, 0, comb, 1));
  ASSERT_TRUE(g.connect(c, 0, comb, 2));
  ASSERT_TRUE(g.connect(h, 0, m, 0));
  ASSERT_TRUE(g.connect(h, 0, m, 1));
  ASSERT_TRUE(g.connect(h, 0, m, 2));
  ASSERT_TRUE(g.connect(h, 0, m, 3));
  g.nodes.back().kind.get<core::kinds::Math>()->rest = {5.0f, 7.0f, 9.0f};  // slots 2 to 4
  g.connections.erase(g.connections.begin() + 4, g.connections.begin() + 6);  // h stays behind for 0 and 1
  g.connections.insert(g.connections.begin() + 1, core::Connection{c, 0, m, 3});
  g.connections.erase(std::find(g.connections.begin(), g.connections.end(), core::Connection{h, 0, m, 3}));
  NodesUiState ui;
  ui.selected_nodes = {c, comb, inv, m};
  const NodeClip clip = *selection_clip(g, ui);
  ASSERT_EQ(clip.connections.size(), 3u);
  ASSERT_TRUE(paste_clip(g, ui, clip, PasteAnchor{}));
  const uint32_t c2 = g.next_id - 4, comb2 = c2 + 1, inv2 = c2 + 2, m2 = c2 + 3;
  const std::vector<core::Connection> pasted(g.connections.end() - 3, g.connections.end());
  EXPECT_EQ(pasted, (std::vector<core::Connection>{{c2, 0, inv2, 0}, {c2, 0, m2, 3}, {c2, 0, comb2, 2}}));
  const auto kind_of = [&](uint32_t id) -> const core::NodeKind& {
    return std::find_if(g.nodes.begin(), g.nodes.end(), [&](const core::Node& n) { return n.id == id; })->kind;
  };
  EXPECT_EQ(kind_of(comb2).get<core::kinds::Combine>()->ports, 4u);
  const core::kinds::Math& math = *kind_of(m2).get<core::kinds::Math>();
  EXPECT_EQ(math.ports, 5u);
  EXPECT_EQ(math.rest, (std::vector<float>{5.0f, 7.0f, 9.0f}));
}

// A pasted text may give a Math node fewer ports than its two inputs: it pastes as a node of two,
// without growing its list of constants past any bound.
TEST(NodeClipboard, AMathNodeCopiedWithOnePortPastesWithItsTwoInputs) {
  const Result<NodeClip> clip = read_pasted_nodes(
      R"({"nodes":[{"id":7,"pos":[10.0,-20.0],"kind":{"Math":{"op":"Max","a":0.5,"b":0.0,"ports":1,"rest":[]}},)"
      R"("custom_height":null,"custom_width":120.0,"disabled":false,"collapsed":false,"solo":false}],)"
      R"("connections":[{"from":7,"from_port":0,"to":7,"to_port":1}],"next_id":8,"frames":[]})");
  ASSERT_TRUE(clip.has_value()) << clip.error().to_string();
  core::NodeGraph g;
  NodesUiState ui;
  ASSERT_TRUE(paste_clip(g, ui, *clip, PasteAnchor{}));
  ASSERT_EQ(g.nodes.size(), 1u);
  const core::kinds::Math& math = *g.nodes[0].kind.get<core::kinds::Math>();
  EXPECT_EQ(g.nodes[0].kind.input_count(), 2u);
  EXPECT_LE(math.rest.size(), 1u);
}

TEST(NodeClipboard, AWholeGraphPastesUnderNewIdsAndKeepsTheCounters) {
  core::NodeGraph doc;
  doc.next_id = 50;
  add(doc, K::Everywhere);
  add(doc, K::Invert);
  ASSERT_TRUE(doc.connect(50, 0, 51, 0));
  Result<NodeClip> clip = read_pasted_nodes(doc.serialize());
  ASSERT_TRUE(clip.has_value());
  core::NodeGraph g;
  add(g, K::Everywhere);
  NodesUiState ui;
  ASSERT_TRUE(paste_clip(g, ui, clip.value(), PasteAnchor{}));
  EXPECT_EQ(g.next_id, 3u);
  EXPECT_EQ(g.connections, (std::vector<core::Connection>{{1, 0, 2, 0}}));
  EXPECT_FALSE(read_pasted_nodes("plain text").has_value());
}

TEST(NodeClipboard, ShortcutsTakeCopyAndTheLastPaste) {
  InputFrame in;
  InputEvent copy;
  copy.type = InputEvent::Type::Copy;
  InputEvent p1, p2, cut;
  p1.type = p2.type = InputEvent::Type::Paste;
  cut.type = InputEvent::Type::Cut;
  p1.text = "one";
  p2.text = "two";
  in.events = {p1, copy, cut, p2};
  const ClipboardShortcuts sc = nodes_clipboard_shortcuts(in);
  EXPECT_TRUE(sc.copy);
  EXPECT_EQ(sc.paste, "two");
  EXPECT_FALSE(nodes_clipboard_shortcuts(InputFrame{}).copy);
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
