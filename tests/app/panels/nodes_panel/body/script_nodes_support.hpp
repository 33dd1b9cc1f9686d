// What the Script node tests share: scripts loaded from their parts by the real engine (quiet),
// Script nodes put into a graph and read back.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/nodes/kinds/node_kind_editor.hpp"
#include "core/nodes/node_graph.hpp"
#include "scripting/script_engine.hpp"

namespace quarrend::test::script_nodes {

inline scripting::ScriptEngine quiet_engine() {
  scripting::ScriptHost host = scripting::ScriptHost::standard();
  host.log = [](std::string_view) {};
  return scripting::ScriptEngine::make(host);
}

inline scripting::LoadedScript load(scripting::ScriptEngine& engine, std::string_view file, std::string_view meta,
                             std::string_view params, std::string_view outputs, std::string_view apply = "") {
  std::string source = "fn meta() { #{ " + std::string(meta) + " } }\n";
  source += "fn params() { [ " + std::string(params) + " ] }\n";
  source += "fn outputs() { [ " + std::string(outputs) + " ] }\n";
  source += "fn apply(map, p) {\n" + std::string(apply) + "\n}\n";
  scripting::LoadedScript s = engine.load_source(file, source);
  EXPECT_FALSE(s.error) << *s.error;
  return s;
}

inline core::ScriptInput input(std::string id, core::ScriptInputKind kind) { return {id, id, std::move(kind)}; }

inline uint32_t put(core::NodeGraph& g, core::NodeKind kind) {
  core::Node n;
  n.kind = std::move(kind);
  return g.add_node_copy(n, {0.0f, 0.0f}).value();
}
inline uint32_t put(core::NodeGraph& g, core::NodeKindIndex kind) { return put(g, core::new_node_kind(kind)); }
inline uint32_t put_script(core::NodeGraph& g, std::string file) {
  core::NodeKind kind = core::new_node_kind(core::NodeKindIndex::Script);
  std::get<core::kinds::Script>(kind.params).file = std::move(file);
  return put(g, std::move(kind));
}
inline core::kinds::Script& script_of(core::NodeGraph& g, uint32_t id) {
  for (core::Node& n : g.nodes) {
    if (n.id == id) return std::get<core::kinds::Script>(n.kind.params);
  }
  throw std::runtime_error("no such node");
}

}  // namespace quarrend::test::script_nodes
