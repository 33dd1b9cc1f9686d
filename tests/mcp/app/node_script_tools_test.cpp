// Script nodes through the node tools: "nodes_add" loads the scripts folder when nothing is loaded
// and gives the node its script's ports before wiring them; "nodes_update" redefines the ports
// from the new script and drops the wires of ports that went away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/nodes/kinds/node_kind_editor.hpp"
#include "core/platform/app_dirs.hpp"
#include "mcp/app/node_tools_support.hpp"
#include "scripting/script_engine.hpp"
#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"

namespace quarrend::app {
namespace {

using test::K;
using test::put;
using test::reply_error;
using test::reply_text;
using test::run_tool;

// Float "a", bool "flag" (no port), Int "b"; one map output.
constexpr std::string_view kTwoPorts = R"(
fn meta() { #{ name: "Two ports" } }
fn params() { [ #{ id: "a", "type": "float" }, #{ id: "flag", "type": "bool" }, #{ id: "b", "type": "int" } ] }
fn outputs() { [ #{ id: "o", "type": "map2d" } ] }
fn apply(map, p) { }
)";
// Only "b", and a colour output.
constexpr std::string_view kOnlyB = R"(
fn meta() { #{ name: "Only b" } }
fn params() { [ #{ id: "b", "type": "int" } ] }
fn outputs() { [ #{ id: "c", "type": "color" } ] }
fn apply(map, p) { }
)";

std::string script_kind(const std::string& file) {
  core::NodeKind kind = core::new_node_kind(K::Script);
  std::get<core::kinds::Script>(kind.params).file = file;
  return core::node_kind_to_text(kind);
}

const core::kinds::Script& script_of(const core::NodeGraph& g, uint32_t id) {
  return std::get<core::kinds::Script>(test::node_of(g, id)->kind.params);
}

struct Scripts {
  test::DoorFixture f;
  core::NodeGraph& g = f.ctx.node_graph;
  Scripts() {
    scripting::ScriptEngine engine = scripting::ScriptEngine::make();
    f.scripts.scripts = {engine.load_source("two.rhai", kTwoPorts), engine.load_source("only_b.rhai", kOnlyB)};
    g = core::NodeGraph{};
    put(g, K::Constant);  // node 0: a scalar source
  }
};

TEST(NodesAddScript, TheNodeTakesItsScriptsPortsBeforeItsInputsAreWired) {
  struct Case {
    std::string file;
    std::string inputs;
    std::string answer;
    size_t declared;  // inputs of the new node
    std::vector<core::Connection> wires;
  };
  const std::string rejected = "): incompatible port types, port out of range, unknown node or cycle. The node was not added.";
  const Case cases[] = {
      {"two.rhai", "[null, 0]", "Node 'Script' added, id 1, 1 input(s) connected.", 3, {{0, 0, 1, 1}}},
      {"two.rhai", "[0, 0]", "Node 'Script' added, id 1, 2 input(s) connected.", 3, {{0, 0, 1, 0}, {0, 0, 1, 1}}},
      {"two.rhai", "[null, null, 0]", "Input 2 rejected (0" + rejected, 0, {}},  // the bool has no port
      {"missing.rhai", "[0]", "Input 0 rejected (0" + rejected, 0, {}},
  };
  for (const Case& c : cases) {
    Scripts s;
    const McpReply reply =
        run_tool(s.f, "nodes_add", "{\"kind\": " + script_kind(c.file) + ", \"x\": 0, \"inputs\": " + c.inputs + "}");
    const bool ok = reply_error(reply) == "<success>";
    EXPECT_EQ(ok ? reply_text(reply) : reply_error(reply), c.answer) << c.file << " " << c.inputs;
    EXPECT_EQ(test::wires_into(s.g, 1), c.wires) << c.inputs;
    if (!ok) continue;
    EXPECT_EQ(script_of(s.g, 1).inputs.size(), c.declared);
    EXPECT_EQ(script_of(s.g, 1).name, "Two ports");
    EXPECT_EQ(script_of(s.g, 1).outputs.size(), 1u);
  }
}

TEST(NodesAddScript, TheScriptsFolderIsLoadedWhenNothingIsLoaded) {
  Scripts s;
  const std::optional<std::filesystem::path> data = core::app_dirs::app_data_dir();
  ASSERT_TRUE(data);
  std::filesystem::create_directories(*data / "scripts");
  std::ofstream(*data / "scripts" / "two.rhai") << kTwoPorts;
  s.f.scripts.scripts.clear();
  const McpReply reply = run_tool(s.f, "nodes_add", "{\"kind\": " + script_kind("two.rhai") + ", \"inputs\": [0]}");
  EXPECT_EQ(reply_text(reply), "Node 'Script' added, id 1, 1 input(s) connected.");
  EXPECT_EQ(script_of(s.g, 1).inputs.size(), 3u);
  std::filesystem::remove(*data / "scripts" / "two.rhai");
}

TEST(NodesUpdateScript, ANewScriptRedefinesThePortsAndWiresFollowTheInputsTheKindDeclares) {
  struct Case {
    std::string what;
    bool keep_inputs;  // the kind given carries the node's declared inputs (as "nodes_list" shows them)
    std::vector<core::Connection> wires;
  };
  const Case cases[] = {
      {"declared inputs", true, {{0, 0, 1, 0}}},  // "b" moves from port 1 to port 0, "a" goes
      {"a fresh kind", false, {}},                // no input to follow: every wire into it goes
  };
  for (const Case& c : cases) {
    Scripts s;
    ASSERT_EQ(reply_error(run_tool(s.f, "nodes_add",
                                   "{\"kind\": " + script_kind("two.rhai") + ", \"x\": 0, \"inputs\": [0, 0]}")),
              "<success>");
    const uint32_t preview = put(s.g, K::Preview), blur = put(s.g, K::Blur);
    ASSERT_TRUE(s.g.connect(1, 0, preview, 0));
    ASSERT_TRUE(s.g.connect(1, 0, blur, 0));
    core::NodeKind kind = test::node_of(s.g, 1)->kind;
    auto& script = std::get<core::kinds::Script>(kind.params);
    script.file = "only_b.rhai";
    if (!c.keep_inputs) script.inputs.clear();
    EXPECT_EQ(reply_text(run_tool(s.f, "nodes_update",
                                  "{\"id\": 1, \"kind\": " + core::node_kind_to_text(kind) + "}")),
              "Node 1 redefined as 'Script'.")
        << c.what;
    const core::kinds::Script& node = script_of(s.g, 1);
    EXPECT_EQ(node.name, "Only b");
    ASSERT_EQ(node.inputs.size(), 1u);
    EXPECT_EQ(node.inputs[0].id, "b");
    EXPECT_EQ(test::wires_into(s.g, 1), c.wires) << c.what;
    // The output is now a colour: a Preview takes it, a Blur does not.
    EXPECT_EQ(test::wires_into(s.g, preview).size(), 1u) << c.what;
    EXPECT_TRUE(test::wires_into(s.g, blur).empty()) << c.what;
  }
}

}  // namespace
}  // namespace quarrend::app
