// Seeded, stateless noise over continuous coordinates: 2D simplex, 2D cellular (Voronoi border
// distance) and 3D value noise. Previews, the 3D view, brushes, nodes and the world export all
// sample these, so equal arguments must give bit-for-bit equal values everywhere: every integer
// step is wrapping unsigned 32-bit arithmetic and every float step is single precision in a fixed
// order. A lattice hash stands in for the usual permutation table, so a seed needs no set-up.
//
// Pure functions: any number of threads may call them at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarrend::core::noise {

// The hash of 2D lattice point (i, j) that simplex noise draws its gradients from (the low three
// bits pick one). With seed 0 it is also the cell hash the GPU shaders use for white noise.
uint32_t lattice_hash(uint32_t seed, int32_t i, int32_t j);

// Two-dimensional simplex noise in [0, 1], 0.5 on average; exactly 0.5 at (0, 0) for every seed.
float simplex_seeded(uint32_t seed, float x, float y);

// simplex_seeded(seed, x[i], y[i]) into out[i] for i < n, bit for bit, eight points at a time.
void simplex_many(uint32_t seed, const float* x, const float* y, float* out, size_t n);

// Cellular noise in [0, 1]: 0 on the border between two cells, rising towards a cell's feature
// point, 1 where the second-nearest feature point is at least 2/3 farther than the nearest.
// `jitter` (clamped to [0, 1]) is how far a feature point may stray from its cell's centre.
float voronoi_seeded(uint32_t seed, float x, float y, float jitter);

// Three-dimensional value noise in [-1, 1), smooth (quintic fade) between lattice points; at a
// lattice point it is that point's hashed value.
float value3(uint32_t seed, float x, float y, float z);

// value3(seed, x[i], y[i], z[i]) into out[i] for i < n, bit for bit, several points at a time.
void value3_many(uint32_t seed, const float* x, const float* y, const float* z, float* out, size_t n);

// The separate paths of value3_many, for tests that hold each of them to value3.
namespace detail {
// value3_many in groups of `lanes` points: 16 (only where `cpu_has_avx512f`, which value3_many
// then takes), 8, or any other count for one point at a time.
void value3_many_lanes(size_t lanes, uint32_t seed, const float* x, const float* y, const float* z, float* out,
                       size_t n);
}  // namespace detail

// The seed comes first. These overloads catch a call written with the seed last, which would
// otherwise compile by converting the coordinates silently.
float simplex_seeded(float x, float y, uint32_t seed) = delete;
float voronoi_seeded(float x, float y, float jitter, uint32_t seed) = delete;
float value3(float x, float y, float z, uint32_t seed) = delete;

}  // namespace quarrend::core::noise
