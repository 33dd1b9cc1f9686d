// The first phase of carving a river: for every sample of every branch, the bank level (the
// height of the top of the channel there). It follows the terrain but never rises above the
// lowest nearby bank, interpolates between control points, takes over the level of a river a
// branch starts in, is smoothed along the river and never rises downstream. The carver derives
// the water surface and the bed from it.
//
// Terms used here and by the carver: a cell's water surface is its `cell_water_level`; a cell is
// wet when its height rounded half away from zero (32-bit, saturating, NaN as 0) lies below its
// water surface; its probe value for a freeboard f is surface + f when wet, else its height.
//
// Reads the project only; runs on the caller's thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/path/sample_path.hpp"

namespace quarrend::core {
struct TerrainProject;
}

namespace quarrend::core::river {

using Branch = std::span<const PathPoint>;

struct RiverLevels {
  std::vector<path::PathSample> samples;  // all branches' samples, in branch order
  std::vector<float> levels;              // the bank level of each sample
};

// The water surface and wetness of cell `index`.
int32_t water_surface(const TerrainProject& project, uint64_t index);
bool is_wet(const TerrainProject& project, uint64_t index);
float probe_value(const TerrainProject& project, uint64_t index, float freeboard);
// The cell under a position: floor, negatives as 0, clamped into the map.
uint64_t cell_under(const TerrainProject& project, float x, float z);

// The distance from the bank level down to the water surface of a sample: with a water line w,
// the smaller of (1 − w) × max(depth, 2) rounded and floor(max(depth, 2)); 1 without one.
float freeboard(const path::PathSample& s, const PathDefaults& defaults);

// Bank levels of every branch with at least two points and two samples.
RiverLevels river_levels(const TerrainProject& project, std::span<const Branch> branches, const PathDefaults& defaults);

// The lowest probe value across the channel around sample i (< samples.size()): along both
// normals and, at the ends, a fan over the half circle beyond the end, out to 1.5 cells past the
// bed's edge. The largest finite float when no probe gave a number.
float lowest_bank(const TerrainProject& project, std::span<const path::PathSample> samples, size_t i, float freeboard);

// The cap of sample i: the smaller of its bank value and its lowest bank.
float section_cap(const TerrainProject& project, std::span<const path::PathSample> samples, size_t i, float bank,
                  float freeboard);

}  // namespace quarrend::core::river
