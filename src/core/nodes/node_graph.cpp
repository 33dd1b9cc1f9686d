#include "core/nodes/node_graph.hpp"

#include "core/codec/json_parser.hpp"

namespace quarrend::core {

Result<NodeGraph> NodeGraph::deserialize(std::string_view text) { return rec::from_json_text<NodeGraph>(text); }

Result<NodeKind> rec::Fixed<NodeKind>::decode(fixed::Reader& r) {
  QRN_TRY(uint32_t index, r.u32());
  return Error(ErrorKind::Unsupported,
               "node kind " + std::to_string(index) + " cannot be read from the fixed-width form by this build");
}

}  // namespace quarrend::core
