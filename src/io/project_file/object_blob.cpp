/*
 * Converts schematics to and from their stored record and packs that record as zstd. Saving copies
 * the schematic into a blob, checks it, measures it, then encodes and compresses; loading
 * decompresses, decodes, checks and moves the values into a schematic. Both directions and the
 * optional list go through check_object_blob.
 */
#include "io/project_file/object_blob.hpp"

#include <string>

#include "core/codec/zstd.hpp"

namespace quarrend::io {

namespace fixed = core::fixed;
namespace rec = core::rec;

ObjectBlob blob_from_schematic(const core::Schematic& schematic) {
  ObjectBlob b;
  b.width = schematic.size[0];
  b.height = schematic.size[1];
  b.length = schematic.size[2];
  b.offset = schematic.origin;
  b.palette = schematic.palette;
  b.blocks = schematic.blocks;
  return b;
}

core::Schematic schematic_from_blob(ObjectBlob&& blob) {
  core::Schematic s;
  // Must come before the palette is moved out on the next line, since the mask is computed from
  // its names.
  s.air_mask = core::schematic::compute_air_mask(blob.palette);
  s.palette = std::move(blob.palette);
  s.blocks = std::move(blob.blocks);
  s.origin = blob.offset;
  s.size = {blob.width, blob.height, blob.length};
  return s;
}

Status check_object_blob(const ObjectBlob& blob) {
  // Widening the first factor makes the whole product 64-bit. As plain ints, 65535 x 65535 would
  // already overflow; three 16-bit sizes always fit in 64 bits.
  const uint64_t volume = uint64_t{blob.width} * blob.height * blob.length;
  if (blob.blocks.size() != volume) {
    return Error::invalid_data("object of " + std::to_string(blob.width) + " x " + std::to_string(blob.height) +
                               " x " + std::to_string(blob.length) + " blocks holds " +
                               std::to_string(blob.blocks.size()) + " block indices");
  }
  const size_t palette = blob.palette.size();
  for (size_t i = 0; i < blob.blocks.size(); ++i) {
    // Indices start at 0, so a palette of 3 names accepts 0 to 2 and refuses 3. A volume without
    // blocks passes even with an empty palette.
    if (blob.blocks[i] >= palette) {
      return Error::invalid_data("object block " + std::to_string(i) + " uses palette index " +
                                 std::to_string(blob.blocks[i]) + ", past the palette of " + std::to_string(palette) +
                                 " names");
    }
  }
  return ok();
}

uint64_t object_blob_size(const ObjectBlob& blob) { return rec::encoded_size(blob); }

Bytes encode_object_blob(const ObjectBlob& blob) { return rec::encode_to_bytes(blob); }

Result<ObjectBlob> decode_object_blob(fixed::Reader& r) {
  QRN_TRY(ObjectBlob blob, rec::decode<ObjectBlob>(r));
  QRN_CHECK(check_object_blob(blob));
  return blob;
}

Result<Bytes> compress_object(const core::Schematic& schematic) {
  const ObjectBlob blob = blob_from_schematic(schematic);
  QRN_CHECK(check_object_blob(blob));
  // Measured before encoding, so an oversized blob is refused without allocating its buffer.
  const uint64_t size = object_blob_size(blob);
  if (size > kMaxObjectBlobBytes) {
    return Error(ErrorKind::Unsupported, "object of " + std::to_string(size) + " bytes is larger than the " +
                                             std::to_string(kMaxObjectBlobBytes) + " a project file holds");
  }
  return core::zstd::compress(encode_object_blob(blob));
}

Result<core::Schematic> decompress_object(ByteSpan bytes, uint64_t max_bytes) {
  QRN_TRY(Bytes raw, core::zstd::decompress(bytes, static_cast<size_t>(max_bytes)));
  fixed::Reader r = fixed::Reader::slice(raw);
  QRN_TRY(ObjectBlob blob, decode_object_blob(r));
  return schematic_from_blob(std::move(blob));
}

Result<OptionalBlobs> decode_optional_blobs(fixed::Reader& r) {
  return fixed::read_list<std::optional<ObjectBlob>>(r, [](fixed::Reader& rr) -> Result<std::optional<ObjectBlob>> {
    QRN_TRY(bool present, rr.option_tag());
    // An absent element has no record after its tag, but still takes a place in the list, so later
    // elements keep their positions.
    if (!present) return std::optional<ObjectBlob>();
    QRN_TRY(ObjectBlob blob, decode_object_blob(rr));
    return std::optional<ObjectBlob>(std::move(blob));
  });
}

}  // namespace quarrend::io
