// The mouse wheel over floating content: one frame's turn, by modifier, scales, height-scales or
// turns the float. UI thread only; plain arithmetic on the float's transform.
#pragma once

#include "app/map_tools/select_tool/float_content.hpp"

namespace quarrend::app::selection {

// By the sign of each modifier's sum: Ctrl scales the float (its heights too) by 1.1 per step,
// never below one cell; Shift scales its heights alone (when it carries heights it writes); Alt
// turns it by 15°. The centre is then snapped so that the turned box starts on whole cells.
void wheel_float(FloatState& f, float ctrl, float alt, float shift);

}  // namespace quarrend::app::selection
