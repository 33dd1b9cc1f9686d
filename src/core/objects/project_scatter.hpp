// The object scatter over a project: its object layers, heights and stack grids; and the ground
// height under a hand-placed object.
//
// Concurrency: reads the project only (on the calling thread and the TBB pool); the caller keeps
// the project unchanged for the duration of a call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/objects/scatter.hpp"
#include "core/project/terrain_project.hpp"

namespace quarrend::core::objects {

// Scatters every object layer of the project over the instances of `object_grid` (one of the
// project's size, normally its Object grid). The world export writes these samples.
ScatterResult object_samples_with_slots(const TerrainProject& project, const StackGrid& object_grid);

// The scatter with the object components of combined layers folded into a copy of the Object
// grid, as world-positioned records (the billboards of scattered objects and per-layer counts).
PlacementResult placements_with_slots(const TerrainProject& project);

// What the export places per object layer: one counter per object-layer id (the layer at position
// n of the list, from 1, has id n), and the free slots per id extended with zeros to 256 entries.
struct PlacedPerLayer {
  std::array<uint64_t, 256> placed{};
  std::vector<uint64_t> free_slots;
};
PlacedPerLayer placed_per_layer(const TerrainProject& project);

// The schematics an export of the project places: "Schematics placed: {} from layers, {} placed
// individually.", then per object layer with anything placed or unloaded "- {name} (object {id}):
// {placed} placed" (with ", {u} of {n} schematic(s) not loaded, never placed" when some entries
// have no loaded schematic); lines joined by line feeds.
std::string schematics_report(const TerrainProject& project);

// The rounded terrain height under a hand-placed object, read at its cell clamped onto the map
// (0 on a map without cells).
int32_t ground_height(const PlacedObject& object, const TerrainProject& project);

}  // namespace quarrend::core::objects
