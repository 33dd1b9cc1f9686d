// The node frame, library and bake tools: frames made around nodes, re-parented and deleted,
// saved to the node-group library and inserted from it, the bake's refusals and its start; and a
// whole agent session through the dispatcher's queue, from the first node to the baked terrain,
// with a bake that fails and one that cannot write every cell.
#include <gtest/gtest.h>

#include <memory>

#include "app/quarrend_app.hpp"
#include "io/project_file/node_library.hpp"
#include "mcp/app/node_tools_support.hpp"
#include "support/agent_replies.hpp"
#include "support/app_fixture.hpp"
#include "support/broken_tile.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;
using test::K;
using test::member;
using test::put;
using test::reply_error;
using test::reply_json;
using test::reply_text;
using test::run_outcome;
using test::run_tool;

// Walks the list because an id is not a position: once a frame has been deleted the two can
// differ. Gives null when no frame has the id, which the delete test below relies on; elsewhere
// the result is dereferenced unchecked, so those ids must exist. Callers look a frame up anew
// after each tool call instead of keeping the pointer across a change of the list.
const core::Frame* frame_of(const core::NodeGraph& g, uint32_t id) {
  for (const core::Frame& f : g.frames) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

// ---- nodes_frame ---------------------------------------------------------------------------------------

TEST(NodesFrame, CreateAroundNodesOrEmptyAndRefuseAnUnknownNode) {
  test::AppFixture f;
  QuarrendApp& app = *f.app;
  core::NodeGraph& g = app.node_graph;
  // The expected rectangles follow from these two positions. The left top corner is the smallest x
  // less 18 and the smallest y less 44, so (100, 50) gives (82, 6). The right bottom corner comes
  // from node 1: 82 + 560 = 642 and 6 + 240 = 246. The frame around node 1 alone ends at the same
  // corner, 382 + 260 and 46 + 200.
  put(g, K::Constant, {100, 50});
  put(g, K::Blur, {400, 90});
  app.node_inputs_changed = false;
  struct Case {
    std::string args, answer;
    std::array<float, 2> pos, size;
    std::string title;
    std::vector<uint32_t> members;
  };
  // The rows run in order on one graph and build on each other: ids count up from 0, and the third
  // row names the empty frame 1 as its parent and takes node 1 out of frame 0. The string "x" is
  // skipped without an error, and the members keep the order given. A title left out becomes
  // "Frame", an empty one stays empty.
  const Case cases[] = {
      {"{\"action\": \"create\", \"nodes\": [1, \"x\", 0]}", "Frame 0 created.", {82, 6}, {560, 240}, "Frame", {1, 0}},
      {"{\"action\": \"create\"}", "Frame 1 created.", {0, 0}, {280, 180}, "Frame", {}},
      {"{\"action\": \"create\", \"title\": \"\", \"nodes\": [1], \"parent\": 1}", "Frame 2 created.", {382, 46},
       {260, 200}, "", {1}},
  };
  for (const Case& c : cases) {
    app.dirty = false;
    EXPECT_EQ(reply_text(run_tool(app, "nodes_frame", c.args)), c.answer) << c.args;
    const core::Frame& made = g.frames.back();
    EXPECT_EQ(made.pos, c.pos) << c.args;
    EXPECT_EQ(made.size, c.size) << c.args;
    EXPECT_EQ(made.title, c.title) << c.args;
    EXPECT_EQ(made.members, c.members) << c.args;
    EXPECT_TRUE(app.dirty);
    EXPECT_FALSE(app.node_inputs_changed) << c.args;  // a frame around nodes changes nothing computed
  }
  EXPECT_EQ(frame_of(g, 2)->parent, std::optional<uint32_t>(1));
  EXPECT_EQ(frame_of(g, 0)->members, (std::vector<uint32_t>{0}));  // node 1 moved on
  // Node 1 exists and comes before the unknown 99, yet nothing of the call is kept: no frame is
  // made, no frame id is used up, and node 1 stays in frame 2.
  EXPECT_EQ(reply_error(run_tool(app, "nodes_frame", "{\"action\": \"create\", \"nodes\": [1, 99]}")),
            "Node 99 not found.");
  EXPECT_EQ(g.frames.size(), 3u);
  EXPECT_EQ(g.next_frame_id, 3u);
  EXPECT_EQ(frame_of(g, 2)->members, (std::vector<uint32_t>{1}));
  // The list, the default action; actions are matched exactly.
  EXPECT_EQ(member(reply_json(run_tool(app, "nodes_frame")), "frames").as_array().size(), 3u);
  EXPECT_EQ(reply_error(run_tool(app, "nodes_frame", "{\"action\": \"LIST\"}")),
            "Unknown action: LIST (list, create, set, delete or save)");
}

TEST(NodesFrame, SetReparentsRefusesCyclesAndDeleteKeepsTheNodes) {
  test::AppFixture f;
  QuarrendApp& app = *f.app;
  core::NodeGraph& g = app.node_graph;
  const uint32_t a = put(g, K::Constant), b = put(g, K::Blur);
  // The ids come out as 0, 1 and 2 in this order and the JSON below writes them as literals, so
  // another frame added in between would shift the rows.
  const uint32_t outer = g.add_frame("Outer", {0, 0}, {1, 1}, {a}, std::nullopt).value();
  const uint32_t inner = g.add_frame("Inner", {0, 0}, {1, 1}, {}, outer).value();
  const uint32_t loose = g.add_frame("Loose", {0, 0}, {1, 1}, {}, std::nullopt).value();
  const std::string cycle = "Parent rejected: it would create a cycle.";
  struct Case {
    std::string args, answer;
    std::optional<uint32_t> inner_parent;
  };
  // Each row starts from the state the last one left. A null parent clears the parent, while
  // leaving the field out keeps it. The frame itself, a frame inside it and the unknown frame 7
  // are all refused with the cycle text. 4294967296 is 2^32, one more than a 32-bit id can hold;
  // cut to 32 bits it would be 0 and hit Outer, so it counts as missing.
  const Case cases[] = {
      {"{\"action\": \"set\", \"frame_id\": 1, \"parent\": null}", "Frame 1 updated.", std::nullopt},
      {"{\"action\": \"set\", \"frame_id\": 1, \"parent\": 2}", "Frame 1 updated.", loose},
      {"{\"action\": \"set\", \"frame_id\": 1, \"parent\": 1}", cycle, loose},
      {"{\"action\": \"set\", \"frame_id\": 2, \"parent\": 1}", cycle, loose},  // 1 is inside 2
      {"{\"action\": \"set\", \"frame_id\": 1, \"parent\": 7}", cycle, loose},
      {"{\"action\": \"set\", \"frame_id\": 1, \"title\": \"Rocks\", \"disabled\": true, \"collapsed\": \"no\"}",
       "Frame 1 updated.", loose},
      {"{\"action\": \"set\", \"frame_id\": 1, \"nodes\": [1, 0]}", "Frame 1 updated.", loose},
      {"{\"action\": \"set\", \"frame_id\": 1, \"nodes\": [5]}", "Node 5 not found.", loose},
      {"{\"action\": \"set\"}", "Missing field 'frame_id'.", loose},
      {"{\"action\": \"set\", \"frame_id\": 4294967296}", "Missing field 'frame_id'.", loose},
      {"{\"action\": \"set\", \"frame_id\": 7}", "Frame 7 not found.", loose},
  };
  for (const Case& c : cases) {
    const McpReply reply = run_tool(app, "nodes_frame", c.args);
    // reply_error gives "<success>" for a reply that is no error, so this picks whichever text the
    // reply carries and one answer column serves both kinds of row.
    EXPECT_EQ(reply_error(reply) == "<success>" ? reply_text(reply) : reply_error(reply), c.answer) << c.args;
    EXPECT_EQ(frame_of(g, inner)->parent, c.inner_parent) << c.args;
  }
  EXPECT_EQ(frame_of(g, inner)->title, "Rocks");
  EXPECT_TRUE(frame_of(g, inner)->disabled);
  // The call passed the string "no", which is not a boolean: it is ignored, while the title and
  // the disabled flag of the same call take effect.
  EXPECT_FALSE(frame_of(g, inner)->collapsed);
  // The list is replaced in the order of the call, [1, 0], and the later refused [5] has not
  // touched it. Node a came from Outer, which is empty now because a node belongs to one frame at
  // a time.
  EXPECT_EQ(frame_of(g, inner)->members, (std::vector<uint32_t>{b, a}));
  EXPECT_TRUE(frame_of(g, outer)->members.empty());

  // A frame that goes hands its child frames to its parent; its nodes stay in the graph.
  EXPECT_EQ(reply_text(run_tool(app, "nodes_frame", "{\"action\": \"delete\", \"frame_id\": 2}")),
            "Frame 2 deleted, its nodes remain.");
  EXPECT_EQ(frame_of(g, loose), nullptr);
  // Loose had no parent itself, so Inner inherits none, instead of keeping the id of a frame that
  // is gone.
  EXPECT_EQ(frame_of(g, inner)->parent, std::nullopt);
  EXPECT_EQ(g.nodes.size(), 2u);
  EXPECT_EQ(reply_error(run_tool(app, "nodes_frame", "{\"action\": \"delete\", \"frame_id\": 2}")), "Frame 2 not found.");
}

// ---- the node-group library ---------------------------------------------------------------------------

core::NodeGroup group_of(std::string title, size_t nodes) {
  // The nodes are unwired constants with ids from 0 and x at 0, 40, 80 and so on. Groups of one
  // title made here differ only in their number of nodes, which is how the library test tells them
  // apart.
  core::NodeGroup group;
  group.title = std::move(title);
  for (size_t i = 0; i < nodes; ++i) {
    core::Node n;
    n.id = static_cast<uint32_t>(i);
    n.kind = core::new_node_kind(K::Constant);
    n.pos = {static_cast<float>(40 * i), 0.0f};
    group.nodes.push_back(n);
  }
  return group;
}

TEST(NodesLibrary, SavedFramesAreListedAndTheFirstGroupOfAnExactTitleIsInserted) {
  test::AppFixture f;
  QuarrendApp& app = *f.app;
  core::NodeGraph& g = app.node_graph;
  put(g, K::Constant, {0, 0});
  put(g, K::Blur, {300, 0});
  g.connections.push_back({0, 0, 1, 0});
  ASSERT_EQ(reply_text(run_tool(app, "nodes_frame", "{\"action\": \"create\", \"title\": \"Ridge\", \"nodes\": [0, 1]}")),
            "Frame 0 created.");
  // Saving only reads the frame: the graph must still match this copy, and the dirty flag, cleared
  // because making the frame had set it, must stay down.
  const core::NodeGraph framed = g.clone();
  app.dirty = false;
  EXPECT_EQ(reply_text(run_tool(app, "nodes_frame", "{\"action\": \"save\", \"frame_id\": 0}")),
            "Frame 0 saved to the node library.");
  EXPECT_TRUE(g.same_structure(framed));
  EXPECT_FALSE(app.dirty);
  EXPECT_EQ(reply_error(run_tool(app, "nodes_frame", "{\"action\": \"save\", \"frame_id\": 3}")), "Frame 3 not found.");

  // Two groups share a title but have 3 nodes and 1. The second save does not replace the first,
  // so with Ridge the list counts 3; that number also needs a library that was empty when the test
  // began.
  ASSERT_TRUE(io::node_library::save_group(group_of("Rocks", 3)));
  ASSERT_TRUE(io::node_library::save_group(group_of("Rocks", 1)));
  const Value list = reply_json(run_tool(app, "nodes_library"));
  EXPECT_EQ(member(list, "count").as_i64(), 3);
  size_t ridge_nodes = 0;
  for (const Value& group : member(list, "groups").as_array()) {
    if (member(group, "title").as_string() == "Ridge") ridge_nodes = static_cast<size_t>(*member(group, "nodes").as_i64());
  }
  EXPECT_EQ(ridge_nodes, 2u);

  // Which of the two groups the scan meets first is not assumed. The test takes the first one from
  // the same scan and expects the insert to report its size, 3 or 1.
  size_t first_rocks = 0;
  for (const auto& entry : io::node_library::scan_groups()) {
    if (entry.group.title == "Rocks") {
      first_rocks = entry.group.nodes.size();
      break;
    }
  }
  const size_t before = g.nodes.size();
  EXPECT_EQ(reply_text(run_tool(app, "nodes_library", "{\"action\": \"insert\", \"name\": \"Rocks\", \"x\": 800}")),
            "Group 'Rocks' inserted: " + std::to_string(first_rocks) + " nodes.");
  EXPECT_EQ(g.nodes.size(), before + first_rocks);
  // Only a lower bound is checked, because the nodes of a group lie 40 apart and the last one's
  // place depends on which group was taken.
  EXPECT_GE(g.nodes.back().pos[0], 800.0f);
  const struct {
    std::string args, error;
  } refusals[] = {
      {"{\"action\": \"insert\", \"name\": \"rocks\"}", "Group 'rocks' is not in the library."},
      {"{\"action\": \"insert\", \"name\": \"\"}", "Missing field 'name'."},
      {"{\"action\": \"insert\"}", "Missing field 'name'."},
      {"{\"action\": \"Insert\", \"name\": \"Rocks\"}", "Unknown action: Insert (list or insert)"},
  };
  for (const auto& r : refusals) EXPECT_EQ(reply_error(run_tool(app, "nodes_library", r.args)), r.error) << r.args;
}

// ---- nodes_bake ------------------------------------------------------------------------------------------

// A 64 × 48 map whose heights rise by 4 a column (0 … 252): Altitude(64, 128) holds columns
// 16 … 32. Nodes: 0 Altitude, 1 Apply material 1 fed by 0, 2 Apply cover fed by 0, 3 a constant.
struct BakeMap {
  test::AppFixture f;
  // The order of the members matters: these references are initialised from the members above
  // them, so the fixture has to come first.
  QuarrendApp& app = *f.app;
  core::NodeGraph& g = app.node_graph;
  BakeMap() {
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 48).value());
    p->materials.resize(2);
    for (uint64_t z = 0; z < 48; ++z) {
      // The index runs row by row. Both ends of the altitude range count: 4 × 16 = 64 and 4 × 32 =
      // 128, which makes 17 columns.
      for (uint64_t x = 0; x < 64; ++x) p->set_height_at(x + 64 * z, static_cast<float>(4 * x));
    }
    app.replace_project(std::move(p));
    put(g, core::kinds::Altitude{64, 128});
    put(g, core::kinds::ApplyMaterial{1});
    put(g, K::ApplyCover);
    put(g, K::Constant);
    // A wire reads source node, source output, target node, target input. One output feeds both
    // sinks here.
    g.connections = {{0, 0, 1, 0}, {0, 0, 2, 0}};
  }
  // An empty slot is the sign that the bake has ended. The result belongs in an ASSERT, as a bake
  // still in the slot would make the next call busy.
  bool finish() {
    return f.frames_until([&] { return !app.jobs.bake.has_value(); });
  }
};

