#include "app/panels/scripts_panel/script_nodes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/panels/nodes_panel/body/script_nodes_support.hpp"
#include "app/panels/scripts_panel/fake_passes.hpp"
#include "core/node_eval/fingerprint.hpp"
#include "support/fake_app_host.hpp"
#include "support/small_map.hpp"

namespace quarrend::app::scripts_panel {
namespace {

namespace si = core::script_input;
namespace pk = scripting::param_kind;
namespace pv = scripting::param_value;
using core::LayerPick;
using K = core::NodeKindIndex;
using nodes_panel::ScriptIterations;
using nodes_panel::ScriptNodeState;
using nodes_panel::ScriptRequests;
using nodes_panel::ScriptResultState;
using namespace test::script_nodes;

// ---- runs -------------------------------------------------------------------------------------------

// The node test script: every kind of input, a map and a colour output; it raises the terrain by
// its "amount" and answers the amount plus the count in every cell of "field".
constexpr std::string_view kAllParams = R"(
  #{ id: "amount", "type": "float", min: 0.0, max: 10.0, value: 2.0 },
  #{ id: "count", "type": "int", min: 0, max: 5, value: 1 },
  #{ id: "base", "type": "map2d" },
  #{ id: "tint", "type": "color", value: [10, 20, 30] },
  #{ id: "mode", "type": "choice", options: ["a", "b", "c"], value: 1 },
  #{ id: "where", "type": "layer", layer_type: "biome" })";
constexpr std::string_view kOutputs = R"(#{ id: "field", "type": "map2d" }, #{ id: "tint_out", "type": "color" })";
constexpr std::string_view kApply = R"(
  let out = new_map2d(map.width(), map.height());
  for z in 0..map.height() {
    for x in 0..map.width() {
      out.set(x, z, p.amount + p.count);
      map.add_height(x, z, p.amount);
    }
  }
  map.set_output("field", out);
  map.set_output_color("tint_out", 1, 2, 3);)";

struct NodeRuns {
  AppContext ctx;
  scripts_panel::ScriptsState s;
  scripts_panel::ScriptDeps deps;
  test::FakePasses fake;
  scripting::ScriptEngine engine = quiet_engine();
  uint32_t node = 0;

  explicit NodeRuns(std::string_view meta = "name: \"Node test\", iterative: true") {
    test::english_context(ctx, test::flat_project(4, 4, 64.0f));
    s.scripts.push_back(load(engine, "other.rhai", "name: \"Other\"", "", ""));
    s.scripts.push_back(load(engine, "node.rhai", meta, kAllParams, kOutputs, kApply));
    node = put_script(ctx.node_graph, "node.rhai");
    EXPECT_TRUE(nodes_panel::sync_script_node(ctx.node_graph, s.scripts, node));
  }
  core::kinds::Script& script() { return script_of(ctx.node_graph, node); }
  void run() { run_script_node(ctx, s, deps, node); }
  void frame() { scripts_panel::step_script_job(ctx, s, deps); }
  ScriptNodeState state() const { return script_node_state(ctx, s, node); }
  void request(ScriptRequests req) { carry_out_script_requests(ctx, s, deps, node, req); }
  // A run of `passes` fake passes, paused while its first pass runs.
  void run_paused(uint32_t passes) {
    s.start_pass = fake.starter();
    script().iterations = passes;
    run();
    request({.pause_resume = ScriptRequests::PauseResume::Pause});
  }
  // Steps frames until the real pass of the job slot reports back.
  void finish_real_pass() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ctx.jobs.script && std::chrono::steady_clock::now() < deadline) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(ctx.jobs.script) << "the pass did not end";
  }
  const core::ScriptResultEntry* entry() const {
    const auto it = ctx.script_results->entries.find(node);
    return it == ctx.script_results->entries.end() ? nullptr : &it->second;
  }
};

