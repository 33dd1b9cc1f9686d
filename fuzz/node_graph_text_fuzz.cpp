// Reads a whole node graph from arbitrary JSON text, as a pasted clipboard or a graph document
// is read. A graph that reads must write text that reads back to the same text, through both
// layouts and a value tree; reading and the port resync never crash, whatever the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/nodes/node_graph.hpp"

using namespace quarrend::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto first = NodeGraph::deserialize(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!first) return 0;
  const std::string t1 = first->serialize();
  auto pretty = NodeGraph::deserialize(rec::to_json_text(*first, json::Style::Pretty));
  if (!pretty || pretty->serialize() != t1) std::abort();
  auto tree = rec::from_json_value<NodeGraph>(rec::to_json_value(*first));
  if (!tree || tree->serialize() != t1) std::abort();
  // What a loaded graph goes through next.
  first->sync_variadic_ports();
  first->prune_frames();
  first->prune_invalid_inputs();
  first->prune_invalid_outputs();
  return 0;
}