TEST(NodesBake, RefusalsBeforeAnyJobStarts) {
  BakeMap m;
  const uint32_t framed = m.g.add_frame("Sinks", {0, 0}, {1, 1}, {1}, std::nullopt).value();
  const uint32_t bare = m.g.add_frame("Bare", {0, 0}, {1, 1}, {3}, std::nullopt).value();
  // Node 1 stays active, so the calls get past the check for a graph without any active sink and
  // reach the refusal each row names.
  m.g.nodes[2].disabled = true;
  struct Case {
    std::string args, error;
  };
  // The fourth row names a frame that holds the active sink 1 and is still answered for sink 2:
  // sink_id is looked at first. A negative id is quoted as given, not wrapped to an unsigned
  // number.
  const Case cases[] = {
      {"{\"sink_id\": 3}", "Node 3 is not a sink."},
      {"{\"sink_id\": 99}", "Node 99 is not a sink."},
      {"{\"sink_id\": -4}", "Node -4 is not a sink."},
      {"{\"sink_id\": 2, \"frame_id\": " + std::to_string(framed) + "}",
       "Sink 2 is disabled (already applied?): enable it with nodes_enable first."},
      {"{\"frame_id\": 9}", "Frame 9 not found."},
      {"{\"frame_id\": " + std::to_string(bare) + "}", "Frame " + std::to_string(bare) + " has no connected active sink."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reply_error(run_tool(m.app, "nodes_bake", c.args)), c.error) << c.args;
    EXPECT_FALSE(m.app.jobs.bake.has_value()) << c.args;
  }
  // A sink left out by its frame is disabled in effect.
  m.g.nodes[2].disabled = false;
  // This is the frame made first, around node 1. Node 2 was switched on just before so that the
  // graph keeps an active sink; without one the answer would be the general refusal below.
  m.g.frames[0].disabled = true;
  EXPECT_EQ(reply_error(run_tool(m.app, "nodes_bake", "{\"sink_id\": 1}")),
            "Sink 1 is disabled (already applied?): enable it with nodes_enable first.");
  // Without any active sink nothing else is looked at.
  m.g.nodes[2].disabled = true;
  // The arguments are those of the first row, but the answer differs: node 2 is off by its own
  // switch and node 1 through its frame.
  EXPECT_EQ(reply_error(run_tool(m.app, "nodes_bake", "{\"sink_id\": 3}")),
            "The graph has no active sink: add an Apply\xE2\x80\xA6 node and connect it, or enable an applied one with "
            "nodes_enable.");
}

