// Whole-map clean-up of what the map carries for one layer, one layer kind, one plane or the
// combined layers: emptying a kind's stacks, removing one layer's instances (renumbering the ids
// above it when its definition is deleted), clearing local water, resetting surface or biome
// cells, and folding combined-layer instances into the layers and planes they name. Undo
// information is the caller's.
//
// Concurrency: runs on the thread that holds the project exclusively, sequentially.
#pragma once

#include <cstdint>
#include <optional>

#include "core/project/terrain_project.hpp"
#include "core/result.hpp"

namespace quarrend::core {

// How many layer ids the kind's stacks may name: its definitions, or the annotation palette's
// colours for annotations.
uint64_t layer_count(const TerrainProject& project, LayerKind kind);

// Empties the kind's grid (fitted to the map, no blocks, no entries).
void clear_stack_kind(TerrainProject& project, LayerKind kind);
// Removes every instance of `id` from the kind's stacks and renumbers the ids above it down by
// one, for the deletion of definition id − 1 (the caller removes the definition itself).
void remove_layer_def(TerrainProject& project, LayerKind kind, uint8_t id);
// Removes every instance of `id` from the kind's stacks; other ids stay.
void clear_stack_layer(TerrainProject& project, LayerKind kind, uint8_t id);

// The plane clean-ups walk the map tile by tile and write only cells that change. On a paged
// project a tile that cannot be loaded leaves its cells unchanged: the walk goes on with the other
// tiles and then fails, so no caller takes a partial clean-up for a complete one.

// Sets `water_level` to `min_height` and clears every cell's local water and fluid.
[[nodiscard]] Status clear_local_water(TerrainProject& project);
// Resets to biome 0 the cells of biome `index`, or every cell whose biome is not 0.
[[nodiscard]] Status clear_biome_from_map(TerrainProject& project, std::optional<uint8_t> index);
// The same for the surface material plane.
[[nodiscard]] Status clear_material_from_map(TerrainProject& project, std::optional<uint8_t> index);

// For the deletion of material `index`: its cells get material 0 and higher indices move down by
// one (the caller removes the definition). Index 0 turns nothing into another material.
[[nodiscard]] Status remove_material_index(TerrainProject& project, uint8_t index);
// The same for the biome plane.
[[nodiscard]] Status remove_biome_index(TerrainProject& project, uint8_t index);

// Applies every combined-layer instance's components to its cell (materials and biomes when the
// instance's alpha is not 0, stack layers with the instance's alpha, keeping a larger one), then
// empties the Combined grid; the combined definitions stay. Ids naming no definition are
// skipped. Fails, after doing everything it can, when a surface or biome write met a tile that
// could not be loaded.
[[nodiscard]] Status fold_combined_into_components(TerrainProject& project);

}  // namespace quarrend::core
