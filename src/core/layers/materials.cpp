/*
 * Compiles the JSON codecs of the three surface records and defines the Material methods that do
 * more than read a field.
 */
#include "core/layers/materials.hpp"

#include <utility>

#include "core/codec/record_json_define.hpp"
#include "core/schematic/schematic.hpp"
#include "core/text/trim.hpp"

// The JSON codecs of the records declared beside this file, compiled here once.
QRN_JSON_COMPILED_ONCE(quarrend::core::Material);
QRN_JSON_COMPILED_ONCE(quarrend::core::GroundCover);
QRN_JSON_COMPILED_ONCE(quarrend::core::BiomeDef);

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
    // `smooth_blocks` may be shorter than `blocks`, so the index is checked first; a missing entry
    // becomes an empty view and takes the same fallback as a blank one.
    std::string_view top = i < smooth_blocks.size() ? core::trim_ascii(smooth_blocks[i]) : std::string_view();
    if (top.empty()) top = blocks[i].block;
    // One non-air top is enough: tops of air and snow give true. With no blocks the loop never
    // runs and the result is false.
    if (!schematic::is_air_name(top)) return true;
  }
  return false;
}

}  // namespace quarrend::core
