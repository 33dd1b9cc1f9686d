// The script tools: parameters to and from JSON as tables, the listing of a real scripts folder,
// the refusals of a run (which change nothing), the values and iterations a run starts with, and
// runs through the agent step until they end: a real raise_all, and passes the test ends itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/panels/nodes_panel/body/script.hpp"
#include "app/panels/nodes_panel/body/script_nodes_support.hpp"
#include "app/quarrend_app.hpp"
#include "app/panels/scripts_panel/fake_passes.hpp"
#include "core/codec/json_writer.hpp"
#include "mcp/app/scripts.hpp"
#include "scripting/script_engine.hpp"
#include "support/app_fixture.hpp"
#include "support/small_map.hpp"
#include "support/tool_calls.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
namespace pk = scripting::param_kind;
namespace pv = scripting::param_value;
using core::json::Value;
using scripting::ParamSpec;
using scripting::ParamValue;
using test::error_of;
using test::json;
using test::json_of;
using test::member;
using test::text_at;

// ---- parameters to and from JSON ---------------------------------------------------------------------

TEST(ScriptParamJson, EveryKindDescribesItsOwnKeys) {
  struct Case {
    ParamSpec spec;
    const char* expected;
  };
  // A choice keeps its default as an index but describes it by name: 1 gives "high", while 2 lies
  // past the two options and gives null. A layer has no default to describe, and a map2d carries a
  // note in its place.
  const Case cases[] = {
      {{"n", "Count", pk::Int{true, -2, 10, 3}}, R"({"id":"n","label":"Count","kind":"int","min":-2,"max":10,"default":3})"},
      {{"f", "f", pk::Float{true, -1.5, 2.5, 0.5}}, R"({"id":"f","label":"f","kind":"float","min":-1.5,"max":2.5,"default":0.5})"},
      {{"b", "B", pk::Bool{true}}, R"({"id":"b","label":"B","kind":"bool","default":true})"},
      {{"t", "T", pk::Text{"hi"}}, R"({"id":"t","label":"T","kind":"text","default":"hi"})"},
      {{"c", "C", pk::Choice{1, {"low", "high"}}}, R"({"id":"c","label":"C","kind":"choice","options":["low","high"],"default":"high"})"},
      {{"c", "C", pk::Choice{2, {"low", "high"}}}, R"({"id":"c","label":"C","kind":"choice","options":["low","high"],"default":null})"},
      {{"l", "L", pk::Layer{core::LayerPick::Cover}}, R"({"id":"l","label":"L","kind":"layer","pick":"cover"})"},
      {{"l", "L", pk::Layer{core::LayerPick::Any}}, R"({"id":"l","label":"L","kind":"layer","pick":"any"})"},
      {{"k", "K", pk::Color{10, 0, 255}}, R"({"id":"k","label":"K","kind":"color","default":[10,0,255]})"},
      {{"m", "M", pk::Map2d{}},
       R"({"id":"m","label":"M","kind":"map2d","note":"Filled from the tool's active constraints, not settable here."})"},
  };
  // The expected text is parsed first, so that values are compared and the spacing of the JSON
  // does not matter.
  for (const Case& c : cases) EXPECT_EQ(mcp::scripts::param_json(c.spec), json(c.expected)) << c.expected;
}

TEST(ScriptParamValue, ValuesAreConvertedByKindOrRefusedWithTheAgentsText) {
  const ParamSpec count{"count", "Count", pk::Int{true, 0, 10, 3}};
  const ParamSpec amount{"amount", "Amount", pk::Float{true, -1.0, 2.5, 0.0}};
  const ParamSpec flag{"flag", "Flag", pk::Bool{}};
  const ParamSpec title{"title", "Title", pk::Text{}};
  // "high" is there twice on purpose: the name has to give the first match, index 1, while the
  // second one can still be reached by its number, 2.
  const ParamSpec mode{"mode", "Mode", pk::Choice{0, {"low", "high", "high"}}};
  const ParamSpec paint{"paint", "Paint", pk::Layer{core::LayerPick::Material}};
  // This parameter has no category of its own, so a value has to bring one. `paint` has Material
  // to fall back on.
  const ParamSpec any{"any", "Any", pk::Layer{core::LayerPick::Any}};
  const ParamSpec tint{"tint", "Tint", pk::Color{}};
  const ParamSpec mask{"mask", "Mask", pk::Map2d{}};
  const std::string invalid_count = "Invalid value for 'count'.";
  // Holds a reference to one of the specs above, so these have to outlive the table.
  struct Case {
    const ParamSpec& spec;
    const char* value;
    std::variant<ParamValue, std::string> expected;  // the value, or the error text
  };
  // A number of the right kind is clamped (1000 to 10, -7 to 0, 99.5 to 2.5), but a wrong kind is
  // refused, not converted: 2.5 is no int and true is no float. 9223372036854775808 is one past
  // the largest int64 and is refused too, not clamped. A bare layer number takes the category of
  // its parameter, and an object may name another one. Colour parts outside 0 to 255 are refused,
  // not clamped.
  const Case cases[] = {
      {count, "1000", ParamValue(int64_t{10})},
      {count, "-7", ParamValue(int64_t{0})},
      {count, "2.5", invalid_count},
      {count, "\"4\"", invalid_count},
      {count, "9223372036854775808", invalid_count},
      {amount, "2", ParamValue(2.0)},
      {amount, "99.5", ParamValue(2.5)},
      {amount, "true", std::string("Invalid value for 'amount'.")},
      {flag, "true", ParamValue(true)},
      {flag, "1", std::string("Invalid value for 'flag'.")},
      {title, "\"hello\"", ParamValue(std::string("hello"))},
      {title, "null", std::string("Invalid value for 'title'.")},
      {mode, "2", ParamValue(pv::Choice{2})},
      {mode, "3", std::string("Invalid value for 'mode'.")},
      {mode, "-1", std::string("Invalid value for 'mode'.")},
      {mode, "\"high\"", ParamValue(pv::Choice{1})},
      {mode, "\"HIGH\"", std::string("Invalid value for 'mode'.")},
      {paint, "4", ParamValue(pv::Layer{core::LayerPick::Material, 4})},
      {paint, R"({"id": 2})", ParamValue(pv::Layer{core::LayerPick::Material, 2})},
      {paint, R"({"id": 2, "kind": "biome"})", ParamValue(pv::Layer{core::LayerPick::Biome, 2})},
      {paint, R"({"kind": "cover"})", std::string("Invalid value for 'paint'.")},
      {paint, R"({"id": 1.5})", std::string("Invalid value for 'paint'.")},
      {paint, R"({"id": 1, "kind": "bogus"})", std::string("Unknown layer category: bogus")},
      {paint, R"({"id": 1, "kind": "any"})", std::string("Unknown layer category: any")},
      {paint, "\"1\"", std::string("Invalid value for 'paint'.")},
      {any, R"({"id": 3})", std::string("Unknown layer category: any")},
      {any, "3", std::string("'any' expects {kind, id}.")},
      {any, R"({"id": 3, "kind": "annotation"})", ParamValue(pv::Layer{core::LayerPick::Annotation, 3})},
      {tint, "[1, 2, 255]", ParamValue(pv::Color{1, 2, 255})},
      {tint, "[1, 2]", std::string("Invalid value for 'tint'.")},
      {tint, "[1, 2, 256]", std::string("Invalid value for 'tint'.")},
      {tint, "[1, 2, -1]", std::string("Invalid value for 'tint'.")},
      {tint, "\"#ff0000\"", std::string("Invalid value for 'tint'.")},
      {mask, "[0, 1]", std::string("'mask' (map2d) cannot be set.")},
  };
  for (const Case& c : cases) {
    // Names the parameter and the JSON text in a failure, since all rows share the same checks.
    SCOPED_TRACE(c.spec.id + " <- " + c.value);
    Result<ParamValue> got = mcp::scripts::param_value(c.spec, json(c.value));
    // The kind of the expected value picks the check: a string row has to be refused with exactly
    // this text, any other has to convert.
    if (const auto* text = std::get_if<std::string>(&c.expected)) {
      ASSERT_FALSE(got.has_value());
      // Read after the ASSERT above, as the error is there only when the conversion failed.
      EXPECT_EQ(got.error().to_string(), *text);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().to_string();
      EXPECT_EQ(*got, std::get<ParamValue>(c.expected));
    }
  }
}

// ---- the tools ---------------------------------------------------------------------------------------

// A script of every parameter kind; iterative, so that its iterations count.
constexpr std::string_view kKindsScript = R"(
fn meta() { #{ name: "Kinds", description: "Every kind", iterative: true } }
fn params() { [
  #{ id: "count", label: "Count", "type": "int", min: 0, max: 10, value: 3 },
  #{ id: "mode", "type": "choice", options: ["low", "high"], value: 0 },
  #{ id: "tint", "type": "color", value: [10, 20, 30] },
  #{ id: "mask", "type": "map2d" },
] }
fn apply(map, p) { }
)";

// The app on a 16 × 16 map at height 64 with an agent channel into its frames; the scripts folder
// of its data folder is empty until a test writes into it.
struct ScriptTools : test::AppFixture {
  // The app comes from the base fixture and so exists before this body runs. The queue is shared:
  // call() pushes into it and the app's agent step takes calls out of it.
  ScriptTools() : queue(std::make_shared<McpCallQueue>()) {
    app->splash.show = false;
    // The flat 64 is the base of the height checks below, so a raise by 5 has to read 69.
    app->replace_project(test::flat_project(16, 16, 64.0f));
    app->agent_calls.server.emplace(queue);
    fs::create_directories(scripts());
  }
  fs::path scripts() const { return data_folder() / "scripts"; }
  // Writes the file and nothing more. The app's list changes when something reads the folder:
  // reload_scripts(), or a tool that does so itself.
  void write_script(const std::string& name, std::string_view text) { test::write_file(scripts() / name, std::string(text)); }
  // Sends the call through the agent step; `wait`: runs frames until it is answered.
  McpReply call(const std::string& tool, std::string_view args, bool wait = true) {
    // Remembers how many answers there were, so that one left from an earlier call is not taken
    // for this one.
    const size_t before = answers.size();
    // The callback keeps `this`, so the fixture has to outlive the answer. Replies are collected
    // in the order they arrive.
    queue->push(McpCall{[this](McpReply r) { answers.push_back(std::move(r)); }, tool, json(args)});
    // One frame lets the agent step pick up the call. The text returned is a placeholder, and the
    // real reply turns up later in `answers`.
    if (!wait) {
      frame();
      return McpReply(std::string("<sent>"));
    }
    // If the frames run out first, this records a failure and the marker below is returned, so the
    // caller still has a reply to check.
    EXPECT_TRUE(frames_until([&] { return answers.size() > before; })) << tool;
    return answers.size() > before ? answers.back() : McpReply(std::string("<no answer>"));
  }
  // Runs the tool directly, without the agent step.
  McpReply now(std::string_view args) { return test::run(*app, "script_run", args); }
  // The result refers into the app's list. Fetch it again after a reload, which may refill that
  // list.
  const scripting::LoadedScript& script(std::string_view file) const {
    for (const auto& s : app->scripts_tab.scripts) {
      if (s.file_name == file) return s;
    }
    ADD_FAILURE() << "no script " << file;
    return app->scripts_tab.scripts.front();
  }
  // From here on a run starts no real script: the pass is noted in `fake.started` and ends when
  // the test calls `fake.finish`. Set this before the run is started.
  void use_fake_passes() { app->scripts_tab.start_pass = fake.starter(); }

  std::shared_ptr<McpCallQueue> queue;
  std::vector<McpReply> answers;
  test::FakePasses fake;
};

TEST(ScriptListTool, AnEmptyScriptsFolderGetsTheInstalledExamplesWrittenAndListed) {
  ScriptTools f;
  ASSERT_TRUE(fs::is_empty(f.scripts()));
  // With no scripts in memory the tool has to go to the folder, finds that empty too, and writes
  // the examples before it lists them.
  f.app->scripts_tab.scripts.clear();
  const Value listed = json_of(test::run(*f.app, "script_list"));
  EXPECT_EQ(member(listed, "count"), Value(4));
  std::vector<std::string> files;
  for (const Value& s : member(listed, "scripts").as_array()) files.push_back(member(s, "file").as_string());
  // In order of file name, which is also the order the tool has to list them in.
  const std::vector<std::string> examples = {"normalize.rhai", "paint_by_altitude.rhai", "paint_color_zone.rhai",
                                             "raise_all.rhai"};
  EXPECT_EQ(files, examples);
  for (const std::string& file : examples) EXPECT_TRUE(fs::is_regular_file(f.scripts() / file)) << file;
  // raise_all.rhai is the last of the four names, so it sits at index 3.
  const Value& raise = member(listed, "scripts").as_array()[3];
  EXPECT_EQ(raise, json(R"({"file": "raise_all.rhai", "name": "Raise / lower all",
      "description": "Adds the same height to every cell of the map.", "error": null, "undoable": true,
      "iterative": false, "params": [{"id": "amount", "label": "Amount", "kind": "float", "min": -64.0,
      "max": 64.0, "default": 8.0}]})"));
}

TEST(ScriptListTool, TheFolderIsReadAgainOnlyWhenAsked) {
  ScriptTools f;
  f.write_script("kinds.rhai", kKindsScript);
  // The first listing finds nothing loaded and so reads the folder without being asked to.
  EXPECT_EQ(member(json_of(test::run(*f.app, "script_list")), "count"), Value(1));
  // Written behind the app's back: the next listing still has to show the one script already
  // loaded.
  f.write_script("broken.rhai", "fn apply(map, p) { let = ; }");
  EXPECT_EQ(member(json_of(test::run_tool(*f.app, "script_list", json(R"({"reload": 1})"))), "count"), Value(1))
      << "a reload flag that is no boolean is not one";
  const Value listed = json_of(test::run_tool(*f.app, "script_list", json(R"({"reload": true})")));
  ASSERT_EQ(member(listed, "count"), Value(2));
  // "broken" sorts before "kinds". A script that does not compile stays in the list with its
  // error, so that the agent can see why it will not run.
  const Value& broken = member(listed, "scripts").as_array()[0];
  EXPECT_EQ(member(broken, "file"), Value("broken.rhai"));
  EXPECT_TRUE(member(broken, "error").is_string()) << core::json::to_text(broken);
  const Value& kinds = member(listed, "scripts").as_array()[1];
  EXPECT_EQ(member(kinds, "iterative"), Value(true));
  // All four count, the map2d too, although it is described but cannot be set.
  EXPECT_EQ(member(kinds, "params").as_array().size(), 4u);
}

TEST(ScriptRunTool, RefusalsAnswerTheirTextAndChangeNothing) {
  ScriptTools f;
  f.write_script("kinds.rhai", kKindsScript);
  f.write_script("broken.rhai", "fn apply(map, p) { let = ; }");
  f.app->reload_scripts();
  core::Node node;
  node.kind = core::kinds::Script{};
  const std::optional<uint32_t> script_node = f.app->node_graph.add_node_copy(node, {0.0f, 0.0f});
  ASSERT_TRUE(script_node.has_value());
  // A node that exists but is of another kind, to be told apart from an id that no node has.
  const std::optional<uint32_t> other_node = f.app->node_graph.add_node_copy(core::Node{}, {0.0f, 0.0f});
  ASSERT_TRUE(other_node.has_value());
  // Index 0 is broken.rhai. The refused runs of Kinds, at index 1, would show here if they moved
  // the selection before checking their parameters.
  f.app->scripts_tab.selected_script = 0;
  // A copy, not a reference, as it is compared with the same script's values after all the
  // refusals.
  const std::vector<ParamValue> values_before = f.script("kinds.rhai").values;
  // Cut down to 32 bits this number would be the id of the real Script node: 5 + 4294967296
  // becomes 5 again. It has to be refused, and with the full number in the text.
  const std::string big = std::to_string(uint64_t{*script_node} + (uint64_t{1} << 32));
  struct Case {
    std::string args;
    std::string error;  // a prefix
  };
  // Several rows put a valid "count" of 4 before a bad entry, so that storing values one by one
  // would be noticed afterwards. Of the two unknown names "alpha" is reported, though "zeta" is
  // written first. A "node_id" given as a string does not name a node, so that row is judged by
  // its script.
  const Case cases[] = {
      {R"({"script": "nope"})", "Script 'nope' not found (see script_list)."},
      {R"({"script": 7})", "Missing field 'script' (a file name or name from script_list) or 'node_id'."},
      {R"({"script": "broken.rhai"})", "Script not loaded: "},
      {R"({"script": "Kinds", "params": {"count": 4, "mode": 2}})", "Invalid value for 'mode'."},
      {R"({"script": "Kinds", "params": {"count": 4.5}})", "Invalid value for 'count'."},
      {R"({"script": "Kinds", "params": {"count": 4, "zeta": 1, "alpha": 2}})", "Parameter 'alpha' is unknown to this script."},
      {R"({"script": "Kinds", "params": {"mask": [1]}})", "'mask' (map2d) cannot be set."},
      {R"({"node_id": "7", "script": "nope"})", "Script 'nope' not found (see script_list)."},
      {R"({"node_id": 999, "script": "Kinds"})", "Node 999 is not a Script node."},
      {R"({"node_id": )" + std::to_string(*other_node) + "}", "Node " + std::to_string(*other_node) + " is not a Script node."},
      {R"({"node_id": )" + big + "}", "Node " + big + " is not a Script node."},
  };
  for (const Case& c : cases) {
    const std::string got = error_of(f.now(c.args));
    // Compared up to the length of the expected text, because the message for the broken script
    // goes on with the script's own error.
    EXPECT_EQ(got.substr(0, c.error.size()), c.error) << c.args << " → " << got;
  }
  EXPECT_EQ(f.script("kinds.rhai").values, values_before);
  EXPECT_EQ(f.script("kinds.rhai").iterations, 1u);
  EXPECT_EQ(f.app->scripts_tab.selected_script, std::optional<size_t>(0));
  // No refusal may leave a job behind, as an open one would make later runs wait.
  EXPECT_FALSE(f.app->jobs.script.has_value());
}

// The run needs a copy of the map: without the memory for one the agent is told so, not that the
// script's file is at fault, and the window shows its own message.
TEST(ScriptRunTool, ARunWithoutMemoryForTheCopySaysSoAndStartsNothing) {
  ScriptTools f;
  f.write_script("kinds.rhai", kKindsScript);
  f.app->reload_scripts();
  // With the fake starter in place an empty `started` list proves that no pass was begun.
  f.use_fake_passes();
  // The figures are the total and the free bytes: 1 MiB in all, with 1000 bytes free for the copy.
  f.services->ram = core::planes::MemFigures{1 << 20, 1000};
  EXPECT_EQ(error_of(f.now(R"({"script": "Kinds"})")), "Not enough free RAM to work on a copy of this map.");
  EXPECT_FALSE(f.app->jobs.script.has_value());
  EXPECT_TRUE(f.fake.started.empty());
  // Checked with ASSERT because the next line reads the message's title.
  ASSERT_TRUE(f.app->message.has_value());
  EXPECT_EQ(f.app->message->title, f.app->locale.get("dialog.ram_low_title").str());
}

TEST(ScriptRunTool, ARunStartsWithTheAgentsValuesClampedAndKeepsThem) {
  struct Case {
    const char* args;
    int64_t count;
    uint32_t iterations;
  };
  // The first row clamps the count from 1000 to 10 and raises 0 iterations to 1. The second cuts
  // 50000 iterations to 10000 and passes over "params" that are no object, so the count keeps the
  // script's default of 3. The script may be named by its name or by its file.
  const Case cases[] = {
      {R"({"script": "Kinds", "params": {"count": 1000, "mode": "high"}, "iterations": 0})", 10, 1},
      {R"({"script": "kinds.rhai", "iterations": 50000, "params": "ignored"})", 3, 10000},
      {R"({"script": "Kinds", "iterations": 7.0})", 3, 1},  // a fraction counts as absent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // A new app for each row: the fake pass is never finished, so the run is still open when the
    // row ends.
    ScriptTools f;
    // Sorts before kinds.rhai and puts that at index 1, so the selection check cannot pass on the
    // first script by chance.
    f.write_script("a_first.rhai", "fn apply(map, p) { }");
    f.write_script("kinds.rhai", kKindsScript);
    f.app->reload_scripts();
    f.use_fake_passes();
    // An accepted run has no result yet. This marker says that the answer follows when the run
    // ends.
    EXPECT_EQ(error_of(f.now(c.args)), "<deferred>");
    ASSERT_TRUE(f.app->jobs.script.has_value());
    EXPECT_EQ(f.app->scripts_tab.selected_script, std::optional<size_t>(1));
    const scripting::LoadedScript& kinds = f.script("kinds.rhai");
    EXPECT_EQ(kinds.values[0], ParamValue(c.count)) << "stored as the script's current value";
    EXPECT_EQ(kinds.iterations, c.iterations);
    // One pass is started whatever the number of iterations; the next would wait for this one to
    // finish.
    ASSERT_EQ(f.fake.started.size(), 1u);
    EXPECT_EQ(f.fake.last().inputs.values[0], ParamValue(c.count)) << "and run with it";
    ASSERT_TRUE(f.app->scripts_tab.script_run.has_value());
    EXPECT_EQ(f.app->scripts_tab.script_run->passes, c.iterations);
    // The same call that was accepted a moment ago is now put off, because the first run still
    // holds the job.
    EXPECT_EQ(error_of(f.now(c.args)), kRetryText) << "a second run waits for the first";
  }
}

TEST(ScriptRunTool, RaiseAllRunsThroughTheAgentStepAsOneLabelledStep) {
  ScriptTools f;
  // Nothing loaded and an empty folder: the run's own reload writes the examples.
  const McpReply reply = f.call("script_run", R"({"script": "raise_all.rhai", "params": {"amount": 5}})");
  EXPECT_EQ(text_at(reply), "Script finished (1 pass(es)).");
  // 64 + 5 = 69. The cells 0 and 255 are the first and the last of the 256, so the raise has to
  // reach both ends of the map.
  EXPECT_FLOAT_EQ(f.app->project->height_at(0), 69.0f);
  EXPECT_FLOAT_EQ(f.app->project->height_at(255), 69.0f);
  ASSERT_EQ(f.app->undo.undo_count(), 1u);
  // The label is filed under the id of the undo step, so the step has to exist before its label
  // can be looked up.
  EXPECT_EQ(f.app->agent_calls.mcp_step_labels.at(*f.app->undo.last_id()), "script_run: Script finished (1 pass(es)).");
  // The agent's amount replaces the default of 8 as the script's stored value.
  EXPECT_EQ(f.script("raise_all.rhai").values[0], ParamValue(5.0));
}

TEST(ScriptRunTool, AScriptNodeRunsWithItsOwnInputsAndIsAnsweredWithoutAPassCount) {
  ScriptTools f;
  f.write_script("lift.rhai", R"(fn meta() { #{ name: "Lift" } }
fn params() { [ #{ id: "amount", "type": "float", min: 0.0, max: 10.0, value: 3.0 } ] }
fn apply(map, p) {
  for z in 0..map.height() { for x in 0..map.width() { map.add_height(x, z, p.amount); } }
})");
  // Has to come before the sync below, which takes the script's parameters from the loaded list.
  f.app->reload_scripts();
  const uint32_t node = test::script_nodes::put_script(f.app->node_graph, "lift.rhai");
  // Fills the new node from the script it names; the 3.0 used by the run is that script's default.
  ASSERT_TRUE(nodes_panel::sync_script_node(f.app->node_graph, f.app->scripts_tab.scripts, node));
  // With a node named, the other keys are not read: neither the unknown script nor its values.
  const McpReply reply = f.call("script_run", R"({"node_id": )" + std::to_string(node) +
                                                  R"(, "script": "nope", "params": {"amount": 9}})");
  EXPECT_EQ(text_at(reply), "Script finished.");
  // 64 + 3 = 67. Had the 9 from the call been used, this would read 73.
  EXPECT_FLOAT_EQ(f.app->project->height_at(0), 67.0f) << "the node's stored amount";
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
  EXPECT_FALSE(f.app->jobs.script.has_value());
}

TEST(ScriptRunTool, ARunStarvedOfMemoryAnswersThePassesAdopted) {
  ScriptTools f;
  f.write_script("lift.rhai", R"(fn meta() { #{ name: "Lift", iterative: true } }
fn apply(map, p) { })");
  f.app->reload_scripts();
  f.use_fake_passes();
  // Not waited for, because the fake pass ends only when the test says so and no answer could come
  // before that.
  f.call("script_run", R"({"script": "Lift", "iterations": 5})", false);
  ASSERT_EQ(f.fake.started.size(), 1u);
  f.fake.finish(test::raise_by(2.0f));
  // The second pass starts once the first result has been taken over, so memory can be cut from
  // here on without touching the first pass.
  ASSERT_TRUE(f.frames_until([&] { return f.fake.started.size() == 2; }));
  // No free memory is left while pass 2 is under way. That pass already has its copy and can
  // finish; a third one would need a new copy.
  f.services->ram = core::planes::MemFigures{1, 0};
  f.fake.finish(test::raise_by(2.0f));
  ASSERT_TRUE(f.frames_until([&] { return !f.answers.empty(); }));
  // The answer counts the 2 passes that went into the map, not the 5 asked for, and it is no
  // error.
  EXPECT_EQ(text_at(f.answers.back()), "Script finished (2 pass(es)).");
  EXPECT_EQ(f.fake.started.size(), 2u);
  // 64 + 2 + 2 = 68: both results are kept, and the two together make one undo step.
  EXPECT_FLOAT_EQ(f.app->project->height_at(0), 68.0f);
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
}

// Scripts that grow a value without end, run by the agent on a machine with 64 MiB free: a
// string doubled, and a map grown one key at a time. Each run ends at the value's size limit with
// the error at the script's position, and the project and its history are as they were.
TEST(ScriptRunTool, AScriptGrowingAValueWithoutEndEndsAtItsLimitAndChangesNothing) {
  struct Case {
    const char* what;
    const char* growth;  // the script's third line
    const char* error;
  };
  // The string starts at 8 characters and doubles in each turn, so it meets its limit after few
  // steps, while the map gains one key per turn. Both loops have no exit of their own, so the
  // limit is what ends them.
  const Case cases[] = {
      {"a string", "  let s = \"abcdefgh\"; loop { s += s; }", "Length of string exceeds maximum limit (line 3, position"},
      {"a map, key by key", "  let m = #{}; let i = 0; loop { m[\"k\" + i] = i; i += 1; }",
       "Size of object map exceeds maximum limit (line 3, position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptTools f;
    f.write_script("grow.rhai", std::string("fn apply(map, p) {\n  map.add_height(0, 0, 1.0);\n") + c.growth + "\n}");
    f.app->reload_scripts();
    // Runs the real engine, unlike the fake passes, and replaces just the host's memory reading,
    // so that the outcome does not hang on the memory of the machine running the test.
    f.app->scripts_tab.start_pass = [](std::string source, core::TerrainProject project, scripting::ScriptRunInputs inputs) {
      scripting::ScriptHost host = scripting::ScriptHost::standard();
      host.memory = [] { return std::optional(core::planes::MemFigures{uint64_t{128} << 20, uint64_t{64} << 20}); };
      return scripting::ScriptEngine::run_async(std::move(source), std::move(project), std::move(inputs), std::move(host));
    };
    const McpReply reply = f.call("script_run", R"({"script": "grow.rhai"})");
    EXPECT_NE(text_at(reply).find(c.error), std::string::npos) << text_at(reply);
    // Still 64, not 65: the raise made before the error was dropped together with the copy.
    EXPECT_FLOAT_EQ(f.app->project->height_at(0), 64.0f);
    EXPECT_EQ(f.app->undo.undo_count(), 0u);
  }
}

TEST(ScriptRunTool, AScriptThatIsNotUndoableClearsTheHistoryWithTheNote) {
  ScriptTools f;
  f.write_script("wipe.rhai", R"(fn meta() { #{ name: "Wipe", undo: false } }
fn apply(map, p) { })");
  f.app->reload_scripts();
  f.use_fake_passes();
  // Gives the history a step to lose; without it the count of 0 at the end would prove nothing.
  test::push_height_step(*f.app);
  f.call("script_run", R"({"script": "Wipe"})", false);
  // The pass can be finished at once, since call() has already run the frame that started it.
  f.fake.finish(test::raise_by(1.0f));
  ASSERT_TRUE(f.frames_until([&] { return !f.answers.empty(); }));
  // The reply has two text items, the result first and the note about the history second.
  EXPECT_EQ(text_at(f.answers.back(), 0), "Script finished (1 pass(es)).");
  EXPECT_EQ(text_at(f.answers.back(), 1), "Note: this operation cleared the terrain undo history.");
  // The step pushed before the run is gone, and the run has added none of its own.
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
}

}  // namespace
}  // namespace quarrend::app
