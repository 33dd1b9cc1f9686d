// Rules the terrain views share: how a map view turns screen points into cells and back, and where
// the sun stands for a time of day. The 2D, 3D and first-person views, the minimap, the view bar,
// the hovered-cell read-out and the project thumbnail all go through these, so they agree.
//
// Pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>

namespace quarrend::app {

// Screen placement of a map view: the screen position of the corner of cell (0, 0) and the screen
// points per cell. Map x runs to the right, map z downwards.
struct MapTransform {
  float origin_x = 0.0f;
  float origin_y = 0.0f;
  float points_per_cell = 1.0f;

  // The (fractional) cell under screen point (x, y).
  std::array<float, 2> cell_at(float x, float y) const {
    return {(x - origin_x) / points_per_cell, (y - origin_y) / points_per_cell};
  }
  // The screen position of the centre of cell (x, z).
  std::array<float, 2> cell_centre(int64_t x, int64_t z) const {
    return {origin_x + (static_cast<float>(x) + 0.5f) * points_per_cell,
            origin_y + (static_cast<float>(z) + 0.5f) * points_per_cell};
  }
};

namespace viewport_helpers {

// The unit direction towards the sun (x, y up, z) for `sun_time` in ticks (24,000 a day; 6000 is
// noon with the sun at the zenith, 18000 midnight with it straight down) and `sun_azimuth` in
// degrees. The day is eased so that the sun spends longer above the horizon than below it.
std::array<float, 3> sun_direction(double sun_time, double sun_azimuth);

}  // namespace viewport_helpers
}  // namespace quarrend::app
