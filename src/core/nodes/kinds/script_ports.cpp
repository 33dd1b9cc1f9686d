#include "core/nodes/kinds/script_ports.hpp"

namespace quarrend::core {

std::vector<std::string> script_port_ids(const std::vector<ScriptInput>& inputs) {
  std::vector<std::string> ids;
  for (const ScriptInput& in : inputs) {
    if (in.is_port()) ids.push_back(in.id);
  }
  return ids;
}

Bytes script_inputs_bytes(const std::vector<ScriptInput>& inputs) { return rec::encode_to_bytes(inputs); }

}  // namespace quarrend::core