TEST(RunScriptNode, ARealRunIsFreshUntilAnInputChangesAndFormsOneUndoStep) {
  NodeRuns r("name: \"Node test\"");
  EXPECT_EQ(r.script().inputs.size(), 6u);
  EXPECT_EQ(r.script().outputs.size(), 2u);
  EXPECT_EQ(r.state().result, ScriptResultState::NeverRun);

  r.run();
  ASSERT_TRUE(r.ctx.jobs.script.has_value());
  EXPECT_TRUE(r.state().busy);
  EXPECT_EQ(r.s.selected_script, 1u) << "the Scripts tab shows the node's script";
  r.finish_real_pass();
  EXPECT_FALSE(r.s.script_run);
  EXPECT_EQ(r.s.script_message, "Script 'Node test' applied.");
  ASSERT_NE(r.entry(), nullptr);
  EXPECT_EQ(r.entry()->revision, 1u);
  const core::ScriptOutputValue& field = r.entry()->outputs.at("field");
  EXPECT_EQ(field.width, 4u);
  EXPECT_EQ(std::get<core::NodeValue::Scalar>(field.value->v), std::vector<float>(16, 3.0f)) << "amount 2 + count 1";
  EXPECT_EQ(std::get<core::NodeValue::Color>(r.entry()->outputs.at("tint_out").value->v),
            (core::NodeValue::Color{1, 2, 3}));
  EXPECT_FLOAT_EQ(r.ctx.project->height_at(5), 66.0f);
  EXPECT_EQ(r.ctx.undo.undo_count(), 1u);
  EXPECT_EQ(r.state().result, ScriptResultState::Fresh);

  std::get<si::Float>(r.script().inputs[0].kind).value = 4.0;
  EXPECT_EQ(r.state().result, ScriptResultState::Stale);
  r.run();
  r.finish_real_pass();
  EXPECT_EQ(r.state().result, ScriptResultState::Fresh);
  EXPECT_EQ(r.entry()->revision, 2u);
  EXPECT_FLOAT_EQ(r.ctx.project->height_at(5), 70.0f);
  EXPECT_EQ(r.ctx.undo.undo_count(), 2u) << "one step per run";
  ASSERT_TRUE(r.ctx.undo.undo(*r.ctx.project));
  EXPECT_FLOAT_EQ(r.ctx.project->height_at(5), 66.0f);

  // The script edited on disk and loaded again: the stored results are stale.
  r.s.scripts[1] = load(r.engine, "node.rhai", "name: \"Node test\"", kAllParams, kOutputs,
                        std::string(kApply) + "\n  // tuned");
  EXPECT_EQ(r.state().result, ScriptResultState::Stale);
}

// The same run paused, stepped and stopped with the real engine: two passes of the script made,
// one undo step for both.
TEST(RunScriptNode, TheRealEnginesPassesArePausedSteppedAndStopped) {
  NodeRuns r;
  r.script().iterations = 5;
  r.run();
  r.request({.pause_resume = ScriptRequests::PauseResume::Pause});
  r.finish_real_pass();
  ASSERT_TRUE(r.s.script_run);
  EXPECT_EQ(r.state().progress, (ScriptIterations{1, 5, true}));
  r.request({.step = true});
  ASSERT_TRUE(r.ctx.jobs.script);
  r.finish_real_pass();
  EXPECT_EQ(r.state().progress, (ScriptIterations{2, 5, true}));
  EXPECT_EQ(r.state().result, ScriptResultState::Fresh);
  r.request({.stop = true});
  EXPECT_FALSE(r.s.script_run);
  EXPECT_FLOAT_EQ(r.ctx.project->height_at(3), 68.0f) << "two passes of +2";
  ASSERT_EQ(r.ctx.undo.undo_count(), 1u);
  ASSERT_TRUE(r.ctx.undo.undo(*r.ctx.project));
  EXPECT_FLOAT_EQ(r.ctx.project->height_at(3), 64.0f);
}

