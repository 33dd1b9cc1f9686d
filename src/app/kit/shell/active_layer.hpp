// The layers panel's reference to one layer: a material or a biome by position, a layer of a
// stacked kind by its 1-based id (0 is that kind's eraser), a liquid, or nothing. What the tools
// paint with and what the panel's batch operations (export, delete, clear) act on.
#pragma once

#include <cstdint>
#include <variant>

#include "core/layers/layer_kind.hpp"

namespace quarrend::app {

namespace active {
struct Material {
  uint64_t index = 0;  // in the project's materials
  friend bool operator==(const Material&, const Material&) = default;
};
struct Stack {
  core::LayerKind kind = core::LayerKind::GroundCover;
  uint64_t id = 0;  // position in the kind's list plus one; annotations 1..16
  friend bool operator==(const Stack&, const Stack&) = default;
};
struct Biome {
  uint64_t index = 0;  // in the project's biome_defs
  friend bool operator==(const Biome&, const Biome&) = default;
};
struct Liquid {
  uint8_t id = 0;  // 0 water, 1 lava
  friend bool operator==(const Liquid&, const Liquid&) = default;
};
struct NoLayer {
  friend bool operator==(const NoLayer&, const NoLayer&) = default;
};
}  // namespace active

using ActiveLayer = std::variant<active::Material, active::Stack, active::Biome, active::Liquid, active::NoLayer>;

}  // namespace quarrend::app
