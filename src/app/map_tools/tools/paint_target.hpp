// What the painting tools paint with: the active layer and the fluid the flood fill pours. The
// layer list, the eyedropper and the annotation palette set it. Interface thread only.
#pragma once

#include <cstdint>

#include "app/kit/shell/active_layer.hpp"

namespace quarrend::app {

struct PaintTarget {
  ActiveLayer active_layer = active::NoLayer{};
  // The fluid the flood fill pours: 0 water, 1 lava.
  uint8_t flood_fluid = 0;
};

}  // namespace quarrend::app
