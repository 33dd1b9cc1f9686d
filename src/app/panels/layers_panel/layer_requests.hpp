// The layer deletions and erasures waiting for the user's confirmation: the nine categories of
// the layers panel, and what an erase-from-map request names.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "app/kit/shell/active_layer.hpp"

namespace quarrend::app {

// The panel's sections, in their fixed order (the order of `kLayerCategoryKeys`).
enum class PanelCategory : uint8_t {
  Liquids = 0,
  Materials,
  GroundCovers,
  Objects,
  Resources,
  Features,
  Combined,
  Biomes,
  Annotations,
};
inline constexpr uint64_t kPanelCategoryCount = 9;

namespace layer_clear {
struct Layers {
  std::vector<ActiveLayer> layers;
  friend bool operator==(const Layers&, const Layers&) = default;
};
struct Category {
  PanelCategory category = PanelCategory::Liquids;
  friend bool operator==(const Category&, const Category&) = default;
};
}  // namespace layer_clear

using LayerClearRequest = std::variant<layer_clear::Layers, layer_clear::Category>;

}  // namespace quarrend::app