TEST(NodesBake, ARunningBakeOrExportIsBusyAndAJobThatCannotStartIsSaid) {
  using Occupy = void (*)(AsyncJobs&);
  // Each row fills one job slot. A bake or an export is answered with kRetryText, while an erosion
  // passes that check and stops the bake only at its start.
  const std::pair<Occupy, std::string> cases[] = {
      {[](AsyncJobs& j) { j.bake.emplace(); }, std::string(kRetryText)},
      {[](AsyncJobs& j) { j.world_export.emplace(); }, std::string(kRetryText)},
      {[](AsyncJobs& j) { j.erosion.emplace(); }, "The bake could not start."},
  };
  BakeMap m;
  for (const auto& [occupy, answer] : cases) {
    occupy(m.app.jobs);
    // run_outcome keeps the variant, so an answer given at once can be told from a deferred one,
    // which would mean that a job had been started.
    const McpOutcome outcome = run_outcome(m.app, "nodes_bake");
    ASSERT_TRUE(std::holds_alternative<McpReply>(outcome));
    EXPECT_EQ(reply_error(std::get<McpReply>(outcome)), answer);
    // Empties the slots; otherwise the bake of the first row would still draw kRetryText in the
    // erosion row.
    m.app.jobs = AsyncJobs{};
  }
  // A Script node's run paused between its passes holds no pass in the job slot, yet its next pass
  // would start from the unbaked project: no bake starts, by any of the three ways in.
  m.app.scripts_tab.script_run.emplace();
  const uint32_t frame = m.g.add_frame("Sinks", {0, 0}, {1, 1}, {1}, std::nullopt).value();
  const std::string ways[] = {"{}", "{\"sink_id\": 1}", "{\"frame_id\": " + std::to_string(frame) + "}"};
  for (const std::string& args : ways) {
    EXPECT_EQ(reply_error(run_tool(m.app, "nodes_bake", args)), "The bake could not start.") << args;
    EXPECT_FALSE(m.app.jobs.bake.has_value()) << args;
  }
}

