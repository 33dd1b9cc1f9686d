// The sixteen wool colours and the nearest-colour test the voxelizer paints with, measured in
// CIELAB. `srgb_to_lab` here is single-precision on purpose, apart from core/color's 64-bit one:
// the palette choice is defined by this arithmetic.
//
// `wool_labs` is filled once by whichever thread asks first; then any thread reads it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quarrend::io::voxelizer {

struct WoolColor {
  std::string_view block;
  std::array<uint8_t, 3> srgb;
};

// In the game's colour order: white, orange, magenta, light blue, yellow, lime, pink, gray,
// light gray, cyan, purple, blue, brown, green, red, black.
extern const std::array<WoolColor, 16> kWoolTable;

// CIELAB (D65) of an sRGB colour with channels 0..1, in 32-bit floats.
std::array<float, 3> srgb_to_lab(const std::array<float, 3>& rgb);

// The CIELAB values of kWoolTable, computed on first use.
const std::array<std::array<float, 3>, 16>& wool_labs();

// The index into kWoolTable of the colour nearest in CIELAB (squared distance); on a tie the lower
// index wins.
uint8_t nearest_wool(const std::array<float, 3>& rgb);

}  // namespace quarrend::io::voxelizer