TEST(RunScriptNode, InputsReachTheScriptWiredOrAsStored) {
  NodeRuns r;
  r.s.start_pass = r.fake.starter();
  core::NodeGraph& g = r.ctx.node_graph;
  // Port order: amount 0, count 1, base 2, tint 3 (mode and where have no port).
  const uint32_t half = put(g, core::NodeKind{core::kinds::Constant{2.5f}});
  const uint32_t everywhere = put(g, K::Everywhere);
  ASSERT_TRUE(g.connect(half, 0, r.node, 1));
  ASSERT_TRUE(g.connect(everywhere, 0, r.node, 2));
  std::get<si::Choice>(r.script().inputs[4].kind).value = 2;
  std::get<si::Layer>(r.script().inputs[5].kind).value = 3;
  r.run();
  ASSERT_EQ(r.fake.started.size(), 1u);
  const scripting::ScriptRunInputs& in = r.fake.last().inputs;
  ASSERT_EQ(in.values.size(), 6u);
  EXPECT_EQ(in.values[0], scripting::ParamValue(2.0)) << "unwired: the stored value";
  EXPECT_EQ(in.values[1], scripting::ParamValue(int64_t{3})) << "2.5 rounds half away from zero";
  const auto& base = std::get<pv::Map2d>(in.values[2]);
  ASSERT_TRUE(base.grid);
  EXPECT_EQ(*base.grid, std::vector<float>(16, 1.0f)) << "a mask at full resolution";
  EXPECT_EQ(in.values[3], scripting::ParamValue(pv::Color{10, 20, 30}));
  EXPECT_EQ(in.values[4], scripting::ParamValue(pv::Choice{2}));
  EXPECT_EQ(in.values[5], scripting::ParamValue(pv::Layer{LayerPick::Biome, 3}));
  EXPECT_EQ(in.params[1].kind, scripting::ParamKind(pk::Int{true, 0, 5, 3})) << "the range stays with the value";
  EXPECT_EQ(r.s.script_run->fingerprint, core::nodes::script_fingerprint(r.s.scripts[1].source, r.script().inputs));
}

TEST(RunScriptNode, RefusalsStartNothing) {
  struct Case {
    std::string what;
    std::function<void(NodeRuns&)> arrange;
    std::string status;
  };
  const Case cases[] = {
      {"during a bake", [](NodeRuns& r) { r.ctx.jobs.bake.emplace(); }, ""},
      {"during a run", [](NodeRuns& r) { r.s.script_run.emplace(); }, ""},
      {"during a world export", [](NodeRuns& r) { r.ctx.jobs.world_export.emplace(); }, ""},
      {"on an empty map", [](NodeRuns& r) { r.ctx.project = test::flat_project(0, 0, 0.0f); }, ""},
      {"without its script", [](NodeRuns& r) { r.script().file = "gone.rhai"; }, "Script not found"},
  };
  for (const Case& c : cases) {
    NodeRuns r;
    r.s.start_pass = r.fake.starter();
    c.arrange(r);
    r.run();
    EXPECT_TRUE(r.fake.started.empty()) << c.what;
    EXPECT_EQ(r.ctx.status, c.status) << c.what;
  }
}

TEST(RunScriptNode, TheMemoryCheckCountsTheWiredMaps) {
  for (const bool wired : {false, true}) {
    NodeRuns r;
    r.s.start_pass = r.fake.starter();
    if (wired) {
      const uint32_t src = put(r.ctx.node_graph, K::Everywhere);
      ASSERT_TRUE(r.ctx.node_graph.connect(src, 0, r.node, 2));
    }
    // Room for a copy of the 16 cells (9 bytes each) but not for a map field beside it.
    static_cast<test::FakeServices&>(*r.ctx.services).ram = core::planes::MemFigures{1 << 20, 16 * 9 * 5 / 4 + 8};
    r.run();
    EXPECT_EQ(r.fake.started.size(), wired ? 0u : 1u) << wired;
    EXPECT_EQ(r.ctx.message.has_value(), wired) << "the low-memory message";
  }
}

TEST(RunScriptNode, FivePassesArePausedSteppedAndStoppedAsOneUndoStep) {
  NodeRuns r;
  r.s.start_pass = r.fake.starter();
  r.script().iterations = 5;
  r.run();
  ASSERT_EQ(r.state().progress, (ScriptIterations{0, 5, false}));
  r.request({.pause_resume = ScriptRequests::PauseResume::Pause});
  EXPECT_EQ(r.fake.started.size(), 1u) << "a pause never interrupts the running pass";
  r.fake.finish(test::raise_by(1.0f));
  r.frame();
  EXPECT_EQ(r.state().progress, (ScriptIterations{1, 5, true}));
  EXPECT_TRUE(r.s.script_run->waiting);
  EXPECT_EQ(r.fake.started.size(), 1u) << "nothing starts while paused";
  EXPECT_FALSE(r.state().busy) << "another node may run while this run waits";

  r.request({.step = true});
  ASSERT_EQ(r.fake.started.size(), 2u);
  r.request({.step = true});
  EXPECT_EQ(r.fake.started.size(), 2u) << "no step while a pass runs";
  r.fake.finish(test::raise_by(1.0f));
  r.frame();
  EXPECT_EQ(r.state().progress, (ScriptIterations{2, 5, true})) << "still paused after a step";
  EXPECT_EQ(r.entry()->revision, 2u) << "results are stored after every pass";

  r.request({.stop = true});
  EXPECT_FALSE(r.s.script_run);
  EXPECT_FALSE(r.state().progress);
  EXPECT_FLOAT_EQ(r.ctx.project->height_at(0), 66.0f);
  EXPECT_EQ(r.ctx.undo.undo_count(), 1u);
  ASSERT_TRUE(r.ctx.undo.undo(*r.ctx.project));
  EXPECT_FLOAT_EQ(r.ctx.project->height_at(0), 64.0f) << "one step holds both passes";
}

