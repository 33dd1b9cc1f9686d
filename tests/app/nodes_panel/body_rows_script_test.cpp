// A Script node's body driven as a user drives it: the script picked from its combo box brings its
// rows, a wired port input loses its row, Run starts a pass, and the pass counter's buttons steer
// the run.
#include <gtest/gtest.h>

#include "app/quarrend_app.hpp"
#include "app/scripts_panel/fake_passes.hpp"
#include "app/scripts_panel/script_nodes.hpp"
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
  ScriptBody() {
    h.app.replace_project(quarrend::test::flat_project(8, 8, 64.0f));
    scripting::ScriptEngine engine = scripting::ScriptEngine::make();
    h.app.scripts_tab.scripts = {engine.load_source("lift.rhai", kLift)};
    h.app.scripts_tab.start_pass = fake.starter();
    QuarrendApp& app = h.app;
    h.sources.scripts = &app.scripts_tab.scripts;
    h.sources.script_state = [&app](uint32_t id) { return scripts_panel::script_node_state(app, app.scripts_tab, id); };
    h.sources.script_requests = [&app](uint32_t id, const ScriptRequests& req) {
      scripts_panel::carry_out_script_requests(app, app.scripts_tab, {}, id, req);
    };
    h.add(core::new_node_kind(core::NodeKindIndex::Script));
  }
  core::kinds::Script& script() { return std::get<core::kinds::Script>(h.edited().kind.params); }
  std::string combo() const { return "nscript#" + std::to_string(h.node); }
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

TEST(ScriptRows, RunStartsAPassAndTheCountersButtonsSteerTheRun) {
  ScriptBody b;
  b.script().file = "lift.rhai";
  b.script().iterations = 3;
  b.h.click("Run");
  ASSERT_EQ(b.fake.started.size(), 1u);
  b.h.idle();
  EXPECT_FALSE(b.h.drawn("Run")) << "a run of several passes shows its counter instead";
  b.h.click("Pause");
  EXPECT_TRUE(b.h.app.scripts_tab.script_run->paused);
  b.fake.finish();
  scripts_panel::step_script_job(b.h.app, b.h.app.scripts_tab, {});
  b.h.click("Step");
  EXPECT_EQ(b.fake.started.size(), 2u);
  b.h.click("Stop");
  EXPECT_TRUE(b.fake.last().progress->is_cancelled());
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
