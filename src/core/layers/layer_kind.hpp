// The six kinds of per-cell layer stacks. A kind's index selects one of a project's six
// layer-stack grids and one of the six stack slots of a tile or region. In JSON a kind is its name
// ("Combined"); in the fixed-width form its index as a u32 (rec::UnitEnum below).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/codec/record.hpp"

namespace quarrend::core {

enum class LayerKind : uint8_t { GroundCover = 0, Object, Resource, Feature, Combined, Annotation };

inline constexpr size_t kLayerKindCount = 6;
inline constexpr std::array<LayerKind, kLayerKindCount> kLayerKinds = {
    LayerKind::GroundCover, LayerKind::Object,   LayerKind::Resource,
    LayerKind::Feature,     LayerKind::Combined, LayerKind::Annotation};
inline constexpr std::array<std::string_view, kLayerKindCount> kLayerKindNames = {
    "GroundCover", "Object", "Resource", "Feature", "Combined", "Annotation"};

constexpr size_t index_of(LayerKind k) { return static_cast<size_t>(k); }
constexpr std::string_view name_of(LayerKind k) { return kLayerKindNames[index_of(k)]; }

constexpr std::optional<LayerKind> layer_kind_from_index(uint64_t i) {
  if (i >= kLayerKindCount) return std::nullopt;
  return static_cast<LayerKind>(i);
}

constexpr std::optional<LayerKind> layer_kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kLayerKindCount; ++i) {
    if (kLayerKindNames[i] == name) return static_cast<LayerKind>(i);
  }
  return std::nullopt;
}

template <>
struct rec::UnitEnum<LayerKind> {
  static constexpr const auto& names = kLayerKindNames;
};

}  // namespace quarrend::core
