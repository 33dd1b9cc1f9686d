// The node editing tools through the dispatcher: adding with wired inputs and its all-or-nothing
// failure, placement, redefining, wiring and its refusals, the automatic placement a wire repeats,
// disconnecting, deleting, enabling, clearing (ids are never handed out twice) and arranging.
#include <gtest/gtest.h>

#include <limits>

#include "mcp/app/node_tools_support.hpp"
#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"

namespace quarrend::app {
namespace {

using test::kind_text;
using test::K;
using test::put;
using test::reply_error;
using test::reply_text;
using test::run_tool;

std::string add_args(K kind, const std::string& rest = "") {
  return "{\"kind\":" + kind_text(kind) + (rest.empty() ? "" : "," + rest) + "}";
}

// Node 0 Everywhere (a mask), node 1 Constant (a scalar), node 2 Erosion (two scalar outputs);
// `reset` puts that graph back for the next case of a table.
struct Sources {
  test::DoorFixture f;
  AppContext& app = f.ctx;
  core::NodeGraph& g = app.node_graph;
  Sources() { reset(); }
  void reset() {
    g = core::NodeGraph{};
    app.mcp_auto_placed.clear();
    put(g, K::Everywhere, {0, 0});
    put(g, K::Constant, {0, 200});
    put(g, K::Erosion, {0, 400});
    app.dirty = false;
    app.node_inputs_changed = false;
  }
};

TEST(NodesAdd, InputsAreWiredByPortOrTheWholeCallIsUndone) {
  struct Case {
    K kind;
    std::string inputs;
    std::string answer;  // the success text, or the error
    std::vector<core::Connection> wires;  // into the new node 3
  };
  const std::string rejected = "): incompatible port types, port out of range, unknown node or cycle. The node was not added.";
  const Case cases[] = {
      {K::Erosion, "[null, 1]", "Node 'Erosion' added, id 3, 1 input(s) connected.", {{1, 0, 3, 1}}},
      {K::Blur, "[[2, 1]]", "Node 'Blur' added, id 3, 1 input(s) connected.", {{2, 1, 3, 0}}},
      {K::Blur, "[0]", "Node 'Blur' added, id 3, 1 input(s) connected.", {{0, 0, 3, 0}}},  // a mask feeds a scalar
      {K::Erosion, "[0, [2, 1, \"more\"]]", "Node 'Erosion' added, id 3, 2 input(s) connected.",
       {{0, 0, 3, 0}, {2, 1, 3, 1}}},
      {K::Blur, "[null]", "Node 'Blur' added, id 3.", {}},
      {K::Blur, "\"1\"", "Node 'Blur' added, id 3.", {}},  // not an array: no wires
      {K::Blur, "[[2]]", "Input 0 rejected ([2]" + rejected, {}},
      {K::Invert, "[1]", "Input 0 rejected (1" + rejected, {}},  // a scalar does not feed a mask
      {K::Blur, "[\"1\"]", "Input 0 rejected (\"1\"" + rejected, {}},
      {K::Blur, "[7]", "Input 0 rejected (7" + rejected, {}},
      {K::Blur, "[[2, 9]]", "Input 0 rejected ([2,9]" + rejected, {}},
      {K::Blur, "[1.0]", "Input 0 rejected (1.0" + rejected, {}},
      {K::Erosion, "[0, -1]", "Input 1 rejected (-1" + rejected, {}},
      {K::Blur, "[1, 1]", "Input 1 rejected (1" + rejected, {}},  // Blur has one input
  };
  Sources s;
  for (const Case& c : cases) {
    s.reset();
    const core::NodeGraph before = s.g.clone();
    const McpReply reply = run_tool(s.f, "nodes_add", add_args(c.kind, "\"x\": 50, \"inputs\": " + c.inputs));
    const bool ok = reply_error(reply) == "<success>";
    EXPECT_EQ(ok ? reply_text(reply) : reply_error(reply), c.answer) << c.inputs;
    EXPECT_EQ(test::wires_into(s.g, 3), c.wires) << c.inputs;
    if (ok) {
      EXPECT_EQ(s.g.next_id, 4u);
      EXPECT_TRUE(s.app.dirty && s.app.node_inputs_changed) << c.inputs;
    } else {
      // Nothing of the attempt remains, not even the id it took.
      EXPECT_TRUE(s.g.same_structure(before)) << c.inputs;
      EXPECT_EQ(s.g.next_id, before.next_id) << c.inputs;
      EXPECT_FALSE(s.app.dirty) << c.inputs;
    }
  }
}

TEST(NodesAdd, KindErrorsAndTheExportNodeIsLeftToItsButton) {
  Sources s;
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_add", "{}")), "Missing field 'kind' (see nodes_catalog).");
  const std::string invalid = reply_error(run_tool(s.f, "nodes_add", "{\"kind\": \"Nope\"}"));
  EXPECT_EQ(invalid.rfind("Invalid 'kind': ", 0), 0u) << invalid;
  EXPECT_TRUE(invalid.ends_with(" (see nodes_catalog)")) << invalid;
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_add", add_args(K::ExportHeightmap))),
            "This node only acts through its export button.");
  EXPECT_EQ(s.g.nodes.size(), 3u);
  // At the id counter's end no id is handed out again.
  s.g.next_id = std::numeric_limits<uint32_t>::max();
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_add", add_args(K::Blur))),
            "Cannot add the node: the graph has no node id left.");
  EXPECT_EQ(s.g.nodes.size(), 3u);
  // The same kind is a valid redefinition of a node that exists.
  EXPECT_EQ(reply_text(run_tool(s.f, "nodes_update", "{\"id\": 1, \"kind\": " + kind_text(K::ExportHeightmap) + "}")),
            "Node 1 redefined as 'Export heightmap'.");
  EXPECT_EQ(test::node_of(s.g, 1)->kind.kind(), K::ExportHeightmap);
}

