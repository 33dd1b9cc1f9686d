#include "app/panels/scripts_panel/script_runs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/map_tools/tools/constraints_state.hpp"
#include "core/node_eval/node_value.hpp"
#include "fake_passes.hpp"
#include "scripting/script_engine.hpp"
#include "support/fake_app_host.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::scripts_panel {
namespace {

using scripting::api::Outputs;
namespace pv = scripting::param_value;

constexpr std::string_view kApply = "\nfn apply(map, p) { }\n";

scripting::ScriptEngine quiet_engine() {
  scripting::ScriptHost host = scripting::ScriptHost::standard();
  host.log = [](std::string_view) {};
  return scripting::ScriptEngine::make(host);
}

// The tab's runs over a 4 × 4 map at height 64, with passes the test ends itself.
struct Runs {
  AppContext ctx;
  ScriptsState s;
  test::FakePasses fake;
  ConstraintsState tools;
  ScriptDeps deps;
  std::vector<std::pair<McpJob, McpReply>> answers;
  scripting::ScriptEngine engine = quiet_engine();

  Runs() {
    test::english_context(ctx, test::flat_project(4, 4, 64.0f));
    s.start_pass = fake.starter();
    deps.tools = &tools;
    deps.job_done = [this](McpJob kind, McpReply reply) { answers.emplace_back(kind, std::move(reply)); };
  }
  // Loads a script from its meta() map body and its params() list, and chooses it.
  size_t add(std::string_view meta, std::string_view params = "") {
    std::string source = "fn meta() { #{ " + std::string(meta) + " } }\n";
    if (!params.empty()) source += "fn params() { [ " + std::string(params) + " ] }\n";
    s.scripts.push_back(engine.load_source("s.rhai", source + std::string(kApply)));
    EXPECT_FALSE(s.scripts.back().error) << *s.scripts.back().error;
    s.selected_script = s.scripts.size() - 1;
    return s.scripts.size() - 1;
  }
  void run(size_t index) { run_selected_script_async(ctx, s, deps, index); }
  void frame() { step_script_job(ctx, s, deps); }
  float height() const { return ctx.project->height_at(5); }
  // An unrelated earlier step in the history.
  void earlier_step() {
    auto before = test::flat_project(4, 4, 64.0f);
    ctx.project->set_height_at(0, 10.0f);
    ctx.undo.push_diff(*before, *ctx.project);
  }
  std::string last_text() const {
    const McpReply& r = answers.back().second;
    if (const auto* err = std::get_if<std::string>(&r)) return "error: " + *err;
    return std::get<std::vector<core::json::Value>>(r).front().as_object().find("text")->as_string();
  }
};

TEST(ScriptRuns, AFinishedRunIsOneUndoStepOrClearsTheHistory) {
  struct Case {
    bool undoable;
    uint32_t passes;
    size_t undo_steps_after;
  };
  for (const Case c : {Case{true, 1, 2}, Case{true, 3, 2}, Case{false, 3, 0}}) {
    SCOPED_TRACE(testing::Message() << c.undoable << " " << c.passes);
    Runs r;
    r.earlier_step();
    const size_t i = r.add(std::string("name: \"Lift\", iterative: true") + (c.undoable ? "" : ", undo: false"));
    r.s.scripts[i].iterations = c.passes;
    r.run(i);
    for (uint32_t pass = 0; pass < c.passes; ++pass) {
      ASSERT_EQ(r.fake.started.size(), pass + 1) << "one pass at a time";
      EXPECT_EQ(r.fake.last().inputs.pass, pass);
      r.frame();  // nothing arrived yet
      EXPECT_TRUE(r.ctx.jobs.script.has_value());
      r.fake.finish(test::raise_by(8.0f));
      r.frame();
      EXPECT_FLOAT_EQ(r.height(), 64.0f + 8.0f * static_cast<float>(pass + 1)) << "each pass is adopted";
    }
    EXPECT_FALSE(r.ctx.jobs.script || r.s.script_run);
    EXPECT_EQ(r.ctx.undo.undo_count(), c.undo_steps_after);
    EXPECT_EQ(r.s.script_message, "Script 'Lift' applied.");
    EXPECT_FALSE(r.s.script_message_is_error);
    EXPECT_EQ(r.last_text(), "Script finished (" + std::to_string(c.passes) + " pass(es)).");
    if (c.undoable) {
      ASSERT_TRUE(r.ctx.undo.undo(*r.ctx.project));
      EXPECT_FLOAT_EQ(r.height(), 64.0f) << "the single step takes back every pass";
    }
  }
}

TEST(ScriptRuns, CancellingAnUndoableRunRestoresTheProjectAndTheHistory) {
  Runs r;
  r.earlier_step();
  const auto before = r.ctx.project;
  const size_t i = r.add("name: \"Lift\", iterative: true");
  r.s.scripts[i].iterations = 5;
  r.run(i);
  for (int pass = 0; pass < 2; ++pass) {
    r.fake.finish(test::raise_by(8.0f));
    r.frame();
  }
  r.fake.last().progress->cancel();
  r.fake.finish(test::raise_by(8.0f));
  r.frame();
  EXPECT_EQ(r.fake.started.size(), 3u);
  EXPECT_EQ(r.ctx.project, before) << "the project from before the first pass";
  EXPECT_FLOAT_EQ(r.height(), 64.0f);
  EXPECT_EQ(r.ctx.undo.undo_count(), 1u);
  // The cancel is told in the tab and on the status line, not only to a waiting agent.
  EXPECT_EQ(r.s.script_message, "Script 'Lift' cancelled, project restored.");
  EXPECT_FALSE(r.s.script_message_is_error);
  EXPECT_EQ(r.ctx.status, r.s.script_message);
  EXPECT_FALSE(r.ctx.jobs.script || r.s.script_run);
  EXPECT_EQ(r.last_text(), "error: Script cancelled, project restored.");
}

TEST(ScriptRuns, CancellingARunThatIsNotUndoableKeepsItsResult) {
  Runs r;
  r.earlier_step();
  const size_t i = r.add("name: \"Life\", iterative: true, undo: false");
  r.s.scripts[i].iterations = 5;
  r.run(i);
  r.fake.finish(test::raise_by(8.0f));
  r.frame();
  r.fake.last().progress->cancel();
  r.fake.finish(test::raise_by(8.0f));
  r.frame();
  EXPECT_FLOAT_EQ(r.height(), 80.0f);
  EXPECT_EQ(r.ctx.undo.undo_count(), 0u);
  EXPECT_EQ(r.s.script_message, "Script 'Life' cancelled after 2 pass(es); their changes are kept.");
  EXPECT_FALSE(r.s.script_message_is_error);
  EXPECT_EQ(r.ctx.status, r.s.script_message);
  EXPECT_EQ(r.last_text(), "error: Script cancelled after 2 pass(es); their changes are kept.")
      << "cancelled, with the passes adopted, not the 5 asked for";
}

TEST(ScriptRuns, MapOutputsFeedTheNextPassFromTheSecondOn) {
  Runs r;
  const size_t i = r.add("name: \"Life\", iterative: true, undo: false",
                         "#{ id: \"cells\", type: \"map2d\" }, #{ id: \"zone\", type: \"map2d\" }, "
                         "#{ id: \"n\", type: \"int\", value: 3 }");
  r.s.scripts[i].iterations = 3;
  r.run(i);
  const auto first_cells = std::get<pv::Map2d>(r.fake.last().inputs.values[0]).grid;
  scripting::api::Map2d grid(4, 4);
  grid.data_mut()[0] = 1.0f;
  r.fake.finish({}, Outputs{{"cells", grid}, {"Zone", scripting::api::Map2d(4, 4)}, {"n", scripting::api::OutputMaterial{7}}});
  r.frame();
  const std::vector<scripting::ParamValue>& second = r.fake.last().inputs.values;
  EXPECT_EQ(std::get<pv::Map2d>(second[0]).grid, grid.shared_data()) << "the output of the same id, shared";
  EXPECT_EQ(std::get<pv::Map2d>(second[1]).grid, first_cells) << "ids match exactly: Zone is not zone";
  EXPECT_EQ(second[2], scripting::ParamValue(int64_t{3})) << "a non-map output feeds nothing";
}

TEST(ScriptRuns, FeedingIgnoresValuesWithoutASpecAndAnEmptyTable) {
  std::vector<scripting::ParamSpec> specs{{"cells", "cells", scripting::param_kind::Map2d{}}};
  std::vector<scripting::ParamValue> values{pv::Map2d{}, int64_t{1}};
  const std::vector<scripting::ParamValue> kept = values;
  feed_script_outputs(values, specs, {});
  EXPECT_EQ(values, kept);
  feed_script_outputs(values, specs, Outputs{{"cells", scripting::api::OutputColor{1, 2, 3}}});
  EXPECT_EQ(values, kept) << "a colour output of a map parameter's id is not fed";
}

TEST(ScriptRuns, APausedRunWaitsAndRunsOnePassPerStep) {
  Runs r;
  const size_t i = r.add("name: \"Life\", iterative: true");
  r.s.scripts[i].iterations = 4;
  r.run(i);
  r.s.script_run->paused = true;
  r.fake.finish(test::raise_by(1.0f));
  r.frame();
  ASSERT_TRUE(r.s.script_run.has_value());
  EXPECT_TRUE(r.s.script_run->waiting);
  EXPECT_FALSE(r.ctx.jobs.script.has_value());
  for (int idle = 0; idle < 3; ++idle) r.frame();
  EXPECT_EQ(r.fake.started.size(), 1u) << "nothing starts while waiting";
  // The step control: one pass.
  r.s.script_run->step = true;
  r.s.script_run->waiting = false;
  launch_script_pass(r.ctx, r.s, r.deps);
  ASSERT_EQ(r.fake.started.size(), 2u);
  EXPECT_EQ(r.fake.last().inputs.pass, 1u);
  r.fake.finish(test::raise_by(1.0f));
  r.frame();
  EXPECT_EQ(r.fake.started.size(), 2u);
  EXPECT_TRUE(r.s.script_run->waiting);
  EXPECT_FALSE(r.s.script_run->step);
  EXPECT_EQ(r.s.script_run->pass, 2u);
}

TEST(ScriptRuns, AFailingPassEndsTheRunWithItsText) {
  struct Case {
    bool vanish;
    std::string text;
  };
  for (const Case& c : {Case{false, "boom at line 3"}, Case{true, "script worker terminated unexpectedly"}}) {
    Runs r;
    r.earlier_step();
    r.run(r.add("name: \"Lift\""));
    if (c.vanish) {
      r.fake.vanish();
    } else {
      r.fake.fail(c.text);
    }
    r.frame();
    EXPECT_FLOAT_EQ(r.height(), 64.0f);
    EXPECT_EQ(r.ctx.undo.undo_count(), 1u) << "no step for a run that changed nothing";
    EXPECT_EQ(r.s.script_message, "Script error: " + c.text);
    EXPECT_TRUE(r.s.script_message_is_error);
    EXPECT_FALSE(r.ctx.jobs.script || r.s.script_run);
    EXPECT_EQ(r.last_text(), "error: " + c.text);
  }
}

// The tab speaks the interface's language around the interpreter's text; the agent keeps the text.
TEST(ScriptRuns, AFailureIsToldInTheInterfaceLanguage) {
  Runs r;
  r.ctx.locale = core::localization::Locale::from_lang("fr");
  r.run(r.add("name: \"Lift\""));
  r.fake.fail("Variable not found: x (line 3, position 5)");
  r.frame();
  EXPECT_EQ(r.s.script_message, "Erreur du script : Variable not found: x (line 3, position 5)");
  EXPECT_EQ(r.last_text(), "error: Variable not found: x (line 3, position 5)");
}

TEST(ScriptRuns, AFailureAfterSomePassesKeepsThemAsOneStep) {
  Runs r;
  const size_t i = r.add("name: \"Lift\", iterative: true");
  r.s.scripts[i].iterations = 5;
  r.run(i);
  r.fake.finish(test::raise_by(8.0f));
  r.frame();
  r.fake.fail("boom");
  r.frame();
  EXPECT_FLOAT_EQ(r.height(), 72.0f);
  EXPECT_EQ(r.ctx.undo.undo_count(), 1u);
}

TEST(ScriptRuns, AFailedMemoryCheckBeforeAPassEndsTheRunKeepingItsPasses) {
  for (const bool undoable : {true, false}) {
    Runs r;
    r.earlier_step();
    const size_t i = r.add(std::string("name: \"Lift\", iterative: true") + (undoable ? "" : ", undo: false"));
    r.s.scripts[i].iterations = 5;
    r.run(i);
    r.fake.finish(test::raise_by(8.0f));
    r.frame();
    r.fake.finish(test::raise_by(8.0f));
    static_cast<test::FakeServices&>(*r.ctx.services).ram = core::planes::MemFigures{1, 0};
    r.frame();
    EXPECT_EQ(r.fake.started.size(), 2u);
    EXPECT_FALSE(r.ctx.jobs.script || r.s.script_run);
    EXPECT_FLOAT_EQ(r.height(), 80.0f);
    EXPECT_EQ(r.ctx.undo.undo_count(), undoable ? 2u : 1u) << "one step when undoable, history untouched otherwise";
    EXPECT_TRUE(r.ctx.message.has_value()) << "the memory check tells the user";
    ASSERT_EQ(r.answers.size(), 1u) << "a waiting agent call is answered";
    EXPECT_EQ(r.last_text(), "Script finished (2 pass(es)).") << "the passes adopted, not the five asked for";
  }
}

TEST(ScriptRuns, AStoppedRunFinishesWhenItsPassEnds) {
  Runs r;
  const size_t i = r.add("name: \"Lift\", iterative: true");
  r.s.scripts[i].iterations = 5;
  r.run(i);
  r.fake.finish(test::raise_by(8.0f));
  r.frame();
  r.s.script_run->stop = true;
  r.fake.finish(test::raise_by(8.0f));
  r.frame();
  EXPECT_EQ(r.fake.started.size(), 2u);
  EXPECT_FLOAT_EQ(r.height(), 80.0f);
  EXPECT_EQ(r.ctx.undo.undo_count(), 1u);
  EXPECT_EQ(r.last_text(), "Script finished (2 pass(es)).");
}

TEST(ScriptRuns, AdoptionMarksTheMapAndTheHeightRange) {
  Runs r;
  r.run(r.add("name: \"Lift\""));
  const uint64_t revision = r.ctx.project_revision;
  r.fake.finish(test::raise_by(8.0f));
  r.frame();
  EXPECT_TRUE(r.ctx.dirty);
  EXPECT_TRUE(r.ctx.node_inputs_changed);
  EXPECT_GT(r.ctx.project_revision, revision);
  EXPECT_EQ(r.ctx.height_range, (std::pair<int16_t, int16_t>{72, 72}));
  EXPECT_EQ(r.ctx.dirty_regions, (std::set<std::pair<int64_t, int64_t>>{{0, 0}}));
}

TEST(ScriptRuns, APassWithoutARunAnswersFinished) {
  Runs r;
  r.run(r.add("name: \"Lift\""));
  r.s.script_run.reset();
  r.fake.finish(test::raise_by(8.0f));
  r.frame();
  EXPECT_FLOAT_EQ(r.height(), 72.0f);
  EXPECT_EQ(r.last_text(), "Script finished.");
}

// ---- node runs' outputs -------------------------------------------------------------------------

TEST(ScriptRuns, NodeOutputsAreStoredWithRisingGenerations) {
  core::ScriptResults empty;
  scripting::api::Map2d grid(2, 3);
  grid.data_mut()[5] = 0.5f;
  const Outputs outputs{{"high", scripting::api::OutputMaterial{300}},
                        {"low", scripting::api::OutputMaterial{-5}},
                        {"tint", scripting::api::OutputColor{1, 2, 3}},
                        {"field", grid}};
  const core::ScriptResultsSlot first = store_script_outputs(empty, 7, outputs, 42);
  const core::ScriptResultEntry& e = first->entries.at(7);
  EXPECT_EQ(e.revision, 1u);
  EXPECT_EQ(e.fingerprint, 42u);
  EXPECT_EQ(std::get<core::MaterialValue>(e.outputs.at("high").value->v).form,
            decltype(core::MaterialValue::form)(core::MaterialIndex{255}));
  EXPECT_EQ(std::get<core::MaterialValue>(e.outputs.at("low").value->v).form,
            decltype(core::MaterialValue::form)(core::MaterialIndex{0}));
  EXPECT_EQ(std::get<core::NodeValue::Color>(e.outputs.at("tint").value->v), (core::NodeValue::Color{1, 2, 3}));
  EXPECT_EQ(e.outputs.at("tint").width, 0u);
  EXPECT_EQ(std::get<core::NodeValue::Scalar>(e.outputs.at("field").value->v), grid.data());
  EXPECT_EQ(e.outputs.at("field").width, 2u);
  EXPECT_EQ(e.outputs.at("field").height, 3u);
  const core::ScriptResultsSlot second = store_script_outputs(*first, 7, {}, 43);
  EXPECT_EQ(second->entries.at(7).revision, 2u);
  EXPECT_EQ(first->entries.at(7).revision, 1u) << "the shared table is never changed";
}

TEST(ScriptRuns, ANodeRunStoresItsOutputsAfterEveryPass) {
  Runs r;
  const size_t i = r.add("name: \"Life\", iterative: true");
  r.s.scripts[i].iterations = 2;
  r.run(i);
  r.s.script_run->node_id = 3;
  r.s.script_run->fingerprint = 9;
  for (uint64_t generation = 1; generation <= 2; ++generation) {
    r.fake.finish({}, Outputs{{"m", scripting::api::OutputMaterial{4}}});
    r.frame();
    ASSERT_TRUE(r.ctx.script_results->entries.contains(3));
    EXPECT_EQ(r.ctx.script_results->entries.at(3).revision, generation);
    EXPECT_EQ(r.ctx.script_results->entries.at(3).fingerprint, 9u);
  }
}

// ---- starting runs ------------------------------------------------------------------------------

TEST(ScriptRuns, PassesFollowTheIterationCountOfIterativeScriptsOnly) {
  struct Case {
    bool iterative;
    uint32_t iterations;
    uint32_t passes;
  };
  for (const Case c : {Case{true, 0, 1}, Case{true, 7, 7}, Case{false, 7, 1}}) {
    Runs r;
    const size_t i = r.add(std::string("name: \"N\"") + (c.iterative ? ", iterative: true" : ""));
    r.s.scripts[i].iterations = c.iterations;
    r.run(i);
    ASSERT_TRUE(r.s.script_run);
    EXPECT_EQ(r.s.script_run->passes, c.passes) << c.iterative << " " << c.iterations;
  }
}

TEST(ScriptRuns, AStartIsRefusedWhileAPassRunsOrForAScriptThatDidNotLoad) {
  Runs r;
  const size_t good = r.add("name: \"Lift\"");
  r.s.scripts.push_back(scripting::LoadedScript::failed("bad.rhai", "syntax error"));
  r.run(r.s.scripts.size() - 1);
  EXPECT_EQ(r.s.script_message, "Script non charge.");
  EXPECT_TRUE(r.s.script_message_is_error);
  EXPECT_TRUE(r.fake.started.empty());
  r.run(good);
  EXPECT_TRUE(r.s.script_message.empty()) << "a start empties the message";
  r.run(good);
  EXPECT_EQ(r.fake.started.size(), 1u) << "no second pass while one runs";
}

// A bake and a run both adopt a copy of one start: a run started during a bake would lose it.
TEST(ScriptRuns, AStartWaitsForARunningBake) {
  Runs r;
  const size_t good = r.add("name: \"Lift\"");
  // The bake ends only when the test lets it, and is joined before its slot empties: a worker
  // left detached could still be running while the test program's statics are torn down.
  auto release = std::make_shared<std::atomic<bool>>(false);
  BakeJob bake;
  bake.job = Job<BakeOutput>::start([release](io::Progress&) -> Result<BakeOutput> {
    while (!release->load()) std::this_thread::yield();
    return BakeOutput{};
  });
  r.ctx.jobs.bake = std::move(bake);
  r.run(good);
  EXPECT_TRUE(r.fake.started.empty());
  EXPECT_FALSE(r.s.script_run.has_value());
  release->store(true);
  while (!r.ctx.jobs.bake->job.finished()) std::this_thread::yield();
  (void)r.ctx.jobs.bake->job.join();
  r.ctx.jobs.bake.reset();
  r.run(good);
  EXPECT_EQ(r.fake.started.size(), 1u);
}

TEST(ScriptRuns, AStartSettlesFloatingContentFirst) {
  Runs r;
  int settled = 0;
  r.ctx.settle_float = [&] { ++settled; };
  r.run(r.add("name: \"Lift\""));
  EXPECT_GE(settled, 1);
  EXPECT_EQ(r.fake.started.size(), 1u);
}

// Heights 0, 10, ..., 150 by cell index; rows Altitude 0..50 and 100..200.
TEST(ScriptRuns, MapParametersShareOneMaskOfTheToolConstraints) {
  struct Case {
    bool rows;
    core::brush::ConstraintLogic logic;
    std::vector<float> expected;
  };
  std::vector<float> any(16, 0.0f);
  for (size_t c = 0; c < 16; ++c) any[c] = (c <= 5 || c >= 10) ? 1.0f : 0.0f;
  for (const Case& c : {Case{false, core::brush::ConstraintLogic::All, std::vector<float>(16, 1.0f)},
                        Case{true, core::brush::ConstraintLogic::Any, any},
                        Case{true, core::brush::ConstraintLogic::All, std::vector<float>(16, 0.0f)}}) {
    Runs r;
    for (uint64_t cell = 0; cell < 16; ++cell) r.ctx.project->set_height_at(cell, 10.0f * static_cast<float>(cell));
    if (c.rows) {
      r.tools.tool_constraints.rows = {core::brush::row::Altitude{0, 50}, core::brush::row::Altitude{100, 200}};
    }
    r.tools.tool_constraints.logic = c.logic;
    const size_t i = r.add("name: \"Zones\"", "#{ id: \"a\", type: \"map2d\" }, #{ id: \"n\", type: \"int\" }, "
                                              "#{ id: \"b\", type: \"map2d\" }");
    r.run(i);
    ASSERT_EQ(r.fake.started.size(), 1u);
    const auto& values = r.fake.last().inputs.values;
    const auto a = std::get<pv::Map2d>(values[0]).grid, b = std::get<pv::Map2d>(values[2]).grid;
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, c.expected);
    EXPECT_EQ(a, b) << "one mask for both";
    EXPECT_TRUE(std::holds_alternative<int64_t>(values[1]));
  }
}

