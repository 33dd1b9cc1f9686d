// The terrain views by name: the 2D map, the 3D orbit view and the first-person view. A view bar,
// a tool overlay, the hovered view and the owner of a brush stroke say which one they mean with it;
// "no view" is an absent value.
#pragma once

#include <cstdint>

namespace quarrend::app {

enum class ViewKind : uint8_t { TwoD, ThreeD, Fov };

}  // namespace quarrend::app
