// Floating content by mouse wheel.
#include "app/map_tools/select_tool/float_wheel.hpp"

#include <algorithm>
#include <cmath>

namespace quarrend::app::selection {

void wheel_float(FloatState& f, float ctrl, float alt, float shift) {
  if (!f.data) return;
  const auto sign = [](float v) { return v > 0.0f ? 1.0f : -1.0f; };
  const size_t w = std::max<size_t>(f.data->width, 1), d = std::max<size_t>(f.data->depth, 1);
  core::PasteTransform& t = f.transform;
  if (ctrl != 0.0f) {
    const float k = std::pow(1.1f, sign(ctrl));
    t.scale_x = std::max(t.scale_x * k, 1.0f / static_cast<float>(w));
    t.scale_z = std::max(t.scale_z * k, 1.0f / static_cast<float>(d));
    t.height_scale = std::clamp(t.height_scale * k, 0.01f, 20.0f);
  }
  if (shift != 0.0f && f.data->heights && !f.mask_only) {
    t.height_scale = std::clamp(t.height_scale * std::pow(1.1f, sign(shift)), 0.01f, 20.0f);
  }
  if (alt != 0.0f) t.rotation += sign(alt) * 0.2617994f;
  t = snap_centre(t, w, d);
}

}  // namespace quarrend::app::selection
