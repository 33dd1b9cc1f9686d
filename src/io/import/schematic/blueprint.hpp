// Axiom blueprints (".bp"): a container of an uncompressed NBT header, a PNG thumbnail and
// gzip-compressed NBT block data cut into 16 x 16 x 16 sections. All lengths are unsigned 32-bit
// big-endian:
//
//   magic 0A E5 BB 36 | h | header (h bytes) | p | thumbnail (p bytes) | d | block data (d bytes)
//
// Bytes after the block data are ignored. The block data's root holds "BlockRegion", a list of
// sections {X, Y, Z (section coordinates), BlockStates {palette (list of palette compounds),
// data (longs)}}. In a section, cell i = y*256 + z*16 + x; with n names a value takes b = 4 bits for
// n <= 16, else the bits of n - 1; a long holds floor(64 / b) values from its low bits, and no value
// spans two longs.
//
// Reading merges the sections into one schematic trimmed to its non-air blocks ("minecraft:air" at
// index 0, origin (W / 2, 0, L / 2)); the header and thumbnail are not read. Writing places the
// schematic's origin at world (0, 0, 0) and writes the sections that hold a block, y outermost.
//
// Stateless; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/schematic/schematic.hpp"
#include "io/import/schematic/schematic_nbt.hpp"

namespace quarrend::io::schems {

inline constexpr uint8_t kBlueprintMagic[4] = {0x0A, 0xE5, 0xBB, 0x36};

// Bits per value for a section palette of n names, and the values one long holds.
uint32_t blueprint_bits(size_t n);

[[nodiscard]] Result<core::Schematic> load_blueprint(const std::filesystem::path& path,
                                                     uint64_t max_bytes = memory_budget());
// Reads the caller's bytes in place.
[[nodiscard]] Result<core::Schematic> load_blueprint_bytes(ByteSpan bytes, uint64_t max_bytes = memory_budget());

// The whole file of a blueprint named `name`. An absent or empty thumbnail stores the placeholder;
// given bytes are stored as they are. Fails with "schematic sans bloc plein, rien à exporter" when
// no cell is a block.
[[nodiscard]] Result<Bytes> save_blueprint_bytes(const core::Schematic& schematic, std::string_view name,
                                                 std::optional<ByteSpan> thumbnail);
// save_blueprint_bytes named by the path's stem ("schematic" when not UTF-8), written to the path.
[[nodiscard]] Status save_blueprint_with_thumbnail(const core::Schematic& schematic, const std::filesystem::path& path,
                                                   std::optional<ByteSpan> thumbnail);

// A copy of the thumbnail bytes, or none when the container is cut short or stores none.
std::optional<Bytes> read_thumbnail_bytes(ByteSpan bytes);
// A 16 x 16 flat mid-grey (128) RGB PNG.
[[nodiscard]] Result<Bytes> generate_thumbnail_png();
// The image (4 bytes a pixel) with its rows in reverse order; empty for a zero side, an unchanged
// copy when the input is shorter than the image, bytes past the image dropped.
Bytes flip_rgba_rows(uint32_t width, uint32_t height, ByteSpan rgba);

}  // namespace quarrend::io::schems
