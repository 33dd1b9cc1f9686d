/*
 * Finds the display name of whichever definition the variant holds.
 */
#include "core/layers/exported_layer.hpp"

namespace quarrend::core {

const std::string& ExportedLayer::name() const {
  // The lambda's explicit reference return type matters: a deduced one would return a copy and
  // leave the caller a dangling reference.
  return std::visit(
      [](const auto& def) -> const std::string& {
        if constexpr (std::is_same_v<std::decay_t<decltype(def)>, Combined>) {
          return def.layer.name;
        } else {
          return def.name;
        }
      },
      kind);
}

}  // namespace quarrend::core