TEST(NodesBake, OneSinkWinsOverAFrameAndTheCallWaitsForTheJob) {
  BakeMap m;
  const uint32_t frame = m.g.add_frame("Both", {0, 0}, {1, 1}, {1, 2}, std::nullopt).value();
  struct Case {
    std::string args;
    std::vector<uint32_t> sinks;
  };
  // An integer sink_id wins over the frame. 2.0 is not taken as an integer although its value is
  // whole, so the frame decides and gives both sinks. Without arguments all active sinks of the
  // graph are baked.
  const Case cases[] = {
      {"{\"sink_id\": 2, \"frame_id\": " + std::to_string(frame) + "}", {2}},
      {"{\"frame_id\": " + std::to_string(frame) + ", \"sink_id\": 2.0}", {1, 2}},
      {"{}", {1, 2}},
  };
  for (const Case& c : cases) {
    const McpOutcome outcome = run_outcome(m.app, "nodes_bake", c.args);
    ASSERT_TRUE(std::holds_alternative<McpDeferred>(outcome)) << c.args;
    EXPECT_EQ(std::get<McpDeferred>(outcome).kind, McpJob::NodeBake);
    ASSERT_TRUE(m.app.jobs.bake.has_value());
    EXPECT_EQ(m.app.jobs.bake->sink_ids, c.sinks) << c.args;
    ASSERT_TRUE(m.finish());
    // A finished bake switches its sinks off, and left that way the next row would not find both
    // of them. The undo step then takes the baked terrain back.
    for (core::Node& n : m.g.nodes) n.disabled = false;
    m.app.undo_step();
  }
}