TEST(RunScriptNode, ResumeStartsTheNextPassAndStopDuringAPassCancelsIt) {
  NodeRuns r;
  r.run_paused(5);
  r.fake.finish();
  r.frame();
  r.request({.pause_resume = ScriptRequests::PauseResume::Resume});
  EXPECT_EQ(r.fake.started.size(), 2u);
  EXPECT_FALSE(r.s.script_run->paused);
  r.request({.stop = true});
  EXPECT_TRUE(r.fake.last().progress->is_cancelled());
  EXPECT_TRUE(r.s.script_run) << "the run ends when the pass reports back";
}

TEST(RunScriptNode, AResumeWhileAPassRunsOnlyClearsThePauseAndTheNextPassFollowsIt) {
  NodeRuns r;
  r.run_paused(3);
  r.request({.pause_resume = ScriptRequests::PauseResume::Resume});
  EXPECT_EQ(r.fake.started.size(), 1u);
  EXPECT_FALSE(r.s.script_run->paused);
  r.fake.finish();
  r.frame();
  EXPECT_EQ(r.fake.started.size(), 2u) << "the pass that reported back is followed by the next";
}

TEST(RunScriptNode, AStopWhilePausedOfAScriptWithoutUndoEmptiesTheHistory) {
  NodeRuns r("name: \"N\", iterative: true, undo: false");
  auto raised = std::make_shared<core::TerrainProject>(r.ctx.project->clone().value());
  raised->set_height_at(0, 70.0f);
  r.ctx.undo.push(core::UndoDiff::compute(*r.ctx.project, *raised).value());
  r.ctx.project = raised;
  r.run_paused(4);
  r.fake.finish(test::raise_by(1.0f));
  r.frame();
  ASSERT_TRUE(r.s.script_run && r.s.script_run->waiting);
  r.request({.stop = true});
  EXPECT_FALSE(r.s.script_run);
  EXPECT_TRUE(r.ctx.undo.empty());
  EXPECT_FLOAT_EQ(r.ctx.project->height_at(1), 65.0f) << "the pass made stays";
}

TEST(RunScriptNode, OnlyAnIterativeScriptRunsSeveralPasses) {
  for (const bool iterative : {true, false}) {
    NodeRuns r(iterative ? "name: \"N\", iterative: true" : "name: \"N\"");
    r.s.start_pass = r.fake.starter();
    r.script().iterations = 5;
    r.run();
    EXPECT_EQ(r.s.script_run->passes, iterative ? 5u : 1u);
    EXPECT_EQ(r.state().iterative, iterative);
  }
}

TEST(ScriptNodeState, ProgressShowsOnTheRunningNodeOnlyAndAScriptWithoutUndoSaysSo) {
  NodeRuns r("name: \"N\", iterative: true, undo: false");
  r.s.start_pass = r.fake.starter();
  const uint32_t other = put_script(r.ctx.node_graph, "other.rhai");
  r.script().iterations = 3;
  r.run();
  EXPECT_TRUE(r.state().not_undoable);
  EXPECT_TRUE(r.state().progress);
  const ScriptNodeState b = script_node_state(r.ctx, r.s, other);
  EXPECT_FALSE(b.progress);
  EXPECT_TRUE(b.busy);
  EXPECT_TRUE(b.found);
  EXPECT_FALSE(b.not_undoable);
  EXPECT_EQ(b.result, ScriptResultState::NeverRun) << "no outputs: no result line";
  EXPECT_EQ(b.choices.size(), 2u);
}

}  // namespace
}  // namespace quarrend::app::scripts_panel
