// Reads a node kind from arbitrary JSON text with the kind reader of graph documents. A kind that
// reads must write text (compact and pretty) and a value tree that read back to the same text;
// reading never crashes, whatever the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/nodes/kinds/node_kind.hpp"

using namespace quarrend::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto first = node_kind_from_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!first) return 0;
  // Infinities are written as null and come back as NaN, so the first rewrite normalises.
  const std::string t1 = node_kind_to_text(*first);
  for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
    auto again = node_kind_from_text(node_kind_to_text(*first, style));
    if (!again || node_kind_to_text(*again) != t1) std::abort();
  }
  auto tree = node_kind_from_value(node_kind_to_value(*first));
  if (!tree || node_kind_to_text(*tree) != t1) std::abort();
  return 0;
}