// ---- an agent session through the dispatcher ---------------------------------------------------------

struct Session {
  // The queue has two owners: the app's server takes its calls from the same queue that call()
  // pushes to.
  explicit Session(QuarrendApp& app) : queue(std::make_shared<McpCallQueue>()) { app.agent_calls.server.emplace(queue); }
  // Sends the call and runs frames until it is answered.
  McpReply call(test::AppFixture& f, const std::string& tool, std::string_view args = "{}") {
    // Comparing with the count before the push lets one session serve many calls. The callback
    // captures this, so the session must stay in place until the answer arrives. The wait is
    // checked with EXPECT because ASSERT cannot be used in a function that returns a value; a call
    // without an answer therefore goes on and returns the placeholder.
    const size_t before = answers.size();
    queue->push(McpCall{[this](McpReply r) { answers.push_back(std::move(r)); }, tool, test::json_args(args)});
    EXPECT_TRUE(f.frames_until([&] { return answers.size() > before; })) << tool;
    return answers.size() > before ? answers.back() : McpReply(std::string("<no answer>"));
  }
  std::shared_ptr<McpCallQueue> queue;
  std::vector<McpReply> answers;
};

TEST(NodesSession, AnAgentBuildsPreviewsAndBakesAGraphOneUndoStepPerCall) {
  test::AppFixture f;
  QuarrendApp& app = *f.app;
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 48).value());
  p->materials.resize(2);
  for (uint64_t i = 0; i < 64 * 48; ++i) p->set_height_at(i, static_cast<float>(4 * (i % 64)));
  app.replace_project(std::move(p));
  // A separate copy, since the bake changes the app's project and the cells outside the mask are
  // compared with the old surface.
  const core::TerrainProject before = app.project->clone().value();
  Session agent(app);

  EXPECT_EQ(reply_text(agent.call(f, "nodes_add", "{\"kind\": {\"Altitude\": {\"min\": 64, \"max\": 128}}}")),
            "Node 'Altitude constraint' added, id 0.");
  EXPECT_EQ(reply_text(agent.call(f, "nodes_add", "{\"kind\": {\"ApplyMaterial\": {\"id\": 1}}, \"inputs\": [0]}")),
            "Node 'Apply material' added, id 1, 1 input(s) connected.");
  // Two calls make two steps: the second one's node and its wire count as one.
  EXPECT_EQ(app.nodes_ui.undo.size(), 2u);
  // Columns 16 to 32 are 17 of 64, which is 26.5625% and is printed as 26.6%.
  EXPECT_EQ(reply_text(agent.call(f, "nodes_preview", "{\"id\": 0}")),
            "Output 0:0 \xE2\x80\x94 values 0.000..1.000, covers 26.6% of the map; rendered at 64 \xC3\x97 48 px (black = min).");
  // The user's node-editor undo takes the last call's node back as one step.
  app.nodes_undo();
  EXPECT_EQ(app.node_graph.nodes.size(), 1u);
  app.nodes_redo();
  ASSERT_EQ(app.node_graph.nodes.size(), 2u);
  const std::string applied =
      "Graph applied to the terrain: cells 16..32 \xC3\x97 0..47. Applied sinks are now disabled: [1].";
  EXPECT_EQ(reply_text(agent.call(f, "nodes_bake")), applied);
  EXPECT_EQ(app.nodes_ui.undo.size(), 2u);  // reading and baking change no node by themselves
  for (uint64_t x = 0; x < 64; ++x) {
    // One row is enough for a sample, as the heights do not vary with z. Column 15 has height 60
    // and column 33 has 132, so both keep their old surface.
    ASSERT_EQ(app.project->surface_at(x + 64 * 7), x >= 16 && x <= 32 ? 1 : before.surface_at(x + 64 * 7)) << x;
  }
  EXPECT_TRUE(test::node_of(app.node_graph, 1)->disabled);
  ASSERT_EQ(app.undo.undo_count(), 1u);
  EXPECT_EQ(app.agent_calls.mcp_step_labels.at(*app.undo.last_id()), "nodes_bake: " + applied);


  // A bake the machine has no memory for answers its reason; nothing changes.
  EXPECT_EQ(reply_text(agent.call(f, "nodes_enable", "{\"id\": 1}")), "Node 1 enabled.");
  // The sink was enabled again first; the bake had switched it off, and the answer would otherwise
  // be that the graph has no active sink.
  f.services->ram = core::planes::MemFigures{1024, 16};
  const std::string refused = reply_error(agent.call(f, "nodes_bake"));
  // Finding the text at position 0 tests for a prefix, so whatever follows the reason is left
  // open.
  EXPECT_EQ(refused.rfind("not enough memory to bake the node graph", 0), 0u) << refused;
  EXPECT_EQ(app.undo.undo_count(), 1u);
  EXPECT_FALSE(test::node_of(app.node_graph, 1)->disabled);
}

