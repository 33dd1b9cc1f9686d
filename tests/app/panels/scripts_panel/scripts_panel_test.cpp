#include "app/panels/scripts_panel/scripts_panel.hpp"

#include <gtest/gtest.h>

#include "app/map_tools/tools/constraints_state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "fake_passes.hpp"
#include "scripting/script_engine.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/small_map.hpp"

namespace quarrend::app::scripts_panel {
namespace {

namespace kind = scripting::param_kind;
namespace pv = scripting::param_value;

constexpr std::string_view kApply = "\nfn apply(map, p) { }\n";

// The tab drawn headless in a window of its own; controls are found and clicked by their names.
struct Panel {
  test::HeadlessGui gui;
  AppContext ctx;
  ScriptsState s;
  test::FakePasses fake;
  ConstraintsState tools;
  PanelDeps deps;
  float height = 760.0f;  // of the tab's window
  scripting::ScriptEngine engine = [] {
    scripting::ScriptHost host = scripting::ScriptHost::standard();
    host.log = [](std::string_view) {};
    return scripting::ScriptEngine::make(host);
  }();

  Panel() {
    test::english_context(ctx, test::flat_project(4, 4, 64.0f));
    s.start_pass = fake.starter();
    deps.runs.tools = &tools;
    deps.engine = &engine;
  }
  size_t add(std::string_view meta, std::string_view params = "") {
    std::string source = "fn meta() { #{ " + std::string(meta) + " } }\n";
    if (!params.empty()) source += "fn params() { [ " + std::string(params) + " ] }\n";
    s.scripts.push_back(engine.load_source("s.rhai", source + std::string(kApply)));
    if (!s.selected_script) s.selected_script = 0;
    return s.scripts.size() - 1;
  }
  void frame() {
    gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(420, height));
    ImGui::Begin("tab");
    draw_scripts_panel(ctx, s, deps);
    ImGui::End();
    gui.end_frame();
  }
  bool shown(std::string_view label) const { return widgets::find_named(label).has_value(); }
  bool click(std::string_view label) {
    frame();
    const std::optional<widgets::NamedControl> c = widgets::find_named(label);
    if (!c) return false;
    gui.io().MousePos = ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f);
    frame();
    gui.io().MouseDown[0] = true;
    frame();
    gui.io().MouseDown[0] = false;
    frame();
    gui.io().MousePos = ImVec2(-100, -100);
    return true;
  }
};

TEST(ScriptsPanel, WithoutScriptsOnlyNewIsOffered) {
  Panel p;
  p.frame();
  EXPECT_FALSE(p.shown("scripts_combo"));
  EXPECT_FALSE(p.shown("Run"));
  ASSERT_TRUE(p.click("New"));
  EXPECT_EQ(p.s.editor_request, ScriptEditorRequest{});
}

TEST(ScriptsPanel, TheChosenScriptShowsItsControlsAndRuns) {
  Panel p;
  p.add("name: \"Lift\"", "#{ id: \"amount\", label: \"Amount\", type: \"float\", min: -64.0, max: 64.0, value: 8.0 }");
  p.frame();
  for (const char* name : {"scripts_combo", "Scripts folder", "Run", "Edit", "New", "Amount"}) {
    EXPECT_TRUE(p.shown(name)) << name;
  }
  EXPECT_FALSE(p.shown("script_iterations")) << "not iterative";
  ASSERT_TRUE(p.click("Edit"));
  EXPECT_EQ(p.s.editor_request, (ScriptEditorRequest{ScriptEditorRequest::Kind::Edit, 0}));
  ASSERT_TRUE(p.click("Run"));
  ASSERT_EQ(p.fake.started.size(), 1u);
  EXPECT_EQ(p.fake.last().inputs.values[0], scripting::ParamValue(8.0));
}

// In a short tab the parameters scroll and the button row with the message stays in view; in a
// tall one the row follows the parameters without a gap.
TEST(ScriptsPanel, TheButtonRowStaysInViewAndFollowsTheParameters) {
  std::string params;
  for (int i = 0; i < 12; ++i) {
    params += "#{ id: \"p" + std::to_string(i) + "\", label: \"P" + std::to_string(i) + "\", type: \"int\" }, ";
  }
  for (const float height : {180.0f, 760.0f}) {
    SCOPED_TRACE(height);
    Panel p;
    p.height = height;
    p.add("name: \"Many\", description: \"A script with many parameters.\"", params);
    p.s.script_message = "Script 'Many' applied.";
    for (int i = 0; i < 3; ++i) p.frame();
    const auto run = widgets::find_named("Run"), last = widgets::find_named("P11");
    ASSERT_TRUE(run && last);
    EXPECT_LE(run->max.y + 30.0f, height) << "the row and a line of message below it fit";
    if (height > 700.0f) {
      EXPECT_GT(run->min.y, last->max.y);
      EXPECT_LT(run->min.y - last->max.y, 40.0f) << "no gap below the parameters";
    } else {
      EXPECT_GT(last->min.y, height) << "the last parameter is scrolled out of view";
    }
    ASSERT_TRUE(p.click("Run"));
    EXPECT_EQ(p.fake.started.size(), 1u);
  }
}

