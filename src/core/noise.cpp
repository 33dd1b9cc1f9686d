#include "core/noise.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/numeric.hpp"
#include "core/wide_lanes.hpp"

// The lane helpers are always inlined into this file's loops, so no call passes their vectors: the
// note that a 32-byte vector is passed differently with and without AVX does not apply here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quarrend::core::noise {
namespace {

constexpr uint32_t kP1 = 0x9e3779b1u;  // x lattice coordinate
constexpr uint32_t kP2 = 0x85ebca6bu;  // y lattice coordinate
constexpr uint32_t kP3 = 0xc2b2ae35u;  // z lattice coordinate
constexpr uint32_t kPs = 0x27d4eb2fu;  // seed
// Salts that make a cell's y jitter independent of its x jitter.
constexpr uint32_t kSaltX = 0x537c;
constexpr uint32_t kSaltY = 0xa9b3;

constexpr float kF2 = 0.3660253882408142f;  // (sqrt(3) - 1) / 2
constexpr float kG2 = 0.21132487058639526f;  // (3 - sqrt(3)) / 6
constexpr float kG2Twice = 0.4226497411727905f;
constexpr float kDiag = 0.70710677f;  // 1 / sqrt(2), for the diagonal gradients
constexpr float kSimplexScale = 99.0f;
constexpr float kCellularStart = 3.4028235e38f;
constexpr float kCellularScale = 1.5f;
constexpr float kTwoPowMinus23 = 1.0f / 8388608.0f;
constexpr float kTwoPowMinus24 = 1.0f / 16777216.0f;

uint32_t mix_a(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  return h;
}

// The lattice cell of a coordinate: floor, then saturated into signed 32-bit (NaN gives 0).
int32_t lattice(float c) { return saturating_cast<int32_t>(std::floor(c)); }

// Integers enter the hashes as their two's-complement bits.
uint32_t bits(int32_t v) { return static_cast<uint32_t>(v); }

int32_t wrap_add(int32_t a, int32_t b) { return static_cast<int32_t>(bits(a) + bits(b)); }

// Dot product of gradient g (low three bits of a hash) with the corner offset, written exactly as
// the gradient table gives it so that the rounding is the same everywhere.
float gradient_dot(uint32_t g, float dx, float dy) {
  switch (g & 7u) {
    case 0: return dx;
    case 1: return -dx;
    case 2: return dy;
    case 3: return -dy;
    case 4: return (dx + dy) * kDiag;
    case 5: return (dy - dx) * kDiag;
    case 6: return (dx - dy) * kDiag;
    default: return (-dx - dy) * kDiag;
  }
}

}  // namespace

uint32_t lattice_hash(uint32_t seed, int32_t i, int32_t j) {
  return mix_a((bits(j) * kP2) ^ (bits(i) * kP1) ^ (seed * kPs));
}

namespace {

float simplex_corner(uint32_t seed, float dx, float dy, int32_t i, int32_t j) {
  const float r = (0.5f - dx * dx) - dy * dy;
  if (r < 0.0f) return 0.0f;
  const uint32_t h = lattice_hash(seed, i, j);
  return (((r * r) * r) * r) * gradient_dot(h, dx, dy);
}

float fade(float t) { return ((t * 6.0f - 15.0f) * t + 10.0f) * (t * t * t); }

float lerp(float p, float q, float t) { return (q - p) * t + p; }


}  // namespace