TEST(NodesAdd, AGivenCoordinateKeepsThePositionAndNoneAsksForAPlace) {
  struct Case {
    std::string position;
    bool placed;
    std::array<float, 2> pos;  // when not placed
  };
  const Case cases[] = {
      {"\"x\": 250.5", false, {250.5f, 0.0f}},
      {"\"y\": -40", false, {0.0f, -40.0f}},
      {"\"x\": \"far\", \"y\": null", false, {0.0f, 0.0f}},  // present keys count, whatever they hold
      {"\"inputs\": [1]", true, {}},
  };
  Sources s;
  for (const Case& c : cases) {
    s.reset();
    ASSERT_EQ(reply_error(run_tool(s.f, "nodes_add", add_args(K::Blur, c.position))), "<success>") << c.position;
    const core::Node& n = *test::node_of(s.g, 3);
    EXPECT_EQ(s.app.mcp_auto_placed.contains(3), c.placed) << c.position;
    if (!c.placed) {
      EXPECT_EQ(n.pos, c.pos) << c.position;
    } else {
      // Beside its source, right of it, clear of the other nodes.
      EXPECT_GT(n.pos[0], 0.0f);
    }
  }
}

TEST(NodesUpdate, AFewerInputsKindDropsOnlyTheVanishedPortsWiresEvenMismatchedOnesStay) {
  Sources s;
  const uint32_t blur = put(s.g, K::Blur, {300, 0});
  const uint32_t erosion_target = put(s.g, K::Blur, {300, 300});
  s.g.connections.push_back({0, 0, 2, 0});  // Everywhere → Erosion mask
  s.g.connections.push_back({1, 0, 2, 1});  // Constant → Erosion height
  s.g.connections.push_back({2, 1, erosion_target, 0});  // Erosion's second output
  s.g.connections.push_back({1, 0, blur, 0});  // Constant → Blur
  EXPECT_EQ(reply_text(run_tool(s.f, "nodes_update", "{\"id\": 2, \"kind\": " + kind_text(K::Invert) + "}")),
            "Node 2 redefined as 'Invert'.");
  EXPECT_EQ(test::wires_into(s.g, 2), (std::vector<core::Connection>{{0, 0, 2, 0}}));
  EXPECT_TRUE(test::wires_into(s.g, erosion_target).empty());  // Invert has one output
  // A scalar wire into what is now a mask input is not checked again.
  run_tool(s.f, "nodes_update", "{\"id\": " + std::to_string(blur) + ", \"kind\": " + kind_text(K::Invert) + "}");
  EXPECT_EQ(test::wires_into(s.g, blur), (std::vector<core::Connection>{{1, 0, blur, 0}}));
  EXPECT_TRUE(s.app.dirty && s.app.node_inputs_changed);

  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_update", "{\"kind\": \"Invert\"}")), "Missing field 'id'.");
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_update", "{\"id\": 3.0, \"kind\": \"Invert\"}")),
            "Missing field 'id'.\nArguments not taken as given:\n- 'id': expected an integer, got a number with a fraction; treated as missing");
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_update", "{\"id\": 1}")), "Missing field 'kind'.");
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_update", "{\"id\": 99, \"kind\": \"Invert\"}")), "Node 99 not found.");
  const std::string invalid = reply_error(run_tool(s.f, "nodes_update", "{\"id\": 1, \"kind\": 5}"));
  EXPECT_EQ(invalid.rfind("Invalid 'kind': ", 0), 0u);
  EXPECT_EQ(invalid.find("nodes_catalog"), std::string::npos);
}

