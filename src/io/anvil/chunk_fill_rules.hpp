// The per-cell rules of chunk filling, kept apart so that each can be checked on its own: the
// hashed random fractions (mix choice, cover presence, random bedrock), the picks from weighted
// and banded tables, and the smoothing step of a fractional terrain height.
//
// Every random choice of the export is a hash of coordinates, never a generator with state, so a
// world comes out the same whatever the number of threads and the order of chunks.
//
// Pure functions; safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/anvil/block_tables.hpp"

namespace quarrend::io::anvil {

// The final mix of every hashed fraction: a value in [0, 1) with 24 bits of resolution.
float hash_fraction(uint32_t h);

// The fraction that picks a material's or cover's mix entry on cell (x, z).
float mix_fraction(uint32_t x, uint32_t z);
// The fraction that decides whether ground cover `id` (1-based) lies on cell (x, z).
float cover_fraction(uint32_t id, uint32_t x, uint32_t z);
// The fraction that decides random bedrock at block (x, y, z).
float bedrock_fraction(uint32_t x, uint32_t y, uint32_t z);

// The position of the first entry whose cumulative weight is greater than v, else the last one.
// The table must not be empty.
template <class Entry>
size_t mix_index(const MixTable<Entry>& table, float v) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].second > v) return i;
  }
  return table.size() - 1;
}

// The band of a Layered table at height y. Bands repeat every `sum` blocks counted downward from
// y = 0; a table whose sum is not positive gives its first entry. 0 for an empty table.
size_t band_index(const BandTable& bands, int32_t y);

// The fractional part of a terrain height as smoothing reads it: height minus its rounding
// (halves away from zero) plus one half, in [0, 1] (1 only for negative halves).
float smooth_fraction(float height);
// The smoothing step (1..steps) of a height for a stack of `steps` states (steps >= 1): the
// fraction's share of the steps plus one, capped at `steps`.
int32_t smooth_step(float height, int32_t steps);

}  // namespace quarrend::io::anvil
