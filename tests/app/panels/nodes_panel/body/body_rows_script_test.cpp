// A Script node's body driven as a user drives it: the script picked from its combo box brings its
// rows, a wired port input loses its row, Run starts a pass, and the pass counter's buttons steer
// the run.
#include <gtest/gtest.h>

#include <limits>

#include "app/panels/scripts_panel/fake_passes.hpp"
#include "app/panels/scripts_panel/script_nodes.hpp"
#include "app/panels/scripts_panel/script_runs.hpp"
#include "app/panels/scripts_panel/state.hpp"
#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "body_harness.hpp"
#include "scripting/script_engine.hpp"
#include "support/small_map.hpp"

namespace quarrend::app::nodes_panel {
namespace {

constexpr std::string_view kLift = R"(
fn meta() { #{ name: "Lift", iterative: true } }
fn params() { [ #{ id: "amount", label: "Amount", "type": "float", min: 0.0, max: 10.0, value: 2.0 },
               #{ id: "mode", label: "Mode", "type": "choice", options: ["soft", "hard"], value: 0 } ] }
fn outputs() { [ #{ id: "o", "type": "map2d" } ] }
fn apply(map, p) { }
)";

struct ScriptBody {
  test::BodyHarness h;
  quarrend::test::FakePasses fake;
  scripts_panel::ScriptsState tab;  // the Scripts tab's record, through which the node's runs go
  ScriptBody() {
    h.ctx.replace_project(quarrend::test::flat_project(8, 8, 64.0f));
    scripting::ScriptEngine engine = scripting::ScriptEngine::make();
    tab.scripts = {engine.load_source("lift.rhai", kLift)};
    tab.start_pass = fake.starter();
    h.sources.scripts = &tab.scripts;
    h.sources.script_state = [this](uint32_t id) { return scripts_panel::script_node_state(h.ctx, tab, id); };
    h.sources.script_requests = [this](uint32_t id, const ScriptRequests& req) {
      if (req.sync) ++syncs;
      scripts_panel::carry_out_script_requests(h.ctx, tab, {}, id, req);
    };
    h.add(core::new_node_kind(core::NodeKindIndex::Script));
  }
  core::kinds::Script& script() { return std::get<core::kinds::Script>(h.edited().kind.params); }
  std::string combo() const { return "nscript#" + std::to_string(h.node); }
  int syncs = 0;  // sync requests carried out
};

TEST(ScriptRows, APickedScriptBringsItsRowsAndAWiredPortHidesItsRow) {
  ScriptBody b;
  b.h.idle();
  EXPECT_FALSE(b.h.drawn("Amount"));
  b.h.pick(b.combo(), "Lift");
  EXPECT_TRUE(b.h.any_changed);
  EXPECT_EQ(b.script().file, "lift.rhai");
  EXPECT_EQ(b.script().inputs.size(), 2u);
  b.h.idle();
  EXPECT_TRUE(b.h.drawn("Amount"));
  EXPECT_TRUE(b.h.drawn("Iterations")) << "an iterative script asks for its passes";
  b.h.pick("nschoice#" + std::to_string(b.h.node), "hard");
  EXPECT_EQ(std::get<core::script_input::Choice>(b.script().inputs[1].kind).value, 1u);
  b.h.wire(0);
  b.h.idle();
  EXPECT_FALSE(b.h.drawn("Amount")) << "the wire gives the value";
  EXPECT_TRUE(b.h.drawn("nschoice#" + std::to_string(b.h.node))) << "a choice has no port";
}

TEST(ScriptRows, PickingTheChosenScriptAgainStillAsksForASync) {
  ScriptBody b;
  b.h.pick(b.combo(), "Lift");
  ASSERT_EQ(b.syncs, 1);
  b.h.any_changed = false;
  b.h.pick(b.combo(), "Lift");
  EXPECT_EQ(b.syncs, 2);
  EXPECT_TRUE(b.h.any_changed);
}

// Float "a", Map2d "m" and Int "b" are ports 0, 1 and 2: a wire on the map hides no row, a wire on
// port 2 hides the row of "b"; the flag has no port and is drawn whatever the wires.
constexpr std::string_view kThreePorts = R"(
fn meta() { #{ name: "Three" } }
fn params() { [ #{ id: "a", label: "A", "type": "float", min: 0.0, max: 1.0 },
               #{ id: "flag", label: "Flag", "type": "bool" },
               #{ id: "m", label: "M", "type": "map2d" },
               #{ id: "b", label: "B", "type": "int", min: 0, max: 9 } ] }
fn outputs() { [ ] }
fn apply(map, p) { }
)";

TEST(ScriptRows, PortsCountOnlyThePortKindsAndAWireHidesOnlyItsOwnRow) {
  struct Case {
    std::vector<uint8_t> wired;
    bool a, b;  // rows drawn
  };
  const Case cases[] = {{{}, true, true}, {{1}, true, true}, {{2}, true, false}, {{0, 1, 2}, false, false}};
  for (const Case& c : cases) {
    ScriptBody body;
    scripting::ScriptEngine engine = scripting::ScriptEngine::make();
    body.tab.scripts = {engine.load_source("three.rhai", kThreePorts)};
    body.script().file = "three.rhai";
    body.h.idle();  // the node follows its script
    ASSERT_EQ(body.script().inputs.size(), 4u);
    for (uint8_t port : c.wired) body.h.wire(port);
    body.h.idle();
    EXPECT_EQ(body.h.drawn("A"), c.a) << c.wired.size();
    EXPECT_EQ(body.h.drawn("B"), c.b) << c.wired.size();
    EXPECT_TRUE(body.h.drawn("Flag")) << c.wired.size();
    EXPECT_FALSE(body.h.drawn("M")) << "a map has no row";
  }
}

TEST(ScriptRows, AnIntWithoutRangeOverTheWholeI64RangeDragsFreely) {
  ScriptBody b;
  b.script().file = "kept.rhai";  // not loaded: the node keeps its stored declarations
  b.script().inputs = {{"n", "N",
                        core::script_input::Int{std::numeric_limits<int64_t>::min(),
                                                std::numeric_limits<int64_t>::max(), false, 0}}};
  b.h.drag("N", 40.0f);
  const auto& n = std::get<core::script_input::Int>(b.script().inputs[0].kind);
  EXPECT_GT(n.value, 0);
  EXPECT_EQ(n.min, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(n.max, std::numeric_limits<int64_t>::max());
}

// Two Script nodes side by side with a Choice at the same place: each combo box is its node's own.
TEST(ScriptRows, TwoNodesChoicesAreIndependent) {
  ScriptBody b;
  b.script().file = "lift.rhai";
  b.h.beside = {b.h.ctx.node_graph.add_node_copy(b.h.edited(), {300.0f, 0.0f}).value()};
  b.h.idle();
  const uint32_t other = b.h.beside[0];
  b.h.pick("nschoice#" + std::to_string(other), "hard");
  const auto choice_of = [&](uint32_t id) {
    for (const core::Node& n : b.h.ctx.node_graph.nodes) {
      if (n.id != id) continue;
      const core::kinds::Script& script = std::get<core::kinds::Script>(n.kind.params);
      return std::get<core::script_input::Choice>(script.inputs[1].kind).value;
    }
    return uint64_t{99};
  };
  EXPECT_EQ(choice_of(other), 1u);
  EXPECT_EQ(choice_of(b.h.node), 0u);
}

TEST(ScriptRows, RunStartsAPassAndTheCountersButtonsSteerTheRun) {
  ScriptBody b;
  b.script().file = "lift.rhai";
  b.script().iterations = 3;
  b.h.click("Run");
  ASSERT_EQ(b.fake.started.size(), 1u);
  b.h.idle();
  EXPECT_FALSE(b.h.drawn("Run")) << "a run of several passes shows its counter instead";
  b.h.click("Pause");
  EXPECT_TRUE(b.tab.script_run->paused);
  b.fake.finish();
  scripts_panel::step_script_job(b.h.ctx, b.tab, {});
  b.h.click("Step");
  EXPECT_EQ(b.fake.started.size(), 2u);
  b.h.click("Stop");
  EXPECT_TRUE(b.fake.last().progress->is_cancelled());
}

// In the node's own body, at its smallest width, the counter's buttons all show whole in every
// language: in German "Einzelschritt" and "Stoppen" move to a second line rather than past the edge.
TEST(ScriptRows, TheCountersButtonsFitTheNodeInEveryLanguage) {
  for (const char* lang : {"en", "fr", "de", "es"}) {
    ScriptBody b;
    b.h.ctx.locale = core::localization::Locale::from_lang(lang);
    b.script().file = "lift.rhai";
    b.script().iterations = 3;
    b.h.idle();
    const core::Node& n = b.h.edited();
    const uint32_t extra = math_extra_rows(b.h.ctx.node_graph, n);
    const Vec2 box = node_size(n.kind, extra, std::nullopt, std::nullopt);
    const auto [lo, hi] = body_rect(ImVec2(0, 0), ImVec2(box[0], box[1]), 1.0f, body_rows(n.kind, extra), false);
    b.h.size = ImVec2(hi.x - lo.x, hi.y - lo.y);
    const std::string run = b.h.ctx.locale.get("scripts.run").str();
    b.h.idle();
    b.h.click(run);
    ASSERT_EQ(b.fake.started.size(), 1u) << lang;
    b.h.idle();
    for (const char* key : {"scripts.iter_pause", "scripts.iter_step", "scripts.iter_stop"}) {
      const std::string label = b.h.ctx.locale.get(key).str();
      const auto c = widgets::find_named(label);
      ASSERT_TRUE(c) << lang << " " << label;
      EXPECT_GE(c->min.x, b.h.body_min().x) << lang << " " << label;
      EXPECT_LE(c->max.x, b.h.body_max().x) << lang << " " << label << " passes the body's right edge";
      EXPECT_LE(c->max.y, b.h.body_max().y) << lang << " " << label << " passes the body's bottom";
    }
  }
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