TEST(ScriptRuns, TheSelectionRowRestrictsTabRunsOnly) {
  Runs r;
  auto mask = std::make_shared<core::SelectionMask>();
  r.ctx.selection.mask = mask;
  r.tools.tool_constraints.rows = {core::brush::row::Altitude{0, 500}, core::brush::row::Selection{true}};
  const ScriptSelection sel = script_selection(r.tools, r.ctx);
  EXPECT_EQ(sel.cells, mask);
  EXPECT_TRUE(sel.exclude);
  r.run(r.add("name: \"Lift\""));
  EXPECT_EQ(r.fake.last().inputs.selection, mask);
  EXPECT_TRUE(r.fake.last().inputs.exclude_selection);
  r.tools.tool_constraints.rows.clear();
  EXPECT_FALSE(script_selection(r.tools, r.ctx).cells);
}

// ---- loading ------------------------------------------------------------------------------------

TEST(ScriptRuns, ReloadTakesRhaiFilesOfAnyCaseInNameOrder) {
  test::TempDir tmp;
  std::filesystem::create_directories(tmp.path() / "scripts");
  const auto write = [&](const char* name, std::string text) { test::write_file(tmp.path() / "scripts" / name, text); };
  write("b.rhai", "fn meta() { #{ name: \"B\" } }" + std::string(kApply));
  write("a.RHAI", "fn meta() { #{ name: \"A\" } }" + std::string(kApply));
  write("c.txt", "not a script");
  write("d.rhai", "fn apply(map, p) {");
  Runs r;
  r.s.script_message = "old";
  reload_scripts(r.s, r.engine, tmp.path());
  ASSERT_EQ(r.s.scripts.size(), 3u);
  EXPECT_EQ(r.s.scripts[0].name, "A");
  EXPECT_EQ(r.s.scripts[1].name, "B");
  EXPECT_TRUE(r.s.scripts[2].error.has_value()) << "a file that does not compile keeps its entry";
  EXPECT_EQ(r.s.selected_script, 0u);
  EXPECT_TRUE(r.s.script_message.empty());

  std::filesystem::remove_all(tmp.path() / "scripts");
  reload_scripts(r.s, r.engine, tmp.path());
  EXPECT_TRUE(r.s.scripts.empty());
  EXPECT_FALSE(r.s.selected_script.has_value());
}

TEST(ScriptRuns, WithoutADataFolderTheBuiltInExamplesLoad) {
  Runs r;
  reload_scripts(r.s, r.engine, std::nullopt);
  ASSERT_EQ(r.s.scripts.size(), 6u);
  EXPECT_EQ(r.s.scripts[0].file_name, "raise_all.rhai");
  EXPECT_EQ(r.s.scripts[0].name, "Raise / lower all");
  EXPECT_EQ(r.s.scripts[5].file_name, "cyclic.rhai");
  for (const scripting::LoadedScript& s : r.s.scripts) EXPECT_FALSE(s.error) << s.file_name;
}

}  // namespace
}  // namespace quarrend::app::scripts_panel