float simplex_seeded(uint32_t seed, float x, float y) {
  const float t = (x + y) * kF2;
  const int32_t i = lattice(x + t);
  const int32_t j = lattice(t + y);
  const float u = static_cast<float>(wrap_add(i, j)) * kG2;
  const float x0 = x - (static_cast<float>(i) - u);
  const float y0 = y - (static_cast<float>(j) - u);
  // Ties and NaN take the upper triangle.
  const bool lower = x0 > y0;
  const int32_t i1 = lower ? 1 : 0;
  const int32_t j1 = lower ? 0 : 1;
  const float x1 = x0 - static_cast<float>(i1) + kG2;
  const float y1 = y0 - static_cast<float>(j1) + kG2;
  const float x2 = x0 - 1.0f + kG2Twice;
  const float y2 = y0 - 1.0f + kG2Twice;
  const float n0 = simplex_corner(seed, x0, y0, i, j);
  const float n1 = simplex_corner(seed, x1, y1, wrap_add(i, i1), wrap_add(j, j1));
  const float n2 = simplex_corner(seed, x2, y2, wrap_add(i, 1), wrap_add(j, 1));
  const float n = (n0 + n1) + n2;
  const float v = std::clamp(n * kSimplexScale, -1.0f, 1.0f);
  return v * 0.5f + 0.5f;
}

float voronoi_seeded(uint32_t seed, float x, float y, float jitter) {
  // std::clamp would pass NaN through; a NaN jitter counts as none.
  const float jit = jitter > 0.0f ? std::min(jitter, 1.0f) : 0.0f;
  const int32_t ix = lattice(x);
  const int32_t iy = lattice(y);
  const float fx = x - static_cast<float>(ix);
  const float fy = y - static_cast<float>(iy);
  float d1 = kCellularStart;
  float d2 = kCellularStart;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const uint32_t cx = bits(wrap_add(ix, dx));
      const uint32_t cy = bits(wrap_add(iy, dy));
      const uint32_t hx = mix_a((cx * kP1) ^ (seed * kPs) ^ (cy * kP2));
      const uint32_t hy = mix_a(((cx ^ kSaltX) * kP1) ^ (seed * kPs) ^ ((cy ^ kSaltY) * kP2));
      const float ux = static_cast<float>(hx >> 8) * kTwoPowMinus24;
      const float uy = static_cast<float>(hy >> 8) * kTwoPowMinus24;
      const float px = (ux - 0.5f) * jit + (static_cast<float>(dx) + 0.5f);
      const float py = (uy - 0.5f) * jit + (static_cast<float>(dy) + 0.5f);
      const float ex = fx - px;
      const float ey = fy - py;
      const float d = ey * ey + ex * ex;
      if (d < d1) {
        d2 = d1;
        d1 = d;
      } else if (d < d2) {
        d2 = d;
      }
    }
  }
  const float v = (std::sqrt(d2) - std::sqrt(d1)) * kCellularScale;
  return std::clamp(v, 0.0f, 1.0f);
}

namespace {

using U32x8 = uint32_t __attribute__((vector_size(32)));
using F32x8 = float __attribute__((vector_size(32)));

// Each lane's corner value: its hash, (x·P1) ^ (y·P2) ^ (z·P3) ^ (seed·Ps) put through a
// shift-xor-multiply finaliser, the top 24 bits scaled into [-1, 1). Vectors are passed and
// returned by reference: by value, wide vectors would change the calling convention between
// the clones of the callers (and the compiler warns of it). Any lane count: the lanes are
// independent 32-bit integer steps and the conversion of a 24-bit value is exact.
template <class U, class F>
__attribute__((always_inline)) inline void hashed_values(const U& hx, const U& hy, const U& hz, uint32_t seed,
                                                         F& out) {
  U h = hx ^ hy ^ hz ^ (seed * kPs);
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  out = __builtin_convertvector(h >> 8, F) * kTwoPowMinus23 - 1.0f;
}

// The values of the eight corners of a lattice cell, in the order c000, c100, c010, c110, c001,
// c101, c011, c111 (x fastest), side by side, so the result does not depend on the vector width
// the compiler picks. Always inlined, so it takes the instruction set of its caller.
__attribute__((always_inline)) inline void value_corners(uint32_t seed, int32_t xi, int32_t yi, int32_t zi,
                                                         int32_t xj, int32_t yj, int32_t zj, float* out) {
  const uint32_t hx0 = bits(xi) * kP1, hx1 = bits(xj) * kP1;
  const uint32_t hy0 = bits(yi) * kP2, hy1 = bits(yj) * kP2;
  const uint32_t hz0 = bits(zi) * kP3, hz1 = bits(zj) * kP3;
  const U32x8 hx = {hx0, hx1, hx0, hx1, hx0, hx1, hx0, hx1};
  const U32x8 hy = {hy0, hy0, hy1, hy1, hy0, hy0, hy1, hy1};
  const U32x8 hz = {hz0, hz0, hz0, hz0, hz1, hz1, hz1, hz1};
  F32x8 f;
  hashed_values(hx, hy, hz, seed, f);
  std::memcpy(out, &f, sizeof(f));
}

}  // namespace

