// Litematica schematics (".litematic"): gzip-compressed NBT holding named regions, each a box
// (position and signed size) with its own palette list and its block states bit-packed into longs.
//
// Reading merges every region into one schematic trimmed to the box around its non-air blocks
// (the cells of a later region win where boxes overlap); "minecraft:air" is index 0 and the
// origin is (W / 2, 0, L / 2). Writing makes one region named by the file stem.
//
// Packing: with n palette names a value takes b = 2 bits for n <= 4, else the bits of n - 1; cell i
// (x fastest, then z, then y) holds bits i*b .. i*b+b-1 of one stream, bit k being bit k mod 64 of
// long k / 64, so a value may continue in the next long.
//
// Errors of the outer steps arrive as a chain: "reading <path>", "decompressing gzip", "decoding
// NBT". Stateless; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/schematic/schematic.hpp"
#include "io/import/schematic/schematic_nbt.hpp"

namespace quarrend::io::schems {

// Bits per value for a region palette of n names.
uint32_t litematic_bits(size_t n);
// Writes value v of cell i into zero-filled longs (the caller sized them for the cell).
void pack_spanning(std::vector<int64_t>& longs, uint64_t cell, uint32_t bits, uint32_t value);
// The value of cell i; the caller checks that its last bit lies within the longs.
uint32_t unpack_spanning(const std::vector<int64_t>& longs, uint64_t cell, uint32_t bits);

[[nodiscard]] Result<core::Schematic> load_litematic(const std::filesystem::path& path,
                                                     uint64_t max_bytes = memory_budget());
[[nodiscard]] Result<core::Schematic> load_litematic_bytes(Bytes bytes, uint64_t max_bytes = memory_budget());

// The uncompressed document of one region named `region_name`, created at `time_ms` (milliseconds
// since 1970).
[[nodiscard]] Result<Bytes> litematic_document(const core::Schematic& schematic, std::string_view region_name,
                                               int64_t time_ms);
[[nodiscard]] Status save_litematic(const core::Schematic& schematic, const std::filesystem::path& path);

}  // namespace quarrend::io::schems
