// The wander field: a small smooth height offset per cell (within about ±2.55 blocks: ±2.5 of
// three octaves of seeded simplex noise and ±0.05 of hashed jitter) that the erosion simulation
// adds to the heights before routing, so that channels meander instead of following grid lines
// and ties on flat ground break. It depends only on the grid's width and depth, so the last field
// computed is shared from a process-wide single-entry cache: kept there when it is small, and
// when it is large (a big map's region, a gigabyte at 16384²) only for as long as a run holds
// it, so that an erosion's field does not stay resident for the program's life after it.
//
// Concurrency: `wander_field` may be called from any number of threads at once. A mutex guards
// only the cache lookup and replacement, never the computation; two callers that miss at once
// both compute the same values and the last store wins. A field is never written after it is
// computed, and a caller keeps its reference for its whole run whatever the cache does meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace quarrend::core::erosion {

using WanderField = std::shared_ptr<const std::vector<float>>;

// The largest field the cache keeps when no run holds it (a 4096² grid's).
inline constexpr uint64_t kWanderKeptBytes = uint64_t{64} << 20;

// The field of a width × depth grid (cell index x + z × width), from the cache when it holds this
// size, otherwise computed and cached in place of whatever the cache held. A field of more than
// `kept_bytes` is cached only while a caller holds it.
WanderField wander_field(uint64_t width, uint64_t depth, uint64_t kept_bytes = kWanderKeptBytes);

// The offset of cell (x, z); the field holds this value at x + z × width for any width.
float wander_value(uint32_t x, uint32_t z);

}  // namespace quarrend::core::erosion
