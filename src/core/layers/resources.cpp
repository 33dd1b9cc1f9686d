#include "core/layers/resources.hpp"

namespace quarrend::core::layers {

std::string default_deepslate_block() { return "minecraft:deepslate_iron_ore"; }

}  // namespace quarrend::core::layers