// The eight corner hashes are independent and computed side by side; with AVX2 in one register.
// The clone enables no fused multiply-add, so every float step rounds as in the default build and
// both clones return the same bits.
__attribute__((target_clones("avx2", "default"))) float value3(uint32_t seed, float x, float y, float z) {
  const int32_t xi = lattice(x);
  const int32_t yi = lattice(y);
  const int32_t zi = lattice(z);
  const float sx = fade(x - std::floor(x));
  const float sy = fade(y - std::floor(y));
  const float sz = fade(z - std::floor(z));
  float c[8];
  value_corners(seed, xi, yi, zi, wrap_add(xi, 1), wrap_add(yi, 1), wrap_add(zi, 1), c);
  const float x00 = lerp(c[0], c[1], sx);
  const float x10 = lerp(c[2], c[3], sx);
  const float x01 = lerp(c[4], c[5], sx);
  const float x11 = lerp(c[6], c[7], sx);
  const float y0 = lerp(x00, x10, sy);
  const float y1 = lerp(x01, x11, sy);
  return lerp(y0, y1, sz);
}

namespace {

// Vectors of N lanes, for the point-group loop below.
// (Spelled out per width: the compiler drops a vector_size that depends on a template argument.)
template <size_t N>
struct Lanes;
template <>
struct Lanes<4> {
  using I = int32_t __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
  using F = float __attribute__((vector_size(32)));
  using I = int32_t __attribute__((vector_size(32)));
  using U = uint32_t __attribute__((vector_size(32)));
};
template <>
struct Lanes<16> {
  using F = float __attribute__((vector_size(64)));
  using I = int32_t __attribute__((vector_size(64)));
  using U = uint32_t __attribute__((vector_size(64)));
};

// Two corners' values for N points, interpolated along x with weights t.
template <class U, class F>
__attribute__((always_inline)) inline void edge_lerp(const U& hx0, const U& hx1, const U& hy, const U& hz,
                                                     uint32_t seed, const F& t, F& out) {
  F p, q;
  hashed_values(hx0, hy, hz, seed, p);
  hashed_values(hx1, hy, hz, seed, q);
  out = (q - p) * t + p;
}

// Coordinates below 2^22 in magnitude (NaN is not) convert to integers exactly, and there the
// truncation corrected by one below zero is the floor that value3 takes.
constexpr float kExactBelow = 4194304.0f;

// Whether every lane of a mask of -1 and 0 lanes is set: halved by shuffles rather than lane by
// lane, so that a group costs a few vector steps instead of one extraction per lane.
__attribute__((always_inline)) inline bool all_set(const Lanes<8>::I& ok) {
  using I32x4 = Lanes<4>::I;
  const I32x4 half = __builtin_shufflevector(ok, ok, 0, 1, 2, 3) & __builtin_shufflevector(ok, ok, 4, 5, 6, 7);
  const I32x4 quarter = half & __builtin_shufflevector(half, half, 2, 3, 0, 1);
  return (quarter[0] & quarter[1]) != 0;
}

// Whether every lane of the three coordinates converts exactly.
__attribute__((always_inline)) inline bool all_exact(const Lanes<8>::F& x, const Lanes<8>::F& y,
                                                     const Lanes<8>::F& z) {
  return all_set((x < kExactBelow) & (x > -kExactBelow) & (y < kExactBelow) & (y > -kExactBelow) &
                 (z < kExactBelow) & (z > -kExactBelow));
}

// Whether every lane lies in the lattice cell of the first.
__attribute__((always_inline)) inline bool same_cell(const Lanes<8>::I& x, const Lanes<8>::I& y,
                                                     const Lanes<8>::I& z) {
  return all_set((x == x[0]) & (y == y[0]) & (z == z[0]));
}

// The floor of each lane, as an integer and as a float; lanes must be exact (see kExactBelow).
__attribute__((always_inline)) inline void floor_lanes(const Lanes<8>::F& v, Lanes<8>::I& cell, Lanes<8>::F& low) {
  const Lanes<8>::I t = __builtin_convertvector(v, Lanes<8>::I);
  const Lanes<8>::F tf = __builtin_convertvector(t, Lanes<8>::F);
  const Lanes<8>::I above = tf > v;  // -1 where truncation went up (negative non-integers)
  cell = t + above;
  low = __builtin_convertvector(cell, Lanes<8>::F);
}

#if defined(__x86_64__)
// The same for sixteen lanes, with AVX-512's comparison masks: written with plain vector
// comparisons the compiler builds each mask lane by lane.
__attribute__((target("avx512f"))) inline bool all_exact(const Lanes<16>::F& x, const Lanes<16>::F& y,
                                                         const Lanes<16>::F& z) {
  // |v| < 2^22 fails for NaN, as the ordered comparison is false.
  const __m512 limit = _mm512_set1_ps(kExactBelow);
  const __mmask16 ok = _mm512_cmp_ps_mask(_mm512_abs_ps(__m512(x)), limit, _CMP_LT_OQ) &
                       _mm512_cmp_ps_mask(_mm512_abs_ps(__m512(y)), limit, _CMP_LT_OQ) &
                       _mm512_cmp_ps_mask(_mm512_abs_ps(__m512(z)), limit, _CMP_LT_OQ);
  return ok == 0xFFFF;
}

__attribute__((target("avx512f"))) inline void floor_lanes(const Lanes<16>::F& v, Lanes<16>::I& cell,
                                                           Lanes<16>::F& low) {
  const Lanes<16>::I t = __builtin_convertvector(v, Lanes<16>::I);
  const Lanes<16>::F tf = __builtin_convertvector(t, Lanes<16>::F);
  // One less where truncation went up (negative non-integers).
  const __mmask16 above = _mm512_cmp_ps_mask(__m512(tf), __m512(v), _CMP_GT_OQ);
  cell = Lanes<16>::I(_mm512_mask_sub_epi32(__m512i(t), above, __m512i(t), _mm512_set1_epi32(1)));
  low = __builtin_convertvector(cell, Lanes<16>::F);
}

__attribute__((target("avx512f"))) inline bool same_cell(const Lanes<16>::I& x, const Lanes<16>::I& y,
                                                         const Lanes<16>::I& z) {
  const __mmask16 same = _mm512_cmpeq_epi32_mask(__m512i(x), _mm512_set1_epi32(x[0])) &
                         _mm512_cmpeq_epi32_mask(__m512i(y), _mm512_set1_epi32(y[0])) &
                         _mm512_cmpeq_epi32_mask(__m512i(z), _mm512_set1_epi32(z[0]));
  return same == 0xFFFF;
}
#endif

// value3 at N points with the steps of value3, lane by lane: the floor is taken from an exact
// integer conversion, and every float step is the same operation in the same order, so each lane
// holds value3's bits. A group with a coordinate too large for that (or NaN) goes through value3
// itself. Inlined whole (flatten) into each caller below, so it takes the caller's instruction set.
template <size_t N>
inline void value3_group(uint32_t seed, const float* x, const float* y, const float* z, float* out) {
  using F = typename Lanes<N>::F;
  using I = typename Lanes<N>::I;
  using U = typename Lanes<N>::U;
  F px, py, pz;
  std::memcpy(&px, x, sizeof(px));
  std::memcpy(&py, y, sizeof(py));
  std::memcpy(&pz, z, sizeof(pz));
  if (!all_exact(px, py, pz)) {
    for (size_t k = 0; k < N; ++k) out[k] = value3(seed, x[k], y[k], z[k]);
    return;
  }
  I xi, yi, zi;
  F xl, yl, zl;
  floor_lanes(px, xi, xl);
  floor_lanes(py, yi, yl);
  floor_lanes(pz, zi, zl);
  // Plus zero: value3's x - floor(x) of -0 is +0, where -0 - (+0) here would be -0.
  const F tx = (px - xl) + 0.0f;
  const F ty = (py - yl) + 0.0f;
  const F tz = (pz - zl) + 0.0f;
  const F sx = ((tx * 6.0f - 15.0f) * tx + 10.0f) * (tx * tx * tx);
  const F sy = ((ty * 6.0f - 15.0f) * ty + 10.0f) * (ty * ty * ty);
  const F sz = ((tz * 6.0f - 15.0f) * tz + 10.0f) * (tz * tz * tz);
  F x00, x10, x01, x11;
  if (same_cell(xi, yi, zi)) {
    // Slowly varying fields put whole groups in one cell: its eight corner values are hashed once
    // and shared by every lane, each lane then interpolating exactly as below.
    float c[8];
    value_corners(seed, xi[0], yi[0], zi[0], wrap_add(xi[0], 1), wrap_add(yi[0], 1), wrap_add(zi[0], 1), c);
    x00 = (c[1] - c[0]) * sx + c[0];
    x10 = (c[3] - c[2]) * sx + c[2];
    x01 = (c[5] - c[4]) * sx + c[4];
    x11 = (c[7] - c[6]) * sx + c[6];
  } else {
    const U hx0 = reinterpret_cast<U>(xi) * kP1;
    const U hx1 = (reinterpret_cast<U>(xi) + 1u) * kP1;
    const U hy0 = reinterpret_cast<U>(yi) * kP2;
    const U hy1 = (reinterpret_cast<U>(yi) + 1u) * kP2;
    const U hz0 = reinterpret_cast<U>(zi) * kP3;
    const U hz1 = (reinterpret_cast<U>(zi) + 1u) * kP3;
    edge_lerp(hx0, hx1, hy0, hz0, seed, sx, x00);
    edge_lerp(hx0, hx1, hy1, hz0, seed, sx, x10);
    edge_lerp(hx0, hx1, hy0, hz1, seed, sx, x01);
    edge_lerp(hx0, hx1, hy1, hz1, seed, sx, x11);
  }
  const F y0 = (x10 - x00) * sy + x00;
  const F y1 = (x11 - x01) * sy + x01;
  const F v = (y1 - y0) * sz + y0;
  std::memcpy(out, &v, sizeof(v));
}

// value3_many in groups of N. The last n mod N points are copied into a group padded with copies
// of the last point (the lanes are independent, so the padding changes no other lane's bits, and
// the group stays in one cell when its points are).
template <size_t N>
inline void value3_run(uint32_t seed, const float* x, const float* y, const float* z, float* out, size_t n) {
  size_t i = 0;
  for (; i + N <= n; i += N) value3_group<N>(seed, x + i, y + i, z + i, out + i);
  if (i == n) return;
  const size_t rest = n - i;
  float tx[N], ty[N], tz[N], tv[N];
  for (size_t k = 0; k < N; ++k) {
    const size_t from = i + std::min(k, rest - 1);
    tx[k] = x[from];
    ty[k] = y[from];
    tz[k] = z[from];
  }
  value3_group<N>(seed, tx, ty, tz, tv);
  std::memcpy(out + i, tv, rest * sizeof(float));
}

// Eight points a group; with AVX2 in one register. Two builds of the same body chosen at run time
// (clang refuses target_clones together with flatten, so the choice is spelled out).
__attribute__((flatten)) void value3_many_8_plain(uint32_t seed, const float* x, const float* y, const float* z,
                                                  float* out, size_t n) {
  value3_run<8>(seed, x, y, z, out, n);
}

#if defined(__x86_64__)
__attribute__((target("avx2"), flatten)) void value3_many_8_avx2(uint32_t seed, const float* x, const float* y,
                                                                 const float* z, float* out, size_t n) {
  value3_run<8>(seed, x, y, z, out, n);
}
#endif

void value3_many_8(uint32_t seed, const float* x, const float* y, const float* z, float* out, size_t n) {
#if defined(__x86_64__)
  if (cpu_has_avx2()) return value3_many_8_avx2(seed, x, y, z, out, n);
#endif
  value3_many_8_plain(seed, x, y, z, out, n);
}

#if defined(__x86_64__)
// Sixteen points a group in one AVX-512 register. AVX-512F has fused multiply-adds of its own; the
// build switches contraction off, so every step rounds on its own as in the other paths.
__attribute__((target("avx512f"), flatten)) void value3_many_16(
    uint32_t seed, const float* x, const float* y, const float* z, float* out, size_t n) {
  value3_run<16>(seed, x, y, z, out, n);
}
#else
void value3_many_16(uint32_t seed, const float* x, const float* y, const float* z, float* out, size_t n) {
  value3_many_8(seed, x, y, z, out, n);
}
#endif

}  // namespace

