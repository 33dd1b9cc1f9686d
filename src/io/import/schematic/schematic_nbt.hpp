// What the three schematic formats share: the NBT rules for files written by other tools
// (`decode_nbt` over the anvil reader), gzip detection, block-state strings in both directions,
// whole-file reads and writes with their contexts, and the merged volume that the region formats
// (Litematica, Axiom) build from cells scattered over many regions.
//
// Sections: NBT reading · block states · files and compression · merged volumes.
//
// Memory: every reader takes a byte budget (by default four fifths of the memory available now,
// `memory_budget`); decompressed data and the block list of a merged volume stay within it, so a
// hostile file fails with its message before a large allocation.
//
// Nothing here keeps state; any number of threads may read and write at once.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/schematic/schematic.hpp"
#include "io/anvil/nbt.hpp"
#include "io/anvil/nbt_reader.hpp"

namespace quarrend::io::schems {

// One NBT value model for reading and writing; compounds keep their insertion order.
using Nbt = anvil::NbtValue;
using Tag = anvil::NbtValue;

// ---- NBT reading ------------------------------------------------------------------------------

// The anvil reader's limits with every rule for outside files on: invalid UTF-8 replaced, bytes
// after the root ignored, lenient counts with at most 4096 elements reserved, a repeated name
// replacing the earlier entry, and the plain messages.
anvil::NbtReadLimits schematic_nbt_limits();

// The root compound of an uncompressed NBT document whose first byte is 10 (its name is dropped).
// Messages: "truncated NBT data", "unsupported NBT tag {}", "NBT root is not a compound (tag {})",
// and the reader's own for nesting past kMaxNbtDepth.
[[nodiscard]] Result<Nbt> decode_nbt(ByteSpan bytes);

// ---- block states -----------------------------------------------------------------------------

// "Name" alone, or "Name[key=value,...]" with the properties sorted by key (bytes compared); a
// property that is not a string has an empty value. "palette entry without Name" unless the entry
// is a non-empty compound with a string "Name".
[[nodiscard]] Result<std::string> block_state_string(const Nbt& entry);

// The palette compound of a block-state string: "Name" (the text before the first "[", untrimmed),
// then "Properties" when the bracketed list (up to the last "]") holds any key. Pieces are split at
// "," and their first "=", trimmed; empty pieces are skipped, a piece without "=" has an empty value.
Tag palette_entry(std::string_view name);

// ---- files and compression ----------------------------------------------------------------------

// Four fifths of the memory available now (the largest value when unknown).
uint64_t memory_budget();

// Input beginning with 1F 8B is a gzip stream, decompressed whole (at most max_bytes); any other
// input is returned as it is. The caller names the step in its context.
[[nodiscard]] Result<Bytes> gunzip_if_gzip(Bytes bytes, uint64_t max_bytes);

// Appends a value's NBT payload (the anvil writer: modified UTF-8, refuses a string past 65,535
// bytes).
[[nodiscard]] Status write_payload(Bytes& buffer, const Tag& tag);
// The bytes of a root compound: 10, an empty name, the payload.
[[nodiscard]] Result<Bytes> encode_root(const Tag& tag);

// A gzip stream at level 6 with an empty header (no name, comment, extra field or time). Feeding
// failures get `feed_context` and finishing failures `finish_context`; an empty context adds none.
[[nodiscard]] Result<Bytes> gzip_document(ByteSpan document, std::string_view feed_context,
                                          std::string_view finish_context);

// The whole regular file (at most max_bytes), errors under "reading <path>".
[[nodiscard]] Result<Bytes> read_schematic_file(const std::filesystem::path& path, uint64_t max_bytes);
// Replaces the file atomically, errors under "writing <path>".
[[nodiscard]] Status write_schematic_file(const std::filesystem::path& path, ByteSpan bytes);

// The file name without its last extension when it is valid UTF-8, else `fallback`.
std::string file_stem_or(const std::filesystem::path& path, std::string_view fallback);

// ---- merged volumes -----------------------------------------------------------------------------

// The palette of a merged volume: "minecraft:air" at 0, then every other name in order of first
// appearance, at most 65,536 names (indices are 16 bits).
class MergedPalette {
 public:
  static constexpr uint32_t kAir = UINT32_MAX;

  MergedPalette();
  // The merged index of every entry of a region's palette list (kAir for an air name), appending
  // new names. Fails with block_state_string's message or "palette too large ({} names)".
  [[nodiscard]] Result<std::vector<uint32_t>> map_region(const Nbt::List& palette);
  std::vector<std::string> take_names() { return std::move(names_); }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, uint32_t> index_;
};

// The box around the cells seen so far, in world coordinates.
struct CellBox {
  std::array<int64_t, 3> min{};
  std::array<int64_t, 3> max{};
  bool any = false;

  void add(int64_t x, int64_t y, int64_t z);
  std::array<uint64_t, 3> size() const;
};

// A merged volume of `box` filled with air, its origin at (W / 2, 0, L / 2). Fails with
// "<kind> too large ({}x{}x{})" when a side reaches 65,536 or the block list (2 bytes a cell) would
// pass max_bytes. `box` must hold a cell.
[[nodiscard]] Result<core::Schematic> empty_volume(std::vector<std::string> palette, const CellBox& box,
                                                   std::string_view kind, uint64_t max_bytes);
// Writes a cell of the box into a volume made by empty_volume.
inline void put_cell(core::Schematic& s, const CellBox& box, int64_t x, int64_t y, int64_t z, uint32_t index) {
  s.blocks[s.index(static_cast<size_t>(x - box.min[0]), static_cast<size_t>(y - box.min[1]),
                   static_cast<size_t>(z - box.min[2]))] = static_cast<uint16_t>(index);
}

}  // namespace quarrend::io::schems
