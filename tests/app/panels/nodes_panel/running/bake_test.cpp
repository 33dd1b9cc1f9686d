// The node graph's bake from the window's side: the real worker over a small map, the undo step
// and the sinks it switches, the refusals, the failure and partial-write reports, and the sinks a
// frame's "Apply group" picks.
#include "app/panels/nodes_panel/running/bake.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <bit>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/panels/nodes_panel/panel.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app::nodes_panel {
namespace {

uint32_t add(core::NodeGraph& g, core::NodeKind k) {
  core::Node n;
  n.kind = std::move(k);
  return g.add_node_copy(n, {0, 0}).value();
}
void wire(core::NodeGraph& g, uint32_t from, uint32_t to, uint8_t to_port = 0) {
  g.connections.push_back(core::Connection{from, 0, to, to_port});
}
const core::Node& node(const core::NodeGraph& g, uint32_t id) {
  for (const core::Node& n : g.nodes) {
    if (n.id == id) return n;
  }
  throw std::runtime_error("no node");
}

struct Replies {
  std::vector<McpReply> got;
  McpReplySender sender() {
    return [this](McpReply r) { got.push_back(std::move(r)); };
  }
};
std::string reply_text(const McpReply& r) {
  if (const auto* items = std::get_if<std::vector<core::json::Value>>(&r)) {
    return items->at(0).as_object().find("text")->as_string();
  }
  return std::get<std::string>(r);
}

// A 64 × 48 map whose heights rise by 4 a column (0 … 252), so Altitude(64, 128) holds columns
// 16 … 32, and a graph Altitude → ApplyMaterial(1) plus a Remove sink without input.
struct BakeFixture {
  test::AppFixture f;
  uint32_t altitude = 0, sink = 0, loose = 0;
  BakeFixture() {
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 48).value());
    p->materials.resize(2);
    for (uint64_t z = 0; z < 48; ++z) {
      for (uint64_t x = 0; x < 64; ++x) p->set_height_at(x + 64 * z, static_cast<float>(4 * x));
    }
    f.app->replace_project(std::move(p));
    core::NodeGraph& g = f.app->node_graph;
    altitude = add(g, core::kinds::Altitude{64, 128});
    sink = add(g, core::kinds::ApplyMaterial{1});
    loose = add(g, core::kinds::ApplyCover{});
    wire(g, altitude, sink);
  }
  bool finish() {
    return f.frames_until([&] { return !f.app->jobs.bake.has_value(); });
  }
};

TEST(NodeBake, RealWorkerWritesTheRangeAsOneStepAndUndoRedoFollowTheSinks) {
  BakeFixture b;
  QuarrendApp& app = *b.f.app;
  Replies replies;
  app.agent_calls.job = McpJobWait{std::nullopt, replies.sender(), McpJob::NodeBake, "nodes_bake"};
  const core::TerrainProject before = app.project->clone().value();
  spawn_bake_job(app, std::nullopt);
  ASSERT_TRUE(app.jobs.bake.has_value());
  EXPECT_EQ(app.jobs.bake->sink_ids, (std::vector<uint32_t>{b.sink, b.loose}));  // unwired sinks too
  EXPECT_EQ(app.status, "Applying nodes to the map…");
  ASSERT_TRUE(b.finish());
  for (uint64_t z = 0; z < 48; ++z) {
    for (uint64_t x = 0; x < 64; ++x) {
      const bool in_range = x >= 16 && x <= 32;
      ASSERT_EQ(app.project->surface_at(x + 64 * z), in_range ? 1 : before.surface_at(x + 64 * z)) << x << "," << z;
    }
  }
  EXPECT_EQ(app.undo.undo_count(), 1u);
  EXPECT_TRUE(node(app.node_graph, b.sink).disabled);
  EXPECT_TRUE(node(app.node_graph, b.loose).disabled);
  EXPECT_FALSE(node(app.node_graph, b.altitude).disabled);
  EXPECT_EQ(app.status, "Node graph applied to the map");
  ASSERT_EQ(replies.got.size(), 1u);
  EXPECT_EQ(reply_text(replies.got[0]),
            "Graph applied to the terrain: cells 16..32 × 0..47. Applied sinks are now disabled: [" +
                std::to_string(b.sink) + ", " + std::to_string(b.loose) + "].");

  app.undo_step();
  for (uint64_t i = 0; i < 64 * 48; ++i) {
    ASSERT_EQ(app.project->surface_at(i), before.surface_at(i));
    ASSERT_EQ(std::bit_cast<uint32_t>(app.project->height_at(i)), std::bit_cast<uint32_t>(before.height_at(i)));
  }
  EXPECT_FALSE(node(app.node_graph, b.sink).disabled);
  EXPECT_FALSE(node(app.node_graph, b.loose).disabled);
  app.redo_step();
  EXPECT_EQ(app.project->surface_at(20), 1);
  EXPECT_TRUE(node(app.node_graph, b.sink).disabled);
  EXPECT_FALSE(node(app.node_graph, b.altitude).disabled);
}