TEST(NodesConnect, TypesSelfWiresAndCyclesWithOneRefusalText) {
  const std::string refused = "Connection rejected: incompatible port types, port out of range, or cycle in the graph.";
  struct Case {
    K source;  // node 3
    K target;  // node 4
    bool accepted;
  };
  const Case cases[] = {
      {K::Everywhere, K::Blur, true},  // mask into scalar
      {K::Constant, K::Invert, false},  // scalar into mask
      {K::Constant, K::Altitude, true},
      {K::Everywhere, K::Altitude, false},  // Altitude reads scalars only
      {K::Everywhere, K::Preview, true},
      {K::Constant, K::Preview, true},
      {K::ConstantColor, K::Portal, true},
      {K::ConstantMaterial, K::Reroute, true},
      {K::ConstantColor, K::Blur, false},
  };
  Sources s;
  for (const Case& c : cases) {
    s.reset();
    put(s.g, c.source);
    put(s.g, c.target);
    const McpReply reply = run_tool(s.f, "nodes_connect", "{\"from\": 3, \"to\": 4}");
    if (c.accepted) {
      EXPECT_EQ(reply_text(reply), "Connection 3:0 \xE2\x86\x92 4:0 made.") << static_cast<int>(c.target);
      EXPECT_EQ(test::wires_into(s.g, 4).size(), 1u);
    } else {
      EXPECT_EQ(reply_error(reply), refused) << static_cast<int>(c.target);
      EXPECT_TRUE(test::wires_into(s.g, 4).empty());
    }
  }
  s.reset();
  const uint32_t a = put(s.g, K::Blur), b = put(s.g, K::Blur);
  ASSERT_TRUE(s.g.connect(a, 0, b, 0));
  const std::string ids = "\"from\": " + std::to_string(b) + ", \"to\": " + std::to_string(a);
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_connect", "{" + ids + "}")), refused);  // a cycle
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_connect", "{\"from\": 3, \"to\": 3}")), refused);
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_connect", "{\"from\": 2, \"from_port\": 2, \"to\": 3}")), refused);
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_connect", "{\"from\": 1, \"to\": 3, \"to_port\": 1}")), refused);
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_connect", "{\"from\": 1, \"to\": 4294967299}")),
            "Node 4294967299 not found (see nodes_list).");
  // A value that names no id counts as missing, and the reply says why.
  const std::string needed = "Fields 'from' and 'to' are required.";
  const std::string notes = "\nArguments not taken as given:\n- 'from': ";
  const std::pair<const char*, std::string> bad[] = {
      {"{\"to\": 3}", needed},
      {"{\"from\": 1}", needed},
      {"{\"from\": 1.0, \"to\": 3}", needed + notes + "expected an integer, got a number with a fraction; treated as missing"},
      {"{\"from\": -1, \"to\": 3}", needed + notes + "-1 is no id (ids start at 0); treated as missing"},
      {"{\"from\": \"1\", \"to\": 3}", needed + notes + "expected an integer, got a string; treated as missing"},
  };
  for (const auto& [args, error] : bad) EXPECT_EQ(reply_error(run_tool(s.f, "nodes_connect", args)), error) << args;
  // An accepted wire takes the place of the one already on the port; ports above 255 are 255.
  EXPECT_EQ(reply_text(run_tool(s.f, "nodes_connect", "{\"from\": 2, \"from_port\": 1, \"to\": 3}")),
            "Connection 2:1 \xE2\x86\x92 3:0 made.");
  EXPECT_EQ(reply_text(run_tool(s.f, "nodes_connect", "{\"from\": 1, \"to\": 3}")), "Connection 1:0 \xE2\x86\x92 3:0 made.");
  EXPECT_EQ(test::wires_into(s.g, 3), (std::vector<core::Connection>{{1, 0, 3, 0}}));
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_connect", "{\"from\": 1, \"to\": 3, \"to_port\": 100000}")),
            refused + "\nArguments not taken as given:\n- 'to_port': 100000 is above the maximum 255; 255 used");
}