TEST(ScriptsPanel, ARunningPassShowsOnlyItsProgressAndCancel) {
  Panel p;
  const size_t i = p.add("name: \"Life\", iterative: true");
  p.s.scripts[i].iterations = 5;
  p.frame();
  EXPECT_TRUE(p.shown("script_iterations"));
  ASSERT_TRUE(p.click("Run"));
  p.fake.last().progress->done = 3;
  p.fake.last().progress->total = 4;
  p.frame();
  EXPECT_TRUE(p.shown("script_progress"));
  EXPECT_TRUE(p.shown("Iterations : 1/5"));
  EXPECT_FALSE(p.shown("Run"));
  EXPECT_FALSE(p.shown("scripts_combo"));
  ASSERT_TRUE(p.click("Cancel"));
  EXPECT_TRUE(p.fake.last().progress->is_cancelled());
  EXPECT_TRUE(p.ctx.jobs.script.has_value()) << "the result arrives through the frame step";
}

TEST(ScriptsPanel, OneRunOfOnePassShowsNoIterationLine) {
  Panel p;
  p.add("name: \"Lift\"");
  ASSERT_TRUE(p.click("Run"));
  p.frame();
  EXPECT_TRUE(p.shown("script_progress"));
  EXPECT_FALSE(p.shown("Iterations : 1/1"));
}

TEST(ScriptsPanel, AScriptThatFailedToLoadCanOnlyBeEditedOrReplaced) {
  Panel p;
  p.s.scripts.push_back(scripting::LoadedScript::failed("bad.rhai", "syntax error"));
  p.s.selected_script = 0;
  p.frame();
  EXPECT_TRUE(p.shown("Edit"));
  EXPECT_TRUE(p.shown("New"));
  EXPECT_FALSE(p.shown("Run"));
}

TEST(ScriptsPanel, ChoosingAnotherScriptEmptiesTheMessage) {
  Panel p;
  p.add("name: \"First\"");
  p.add("name: \"Second\"");
  p.s.script_message = "Script 'First' applied.";
  ASSERT_TRUE(p.click("scripts_combo"));
  ASSERT_TRUE(p.click("Second"));
  EXPECT_EQ(p.s.selected_script, 1u);
  EXPECT_TRUE(p.s.script_message.empty());
}

TEST(ScriptsPanel, EveryParameterKindGetsItsWidget) {
  const scripting::LayerLists lists;
  const std::vector<std::tuple<scripting::ParamKind, scripting::ParamValue, ParamWidget>> cases = {
      {kind::Int{true, 0, 10, 5}, int64_t{5}, ParamWidget::Slider},
      {kind::Int{false, -5, 5, 0}, int64_t{0}, ParamWidget::Drag},
      {kind::Float{true, 0.0, 1.0, 0.5}, 0.5, ParamWidget::Slider},
      {kind::Float{false, 0.0, 1.0, 0.5}, 0.5, ParamWidget::Drag},
      {kind::Bool{}, true, ParamWidget::Check},
      {kind::Text{}, std::string("x"), ParamWidget::TextField},
      {kind::Choice{0, {"above", "below"}}, pv::Choice{1}, ParamWidget::Choice},
      {kind::Layer{core::LayerPick::Material}, pv::Layer{}, ParamWidget::LayerChoice},
      {kind::Color{}, pv::Color{1, 2, 3}, ParamWidget::ColorButton},
      {kind::Map2d{}, int64_t{1}, ParamWidget::Note},
      {kind::Int{true, 0, 10, 5}, 2.5, ParamWidget::None},
      {kind::Color{}, true, ParamWidget::None},
  };
  test::HeadlessGui gui;
  gui.new_frame();
  ImGui::Begin("params");
  for (size_t i = 0; i < cases.size(); ++i) {
    auto [k, v, expected] = cases[i];
    ImGui::PushID(static_cast<int>(i));
    const scripting::ParamSpec spec{"p", "P" + std::to_string(i), k};
    EXPECT_EQ(draw_param_widget(spec, v, lists, "(none)", "note"), expected) << i;
    EXPECT_EQ(widgets::find_named(spec.label).has_value(), expected != ParamWidget::None && expected != ParamWidget::Note)
        << i;
    ImGui::PopID();
  }
  ImGui::End();
  gui.end_frame();
}

TEST(ScriptsPanel, ClosedTextsNameTheOptionOrNone) {
  const kind::Choice choice{0, {"above", "below"}};
  EXPECT_EQ(choice_text(choice, pv::Choice{1}, "(none)"), "below");
  EXPECT_EQ(choice_text(choice, pv::Choice{2}, "(none)"), "(none)");
  const std::vector<scripting::LayerChoice> options{{core::LayerPick::Material, 0, "Grass"},
                                                    {core::LayerPick::Cover, 1, "Flowers"}};
  EXPECT_EQ(layer_text(options, pv::Layer{core::LayerPick::Cover, 1}, "(none)"), "Flowers");
  EXPECT_EQ(layer_text(options, pv::Layer{core::LayerPick::Cover, 0}, "(none)"), "(none)") << "category and id both";
  EXPECT_EQ(layer_text(options, pv::Layer{core::LayerPick::Cover, 9}, "(none)"), "(none)") << "a layer gone";
}

}  // namespace
}  // namespace quarrend::app::scripts_panel