TEST(NodesSession, ABakeOverAnUnreadableTileAnswersItsFailureWithTheWholeChain) {
  test::AppFixture f;
  QuarrendApp& app = *f.app;
  test::BrokenTile broken;
  broken.p.materials.resize(2);
  app.replace_project(std::make_shared<core::TerrainProject>(std::move(broken.p)));
  // Kept for its address alone: a failed bake must leave the very same project object in place,
  // not an equal copy.
  const core::TerrainProject* project = app.project.get();
  Session agent(app);
  // Both adds must succeed, or the bake would be refused for want of a connected sink and never
  // reach the broken tile.
  ASSERT_EQ(reply_error(agent.call(f, "nodes_add", "{\"kind\": \"Everywhere\", \"x\": 0}")), "<success>");
  ASSERT_EQ(reply_error(agent.call(f, "nodes_add", "{\"kind\": {\"ApplyMaterial\": {\"id\": 1}}, \"inputs\": [0]}")),
            "<success>");
  // The bake works on a copy of the map, and the copy cannot read the broken tile.
  const std::string failed = reply_error(agent.call(f, "nodes_bake"));
  // Each layer puts its own context in front of the error, the outermost first. The end, the
  // reason why the tile could not be read, is not fixed here.
  EXPECT_EQ(failed.rfind("copying the project for the bake: copying tile (1, 0) of the paged planes: ", 0), 0u) << failed;
  EXPECT_EQ(app.project.get(), project);
  EXPECT_TRUE(app.undo.empty());
  EXPECT_FALSE(test::node_of(app.node_graph, 1)->disabled);
}

}  // namespace
}  // namespace quarrend::app
