// Small pure helpers of the block widgets: the thin cover form of a block (the smoothed top of a
// material or cover) and the 64-bit keys that tell a layer preview its input changed.
//
// The keys are 64-bit FNV-1a over a fixed byte layout of the preview-relevant fields only (block
// properties, names, colours of covers, biomes and air exposure of ores are left out), with
// numbers little-endian and floats as their bit patterns, so a key is the same on every machine
// and run. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/codec/record_fixed.hpp"
#include "core/layers/block.hpp"
#include "core/layers/materials.hpp"
#include "core/layers/resources.hpp"

namespace quarrend::app::block_widgets {

// The keys' 64-bit FNV-1a writer: the fixed-width sink's numbers, plus single bytes and texts
// fed byte by byte (no length; callers end a text with a 0 byte where texts follow each other).
class Fnv64 : public core::rec::Fnv1a {
 public:
  void byte(uint8_t b) { u8(b); }
  template <class U>
  void le(U v) {
    static_assert(std::is_unsigned_v<U>);
    put(v);
  }
  void text(std::string_view s) {
    for (char c : s) u8(static_cast<uint8_t>(c));
  }
};

inline constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
// The hash of the single byte `b`.
constexpr uint64_t fnv_byte(uint8_t b) { return (kFnvBasis ^ b) * kFnvPrime; }
// One step of a key chain: (k XOR v) × prime.
constexpr uint64_t fnv_mix(uint64_t k, uint64_t v) { return (k ^ v) * kFnvPrime; }

// A material's two hashes: of its distribution and blocks (ids and weights), and of its
// smoothing settings (flag, steps, property, smooth blocks).
struct MaterialHashes {
  uint64_t blocks = 0;
  uint64_t smoothing = 0;
};
MaterialHashes material_hashes(const core::Material& material);

// The block id without its block-state part: everything before the first "[".
std::string_view strip_block_state(std::string_view id);

// The thin form of `id` for a smoothed top: "minecraft:snow" for a snow block, else the first of
// `<base>_layer`, `<base>_layers`, `<base>_slab` that `known_ids` holds (block states ignored on
// both sides), else the base id itself.
std::string pick_cover_block(std::string_view id, std::span<const std::string> known_ids);

uint64_t cover_cache_key(std::span<const core::BlockMix> blocks, const core::Disposition& distribution, int16_t offset,
                         int16_t thickness);
uint64_t feature_cache_key(const core::FeatureLayer& layer);
uint64_t resource_cache_key(std::span<const core::ResourceBlock> blocks);

}  // namespace quarrend::app::block_widgets
