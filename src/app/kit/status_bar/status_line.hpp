// The status bar's values, computed without drawing: the progress track's fill, the hovered
// cell's read-outs and the rule that shows the entries' names. The bar itself is drawn by
// status_bar.hpp.
#pragma once

#include <algorithm>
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
// The width given to the status message (with the GPU warning sign before it): a quarter of the
// window within 160 … 360 points. It depends on the window alone, so the project's figures and
// the water level after it keep their place when the message changes.
inline float status_slot_width(float content_width) { return std::clamp(content_width * 0.25f, 160.0f, 360.0f); }
// The water level's drag speed in blocks per point: 4 points of pointer travel per block.
inline constexpr float kWaterDragSpeed = 0.25f;

}  // namespace quarrend::app
