// The vegetation passes of the export: cactus, grass patches, flowers and sugar cane, added to a
// filled chunk after its caves and resources; and the stateless cell hash that these passes and
// the animal pass draw their random choices from.
//
// Every pass is a pure function of the chunk's content, its coordinates and the project: no world
// seed, no state between chunks, so an export places the same plants whatever the number of
// threads and the order of chunks. Each pass reads only the shared configuration and project and
// writes only the chunk's own buffer: worker threads call them in parallel without locks.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/worldgen/chunk_blocks.hpp"
#include "core/worldgen/chunk_job.hpp"
#include "core/worldgen/palette.hpp"

namespace quarrend::core::worldgen {

// ---- Cell hash (wrapping unsigned 32-bit arithmetic throughout) ----

constexpr uint32_t hash_mix(uint32_t n) {
  uint32_t h = n * 0x2545F491u;
  h ^= h >> 16;
  return h * 0x85EBCA6Bu;
}

// hash_mix(n) scaled into [0, 1]; values close to 2^32 round up to exactly 1.0f.
constexpr float unit_random(uint32_t n) { return static_cast<float>(hash_mix(n)) * 0x1p-32f; }

// The seed of cell (a, b) for a draw identified by `salt`; a and b count as two's-complement.
constexpr uint32_t cell_seed(int32_t a, int32_t b, uint32_t salt) {
  return (static_cast<uint32_t>(a) * 0x9E3779B9u + static_cast<uint32_t>(b)) * 0xA9894B7Eu + salt;
}

// The two values a vegetation pass draws for world cell (x, z): unit_random(s) and
// unit_random(s + 1) for s = cell_seed(x, z, salt), where `offset` is the salt times 0x2545F491.
struct CellDraws {
  float u1;
  float u2;
};
CellDraws cell_draws(int32_t x, int32_t z, uint32_t offset);

// The number of mixed hashes m (the 32-bit value a draw scales by 2^-32) whose draw lies under
// `chance`: the conversion to float never goes down as m rises, so those are exactly the m below
// the answer (0 when none is, 2^32 when all are).
constexpr uint64_t draw_bound(float chance) {
  uint64_t lo = 0;
  uint64_t hi = uint64_t{1} << 32;
  while (lo < hi) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (static_cast<float>(static_cast<uint32_t>(mid)) * 0x1p-32f < chance) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Bit i set when cell_draws(x0 + i, z, offset).u1 < chance, for the sixteen cells from x0 along
// x, given bound = draw_bound(chance): one row's first draws without a float conversion.
uint16_t row_draws_under(int32_t x0, int32_t z, uint32_t offset, uint64_t bound);

inline constexpr uint32_t kCactusOffset = 0x8C7CB256u;
inline constexpr uint32_t kGrassPatchOffset = 0x0B13DB02u;
inline constexpr uint32_t kFlowerOffset = 0xFCD70CD6u;
inline constexpr uint32_t kSugarCaneOffset = 0x003AA716u;

// ---- Flower lists ----

// A flower's block ids: `lower` alone for a single block; for a two-block plant `lower` and
// `upper` are the half=lower and half=upper states.
struct FlowerBlock {
  uint16_t lower = 0;
  uint16_t upper = 0;
  bool tall = false;
};

// One entry of a biome's flower list with the running sum of the weights up to and including it.
struct FlowerEntry {
  FlowerBlock block;
  float cumulative = 0.0f;
};

// The flowers that grow in the biome with this game id, in table order, keeping only rows whose
// states are all in `index` (a row left out adds no weight). Empty when nothing grows there.
std::vector<FlowerEntry> flower_list(std::string_view biome_id, const PaletteIndex& index);

// ---- Passes ----
//
// Each takes the job of a chunk just filled (its column tops are read only; the exported range is
// the configuration's min_y..max_y, both included, the range the buffer was laid out for), and
// returns at once when its export step is off or the blocks it places are not in the palette. Plants go on the ground
// block at top - 1 of a column, only in columns inside the map whose top lies in (min_y, max_y].

// Cacti of 1 to 3 blocks on sand and red sand in desert and badlands, only where the cactus and
// its four sides are clear; never on the chunk's outer ring of columns.
void apply_cactus(ChunkJob& job);
// Single grass plants on grass blocks, in noise-shaped patches.
void apply_grass_patches(ChunkJob& job);
// Flowers on grass blocks, in rare noise-shaped clusters, chosen by weight from the biome's list.
void apply_flowers(ChunkJob& job);
// Sugar cane of 2 to 4 blocks on soil that touches water or ice sideways; never on the chunk's
// outer ring of columns.
void apply_sugar_cane(ChunkJob& job);

}  // namespace quarrend::core::worldgen
