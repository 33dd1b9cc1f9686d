// Chunk NBT: the export's block buffer, biomes, fluid ticks and heightmap written straight into
// NBT bytes, without a value tree, then compressed by the target's scheme. Chunks are written by
// the hundred thousand, so block-state palette entries are encoded once per export
// (`build_palette_entries`) and copied as bytes, all-air sections are skipped, and the NBT buffer
// and working arrays are reused per thread.
//
// The root compound holds, in order: DataVersion, xPos, zPos, yPos (the section index of the
// world's bottom), Status "full", LastUpdate 0,
// sections (per non-air section: Y, block_states {palette, data}, biomes {palette[, data]}, and
// SkyLight on the highest one only), fluid_ticks, and Heightmaps with WORLD_SURFACE alone.
//
// May be called from every pool worker at once; the palette entries and biome names are shared
// read only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/worldgen/chunk_blocks.hpp"
#include "core/worldgen/target_version.hpp"

namespace quarrend::io::anvil {

using core::worldgen::BiomeGrid;
using core::worldgen::ChunkBlocks;
using core::worldgen::FluidTick;
using core::worldgen::kAirUnknown;
using core::worldgen::kCompressionZlib;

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

// What every chunk of one export is encoded with. The export keeps these consistent with the
// chunks' buffers; a violation is reported as an error naming the internal fault rather than read
// out of bounds.
struct ChunkEncoding {
  std::span<const Bytes> entries;            // build_palette_entries of the export palette; every
                                             // block id must index it
  std::span<const std::string> biome_names;  // the game id of each biome index
  int32_t min_section = 0;                   // the section index of a buffer's first section
  uint32_t data_version = 0;                 // the target's DataVersion
  int32_t bottom = 0;                        // the exported world's lowest y
  int32_t height = 0;                        // and its number of layers (> 0)
  uint8_t compression = kCompressionZlib;    // the target's region scheme (encode_chunk only)
};

// One chunk to encode.
struct ChunkContent {
  int32_t cx = 0;
  int32_t cz = 0;
  const ChunkBlocks& blocks;  // a whole number of 4096-block sections
  const BiomeGrid& biomes;    // the column biome indices
  std::span<const FluidTick> fluid_ticks;
  // The blocks' sections from this index up are known to hold only air (as the filling left
  // them): they are left out without being searched. kAirUnknown searches every section.
  size_t air_from = kAirUnknown;
};

// Writes the chunk's uncompressed NBT into `out` (replacing its content; its capacity is kept). A
// section whose index does not fit the signed byte of its "Y" is left out rather than written at
// a wrapped height. When `air_from` is given, it receives the index of the first section from
// which the blocks hold only air (what a reused buffer need not have cleared again).
[[nodiscard]] Status write_chunk_nbt(Bytes& out, const ChunkContent& chunk, const ChunkEncoding& encoding,
                                     size_t* air_from = nullptr);

// write_chunk_nbt into the thread's NBT buffer, then compress_chunk with the encoding's scheme
// (2 zlib, 4 LZ4): the bytes of the chunk's region-file record.
[[nodiscard]] Result<Bytes> encode_chunk(const ChunkContent& chunk, const ChunkEncoding& encoding,
                                         size_t* air_from = nullptr);

}  // namespace quarrend::io::anvil
