// Object layers and the objects they scatter: `ObjectLayer`, its weighted `SchematicEntry` list
// with `TrunkVariation`, and the hand-placed `PlacedObject`. Plain values, described once for
// every stored form (core/codec/record.hpp); member initialisers are the JSON defaults.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/record.hpp"
#include "core/layers/rgb.hpp"

namespace quarrend::core {

struct Schematic;  // core/schematic.hpp

// Random trunk extension of tree schematics.
struct TrunkVariation {
  bool enabled = false;
  uint8_t max_extra = 3;  // each instance extends its trunk by 0..max_extra blocks

  static constexpr std::string_view kRecordName = "TrunkVariation";
  template <class F>
  static void fields(F&& f) {
    f("enabled", &TrunkVariation::enabled, rec::defaulted);
    f("max_extra", &TrunkVariation::max_extra, rec::defaulted);
  }
  friend bool operator==(const TrunkVariation&, const TrunkVariation&) = default;
};

// One weighted schematic of an object layer (also an entry of a project's placed schematics).
struct SchematicEntry {
  std::string name;
  std::string source_path;  // the file it was imported from
  float weight = 1.0f;      // relative pick weight
  TrunkVariation trunk_variation;
  // The loaded block volume: held in memory only, in neither stored form; absent after any read.
  std::shared_ptr<const Schematic> schematic;

  static constexpr std::string_view kRecordName = "SchematicEntry";
  template <class F>
  static void fields(F&& f) {
    f("name", &SchematicEntry::name, rec::required);
    f("source_path", &SchematicEntry::source_path, rec::required);
    f("weight", &SchematicEntry::weight, rec::defaulted);
    f("trunk_variation", &SchematicEntry::trunk_variation, rec::defaulted);
  }
  friend bool operator==(const SchematicEntry&, const SchematicEntry&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<SchematicEntry> = true;

// A paintable layer that scatters its schematics over the cells where it is painted.
struct ObjectLayer {
  std::string name;
  Rgb color{};
  float density = 0.0f;          // 0..1 (clamped by the scatter)
  bool random_rotation = false;  // instances turned at random on export
  std::vector<SchematicEntry> schematics;

  static constexpr std::string_view kRecordName = "ObjectLayer";
  template <class F>
  static void fields(F&& f) {
    f("name", &ObjectLayer::name, rec::required);
    f("color", &ObjectLayer::color, rec::required);
    f("density", &ObjectLayer::density, rec::required);
    f("random_rotation", &ObjectLayer::random_rotation, rec::defaulted);
    f("schematics", &ObjectLayer::schematics, rec::required);
  }
  friend bool operator==(const ObjectLayer&, const ObjectLayer&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<ObjectLayer> = true;

// An object placed by hand: which of the project's placed schematics, where, and turned how.
struct PlacedObject {
  uint32_t schem_idx = 0;  // not checked against the list
  int32_t x = 0;
  int32_t z = 0;
  int32_t y_offset = 0;    // blocks above the terrain height under the anchor
  uint8_t rotation = 0;    // quarter turns

  static constexpr std::string_view kRecordName = "PlacedObject";
  template <class F>
  static void fields(F&& f) {
    f("schem_idx", &PlacedObject::schem_idx, rec::required);
    f("x", &PlacedObject::x, rec::required);
    f("z", &PlacedObject::z, rec::required);
    f("y_offset", &PlacedObject::y_offset, rec::required);
    f("rotation", &PlacedObject::rotation, rec::defaulted);
  }
  friend bool operator==(const PlacedObject&, const PlacedObject&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<PlacedObject> = true;

}  // namespace quarrend::core
