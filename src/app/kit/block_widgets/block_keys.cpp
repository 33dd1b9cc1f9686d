// Cover forms of blocks and the preview keys.
#include "app/kit/block_widgets/block_keys.hpp"

#include <algorithm>
#include <bit>
#include <type_traits>

namespace quarrend::app::block_widgets {

MaterialHashes material_hashes(const core::Material& material) {
  Fnv64 blocks;
  blocks.byte(static_cast<uint8_t>(material.distribution.index()));
  if (const auto* s = std::get_if<core::Simplex>(&material.distribution)) blocks.f32(s->scale);
  for (const core::BlockMix& b : material.blocks) {
    blocks.text(b.block);
    blocks.byte(0);
    blocks.f32(b.weight);
  }
  Fnv64 smoothing;
  smoothing.byte(material.smooth ? 1 : 0);
  smoothing.byte(material.smooth_steps);
  smoothing.text(material.smooth_prop);
  for (const std::string& s : material.smooth_blocks) {
    smoothing.text(s);
    smoothing.byte(0);
  }
  return {blocks.value(), smoothing.value()};
}

std::string_view strip_block_state(std::string_view id) { return id.substr(0, id.find('[')); }

std::string pick_cover_block(std::string_view id, std::span<const std::string> known_ids) {
  const std::string base(strip_block_state(id));
  if (base == "minecraft:snow_block") return "minecraft:snow";
  for (const char* suffix : {"_layer", "_layers", "_slab"}) {
    const std::string candidate = base + suffix;
    const bool known = std::any_of(known_ids.begin(), known_ids.end(),
                                   [&](const std::string& k) { return strip_block_state(k) == candidate; });
    if (known) return candidate;
  }
  return base;
}

uint64_t cover_cache_key(std::span<const core::BlockMix> blocks, const core::Disposition& distribution, int16_t offset,
                         int16_t thickness) {
  Fnv64 h;
  h.byte(2);
  h.byte(static_cast<uint8_t>(distribution.index()));
  if (const auto* simplex = std::get_if<core::Simplex>(&distribution)) h.f32(simplex->scale);
  // The levels go in widened to 32 bits with their sign.
  h.i32(offset);
  h.i32(thickness);
  for (const core::BlockMix& b : blocks) {
    h.text(b.block);
    h.byte(0);
    h.f32(b.weight);
  }
  return h.value();
}

uint64_t feature_cache_key(const core::FeatureLayer& layer) {
  Fnv64 h;
  for (const core::FeatureBatch& b : layer.batches) {
    h.byte(static_cast<uint8_t>(b.kind.index()));
    if (const auto* noodle = std::get_if<core::NoodleCave>(&b.kind)) {
      h.f32(noodle->thickness);
      h.f32(noodle->frequency);
      h.f32(noodle->scale);
    } else if (const auto* cheese = std::get_if<core::CheeseCave>(&b.kind)) {
      h.f32(cheese->threshold);
      h.f32(cheese->scale);
    }
    h.le(b.seed);
    h.i32(b.min_y);
    h.i32(b.max_y);
    h.byte(b.seal_surface ? 1 : 0);
    for (uint8_t c : b.color) h.byte(c);
    h.byte(0xff);
  }
  return h.value();
}

uint64_t resource_cache_key(std::span<const core::ResourceBlock> blocks) {
  Fnv64 h;
  for (const core::ResourceBlock& r : blocks) {
    h.text(r.block);
    h.byte(0);
    h.text(r.deepslate_block);
    h.byte(0);
    h.f32(r.veins_per_chunk);
    h.f32(r.vein_size);
    // Profile heights go in as their two bytes, unlike the cover's levels.
    for (const core::AltitudePoint& p : r.altitude_profile) {
      h.i16(p.y);
      h.f32(p.prob);
    }
    h.byte(0xff);
  }
  return h.value();
}

}  // namespace quarrend::app::block_widgets
