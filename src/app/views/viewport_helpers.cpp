// The shared rules of the terrain views.
#include "app/views/viewport_helpers.hpp"

#include <cmath>
#include <numbers>

namespace quarrend::app::viewport_helpers {

std::array<float, 3> sun_direction(double sun_time, double sun_azimuth) {
  double t = sun_time / 24000.0 - 0.25;
  t -= std::floor(t);
  if (t < 0.0) t += 1.0;
  const double pi = std::numbers::pi;
  const double c = (2.0 * t + 0.5 - 0.5 * std::cos(pi * t)) / 3.0;
  const double a = 2.0 * pi * c;
  const double az = sun_azimuth * pi / 180.0;
  return {static_cast<float>(std::sin(az) * std::sin(a)), static_cast<float>(std::cos(a)),
          static_cast<float>(-std::cos(az) * std::sin(a))};
}

}  // namespace quarrend::app::viewport_helpers
