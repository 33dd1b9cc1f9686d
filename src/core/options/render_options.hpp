// How the 3D views draw the terrain, placed schematics and ground covers: the option enums the
// views read and the options file stores by variant name (core/codec/record.hpp unit enums).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/codec/record.hpp"

namespace quarrend::core {

// Terrain level-of-detail quality.
enum class LodQuality : uint8_t { Low, Medium, High, Extreme };
// How placed schematics are drawn.
enum class ObjectRender : uint8_t { Color, Billboard, ColorBillboard };
// How ground covers are drawn.
enum class CoverRender : uint8_t { Color, Model, ColorModel };

template <>
struct rec::UnitEnum<LodQuality> {
  static constexpr std::array<std::string_view, 4> names = {"Low", "Medium", "High", "Extreme"};
};
template <>
struct rec::UnitEnum<ObjectRender> {
  static constexpr std::array<std::string_view, 3> names = {"Color", "Billboard", "ColorBillboard"};
};
template <>
struct rec::UnitEnum<CoverRender> {
  static constexpr std::array<std::string_view, 3> names = {"Color", "Model", "ColorModel"};
};

// The variant names, as stored ("Low", "ColorBillboard", ...).
std::string_view name(LodQuality v);
std::string_view name(ObjectRender v);
std::string_view name(CoverRender v);

// The variant of a stored name (exact, case-sensitive); none for any other text.
std::optional<LodQuality> lod_quality_from_name(std::string_view s);
std::optional<ObjectRender> object_render_from_name(std::string_view s);
std::optional<CoverRender> cover_render_from_name(std::string_view s);

}  // namespace quarrend::core
