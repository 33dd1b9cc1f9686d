// The status bar's values, computed without drawing: the progress track's fill, the hovered
// cell's read-outs and the rule that shows the entries' names. The bar itself is drawn by
// status_bar.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/project/terrain_project.hpp"

namespace quarrend::app {

inline constexpr float kProgressWidth = 180.0f;
inline constexpr float kProgressHeight = 6.0f;
// The filled width of the progress track: none without a job, at least 6 points otherwise.
float progress_fill_width(uint64_t done, uint64_t total);
// The water surface at a cell from its local water value, the sea level and its terrain height;
// none when it is not above the rounded terrain.
std::optional<int32_t> water_surface(int16_t local, int16_t sea, float terrain);

// The five read-outs of the cell under the pointer (X, Z, height, slope, water), each an em dash
// when the cell is not usable (absent, negative or outside the project) or the value is absent.
std::array<std::string, 5> cell_readouts(const core::TerrainProject& project,
                                         const std::optional<std::pair<int64_t, int64_t>>& cell);
// Whether the range and bounds entries show their names: windows at least 1200 points wide.
inline bool entry_names_shown(float content_width) { return content_width >= 1200.0f; }

}  // namespace quarrend::app
