// The per-cell rules of chunk filling, kept apart so that each can be checked on its own: the
// hashed random fractions (mix choice, cover presence, random bedrock), the picks from weighted
// and banded tables, and the smoothing step of a fractional terrain height.
//
// Every random choice of the export is a hash of coordinates, never a generator with state, so a
// world comes out the same whatever the number of threads and the order of chunks.
//
// Pure functions; safe to call from any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/worldgen/block_tables.hpp"

namespace quarrend::core::worldgen {

// The hashes are inline: chunk filling calls them for every column and bedrock cell.

// The final mix of every hashed fraction: a value in [0, 1) with 24 bits of resolution.
inline float hash_fraction(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  return static_cast<float>((h ^ (h >> 15)) >> 8) * 0x1p-24f;
}

// The fraction that picks a material's or cover's mix entry on cell (x, z).
inline float mix_fraction(uint32_t x, uint32_t z) { return hash_fraction((x * 0x9E3779B1u) ^ (z * 0x85EBCA6Bu)); }

// The fraction that decides whether ground cover `id` (1-based) lies on cell (x, z).
inline float cover_fraction(uint32_t id, uint32_t x, uint32_t z) {
  return hash_fraction((((id * 0x9E3779B1u) ^ (x ^ 0x2545F491u)) * 0x9E3779B1u) ^ ((z ^ 0x7C8F2A1Bu) * 0x85EBCA6Bu));
}

// The fraction that decides random bedrock at block (x, y, z).
inline float bedrock_fraction(uint32_t x, uint32_t y, uint32_t z) {
  const uint32_t a = (y * 0x9E3779B1u) ^ 0xBED000u;
  return hash_fraction(((a + x) * 0x9E3779B1u) ^ ((z ^ std::rotl(a, 13)) * 0x85EBCA6Bu));
}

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

}  // namespace quarrend::core::worldgen
