// Sponge schematics (".schem"): the reader of versions 1 to 3 and the writer of version 2. The
// reader is also the fallback for files whose extension names no format.
//
// Reading: gzip detection, `decode_nbt`, then the container (the root, or its "Schematic" entry in
// version 3), Width/Height/Length (a Short taken as unsigned, or an Int from -32768 to 32767 taken
// by its low 16 bits), the palette (name -> index) and the block data (LEB128 varints). Versions,
// offsets, metadata, entities and biomes are not read; the origin is always (W / 2, 0, L / 2).
// An MCEdit schematic (numeric "Blocks" of Minecraft before 1.13, no palette) is refused as
// Unsupported, with a message that names what it lacks: nothing here turns numeric ids into names.
//
// Writing: the version 2 document below, byte for byte, gzip-compressed at level 6:
//   root "Schematic" { Int Version 2, Int DataVersion 3953, Short Width/Height/Length,
//   Compound Palette { Int <name> = index, for every palette position in order }, ByteArray BlockData }
// A palette naming one block state twice is written with one index per distinct name (the blocks
// remapped): a compound keeps one value per name, so the other index could not be read back.
//
// Errors of the outer steps arrive as a chain: "reading <path>", "decompressing gzip", "decoding
// NBT" over the inner message. Stateless; any thread.
#pragma once

#include <filesystem>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/schematic/schematic.hpp"
#include "io/import/schematic/schematic_nbt.hpp"

namespace quarrend::io::schems {

[[nodiscard]] Result<core::Schematic> load_schematic(const std::filesystem::path& path,
                                                     uint64_t max_bytes = memory_budget());
[[nodiscard]] Result<core::Schematic> load_schematic_bytes(Bytes bytes, uint64_t max_bytes = memory_budget());

// The uncompressed version 2 document of a schematic. Fails when a palette name is longer than an
// NBT string can say (65,535 bytes) or the block data passes 2^31 - 1 bytes.
[[nodiscard]] Result<Bytes> sponge_document(const core::Schematic& schematic);
[[nodiscard]] Status save_schematic(const core::Schematic& schematic, const std::filesystem::path& path);

}  // namespace quarrend::io::schems
