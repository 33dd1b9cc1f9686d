#include "core/nodes/node_graph.hpp"

#include "core/codec/json_parser.hpp"

namespace quarrend::core {

Result<NodeGraph> NodeGraph::deserialize(std::string_view text) { return rec::from_json_text<NodeGraph>(text); }

void rec::Json<NodeKind>::write(json::Writer& w, const NodeKind& k) { w.value(k.value); }

json::Value rec::Json<NodeKind>::to_value(const NodeKind& k) { return k.value; }

// Out of line on purpose: inlined into the record readers, GCC's flow analysis loses track of the
// value's variant and warns about a use before initialisation that cannot happen.
Result<NodeKind> rec::Json<NodeKind>::read(json::Value&& v, const ReadContext&) { return NodeKind{std::move(v)}; }

Result<NodeKind> rec::Fixed<NodeKind>::decode(fixed::Reader& r) {
  QRN_TRY(uint32_t index, r.u32());
  return Error(ErrorKind::Unsupported,
               "node kind " + std::to_string(index) + " cannot be read from the fixed-width form by this build");
}

}  // namespace quarrend::core
