// Feeds arbitrary slot blobs to the tile decoder. The first byte picks the slot and whether the
// rest is a blob as stored (compressed) or raw slot bytes that the harness compresses first, so
// that the row and record decoding is reached as well as the zstd layer; the next four bytes give
// the tile's width and depth. A refused blob must leave the tile blank; a blob that decodes must
// re-encode to a form that decodes to the same tile and encodes to the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/codec/zstd.hpp"
#include "core/store/tile.hpp"

using quarrend::Bytes;
using quarrend::ByteSpan;
using quarrend::core::Tile;

namespace {

// Tiles are reused between runs and only their valid area is reset and compared: fresh 2 MiB
// tiles and whole-array comparisons would spend the fuzzer's time outside the decoder. The
// decoder never writes outside the valid area, so that is all a run can change.
Tile t_work = Tile::blank(512, 512);
Tile u_work = Tile::blank(512, 512);
const Tile blank_ref = Tile::blank(512, 512);

template <class T>
bool same_rows(const std::vector<T>& a, const std::vector<T>& b, uint64_t w, uint64_t d) {
  for (uint64_t z = 0; z < d; ++z) {
    if (std::memcmp(a.data() + z * Tile::kSide, b.data() + z * Tile::kSide, w * sizeof(T)) != 0) return false;
  }
  return true;
}

template <class T>
void copy_rows(std::vector<T>& dst, const std::vector<T>& src, uint64_t w, uint64_t d) {
  for (uint64_t z = 0; z < d; ++z) std::memcpy(dst.data() + z * Tile::kSide, src.data() + z * Tile::kSide, w * sizeof(T));
}

bool same_content(const Tile& a, const Tile& b, uint64_t w, uint64_t d) {
  return same_rows(a.heights, b.heights, w, d) && same_rows(a.surface, b.surface, w, d) &&
         same_rows(a.water, b.water, w, d) && same_rows(a.fluid, b.fluid, w, d) &&
         same_rows(a.biome, b.biome, w, d) && a.stacks == b.stacks;
}

Tile& reset(Tile& t, uint64_t width, uint64_t depth) {
  copy_rows(t.heights, blank_ref.heights, t.width, t.depth);
  copy_rows(t.surface, blank_ref.surface, t.width, t.depth);
  copy_rows(t.water, blank_ref.water, t.width, t.depth);
  copy_rows(t.fluid, blank_ref.fluid, t.width, t.depth);
  copy_rows(t.biome, blank_ref.biome, t.width, t.depth);
  for (auto& m : t.stacks) m.clear();
  t.width = width;
  t.depth = depth;
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const size_t slot = (data[0] & 0x7F) % Tile::kSlotCount;
  const bool raw = (data[0] & 0x80) != 0;
  const uint64_t width = 1 + ((data[1] | data[2] << 8) % Tile::kSide);
  const uint64_t depth = 1 + ((data[3] | data[4] << 8) % Tile::kSide);
  ByteSpan body(data + 5, size - 5);

  Bytes blob;
  if (raw) {
    auto packed = quarrend::core::zstd::compress(body);
    if (!packed) std::abort();
    blob = std::move(*packed);
  } else {
    blob.assign(body.begin(), body.end());
  }
  if (blob.empty()) return 0;

  Tile& t = reset(t_work, width, depth);
  if (!t.decode_slot(slot, blob)) {
    if (!same_content(t, blank_ref, width, depth)) std::abort();
    return 0;
  }
  auto again = t.encode_slot(slot);
  if (!again) std::abort();
  Tile& u = reset(u_work, width, depth);
  if (!u.decode_slot(slot, *again)) std::abort();
  if (!same_content(u, t, width, depth)) std::abort();
  auto third = u.encode_slot(slot);
  if (!third || *third != *again) std::abort();
  return 0;
}
