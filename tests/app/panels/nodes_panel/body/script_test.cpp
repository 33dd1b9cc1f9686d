#include "app/panels/nodes_panel/body/script.hpp"

#include <gtest/gtest.h>

#include "script_nodes_support.hpp"

namespace quarrend::app::nodes_panel {
namespace {

namespace si = core::script_input;
namespace pk = scripting::param_kind;
using core::LayerPick;
using K = core::NodeKindIndex;
using namespace test::script_nodes;

// ---- declarations -----------------------------------------------------------------------------------

TEST(ScriptInputs, ADeclarationGivesItsDefault) {
  struct Case {
    pk::Choice choice;
    core::ScriptInputKind expected;
  };
  const std::vector<std::pair<scripting::ParamKind, core::ScriptInputKind>> cases = {
      {pk::Int{true, 0, 9, 4}, si::Int{0, 9, true, 4}},
      {pk::Float{false, -1.0, 1.0, 0.5}, si::Float{-1.0, 1.0, false, 0.5}},
      {pk::Choice{7, {"a", "b", "c"}}, si::Choice{{"a", "b", "c"}, 2}},  // past the options: the last
      {pk::Choice{3, {}}, si::Choice{{}, 0}},
      {pk::Color{1, 2, 3}, si::Color{{1, 2, 3}}},
      {pk::Layer{LayerPick::Material}, si::Material{0}},
      {pk::Layer{LayerPick::Biome}, si::Layer{LayerPick::Biome, LayerPick::Biome, 0}},
      {pk::Layer{LayerPick::Any}, si::Layer{LayerPick::Any, LayerPick::Material, 0}},
      {pk::Layer{LayerPick::Cover}, si::Layer{LayerPick::Cover, LayerPick::Cover, 1}},
      {pk::Map2d{}, si::Map2d{}},
      {pk::Text{"hi"}, si::Text{"hi"}},
  };
  for (const auto& [kind, expected] : cases) {
    const core::ScriptInput in = script_input_from_spec({"id", "Label", kind});
    EXPECT_EQ(in.id, "id");
    EXPECT_EQ(in.label, "Label");
    EXPECT_EQ(in.kind, expected) << "kind index " << kind.index();
  }
}

TEST(ScriptInputs, TheUsersValuesSurviveAChangedDeclarationOfTheSameKind) {
  struct Case {
    std::string what;
    scripting::ParamKind declared;
    core::ScriptInputKind old;
    core::ScriptInputKind expected;
  };
  const Case cases[] = {
      {"a narrower range clamps", pk::Int{true, 0, 10, 0}, si::Int{0, 100, true, 50}, si::Int{0, 10, true, 10}},
      {"a range is clamped without has_range too", pk::Int{false, 0, 10, 0}, si::Int{0, 100, false, 50},
       si::Int{0, 10, false, 10}},
      {"a float clamps", pk::Float{true, 0.0, 1.0, 0.0}, si::Float{0.0, 5.0, true, 3.0}, si::Float{0.0, 1.0, true, 1.0}},
      {"a crossed range keeps the old value", pk::Int{true, 10, 0, 3}, si::Int{0, 100, true, 50},
       si::Int{10, 0, true, 50}},
      {"another kind resets", pk::Float{true, 0.0, 9.0, 2.0}, si::Int{0, 9, true, 7}, si::Float{0.0, 9.0, true, 2.0}},
      {"fewer options", pk::Choice{0, {"a", "b"}}, si::Choice{{"a", "b", "c", "d", "e"}, 4}, si::Choice{{"a", "b"}, 1}},
      {"a colour is kept", pk::Color{1, 1, 1}, si::Color{{9, 8, 7}}, si::Color{{9, 8, 7}}},
      {"text is kept", pk::Text{"new"}, si::Text{"mine"}, si::Text{"mine"}},
      {"a layer of the same filter is kept", pk::Layer{LayerPick::Any},
       si::Layer{LayerPick::Any, LayerPick::Biome, 3}, si::Layer{LayerPick::Any, LayerPick::Biome, 3}},
      {"a layer of another filter resets", pk::Layer{LayerPick::Object},
       si::Layer{LayerPick::Any, LayerPick::Biome, 3}, si::Layer{LayerPick::Object, LayerPick::Object, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<core::ScriptInput> out =
        sync_script_inputs({{"x", "x", c.declared}}, {input("gone", si::Bool{true}), input("x", c.old)});
    ASSERT_EQ(out.size(), 1u) << c.what << ": an id no longer declared is dropped";
    EXPECT_EQ(out[0].kind, c.expected) << c.what;
  }
  const std::vector<core::ScriptInput> fresh = sync_script_inputs({{"y", "y", pk::Int{false, 0, 0, 5}}}, {});
  EXPECT_EQ(fresh[0].kind, core::ScriptInputKind(si::Int{0, 0, false, 5})) << "a new id takes its default";
}

TEST(ScriptLayerOptions, AnyListsEveryCategoryWithItsPrefixMaterialsFirst) {
  ScriptLayerLists lists;
  lists[0] = {{0, "Stone"}, {1, "Dirt"}};
  lists[2] = {{0, "Plains"}};
  lists[3] = {{1, "Trees"}};
  lists[7] = {{1, "Red"}};
  const std::vector<ScriptLayerOption> any = script_layer_options(LayerPick::Any, lists);
  const std::vector<ScriptLayerOption> expected = {{LayerPick::Material, 0, "Mat: Stone"},
                                                   {LayerPick::Material, 1, "Mat: Dirt"},
                                                   {LayerPick::Biome, 0, "Biome: Plains"},
                                                   {LayerPick::Object, 1, "Schem: Trees"},
                                                   {LayerPick::Annotation, 1, "Annotation: Red"}};
  EXPECT_EQ(any, expected);
  EXPECT_EQ(script_layer_options(LayerPick::Biome, lists),
            (std::vector<ScriptLayerOption>{{LayerPick::Biome, 0, "Plains"}}));
  EXPECT_TRUE(script_layer_options(LayerPick::Cover, lists).empty());
}

// ---- sync_script_node ---------------------------------------------------------------------------------

struct Graph {
  scripting::ScriptEngine engine = quiet_engine();
  std::vector<scripting::LoadedScript> scripts;
  core::NodeGraph g;
  uint32_t node = 0;

  void script(std::string_view params, std::string_view outputs = "") {
    scripts.assign(1, load(engine, "s.rhai", "name: \"Shaper\"", params, outputs));
  }
  bool sync() { return sync_script_node(g, scripts, node); }
  std::vector<core::Connection> into(uint32_t id) const {
    std::vector<core::Connection> out;
    for (const core::Connection& c : g.connections) {
      if (c.to == id) out.push_back(c);
    }
    return out;
  }
};

constexpr std::string_view kA = R"(#{ id: "a", "type": "float" })";
constexpr std::string_view kB = R"(#{ id: "b", "type": "int" })";
constexpr std::string_view kM = R"(#{ id: "m", "type": "map2d" })";
constexpr std::string_view kFlag = R"(#{ id: "flag", "type": "bool" })";

TEST(SyncScriptNode, PortsFollowTheScriptAndWiresFollowTheirInputById) {
  Graph t;
  t.script(std::string(kA) + "," + std::string(kB));
  t.node = put_script(t.g, "s.rhai");
  ASSERT_TRUE(t.sync());
  EXPECT_EQ(script_of(t.g, t.node).name, "Shaper");
  EXPECT_FALSE(t.sync()) << "a node that matches its script is left alone";
  const uint32_t c1 = put(t.g, K::Constant), c2 = put(t.g, K::Constant);
  ASSERT_TRUE(t.g.connect(c1, 0, t.node, 0));
  ASSERT_TRUE(t.g.connect(c2, 0, t.node, 1));

  // A map parameter in the middle and a bool (no port) in front: "b" moves to port 2.
  t.script(std::string(kFlag) + "," + std::string(kA) + "," + std::string(kM) + "," + std::string(kB));
  ASSERT_TRUE(t.sync());
  EXPECT_EQ(t.into(t.node), (std::vector<core::Connection>{{c1, 0, t.node, 0}, {c2, 0, t.node, 2}}));

  // "a" renamed: its wire goes, "b"'s stays.
  t.script(std::string(R"(#{ id: "a2", "type": "float" },)") + std::string(kM) + "," + std::string(kB));
  ASSERT_TRUE(t.sync());
  EXPECT_EQ(t.into(t.node), (std::vector<core::Connection>{{c2, 0, t.node, 2}}));
}

TEST(SyncScriptNode, AnOutputTurnedIntoAColourKeepsOnlyTheWiresThatTakeIt) {
  Graph t;
  t.script("", R"(#{ id: "o", "type": "map2d" })");
  t.node = put_script(t.g, "s.rhai");
  ASSERT_TRUE(t.sync());
  const uint32_t blur = put(t.g, K::Blur), preview = put(t.g, K::Preview), reroute = put(t.g, K::Reroute);
  ASSERT_TRUE(t.g.connect(t.node, 0, blur, 0));
  ASSERT_TRUE(t.g.connect(t.node, 0, preview, 0));
  ASSERT_TRUE(t.g.connect(t.node, 0, reroute, 0));
  t.script("", R"(#{ id: "o", "type": "color" })");
  ASSERT_TRUE(t.sync());
  EXPECT_TRUE(t.into(blur).empty());
  EXPECT_EQ(t.into(preview).size(), 1u);
  EXPECT_EQ(t.into(reroute).size(), 1u);
}

TEST(SyncScriptNode, AMissingOrBrokenScriptChangesNothing) {
  Graph t;
  t.script(std::string(kA));
  t.scripts.push_back(scripting::LoadedScript::failed("bad.rhai", "syntax error"));
  for (const std::string file : {"", "other.rhai", "bad.rhai"}) {
    t.node = put_script(t.g, file);
    script_of(t.g, t.node).inputs = {input("keep", si::Bool{true})};
    const core::kinds::Script before = script_of(t.g, t.node);
    EXPECT_FALSE(t.sync()) << file;
    EXPECT_EQ(script_of(t.g, t.node), before) << file;
  }
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
