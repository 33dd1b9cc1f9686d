// The undo step of a water edit that moved the sea level rather than cells: a lower at a cell that
// follows the sea drops the sea itself by one block, which no cell of the edit's journal holds.
//
//   const int16_t sea = project.water_level;
//   WaterResult r = water_ops::lower_water_journaled(project, x, z);
//   if (std::optional<UndoDiff> step = sea_level_step(project, sea)) undo.push(std::move(*step));
#pragma once

#include <cstdint>
#include <optional>

#include "core/edit/undo/patch.hpp"

namespace quarrend::core {

struct TerrainProject;

// The step from the sea level `before` to the project's own, over the whole map and holding no
// cell; none when the level is the same.
std::optional<UndoDiff> sea_level_step(const TerrainProject& project, int16_t before);

}  // namespace quarrend::core