// The status bar reads the range the bake left, not the one the map had before it: a graph that
// sets every height to 1 narrows 0..252 to 1..1, and undoing the bake widens it again.
TEST(NodeBake, TheHeightRangeFollowsTheBakedTerrain) {
  BakeFixture b;
  QuarrendApp& app = *b.f.app;
  app.project_mut()->range_dirty = true;
  refresh_height_range(app, *app.project_mut());
  ASSERT_EQ(app.height_range, (std::pair<int16_t, int16_t>(0, 252)));
  core::NodeGraph& g = app.node_graph;
  g.nodes.clear();
  g.connections.clear();
  const uint32_t one = add(g, core::kinds::Constant{1});
  const uint32_t set = add(g, core::kinds::ApplyHeight{core::HeightMode::Replace});
  wire(g, one, set);
  spawn_bake_job(app, std::nullopt);
  ASSERT_TRUE(b.finish());
  ASSERT_EQ(app.status, "Node graph applied to the map");
  EXPECT_EQ(app.height_range, (std::pair<int16_t, int16_t>(1, 1)));
  app.undo_step();
  EXPECT_EQ(app.height_range, (std::pair<int16_t, int16_t>(0, 252)));
}

// The node editor drawn alone in a window filling the display, its toolbar clicked as a user
// clicks it; `run_open` stands for a script run under way.
struct PanelClicks {
  BakeFixture b;
  InputFrame input;
  bool live = false;
  bool run_open = false;
  void frame(ImVec2 mouse, bool down) {
    ImGuiIO& io = b.f.gui.io();
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    b.f.gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("nodes_host", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    BodySources sources;
    sources.script_run_open = [this] { return run_open; };
    draw_nodes_panel(*b.f.app, b.f.app->nodes_ui, nullptr, input, nullptr, live, nullptr, {}, std::move(sources));
    ImGui::End();
    b.f.gui.end_frame();
  }
  bool click(const std::string& name) {
    frame(ImVec2(-100, -100), false);
    const std::optional<widgets::NamedControl> c = widgets::find_named(name);
    if (!c) return false;
    const ImVec2 at((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f);
    frame(at, false);
    frame(at, true);
    frame(at, false);
    return true;
  }
};

// A Script node's run paused between passes starts its next pass from the project as it is then:
// "Apply to map" waits until the run is over.
TEST(NodeBake, ApplyToMapWaitsWhileAScriptRunIsUnderWay) {
  PanelClicks p;
  p.run_open = true;
  ASSERT_TRUE(p.click("Apply to map"));
  EXPECT_FALSE(p.b.f.app->jobs.bake.has_value());
  p.run_open = false;
  ASSERT_TRUE(p.click("Apply to map"));
  EXPECT_TRUE(p.b.f.app->jobs.bake.has_value());
  EXPECT_TRUE(p.b.finish());
}

TEST(NodeBake, ASinkDeletedWhileTheBakeRanIsSkippedAndTheBakeStillAdopted) {
  BakeFixture b;
  QuarrendApp& app = *b.f.app;
  spawn_bake_job(app, std::nullopt);
  app.node_graph.remove_node(b.sink);
  ASSERT_TRUE(b.finish());
  EXPECT_EQ(app.project->surface_at(20), 1);
  EXPECT_EQ(app.undo.undo_count(), 1u);
  EXPECT_TRUE(node(app.node_graph, b.loose).disabled);
  EXPECT_EQ(app.status, "Node graph applied to the map");
}

TEST(NodeBake, AllSinksOffBakesNothingAndLeavesTheGraph) {
  BakeFixture b;
  QuarrendApp& app = *b.f.app;
  for (core::Node& n : app.node_graph.nodes) {
    if (n.id != b.altitude) n.disabled = true;
  }
  const core::NodeGraph graph = app.node_graph.snapshot();
  spawn_bake_job(app, std::nullopt);
  ASSERT_TRUE(b.finish());
  EXPECT_EQ(app.status, "Nothing to apply");
  EXPECT_TRUE(app.undo.empty());
  EXPECT_TRUE(app.node_graph.same_structure(graph));
}

TEST(NodeBake, RefusedWhileAnotherWholeProjectJobRuns) {
  using Occupy = void (*)(AsyncJobs&);
  const std::pair<const char*, Occupy> cases[] = {
      {"bake", [](AsyncJobs& j) { j.bake.emplace(); }},
      {"world export", [](AsyncJobs& j) { j.world_export.emplace(); }},
      {"world edit", [](AsyncJobs& j) { j.world.emplace(); }},
      {"heightmap import", [](AsyncJobs& j) { j.heightmap_import.emplace(); }},
      {"erosion", [](AsyncJobs& j) { j.erosion.emplace(); }},
      {"script run",
       [](AsyncJobs& j) {
         j.script.emplace(std::make_shared<scripting::ScriptEventSlot>(),
                          std::make_shared<scripting::api::ScriptProgress>(), std::thread());
       }},
  };
  for (const auto& [what, occupy] : cases) {
    BakeFixture b;
    QuarrendApp& app = *b.f.app;
    occupy(app.jobs);
    app.status.clear();
    const bool had_bake = app.jobs.bake.has_value();
    spawn_bake_job(app, std::nullopt);
    EXPECT_EQ(app.jobs.bake.has_value(), had_bake) << what;
    EXPECT_EQ(app.status, "") << what;
    app.jobs = AsyncJobs{};
  }
  // A map without cells: nothing starts and nothing is said.
  for (const bool zero_width : {true, false}) {
    BakeFixture b;
    auto empty = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(4, 4).value());
    (zero_width ? empty->width : empty->depth) = 0;  // only the size is looked at before a start
    b.f.app->replace_project(std::move(empty));
    b.f.app->status.clear();
    spawn_bake_job(*b.f.app, std::nullopt);
    EXPECT_FALSE(b.f.app->jobs.bake.has_value()) << zero_width;
    EXPECT_EQ(b.f.app->status, "") << zero_width;
  }
}

TEST(NodeBake, MemoryRefusalIsShownAndChangesNothing) {
  BakeFixture b;
  QuarrendApp& app = *b.f.app;
  Replies replies;
  app.agent_calls.job = McpJobWait{std::nullopt, replies.sender(), McpJob::NodeBake, "nodes_bake"};
  b.f.services->ram = core::planes::MemFigures{1024, 16};
  spawn_bake_job(app, std::nullopt);
  ASSERT_TRUE(b.finish());
  EXPECT_NE(app.status.find("memory"), std::string::npos) << app.status;
  EXPECT_TRUE(app.undo.empty());
  EXPECT_FALSE(node(app.node_graph, b.sink).disabled);
  ASSERT_EQ(replies.got.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<std::string>(replies.got[0]));
}

void start_fake(QuarrendApp& app, std::function<Result<BakeOutput>(io::Progress&)> work, std::vector<uint32_t> sinks) {
  BakeJob job;
  job.sink_ids = std::move(sinks);
  job.started_from = app.project;
  job.job = Job<BakeOutput>::start(std::move(work));
  app.jobs.bake = std::move(job);
}

TEST(NodeBake, PanickedWorkerReportsAFailureToStatusAndAgent) {
  BakeFixture b;
  QuarrendApp& app = *b.f.app;
  Replies replies;
  app.agent_calls.job = McpJobWait{std::nullopt, replies.sender(), McpJob::NodeBake, "nodes_bake"};
  start_fake(app, [](io::Progress&) -> Result<BakeOutput> { throw std::runtime_error("boom"); }, {b.sink});
  ASSERT_TRUE(b.finish());
  EXPECT_EQ(app.status, "Applying the graph failed: worker panicked");
  ASSERT_EQ(replies.got.size(), 1u);
  EXPECT_EQ(std::get<std::string>(replies.got[0]), "Applying the graph failed: worker panicked");
  EXPECT_FALSE(node(app.node_graph, b.sink).disabled);
}

std::shared_ptr<core::TerrainProject> raised(const core::TerrainProject& p) {
  auto c = std::make_shared<core::TerrainProject>(p.clone().value());
  c->set_height_at(5, c->height_at(5) + 3.0f);
  return c;
}

TEST(NodeBake, LostWritesAreAdoptedButReportedAsPartial) {
  BakeFixture b;
  QuarrendApp& app = *b.f.app;
  Replies replies;
  app.agent_calls.job = McpJobWait{std::nullopt, replies.sender(), McpJob::NodeBake, "nodes_bake"};
  auto copy = raised(*app.project);
  auto diff = std::make_shared<std::optional<core::UndoDiff>>(core::UndoDiff::compute(*app.project, *copy));
  start_fake(app, [copy, diff](io::Progress&) -> Result<BakeOutput> {
    BakeOutput out{copy, true, std::move(*diff)};
    out.lost_writes = 7;
    return out;
  }, {b.sink});
  ASSERT_TRUE(b.finish());
  EXPECT_EQ(app.project.get(), copy.get());
  EXPECT_EQ(app.status, "Node graph applied; 7 cells could not be written");
  ASSERT_EQ(replies.got.size(), 1u);
  EXPECT_NE(reply_text(replies.got[0]).find("7 cells could not be written"), std::string::npos);
}

TEST(NodeBake, ChangeWithoutDifferenceRecordsNoSinksUnderAnOlderStep) {
  BakeFixture b;
  QuarrendApp& app = *b.f.app;
  // An earlier edit's step is the newest in the history.
  app.undo.push(core::UndoDiff::compute(*app.project, *raised(*app.project)).value());
  const uint64_t older = *app.undo.last_id();
  auto copy = raised(*app.project);
  start_fake(app, [copy](io::Progress&) -> Result<BakeOutput> { return BakeOutput{copy, true, std::nullopt}; },
             {b.sink});
  ASSERT_TRUE(b.finish());
  EXPECT_EQ(app.project.get(), copy.get());
  EXPECT_TRUE(node(app.node_graph, b.sink).disabled);
  EXPECT_FALSE(app.nodes_ui.baked_sinks.contains(older));
}

TEST(NodeBake, ReplacedGraphForgetsBakedSinks) {
  BakeFixture b;
  QuarrendApp& app = *b.f.app;
  spawn_bake_job(app, std::nullopt);
  ASSERT_TRUE(b.finish());
  ASSERT_EQ(app.nodes_ui.baked_sinks.size(), 1u);
  const uint64_t step = app.nodes_ui.baked_sinks.begin()->first;
  // A new project brings a graph of its own; its nodes may reuse the ids.
  app.adopt_new_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 48).value()));
  EXPECT_TRUE(app.nodes_ui.baked_sinks.empty());
  core::NodeGraph& g = app.node_graph;
  g.next_id = b.sink;
  const uint32_t other = add(g, core::kinds::ApplyMaterial{1});
  ASSERT_EQ(other, b.sink);
  g.nodes.back().disabled = true;
  sync_baked_sinks(app, app.nodes_ui.baked_sinks, step, false);
  EXPECT_TRUE(node(g, other).disabled);
}

