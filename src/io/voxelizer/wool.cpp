#include "io/voxelizer/wool.hpp"

#include <cmath>

namespace quarrend::io::voxelizer {

const std::array<WoolColor, 16> kWoolTable{{
    {"minecraft:white_wool", {233, 236, 236}},
    {"minecraft:orange_wool", {240, 118, 19}},
    {"minecraft:magenta_wool", {189, 68, 179}},
    {"minecraft:light_blue_wool", {58, 175, 217}},
    {"minecraft:yellow_wool", {248, 197, 39}},
    {"minecraft:lime_wool", {112, 185, 25}},
    {"minecraft:pink_wool", {237, 141, 172}},
    {"minecraft:gray_wool", {62, 68, 71}},
    {"minecraft:light_gray_wool", {142, 142, 134}},
    {"minecraft:cyan_wool", {21, 137, 145}},
    {"minecraft:purple_wool", {121, 42, 172}},
    {"minecraft:blue_wool", {53, 57, 157}},
    {"minecraft:brown_wool", {114, 71, 40}},
    {"minecraft:green_wool", {84, 109, 27}},
    {"minecraft:red_wool", {160, 39, 34}},
    {"minecraft:black_wool", {20, 21, 25}},
}};

std::array<float, 3> srgb_to_lab(const std::array<float, 3>& rgb) {
  const auto linear = [](float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  };
  const float r = linear(rgb[0]), g = linear(rgb[1]), b = linear(rgb[2]);
  const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
  const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
  const auto f = [](float v) { return v > 0.008856f ? std::cbrt(v) : 7.787f * v + 0.13793103f; };
  const float fx = f(x), fy = f(y), fz = f(z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

const std::array<std::array<float, 3>, 16>& wool_labs() {
  // A function-local static: initialised once, by the first caller, with the others waiting.
  static const std::array<std::array<float, 3>, 16> labs = [] {
    std::array<std::array<float, 3>, 16> out{};
    for (size_t i = 0; i < kWoolTable.size(); ++i) {
      const auto& c = kWoolTable[i].srgb;
      out[i] = srgb_to_lab({c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f});
    }
    return out;
  }();
  return labs;
}

uint8_t nearest_wool(const std::array<float, 3>& rgb) {
  const auto lab = srgb_to_lab(rgb);
  const auto& labs = wool_labs();
  uint8_t best = 0;
  float best_distance = INFINITY;
  for (uint8_t i = 0; i < labs.size(); ++i) {
    const float dl = lab[0] - labs[i][0], da = lab[1] - labs[i][1], db = lab[2] - labs[i][2];
    const float d = dl * dl + da * da + db * db;
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace quarrend::io::voxelizer
