// How a map view places cells on the screen. Kept apart from the views' helpers so the tools that
// work in map cells (the selection's float frame) can use it without reaching the views.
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

}  // namespace quarrend::app
