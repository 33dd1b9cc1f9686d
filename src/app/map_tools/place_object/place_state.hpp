// The placement tool's state: the selected placed object, the schematic new objects take, and the
// drag in progress. Interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/layers/objects.hpp"

namespace quarrend::app {

struct PlaceState {
  std::optional<uint64_t> placed_selected;
  // The schematic new objects take: an index into the project's placed schematics.
  std::optional<uint64_t> place_schematic;
  // The drag: the whole list as it was when it began (present exactly while one runs), the height
  // and pointer row a height drag began at, and whether it raises the object (its height handle)
  // instead of moving it over the ground.
  std::optional<std::vector<core::PlacedObject>> place_before;
  int32_t place_start_offset = 0;
  float place_start_pointer_y = 0.0f;
  bool place_vertical = false;
  // Makes the library's next pick the schematic to place (set when placing starts without one).
  bool library_for_placing = false;
};

}  // namespace quarrend::app
