// The resource pass of the export: ore veins and stone blobs grown into a filled chunk, from the
// vanilla presets and from the resource layers painted on the map.
//
// Every random choice is an integer hash of the chunk coordinates, the entry's list position, the
// vein number and step counters, so a chunk comes out the same whatever the thread count and the
// order in which chunks are made. Veins stay inside their chunk.
//
// Called from the export's worker threads, many chunks at once: each call changes only its own
// chunk buffer and timing table; the configuration and the project are only read.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/worldgen/chunk_job.hpp"
#include "core/worldgen/passes/pass_hash.hpp"
#include "core/worldgen/perf_accum.hpp"

namespace quarrend::core {
struct TerrainProject;
struct ResourceBlock;
}  // namespace quarrend::core

namespace quarrend::core::worldgen {

// Resource block name -> nanoseconds spent placing it, for one chunk.
using MaterialTimes = std::map<std::string, uint64_t>;

// Places ores and stone blobs from the vanilla presets (the `vanilla_ores` switch) and from the
// painted resource layers chosen for export (in ascending layer id, each once with the chunk's
// average alpha), then merges the chunk's per-material times into the job's counters. The tops
// are not read. The buffer holds the sections of min_y..max_y (as filled by fill_chunk).
void apply_post_processing(ChunkJob& job);

// Places the veins of each resource block of `resources` (list position = hash salt) into the
// job's chunk. `avg_alpha` (0..255) scales the vein counts. Only blocks that are keys of the
// configuration's `ore_hosts` are replaced; a host whose flag is set gets the entry's deepslate
// block. Names missing from the configuration's palette index fall back to stone and deepslate.
// Adds each entry's time to `times` under its `block` name, except for entries whose biome no
// biome definition has.
void process_layer_avg(ChunkJob& job, std::span<const core::ResourceBlock> resources, uint8_t avg_alpha,
                       MaterialTimes& times);

// The chunk's average alpha of every resource layer id present in its columns (index id; ids 1
// up to the number of resource layers), 255 for a sum above 65279, else the sum / 256; columns
// outside the map and without the layer count as 0. Absent ids hold no value.
struct ChunkLayerAlphas {
  std::vector<uint8_t> present;  // by id, 0 or 1
  std::vector<uint8_t> average;  // by id
};
[[nodiscard]] ChunkLayerAlphas chunk_layer_alphas(const core::TerrainProject& project, int32_t cx, int32_t cz);

// The integer hashes behind every choice of the pass (wrapping unsigned 32-bit arithmetic).
namespace resource_hash {

using pass_hash::mix;
using pass_hash::unit;
// A local coordinate 0..15.
constexpr uint32_t cell11(uint32_t h) { return ((h ^ (h >> 16)) * 11u) & 15u; }
// The seed of chunk (cx, cz).
constexpr uint32_t chunk_seed(int32_t cx, int32_t cz) {
  return (static_cast<uint32_t>(cx) * 0x9E3779B9u + static_cast<uint32_t>(cz)) * 0x7C8F2A1Bu;
}
// The number of veins the entry at list position `index` tries in chunk (cx, cz).
uint32_t vein_count(int32_t cx, int32_t cz, uint32_t index, float veins_per_chunk, uint8_t avg_alpha);

}  // namespace resource_hash

// The growth's map of a chunk's blocks.
namespace resource_map {

// The map bytes of `layers` whole layers of block ids (16 rows of 16, x fastest) from `src`: the
// code of the id's position in `ids`, 0 for an id not listed. Map rows lie
// 17 bytes apart and each layer one row further on, the 17th byte of a row and the 17th row of a
// layer untouched. `avx2` takes the AVX2 kernel (the caller checks the processor has it); the
// bytes are the same either way.
void host_layers(const uint16_t* src, uint32_t layers, uint8_t* dst, std::span<const uint16_t> ids,
                 std::span<const uint8_t> codes, bool avx2);

}  // namespace resource_map

}  // namespace quarrend::core::worldgen
