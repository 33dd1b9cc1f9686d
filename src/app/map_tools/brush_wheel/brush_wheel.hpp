// The mouse wheel with a modifier over a view changes the brush instead of zooming: Ctrl (or
// Command) the radius, or the text size of the annotation tool's text shape; Alt the intensity;
// Shift the rotation. Only the sign of a frame's turn counts, so one frame moves a setting by one
// step whatever the wheel distance.
//
// UI thread only; pure functions over the options and the frame's input.
#pragma once

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/settings/options.hpp"

namespace quarrend::app::brush {

// The frame's wheel turn by modifier: the turn's larger component (x when |x| > |y|) goes to the
// first of Ctrl (or Command), Alt, Shift that is held; a turn without one of them counts nowhere.
struct WheelSums {
  float ctrl = 0.0f, alt = 0.0f, shift = 0.0f;
};
WheelSums wheel_by_modifier(const InputFrame& input);

// The brush branch: radius (or the annotation text size when `text_size` is set), intensity and
// rotation, each by one step in the direction of its sum. True when a modifier was held (the
// turn is then used here, even when all sums were 0).
bool apply_brush_wheel(Options& options, const InputFrame& input, bool text_size);

// One step of the radius r' = round(r × 1.15^s), at least one away from r, kept in
// [1, max(radius_max, 1)].
uint64_t wheel_radius(uint64_t radius, uint64_t radius_max, int sign);
float wheel_font_size(float size, int sign);  // the same rule in [4, 64]
float wheel_intensity(float intensity, int sign);  // ±5 in [0, 100]
float wheel_rotation(float degrees, int sign);  // ±15 modulo 360

}  // namespace quarrend::app::brush
