// `LayerPick`: the layer category a script's layer parameter accepts, and with it the layer input
// of a Script node. Nine values; the order and the names are part of every stored node graph:
//
//   JSON        "Cover"            ({"Cover": null} also reads)
//   fixed-width u32 index          (an index of 9 or more is refused)
//
// The script-side names ("cover", "any", ...) belong to the scripting layer, which reads them into
// these values.
//
// Plain values; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/codec/record.hpp"

namespace quarrend::core {

enum class LayerPick : uint8_t { Material, Cover, Biome, Object, Resource, Feature, Combined, Annotation, Any };

template <>
struct rec::UnitEnum<LayerPick> {
  static constexpr std::array<std::string_view, 9> names = {
      "Material", "Cover", "Biome", "Object", "Resource", "Feature", "Combined", "Annotation", "Any"};
};

}  // namespace quarrend::core