TEST(NodesConnect, AnAutomaticallyPlacedNodeFollowsItsNewSourceAPlacedOneStays) {
  Sources s;
  ASSERT_EQ(reply_error(run_tool(s.f, "nodes_add", add_args(K::Blur))), "<success>");  // id 3, placed
  ASSERT_EQ(reply_error(run_tool(s.f, "nodes_add", add_args(K::Blur, "\"x\": 10, \"y\": 20"))), "<success>");
  const uint32_t far = put(s.g, K::Constant, {2000, 1500});
  const std::array<float, 2> first = test::node_of(s.g, 3)->pos;
  run_tool(s.f, "nodes_connect", "{\"from\": " + std::to_string(far) + ", \"to\": 3}");
  run_tool(s.f, "nodes_connect", "{\"from\": " + std::to_string(far) + ", \"to\": 4}");
  const std::array<float, 2> moved = test::node_of(s.g, 3)->pos;
  EXPECT_NE(moved, first);
  EXPECT_GT(moved[0], 2000.0f);  // right of its new source
  EXPECT_EQ(test::node_of(s.g, 4)->pos, (std::array<float, 2>{10.0f, 20.0f}));
}

TEST(NodesDisconnect, AnUnwiredPortSaysSoAndAnUnknownNodeIsAnError) {
  Sources s;
  s.g.connections.push_back({0, 0, 2, 0});
  s.g.connections.push_back({1, 0, 2, 1});
  EXPECT_EQ(reply_text(run_tool(s.f, "nodes_disconnect", "{\"to\": 2, \"to_port\": 1}")), "Input 2:1 disconnected.");
  EXPECT_EQ(test::wires_into(s.g, 2), (std::vector<core::Connection>{{0, 0, 2, 0}}));
  EXPECT_EQ(reply_text(run_tool(s.f, "nodes_disconnect", "{\"to\": 2, \"to_port\": 1}")),
            "Input 2:1 had no wire: nothing disconnected.");
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_disconnect", "{\"to\": 77}")), "Node 77 not found (see nodes_list).");
  EXPECT_EQ(reply_text(run_tool(s.f, "nodes_disconnect", "{\"to\": 2, \"to_port\": 999}")),
            "Input 2:255 had no wire: nothing disconnected.");
  EXPECT_EQ(test::wires_into(s.g, 2).size(), 1u);
  EXPECT_TRUE(s.app.dirty && s.app.node_inputs_changed);
  EXPECT_EQ(reply_error(run_tool(s.f, "nodes_disconnect", "{\"to_port\": 0}")), "Missing field 'to'.");
}