TEST(NodeBake, SyncBakedSinksFollowsOnlyItsStep) {
  test::AppFixture f;
  core::NodeGraph& g = f.app->node_graph;
  const uint32_t a = add(g, core::kinds::ApplyMaterial{1});
  const uint32_t c = add(g, core::kinds::ApplyCover{});
  const BakedSinkMap baked{{3, {a}}};
  f.app->node_inputs_changed = false;
  sync_baked_sinks(*f.app, baked, 4, true);  // another step
  sync_baked_sinks(*f.app, baked, std::nullopt, true);
  EXPECT_FALSE(node(g, a).disabled);
  EXPECT_FALSE(f.app->node_inputs_changed);
  sync_baked_sinks(*f.app, baked, 3, true);
  EXPECT_TRUE(node(g, a).disabled);
  EXPECT_FALSE(node(g, c).disabled);
  EXPECT_TRUE(f.app->node_inputs_changed);
  sync_baked_sinks(*f.app, baked, 3, false);
  EXPECT_FALSE(node(g, a).disabled);
}

TEST(NodeBake, FrameSinksKeepWiredEnabledSinksOfNestedFramesWithExport) {
  core::NodeGraph g;
  const uint32_t src = add(g, core::kinds::Altitude{0, 10});
  const uint32_t mat = add(g, core::kinds::ApplyMaterial{1});
  const uint32_t unwired = add(g, core::kinds::ApplyCover{});
  const uint32_t off = add(g, core::kinds::ApplyBiome{});
  const uint32_t exp = add(g, core::kinds::ExportHeightmap{});
  const uint32_t outside = add(g, core::kinds::ApplyHeight{});
  wire(g, src, mat);
  wire(g, src, off);
  wire(g, src, exp);
  wire(g, src, outside);
  g.nodes[3].disabled = true;
  const uint32_t outer = g.add_frame("a", {0, 0}, {10, 10}, {src, mat, unwired, off}, std::nullopt).value();
  const uint32_t inner = g.add_frame("b", {0, 0}, {10, 10}, {exp}, outer).value();
  EXPECT_EQ(frame_sinks(g, outer), (std::vector<uint32_t>{mat, exp}));
  EXPECT_EQ(frame_sinks(g, inner), (std::vector<uint32_t>{exp}));
  // The whole-graph list never holds the export, and does not look at wires.
  EXPECT_EQ(default_bake_sinks(g), (std::vector<uint32_t>{mat, unwired, outside}));
}

TEST(NodeBake, ApplyGroupWithNothingToBakeStartsNoJob) {
  BakeFixture b;
  QuarrendApp& app = *b.f.app;
  const uint32_t frame = app.node_graph.add_frame("f", {0, 0}, {1, 1}, {b.loose}, std::nullopt).value();
  bake_frame(app, frame);
  EXPECT_FALSE(app.jobs.bake.has_value());
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
