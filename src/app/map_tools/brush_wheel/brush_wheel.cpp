// Brush settings by mouse wheel.
#include "app/map_tools/brush_wheel/brush_wheel.hpp"

#include <algorithm>
#include <cmath>

namespace quarrend::app::brush {
namespace {

int sign_of(float v) { return v > 0.0f ? 1 : -1; }

// round(v × 1.15^s), at least one step away from v.
double grow_step(double v, int sign) {
  double next = std::round(v * std::pow(1.15, sign));
  if (std::abs(next - v) < 1.0) next = v + sign;
  return next;
}

}  // namespace

WheelSums wheel_by_modifier(const InputFrame& input) {
  WheelSums s;
  const float v = std::abs(input.scroll_x) > std::abs(input.scroll_y) ? input.scroll_x : input.scroll_y;
  if (v == 0.0f) return s;
  if (input.mods.ctrl) {
    s.ctrl += v;
  } else if (input.mods.alt) {
    s.alt += v;
  } else if (input.mods.shift) {
    s.shift += v;
  }
  return s;
}

uint64_t wheel_radius(uint64_t radius, uint64_t radius_max, int sign) {
  const double next = std::max(grow_step(static_cast<double>(radius), sign), 0.0);
  auto r = static_cast<uint64_t>(next);
  if (r == 0) r = 1;
  return std::min(r, std::max<uint64_t>(radius_max, 1));
}

float wheel_font_size(float size, int sign) {
  return std::clamp(static_cast<float>(grow_step(size, sign)), 4.0f, 64.0f);
}

float wheel_intensity(float intensity, int sign) { return std::clamp(intensity + 5.0f * static_cast<float>(sign), 0.0f, 100.0f); }

float wheel_rotation(float degrees, int sign) {
  float r = std::fmod(degrees + 15.0f * static_cast<float>(sign), 360.0f);
  if (r < 0.0f) r += 360.0f;
  return r;
}

bool apply_brush_wheel(Options& options, const InputFrame& input, bool text_size) {
  if (!(input.mods.ctrl || input.mods.alt || input.mods.shift)) return false;
  const WheelSums s = wheel_by_modifier(input);
  if (s.ctrl != 0.0f) {
    if (text_size) {
      options.annotation_font_size = wheel_font_size(options.annotation_font_size, sign_of(s.ctrl));
    } else {
      options.brush_radius = wheel_radius(options.brush_radius, options.brush_radius_max, sign_of(s.ctrl));
    }
  }
  if (s.alt != 0.0f) options.brush_intensity = wheel_intensity(options.brush_intensity, sign_of(s.alt));
  if (s.shift != 0.0f) options.brush_rotation = wheel_rotation(options.brush_rotation, sign_of(s.shift));
  return true;
}

}  // namespace quarrend::app::brush
