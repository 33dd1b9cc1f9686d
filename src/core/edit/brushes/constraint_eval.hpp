// The per-cell constraint test every constrained edit asks, the near-layer masks Near rows read, and
// `resolve`, which turns a saved constraint list (core/layers/constraints.hpp) into the set the
// test reads. The test reads only what its constraint needs (one height, one plane byte, one
// stack, one set lookup or one mask flag) and stops at the first deciding constraint.
//
// Read only; called from many threads at once (the pool runs whole-map operations per row). The
// shared masks and selection sets need no lock; cell reads go through the project's accessors,
// which answer a paging fault with a blank tile and count it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/layers/constraints.hpp"
#include "core/layers/layer_ref.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::brush {

// Every row in order; Near rows run one distance transform over the whole map each. Without a
// selection, Selection rows get an empty set. Cannot fail.
ConstraintSet resolve(const ConstraintPreset& preset, const TerrainProject& project,
                      const SelectionCells& selection = nullptr);

// True when the cell carries `target`: its plane value equals the index (Material, Biome), or
// some instance of the matching stack grid has that id, whatever its alpha. Index 0 of a stack
// category matches no cell.
bool cell_carries(const TerrainProject& project, uint64_t index, const LayerRef& target);

// One constraint at cell (x, z); x < width and z < depth are the caller's duty.
bool constraint_passes(const TerrainProject& project, uint64_t x, uint64_t z, const Constraint& c);

// The whole set joined by its logic; an empty set passes every cell.
bool cell_passes(const TerrainProject& project, uint64_t x, uint64_t z, const ConstraintSet& set);

// One flag per cell (flat index order): 1 where the exact Euclidean distance to the nearest cell
// carrying `target` is at most `dist`. A target no cell carries gives all zeros.
std::vector<uint8_t> near_layer_mask(const TerrainProject& project, const LayerRef& target, uint8_t dist);

}  // namespace quarrend::core::brush
