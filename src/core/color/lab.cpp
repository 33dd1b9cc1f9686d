/*
 * Converts 8-bit sRGB to CIE L*a*b* and back through linear RGB and XYZ. The two directions run
 * inverse stages in opposite order: transfer curve, 3x3 matrix, white point scaling, cube-root
 * curve. Only the way back can leave the byte range, so clamping happens there, as the last step.
 */
#include "core/color/lab.hpp"

#include <cmath>

#include "core/numeric.hpp"

namespace quarrend::core::color {
namespace {

constexpr double kXn = 0.95047;
constexpr double kZn = 1.08883;
constexpr double kEpsilon = 0.008856451679035631;  // (6/29)^3
constexpr double kThreeDeltaSq = 0.12841854934601665;  // 3 (6/29)^2
constexpr double kFourTwentyNinths = 0.13793103448275862;
constexpr double kDelta = 0.20689655172413793;  // 6/29

double decode_channel(uint8_t byte) {
  const double c = byte / 255.0;
  if (c <= 0.04045) return c / 12.92;
  return std::pow((c + 0.055) / 1.055, 2.4);
}

double encode_channel(double c) {
  // Out-of-gamut colours arrive here negative and take this linear branch, so pow never gets a
  // negative base, which would give NaN.
  if (c <= 0.0031308) return 12.92 * c;
  return 1.055 * std::pow(c, 0.4166666666666667) - 0.055;
}

// Near 0 a straight line replaces the cube root, whose slope is unbounded there. Black gives 4/29,
// so L = 116 * 4/29 - 16 = 0.
double lab_f(double t) {
  if (t > kEpsilon) return std::pow(t, 1.0 / 3.0);
  return t / kThreeDeltaSq + kFourTwentyNinths;
}

// Inverse of lab_f; kDelta is the cube root of kEpsilon, so both switch branches at the same
// colour.
double lab_g(double t) {
  if (t > kDelta) return t * t * t;
  return (t - kFourTwentyNinths) * kThreeDeltaSq;
}

uint8_t to_byte(double e) {
  // NaN fails both comparisons of the clamp and would pass through it, so it is caught first.
  if (std::isnan(e)) return 0;
  const double clamped = e < 0.0 ? 0.0 : (e > 1.0 ? 1.0 : e);
  const int v = round_saturating<int>(clamped * 255.0);
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

Lab srgb_to_lab(uint8_t r8, uint8_t g8, uint8_t b8) {
  const double r = decode_channel(r8);
  const double g = decode_channel(g8);
  const double b = decode_channel(b8);
  const double x = ((0.4124564 * r + 0.3575761 * g) + 0.1804375 * b) / kXn;
  const double y = (0.2126729 * r + 0.7151522 * g) + 0.072175 * b;
  const double z = ((0.0193339 * r + 0.119192 * g) + 0.9503041 * b) / kZn;
  const double fx = lab_f(x);
  const double fy = lab_f(y);
  const double fz = lab_f(z);
  return Lab{116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Srgb lab_to_srgb(const Lab& lab) {
  const double fy = (lab.l + 16.0) / 116.0;
  const double fx = fy + lab.a / 500.0;
  const double fz = fy - lab.b / 200.0;
  const double x = lab_g(fx) * kXn;
  const double y = lab_g(fy);
  const double z = lab_g(fz) * kZn;
  const double r = (3.2404542 * x + -1.5371385 * y) + -0.4985314 * z;
  const double g = (-0.969266 * x + 1.8760108 * y) + 0.041556 * z;
  const double b = (0.0556434 * x + -0.2040259 * y) + 1.0572252 * z;
  return Srgb{to_byte(encode_channel(r)), to_byte(encode_channel(g)), to_byte(encode_channel(b))};
}

}  // namespace quarrend::core::color
