/*
 * Converts old object layers and their schematic entries to the current records, moving the
 * strings out of the old ones and filling in what those never stored.
 */
#include "io/project_file/legacy_layers.hpp"

#include <utility>

namespace quarrend::io {

core::SchematicEntry schematic_entry_from(SchematicEntryV2&& old) {
  core::SchematicEntry entry;
  entry.name = std::move(old.name);
  entry.source_path = std::move(old.source_path);
  entry.weight = old.weight;
  entry.trunk_variation = core::TrunkVariation{.enabled = false, .max_extra = 3};
  return entry;
}

core::ObjectLayer object_layer_from(ObjectLayerV2&& old) {
  core::ObjectLayer layer;
  layer.name = std::move(old.name);
  layer.color = old.color;
  layer.density = old.density;
  layer.random_rotation = old.random_rotation;
  layer.schematics.reserve(old.schematics.size());
  // Entry i stays entry i, so anything matched to the entries by position still fits.
  for (SchematicEntryV2& e : old.schematics) layer.schematics.push_back(schematic_entry_from(std::move(e)));
  return layer;
}

}  // namespace quarrend::io
