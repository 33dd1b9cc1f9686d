// Texture cells.
#include "render/block_textures.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/siphash.hpp"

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

Cell missing_cell() {
  Cell cell(kCellBytes);
  for (size_t y = 0; y < kCellSide; ++y) {
    for (size_t x = 0; x < kCellSide; ++x) {
      const bool magenta = (x < kCellSide / 2) == (y < kCellSide / 2);
      uint8_t* px = &cell[(y * kCellSide + x) * 4];
      px[0] = magenta ? 248 : 0;
      px[1] = 0;
      px[2] = magenta ? 248 : 0;
      px[3] = 255;
    }
  }
  return cell;
}

uint64_t palette_signature(std::span<const std::string> names) {
  std::vector<uint8_t> bytes;
  const uint64_t count = names.size();
  for (size_t b = 0; b < 8; ++b) bytes.push_back(static_cast<uint8_t>(count >> (8 * b)));
  for (const std::string& name : names) {
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.push_back(0xFF);
  }
  return core::siphash13(bytes);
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
