#include "core/layers/materials.hpp"

#include <utility>

#include "core/schematic/schematic.hpp"
#include "core/text/trim.hpp"

namespace quarrend::core {

Material Material::solid(std::string name, Rgb color, std::string block) {
  Material m;
  m.name = std::move(name);
  m.color = color;
  m.blocks = {BlockMix{std::move(block), 1.0f, {}}};
  return m;
}

bool Material::smooth_raises_terrain() const {
  if (!smooth) return false;
  for (size_t i = 0; i < blocks.size(); ++i) {
    std::string_view top = i < smooth_blocks.size() ? core::trim_ascii(smooth_blocks[i]) : std::string_view();
    if (top.empty()) top = blocks[i].block;
    if (!schematic::is_air_name(top)) return true;
  }
  return false;
}

}  // namespace quarrend::core
