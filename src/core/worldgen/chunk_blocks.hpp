// The per-chunk working data of the export: the block buffer that chunk filling writes, the
// post-processing passes edit and the chunk encoder reads, the column tops beside it, and the
// biome grid of the chunk's cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quarrend::core::worldgen {

// Block ids into the export palette (id 0 is air, 1 stone, 2 bedrock, 3 deepslate), one per block
// of the chunk's sections from the lowest section up. Inside a section of 4096 blocks the layers
// run from the bottom up, inside a layer rows by z, x fastest: the order of an Anvil section.
// One buffer per worker thread is reused from chunk to chunk.
using ChunkBlocks = std::vector<uint16_t>;

// One more than the highest y written in each column, at index z * 16 + x.
using ColumnTops = std::array<int16_t, 256>;

// The project's biome index of each column, at index z * 16 + x (0 outside the map).
using BiomeGrid = std::array<uint8_t, 256>;

// One scheduled fluid update: "minecraft:water" or "minecraft:lava" at a world block position.
struct FluidTick {
  std::string name;
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  int32_t delay = 0;  // game ticks until the fluid updates

  bool operator==(const FluidTick&) const = default;
};

inline constexpr size_t kSectionBlocks = 4096;
inline constexpr size_t kLayerBlocks = 256;

// What is known of a buffer's top: every section from this index up holds only air. A reused
// buffer whose encoder found its highest sections empty need not have them cleared again, and a
// chunk whose filling left its highest sections empty need not have them searched for blocks.
// kAirUnknown (or any index at or past the buffer's sections) knows nothing.
inline constexpr size_t kAirUnknown = SIZE_MAX;

// The section holding height y (rounding toward minus infinity).
constexpr int32_t section_of(int32_t y) { return y >> 4; }

// Sections spanned by the heights min_y to max_y, both included (min_y <= max_y).
constexpr size_t section_count(int32_t min_y, int32_t max_y) {
  return static_cast<size_t>(section_of(max_y) - section_of(min_y) + 1);
}

// Index of the block at local x, z (0..15) and height y in a buffer whose lowest section holds
// min_y. Sections follow one another without gaps, 16 layers each, so the layer is simply y less
// the first height of that lowest section.
constexpr size_t block_index(int32_t y, int32_t min_y, int32_t x, int32_t z) {
  return static_cast<size_t>(int64_t{y} - int64_t{section_of(min_y)} * 16) * kLayerBlocks +
         static_cast<size_t>(z) * 16 + static_cast<size_t>(x);
}

}  // namespace quarrend::core::worldgen
