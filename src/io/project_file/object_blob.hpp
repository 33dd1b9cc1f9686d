// The stored form of one schematic volume (`ObjectBlob`), used by project files (one compressed
// slot per schematic entry) and layer files (a list of optional blobs inside the payload), and its
// conversions to and from the in-memory `Schematic`.
//
// Fixed-width layout, no padding: width u16, height u16, length u16, offset 3 × i32 (x, y, z),
// palette (u64 count, then per name a u64 byte count and UTF-8 bytes), blocks (u64 count, then one
// u16 palette index per block, in the schematic's own order). An empty volume is 34 bytes.
//
// A blob is only accepted when it describes a usable volume: as many blocks as width × height ×
// length, and every block index inside the palette. The writers refuse what the readers would
// refuse, so a saved file never holds a blob that cannot be opened again.
//
// Pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/codec/fixed.hpp"
#include "core/codec/record.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/result.hpp"
#include "core/schematic/schematic.hpp"

namespace quarrend::io {

struct ObjectBlob {
  uint16_t width = 0;   // along x
  uint16_t height = 0;  // along y
  uint16_t length = 0;  // along z
  std::array<int32_t, 3> offset{};  // x, y, z
  std::vector<std::string> palette;
  std::vector<uint16_t> blocks;

  static constexpr std::string_view kRecordName = "ObjectBlob";
  template <class F>
  static void fields(F&& f) {
    f("width", &ObjectBlob::width, core::rec::required);
    f("height", &ObjectBlob::height, core::rec::required);
    f("length", &ObjectBlob::length, core::rec::required);
    f("offset", &ObjectBlob::offset, core::rec::required);
    f("palette", &ObjectBlob::palette, core::rec::required);
    f("blocks", &ObjectBlob::blocks, core::rec::required);
  }
  friend bool operator==(const ObjectBlob&, const ObjectBlob&) = default;
};

// The most bytes one decompressed object slot may take (a volume of about 128 million blocks).
// Readers stop a frame that grows past it; writers refuse a blob that would exceed it.
inline constexpr uint64_t kMaxObjectBlobBytes = uint64_t{256} << 20;

// Palette, block indices, offset and the three sizes of a schematic, copied.
ObjectBlob blob_from_schematic(const core::Schematic& schematic);
// The schematic of a blob: its values taken over, the air flags computed from the palette names.
core::Schematic schematic_from_blob(ObjectBlob&& blob);

// Ok when the blob describes a usable volume (block count and palette indices, see above).
[[nodiscard]] Status check_object_blob(const ObjectBlob& blob);

// Exact encoded size: 34 + Σ (8 + name length) + 2 × blocks.
uint64_t object_blob_size(const ObjectBlob& blob);
// The record's bytes, in a buffer allocated once at its exact size.
Bytes encode_object_blob(const ObjectBlob& blob);
// Reads one record at the reader's position and checks it; the reader is left after it.
[[nodiscard]] Result<ObjectBlob> decode_object_blob(core::fixed::Reader& r);

// The content of an object slot: the schematic's blob as one zstd frame at level 3. A schematic
// that is not a usable volume, or whose blob would exceed kMaxObjectBlobBytes, is refused.
[[nodiscard]] Result<Bytes> compress_object(const core::Schematic& schematic);
// The schematic of an object slot's bytes: decompressed (all frames, at most `max_bytes`), one
// record read from the start (bytes after it ignored) and checked.
[[nodiscard]] Result<core::Schematic> decompress_object(ByteSpan bytes, uint64_t max_bytes = kMaxObjectBlobBytes);

// ---- optional-blob list (layer files) ----
// u64 count, then per element a tag byte: 0 for none, 1 followed by a record.

using OptionalBlobs = std::vector<std::optional<ObjectBlob>>;

template <class Sink>
void encode_optional_blobs(Sink& sink, std::span<const std::optional<ObjectBlob>> blobs) {
  sink.count(blobs.size());
  for (const std::optional<ObjectBlob>& b : blobs) {
    sink.option_tag(b.has_value());
    if (b) core::rec::encode(sink, *b);
  }
}
// Reads one list; a tag other than 0 or 1 and running out of bytes are errors.
[[nodiscard]] Result<OptionalBlobs> decode_optional_blobs(core::fixed::Reader& r);

}  // namespace quarrend::io
