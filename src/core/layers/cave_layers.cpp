/*
 * Builds the preset cave layer as a new value on every call.
 */
#include "core/layers/cave_layers.hpp"

#include <string>

namespace quarrend::core::cave_layers {

FeatureLayer vanilla_cave_layer() {
  // Values are matched by position, so they must follow the member order of FeatureLayer,
  // FeatureBatch and the cave types.
  return FeatureLayer{
      std::string(kVanillaCavesName),
      {110, 90, 150},
      {
          FeatureBatch{NoodleCave{0.08f, 0.46f, 1.0f / 72.0f}, {90, 90, 110}, 0x6ed9eba1u, -60, 110, true},
          FeatureBatch{NoodleCave{0.065f, 0.42f, 1.0f / 48.0f}, {100, 95, 120}, 0x13579bdfu, -58, 96, true},
          FeatureBatch{CheeseCave{0.4f, 1.0f / 30.0f}, {70, 70, 90}, 0x8f1bbcdcu, -58, 80, true},
      }};
}

}  // namespace quarrend::core::cave_layers
