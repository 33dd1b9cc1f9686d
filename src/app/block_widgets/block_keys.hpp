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
#include <vector>

#include "core/layers/block.hpp"
#include "core/layers/resources.hpp"

namespace quarrend::app::block_widgets {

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
