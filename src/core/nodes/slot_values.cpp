#include "core/nodes/slot_values.hpp"

#include <utility>

namespace quarrend::core {

ScriptResults ScriptResults::with_run(uint32_t node, std::unordered_map<std::string, ScriptOutputValue> outputs,
                                      uint64_t fingerprint) const {
  ScriptResults out = *this;
  ScriptResultEntry& e = out.entries[node];
  e.outputs = std::move(outputs);
  e.revision += 1;
  e.fingerprint = fingerprint;
  return out;
}

bool operator==(const ScriptResults& a, const ScriptResults& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (const auto& [id, entry] : a.entries) {
    const auto it = b.entries.find(id);
    if (it == b.entries.end() || it->second.revision != entry.revision) return false;
  }
  return true;
}

}  // namespace quarrend::core