TEST(NodesDeleteAndEnable, UnknownIdsAreErrorsAndOnlyABooleanDisables) {
  Sources s;
  s.g.connections.push_back({0, 0, 2, 0});
  ASSERT_TRUE(s.g.add_frame("f", {0, 0}, {10, 10}, {0, 1}, std::nullopt));
  struct Case {
    std::string tool, args, answer;
    bool disabled;  // node 1 after the call
  };
  const Case cases[] = {
      {"nodes_enable", "{\"id\": 1, \"disabled\": true}", "Node 1 disabled.", true},
      {"nodes_enable", "{\"id\": 1, \"disabled\": \"yes\"}", "Node 1 enabled.", false},
      {"nodes_enable", "{\"id\": 1, \"disabled\": true}", "Node 1 disabled.", true},
      {"nodes_enable", "{\"id\": 1}", "Node 1 enabled.", false},
      {"nodes_enable", "{\"id\": 9, \"disabled\": true}", "Node 9 not found.", false},
      {"nodes_enable", "{\"disabled\": true}", "Missing field 'id'.", false},
      {"nodes_delete", "{\"id\": 9}", "Node 9 not found.", false},
      {"nodes_delete", "{\"id\": -1}", "Missing field 'id'.\nArguments not taken as given:\n- 'id': -1 is no id (ids start at 0); treated as missing", false},
  };
  for (const Case& c : cases) {
    const McpReply reply = run_tool(s.f, c.tool, c.args);
    EXPECT_EQ(reply_error(reply) == "<success>" ? reply_text(reply) : reply_error(reply), c.answer) << c.args;
    EXPECT_EQ(test::node_of(s.g, 1)->disabled, c.disabled) << c.args;
  }
  EXPECT_EQ(reply_text(run_tool(s.f, "nodes_delete", "{\"id\": 0}")), "Node 0 deleted.");
  EXPECT_EQ(test::node_of(s.g, 0), nullptr);
  EXPECT_TRUE(s.g.connections.empty());
  EXPECT_EQ(s.g.frames[0].members, (std::vector<uint32_t>{1}));
}

TEST(NodesClear, TwelveNodesGoAndTheNextNodeStillGetsANewId) {
  test::DoorFixture f;
  AppContext& app = f.ctx;
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(reply_error(run_tool(f, "nodes_add", add_args(K::Constant))), "<success>");
  }
  ASSERT_TRUE(app.node_graph.add_frame("f", {0, 0}, {1, 1}, {0}, std::nullopt));
  app.preview_project = app.project;
  ASSERT_FALSE(app.mcp_auto_placed.empty());
  app.dirty = false;
  EXPECT_EQ(reply_text(run_tool(f, "nodes_clear")), "Graph cleared: 12 nodes deleted.");
  EXPECT_TRUE(app.node_graph.nodes.empty() && app.node_graph.frames.empty());
  EXPECT_TRUE(app.mcp_auto_placed.empty());
  EXPECT_EQ(app.preview_project, nullptr);
  EXPECT_TRUE(app.dirty && app.node_inputs_changed);
  // Ids stay unique across the clear: what is still keyed by node 0 never meets a new node 0.
  EXPECT_EQ(reply_text(run_tool(f, "nodes_add", add_args(K::Constant, "\"x\": 0"))), "Node 'Constant' added, id 12.");
  EXPECT_EQ(app.node_graph.next_frame_id, 1u);
  run_tool(f, "nodes_clear");
  EXPECT_EQ(reply_text(run_tool(f, "nodes_clear")), "Graph cleared: 0 nodes deleted.");
}

TEST(NodesArrange, AnEmptyGraphFailsAndArrangingNeverAsksForARefresh) {
  test::DoorFixture f;
  AppContext& app = f.ctx;
  app.node_inputs_changed = false;
  EXPECT_EQ(reply_error(run_tool(f, "nodes_arrange")), "The graph is empty.");
  core::NodeGraph& g = app.node_graph;
  const uint32_t a = put(g, K::Constant, {500, 500}), b = put(g, K::Blur, {500, 500});
  g.connections.push_back({a, 0, b, 0});
  app.dirty = false;
  EXPECT_EQ(reply_text(run_tool(f, "nodes_arrange")),
            "Graph arranged: 2 nodes laid out left to right along their links, frames one by one.");
  EXPECT_LT(test::node_of(g, a)->pos[0], test::node_of(g, b)->pos[0]);
  EXPECT_TRUE(app.dirty);
  EXPECT_FALSE(app.node_inputs_changed);
}

}  // namespace
}  // namespace quarrend::app
