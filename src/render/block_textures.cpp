// Texture cells.
#include "render/block_textures.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quarrend::render::block_textures {

Cell solid_cell(core::Rgb colour) {
  Cell cell(kCellBytes);
  for (size_t p = 0; p < kCellBytes; p += 4) {
    cell[p] = colour[0];
    cell[p + 1] = colour[1];
    cell[p + 2] = colour[2];
    cell[p + 3] = 255;
  }
  return cell;
}

std::optional<Cell> blend_cells(std::span<const std::pair<std::span<const uint8_t>, float>> items) {
  auto weight_of = [](float w) { return w > 0.0f ? w : 0.0f; };  // NaN compares false
  float total = 0.0f;
  for (const auto& [cell, weight] : items) {
    if (cell.size() != kCellBytes) return std::nullopt;
    total += weight_of(weight);
  }
  if (items.empty() || !(total > 0.0f)) return std::nullopt;
  std::array<float, kCellBytes> sums{};
  for (const auto& [cell, weight] : items) {
    const float share = weight_of(weight) / total;
    for (size_t i = 0; i < kCellBytes; ++i) sums[i] += static_cast<float>(cell[i]) * share;
  }
  Cell out(kCellBytes);
  for (size_t i = 0; i < kCellBytes; ++i) out[i] = static_cast<uint8_t>(std::clamp(std::round(sums[i]), 0.0f, 255.0f));
  return out;
}

}  // namespace quarrend::render::block_textures
