// Texture cells: 16 × 16 RGBA images of one block face (1,024 bytes, rows top to bottom, straight
// alpha), the fixed solid cell of a colour, and the weighted blend of cells.
//
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/layers/rgb.hpp"

namespace quarrend::render::block_textures {

inline constexpr size_t kCellSide = 16;
inline constexpr size_t kCellBytes = kCellSide * kCellSide * 4;

using Cell = std::vector<uint8_t>;

// Every pixel (r, g, b, 255).
Cell solid_cell(core::Rgb colour);

// The cell shown where a texture cannot be found: 8 × 8 quarters, magenta (248, 0, 248) at the
// top left and bottom right, black at the other two.
Cell missing_cell();

// The fingerprint of a palette's block list (SipHash-1-3, zero key, over the name count as u64
// little-endian, then each name's bytes followed by 0xFF); it depends on the names' order.
uint64_t palette_signature(std::span<const std::string> names);

// The per-byte blend of the cells, each weighted by its share of the total weight (negative and
// NaN weights count 0), rounded half away from zero; none for an empty list, a total not above 0
// or any item that is not exactly one cell.
std::optional<Cell> blend_cells(std::span<const std::pair<std::span<const uint8_t>, float>> items);

}  // namespace quarrend::render::block_textures
