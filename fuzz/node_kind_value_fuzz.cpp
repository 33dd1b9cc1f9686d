// Reads a node kind from the value tree of arbitrary JSON text, as project metadata and the agent
// tools hand it over. A kind that reads must write a tree and text that read back to the same
// text; reading never crashes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/codec/json_parser.hpp"
#include "core/nodes/kinds/node_kind.hpp"

using namespace quarrend::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto tree = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!tree) return 0;
  auto first = node_kind_from_value(std::move(tree).value());
  if (!first) return 0;
  const std::string t1 = node_kind_to_text(*first);
  auto from_tree = node_kind_from_value(node_kind_to_value(*first));
  if (!from_tree || node_kind_to_text(*from_tree) != t1) std::abort();
  auto from_text = node_kind_from_text(t1);
  if (!from_text || node_kind_to_text(*from_text) != t1) std::abort();
  return 0;
}
