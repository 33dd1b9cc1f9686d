// The first-person view's state: whether its camera is placed and holds the pointer, the ascend
// action's memory, the spawn-marker surprise and its render target. The camera itself is the
// application's (the minimap moves it, the framing places it). The application object holds one.
#pragma once

#include <limits>
#include <optional>

#include "render/paint_callback.hpp"

namespace quarrend::app {

struct FovState {
  bool placed = false;    // the camera has been placed on the project
  bool captured = false;  // the view holds the pointer for looking
  // The ascend action's state in the previous frame, and the GUI time of its last press that did
  // not switch flying (−∞ after a switch).
  bool ascend_held = false;
  double last_ascend = -std::numeric_limits<double>::infinity();
  // How long the eye has rested on the spawn marker, whether the surprise was shown in this run,
  // and when the alternative marker image goes away.
  double gaze_time = 0.0;
  bool gaze_done = false;
  std::optional<double> gaze_until;
  render::ViewTarget target;
};

}  // namespace quarrend::app
