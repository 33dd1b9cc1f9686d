// The eyedropper tool's state: where it was used and whether its pick list is open. Interface
// thread only.
#pragma once

#include <cstdint>
#include <optional>

namespace quarrend::app {

// Where the eyedropper was used: the map cell and the pointer's screen point.
struct EyedropperPick {
  int64_t x = 0;
  int64_t z = 0;
  float screen_x = 0.0f;
  float screen_y = 0.0f;
};

// The eyedropper tool's state: the pick list request, and the one-frame guard that keeps the
// click which opened it from closing it.
struct EyedropperState {
  std::optional<EyedropperPick> eyedropper_pick;
  bool eyedropper_guard = false;
};

}  // namespace quarrend::app
