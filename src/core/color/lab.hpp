// The one sRGB <-> CIE L*a*b* (D65) conversion of the program. Lab values computed in one place
// (posterization, block colour searches, layer editors, scripts, agent tools) are compared with
// values computed in another, so every caller goes through these two functions and gets
// bit-identical results for identical inputs.
//
// Pure functions without state; any thread may call them.
#pragma once

#include <array>
#include <cstdint>

namespace quarrend::core::color {

struct Lab {
  double l = 0.0;
  double a = 0.0;
  double b = 0.0;
  friend bool operator==(const Lab&, const Lab&) = default;
};

using Srgb = std::array<uint8_t, 3>;

// Total: every byte triple has a value (L in 0..100.0000039).
Lab srgb_to_lab(uint8_t r, uint8_t g, uint8_t b);
inline Lab srgb_to_lab(const Srgb& c) { return srgb_to_lab(c[0], c[1], c[2]); }

// Total: out-of-gamut values clamp channel by channel; a channel that is not a number gives 0.
Srgb lab_to_srgb(const Lab& lab);

}  // namespace quarrend::core::color
