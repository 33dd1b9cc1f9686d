// The object layer records written by earlier versions of the program, as old layer files (and
// old project metas) hold them, and their conversion to the current records. They are only ever
// read: each holds the leading fields of its current counterpart and stops before the newer ones.
//
//   SchematicEntryV2: name, source_path, weight                 (no trunk_variation)
//   ObjectLayerV2:    name, color, density, random_rotation, schematics (of SchematicEntryV2)
//
// Pure values and conversions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/codec/record.hpp"
#include "core/layers/objects.hpp"
#include "core/layers/rgb.hpp"

namespace quarrend::io {

struct SchematicEntryV2 {
  std::string name;
  std::string source_path;
  float weight = 1.0f;

  static constexpr std::string_view kRecordName = "SchematicEntryV2";
  template <class F>
  static void fields(F&& f) {
    f("name", &SchematicEntryV2::name, core::rec::required);
    f("source_path", &SchematicEntryV2::source_path, core::rec::required);
    f("weight", &SchematicEntryV2::weight, core::rec::defaulted);
  }
  friend bool operator==(const SchematicEntryV2&, const SchematicEntryV2&) = default;
};

struct ObjectLayerV2 {
  std::string name;
  core::Rgb color{};
  float density = 0.0f;
  bool random_rotation = false;
  std::vector<SchematicEntryV2> schematics;

  static constexpr std::string_view kRecordName = "ObjectLayerV2";
  template <class F>
  static void fields(F&& f) {
    f("name", &ObjectLayerV2::name, core::rec::required);
    f("color", &ObjectLayerV2::color, core::rec::required);
    f("density", &ObjectLayerV2::density, core::rec::required);
    f("random_rotation", &ObjectLayerV2::random_rotation, core::rec::defaulted);
    f("schematics", &ObjectLayerV2::schematics, core::rec::required);
  }
  friend bool operator==(const ObjectLayerV2&, const ObjectLayerV2&) = default;
};

// The current entry: name, source path and weight kept; trunk variation off with 3 extra blocks.
core::SchematicEntry schematic_entry_from(SchematicEntryV2&& old);
// The current layer: name, colour, density and rotation kept, every entry converted in order.
core::ObjectLayer object_layer_from(ObjectLayerV2&& old);

}  // namespace quarrend::io