void value3_many(uint32_t seed, const float* x, const float* y, const float* z, float* out, size_t n) {
  if (cpu_has_avx512f()) {
    value3_many_16(seed, x, y, z, out, n);
  } else {
    value3_many_8(seed, x, y, z, out, n);
  }
}

namespace {

// simplex_seeded at eight points with its steps, lane by lane: the skewed coordinates' floor is
// taken from an exact integer conversion, each corner's gradient is chosen among the eight
// products the scalar switch would compute, and every float step is the same operation in the same
// order, so each lane holds simplex_seeded's bits. A group whose skewed coordinates are too large
// for the conversion (or NaN) goes through simplex_seeded itself.
using F8 = Lanes<8>::F;
using I8 = Lanes<8>::I;
using U8 = Lanes<8>::U;

__attribute__((always_inline)) inline U8 lattice_hash_lanes(uint32_t seed, const I8& i, const I8& j) {
  U8 h = (reinterpret_cast<const U8&>(j) * kP2) ^ (reinterpret_cast<const U8&>(i) * kP1) ^ (seed * kPs);
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  return h;
}

__attribute__((always_inline)) inline F8 simplex_corner_lanes(uint32_t seed, const F8& dx, const F8& dy, const I8& i,
                                                              const I8& j) {
  const F8 r = (0.5f - dx * dx) - dy * dy;
  const U8 g = lattice_hash_lanes(seed, i, j) & 7u;
  const F8 ndx = -dx;
  F8 dot = g == 0u ? dx : ndx;
  dot = g == 2u ? dy : dot;
  dot = g == 3u ? -dy : dot;
  dot = g == 4u ? (dx + dy) * kDiag : dot;
  dot = g == 5u ? (dy - dx) * kDiag : dot;
  dot = g == 6u ? (dx - dy) * kDiag : dot;
  dot = g == 7u ? (ndx - dy) * kDiag : dot;
  const F8 zero = {};
  return r < 0.0f ? zero : (((r * r) * r) * r) * dot;
}

__attribute__((always_inline)) inline void simplex_group(uint32_t seed, const float* x, const float* y, float* out) {
  F8 px, py;
  std::memcpy(&px, x, sizeof(px));
  std::memcpy(&py, y, sizeof(py));
  const F8 t = (px + py) * kF2;
  const F8 sx = px + t;
  const F8 sy = t + py;
  if (!all_set((sx < kExactBelow) & (sx > -kExactBelow) & (sy < kExactBelow) & (sy > -kExactBelow))) {
    for (size_t k = 0; k < 8; ++k) out[k] = simplex_seeded(seed, x[k], y[k]);
    return;
  }
  I8 i, j;
  F8 fi, fj;
  floor_lanes(sx, i, fi);
  floor_lanes(sy, j, fj);
  const F8 u = __builtin_convertvector(i + j, F8) * kG2;
  const F8 x0 = px - (fi - u);
  const F8 y0 = py - (fj - u);
  const I8 lower = x0 > y0;  // -1 where the lower triangle
  const I8 i1 = -lower;
  const I8 j1 = 1 + lower;
  const F8 x1 = (x0 - __builtin_convertvector(i1, F8)) + kG2;
  const F8 y1 = (y0 - __builtin_convertvector(j1, F8)) + kG2;
  const F8 x2 = (x0 - 1.0f) + kG2Twice;
  const F8 y2 = (y0 - 1.0f) + kG2Twice;
  const F8 n0 = simplex_corner_lanes(seed, x0, y0, i, j);
  const F8 n1 = simplex_corner_lanes(seed, x1, y1, i + i1, j + j1);
  const F8 n2 = simplex_corner_lanes(seed, x2, y2, i + 1, j + 1);
  const F8 v = ((n0 + n1) + n2) * kSimplexScale;
  const F8 clamped = v < -1.0f ? F8{} - 1.0f : (1.0f < v ? F8{} + 1.0f : v);
  const F8 result = clamped * 0.5f + 0.5f;
  std::memcpy(out, &result, sizeof(result));
}

// The last n mod 8 points go in a group padded with copies of the last point.
__attribute__((always_inline)) inline void simplex_run(uint32_t seed, const float* x, const float* y, float* out,
                                                       size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) simplex_group(seed, x + i, y + i, out + i);
  if (i == n) return;
  const size_t rest = n - i;
  float tx[8], ty[8], tv[8];
  for (size_t k = 0; k < 8; ++k) {
    const size_t from = i + std::min(k, rest - 1);
    tx[k] = x[from];
    ty[k] = y[from];
  }
  simplex_group(seed, tx, ty, tv);
  std::memcpy(out + i, tv, rest * sizeof(float));
}

__attribute__((flatten)) void simplex_many_plain(uint32_t seed, const float* x, const float* y, float* out, size_t n) {
  simplex_run(seed, x, y, out, n);
}

#if defined(__x86_64__)
__attribute__((target("avx2"), flatten)) void simplex_many_avx2(uint32_t seed, const float* x, const float* y,
                                                                float* out, size_t n) {
  simplex_run(seed, x, y, out, n);
}
#endif

}  // namespace

void simplex_many(uint32_t seed, const float* x, const float* y, float* out, size_t n) {
#if defined(__x86_64__)
  if (cpu_has_avx2()) return simplex_many_avx2(seed, x, y, out, n);
#endif
  simplex_many_plain(seed, x, y, out, n);
}

namespace detail {

void value3_many_lanes(size_t lanes, uint32_t seed, const float* x, const float* y, const float* z, float* out,
                       size_t n) {
  if (lanes == 16 && cpu_has_avx512f()) {
    value3_many_16(seed, x, y, z, out, n);
  } else if (lanes == 8) {
    value3_many_8(seed, x, y, z, out, n);
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = value3(seed, x[i], y[i], z[i]);
  }
}

}  // namespace detail

}  // namespace quarrend::core::noise
