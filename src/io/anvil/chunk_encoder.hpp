// Chunk NBT: the export's block buffer, biomes, fluid ticks and heightmap written straight into
// NBT bytes, without a value tree, then compressed by the target's scheme. Chunks are written by
// the hundred thousand, so block-state palette entries are encoded once per export
// (`build_palette_entries`) and copied as bytes, all-air sections are skipped, and the NBT buffer
// and working arrays are reused per thread.
//
// The root compound holds, in order: DataVersion, xPos, zPos, Status "full", LastUpdate 0,
// sections (per non-air section: Y, block_states {palette, data}, biomes {palette[, data]}, and
// SkyLight on the highest one only), fluid_ticks, and Heightmaps with WORLD_SURFACE alone.
//
// May be called from every pool worker at once; the palette entries and biome names are shared
// read only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/worldgen/chunk_blocks.hpp"

namespace quarrend::io::anvil {

using core::worldgen::BiomeGrid;
using core::worldgen::ChunkBlocks;
using core::worldgen::FluidTick;

// A block-state text split into its name and its (key, value) properties, as views into the text.
struct BlockStateParts {
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> properties;
};

// "minecraft:oak_log[axis=y]" gives the name "minecraft:oak_log" and (axis, y). The properties lie
// between the first "[" and the last "]", separated by ","; each piece is split at its first "="
// and both sides trimmed of white space; pieces without "=" are dropped. Without brackets, or when
// no pair remains ("minecraft:stone[]"), the whole text is the name. A last "]" that comes before
// the first "[" counts as no brackets.
BlockStateParts split_block_properties(std::string_view text);

// The NBT payload of the compound describing each block state ({Name, Properties}), in order. Fails
// only on a name, key or value too long for an NBT string.
[[nodiscard]] Result<std::vector<Bytes>> build_palette_entries(std::span<const std::string> names);

// Appends the content of a section's "biomes" compound (its palette of game biome ids and, with
// more than one biome, the packed cells; then the End byte). Each of the 4 x 4 columns of biome
// cells takes the biome of column (4 bx, 4 bz); the same bytes serve every section of the chunk.
// Fails on a biome index past the names or a name too long for an NBT string.
[[nodiscard]] Status encode_biomes(Bytes& out, const BiomeGrid& biomes, std::span<const std::string> biome_names);

// Writes the chunk's uncompressed NBT into `out` (replacing its content; its capacity is kept).
//   blocks       the chunk's buffer: a whole number of 4096-block sections
//   entries      build_palette_entries of the export palette; every block id must index it
//   min_section  the section index of the buffer's first section
//   data_version the target's DataVersion
//   bottom, height  the exported world's lowest y and number of layers (height > 0)
//   biomes, biome_names  the column biome indices and the game id of each index
// The inputs above are kept consistent by the export; a violation is reported as an error naming
// the internal fault rather than read out of bounds. A section whose index does not fit the
// signed byte of its "Y" is left out rather than written at a wrapped height.
[[nodiscard]] Status write_chunk_nbt(Bytes& out, int32_t cx, int32_t cz, const ChunkBlocks& blocks,
                                     std::span<const Bytes> entries, int32_t min_section, uint32_t data_version,
                                     int32_t bottom, int32_t height, const BiomeGrid& biomes,
                                     std::span<const std::string> biome_names, std::span<const FluidTick> fluid_ticks);

// write_chunk_nbt into the thread's NBT buffer, then compress_chunk with the target's scheme
// (2 zlib, 4 LZ4): the bytes of the chunk's region-file record.
[[nodiscard]] Result<Bytes> encode_chunk(int32_t cx, int32_t cz, const ChunkBlocks& blocks,
                                         std::span<const Bytes> entries, int32_t min_section, uint32_t data_version,
                                         int32_t bottom, int32_t height, const BiomeGrid& biomes,
                                         std::span<const std::string> biome_names, uint8_t compression,
                                         std::span<const FluidTick> fluid_ticks);

}  // namespace quarrend::io::anvil
