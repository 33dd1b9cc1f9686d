// A cave batch's coarse noise grid: sampling its fields at every fourth block, and the
// interpolation and cell, column and row tests that decide which blocks it carves (the contracts
// are in feature_grid.hpp). The row tests' vector forms live in feature_grid_wide.cpp, and the
// one-cell tests here are the reference they answer as.
//
// Sections: working arrays · noise coordinates · sampling the fields · sampling a grid · locating a
// block · cell and row tests · interpolation and carving · square minimum.
#include "core/features/feature_grid.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/features/feature_grid_wide.hpp"
#include "core/noise.hpp"
#include "core/numeric.hpp"
#include "core/store/dense_planes.hpp"
#include "core/wide_lanes.hpp"

namespace quarrend::core {
namespace {

// ---- working arrays -------------------------------------------------------------------------------

constexpr float kPi = 3.14159265358979f;

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Block coordinate of point `i` of an axis starting at `origin`, as a float. Computed in 64 bits
// so that an origin near the end of the 32-bit range does not overflow.
float point_coord(int32_t origin, int32_t i) {
  return static_cast<float>(static_cast<int64_t>(origin) + int64_t{FeatureGrid::kStep} * i);
}

// Scratch arrays leave value-less growth unset (as plane arrays do): a resize then only moves its
// end. Every scratch array is written in full before it is read, and its size swings between a
// grid's whole point count and the few points one field is still needed at, so zeroing each growth
// cost as much as writing the points.
template <class T>
using ScratchArray = PlaneArray<T>;

// The working arrays of one sampling, kept per thread: a cave pass samples several small grids
// per chunk, and fresh arrays each time cost more in allocation (and the pages the allocator
// returns and takes back) than the noise itself.
struct SampleScratch {
  ScratchArray<float> xs, X, Y, Z, u, v, w, p, q, r, a1, a2, ww;  // xs: the x of each point along x
  ScratchArray<float> qx, qy, qz, qb, qc;  // the points a noodle cave's tubes are needed at
  ScratchArray<uint32_t> at;               // and their indices in the grid
  std::vector<uint8_t> needed;
};

SampleScratch& sample_scratch() {
  thread_local SampleScratch scratch;
  return scratch;
}

// Value noise at many points, one seed.
void noise_at(uint32_t seed, const ScratchArray<float>& x, const ScratchArray<float>& y,
              const ScratchArray<float>& z, float* out) {
  noise::value3_many(seed, x.data(), y.data(), z.data(), out, x.size());
}

// ---- noise coordinates ----------------------------------------------------------------------------

// The coordinates of many points, one array per axis: point i lies at (x[i], y[i], z[i]).
struct Axes {
  float* x;
  float* y;
  float* z;
};
struct ConstAxes {
  const float* x;
  const float* y;
  const float* z;
};

Axes axes(ScratchArray<float>& x, ScratchArray<float>& y, ScratchArray<float>& z) {
  return {x.data(), y.data(), z.data()};
}
ConstAxes const_axes(const ScratchArray<float>& x, const ScratchArray<float>& y, const ScratchArray<float>& z) {
  return {x.data(), y.data(), z.data()};
}

// Where tube_coords puts a noodle cave's coordinates: those of the first tube field, and those of
// the second, offset from them.
struct TubeCoords {
  Axes first;
  Axes second;
};

// Where cheese_coords puts a cheese cave's coordinates: the scaled ones, and those of the fields of
// its two angles, the tilt in the x-y plane (at 0.05 of them, offset along x) and the turn about
// the vertical axis (at 0.06).
struct CheeseCoords {
  Axes scaled;
  Axes tilt;
  Axes turn;
};

// The sines and cosines of a cheese cave's two angles at each point.
struct CheeseAngles {
  const float* tilt_sin;
  const float* tilt_cos;
  const float* turn_sin;
  const float* turn_cos;
};

// The elementwise steps between the noise calls. Each works point by point, and the arrays of one
// call never partly overlap (a step that updates coordinates in place reads and writes the same
// index), which `ivdep` tells the compiler so that it may take several points per instruction:
// every step is the same single float operation on each point whatever the width (no sums across
// points, and the clones enable no fused multiply-add), so the bits do not depend on it.
#if defined(__clang__)
#define QUARREND_POINTWISE _Pragma("clang loop vectorize(assume_safety)")
#else
#define QUARREND_POINTWISE _Pragma("GCC ivdep")
#endif

// The region field's coordinates: the tube frequency (twice it vertically), halved.
__attribute__((target_clones("avx2", "default"))) void region_coords(float s, const ConstAxes& points,
                                                                    const Axes& region, size_t n) {
  const float *x = points.x, *y = points.y, *z = points.z;
  float *u = region.x, *v = region.y, *w = region.z;
  QUARREND_POINTWISE
  for (size_t i = 0; i < n; ++i) {
    u[i] = (x[i] * s) * 0.5f;
    v[i] = (y[i] * (s + s)) * 0.5f;
    w[i] = (z[i] * s) * 0.5f;
  }
}

// The tube fields' coordinates (X, Y, Z) and the second field's, offset from them (u, v, w).
__attribute__((target_clones("avx2", "default"))) void tube_coords(float s, const ConstAxes& points,
                                                                  const TubeCoords& out, size_t n) {
  const float *x = points.x, *y = points.y, *z = points.z;
  float *X = out.first.x, *Y = out.first.y, *Z = out.first.z;
  float *u = out.second.x, *v = out.second.y, *w = out.second.z;
  QUARREND_POINTWISE
  for (size_t i = 0; i < n; ++i) {
    X[i] = x[i] * s;
    Y[i] = y[i] * (s + s);
    Z[i] = z[i] * s;
    u[i] = X[i] + 13.7f;
    v[i] = Y[i] + 5.3f;
    w[i] = Z[i] + 7.1f;
  }
}

// A cheese cave's scaled coordinates (X, Y, Z) and those of its two angle fields, at 0.05 (with x
// offset) into (u, v, w) and at 0.06 into (p, q, r).
__attribute__((target_clones("avx2", "default"))) void cheese_coords(float s, const ConstAxes& points,
                                                                    const CheeseCoords& out, size_t n) {
  const float *x = points.x, *y = points.y, *z = points.z;
  float *X = out.scaled.x, *Y = out.scaled.y, *Z = out.scaled.z;
  float *u = out.tilt.x, *v = out.tilt.y, *w = out.tilt.z;
  float *p = out.turn.x, *q = out.turn.y, *r = out.turn.z;
  QUARREND_POINTWISE
  for (size_t i = 0; i < n; ++i) {
    X[i] = x[i] * s;
    Y[i] = y[i] * s;
    Z[i] = z[i] * s;
    u[i] = X[i] * 0.05f + 7.0f;
    v[i] = Y[i] * 0.05f;
    w[i] = Z[i] * 0.05f;
    p[i] = X[i] * 0.06f;
    q[i] = Y[i] * 0.06f;
    r[i] = Z[i] * 0.06f;
  }
}

// The coordinates turned by the angles with sines s1, s2 and cosines c1, c2: about the vertical
// axis by the turn (2), then in the x-y plane by the tilt (1), in place; and each warp's offset
// coordinate into `warp_at`.
__attribute__((target_clones("avx2", "default"))) void cheese_turn(const Axes& coords, const CheeseAngles& angles,
                                                                  const Axes& warp_at, size_t n) {
  float *X = coords.x, *Y = coords.y, *Z = coords.z;
  const float *s1 = angles.tilt_sin, *c1 = angles.tilt_cos, *s2 = angles.turn_sin, *c2 = angles.turn_cos;
  float *u = warp_at.x, *v = warp_at.y, *w = warp_at.z;
  QUARREND_POINTWISE
  for (size_t i = 0; i < n; ++i) {
    const float xr = c2[i] * X[i] - s2[i] * Z[i];
    const float zr = s2[i] * X[i] + c2[i] * Z[i];
    const float xrr = c1[i] * xr - s1[i] * Y[i];
    const float yrr = s1[i] * xr + c1[i] * Y[i];
    X[i] = xrr;
    Y[i] = yrr;
    Z[i] = zr;
    u[i] = xrr + 31.0f;
    v[i] = yrr + 17.0f;
    w[i] = zr + 51.0f;
  }
}

// The warped coordinates of both octaves from the turned ones and the three warps (one per axis):
// the first octave's into `first`, and twice them, the second's, in place of the turned ones.
__attribute__((target_clones("avx2", "default"))) void cheese_octaves(const Axes& coords, const ConstAxes& warps,
                                                                     const Axes& first, size_t n) {
  float *X = coords.x, *Y = coords.y, *Z = coords.z;
  const float *wp = warps.x, *wq = warps.y, *ww = warps.z;
  float *u = first.x, *v = first.y, *w = first.z;
  QUARREND_POINTWISE
  for (size_t i = 0; i < n; ++i) {
    u[i] = (X[i] + 0.55f * wp[i]) / 2.5f;
    v[i] = 0.8f * (Y[i] + 0.55f * wq[i]);
    w[i] = Z[i] + 0.55f * ww[i];
    X[i] = 2.0f * u[i];
    Y[i] = 2.0f * v[i];
    Z[i] = 2.0f * w[i];
  }
}

__attribute__((target_clones("avx2", "default"))) void cheese_sum(const float* __restrict first,
                                                                 const float* __restrict second,
                                                                 float* __restrict out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = (first[i] + 0.5f * second[i]) / 1.5f;
}

// ---- sampling the fields --------------------------------------------------------------------------

// The region field of a noodle cave at the points (x[i], y[i], z[i]), at half the tube fields'
// frequency, into a[0 .. n). The tube fields run at twice the vertical frequency, which flattens the
// tunnels.
void sample_region(const NoodleCave& k, uint32_t seed, const ScratchArray<float>& x, const ScratchArray<float>& y,
                   const ScratchArray<float>& z, float* a) {
  const size_t n = x.size();
  SampleScratch& t = sample_scratch();
  for (ScratchArray<float>* f : {&t.u, &t.v, &t.w}) f->resize(n);
  region_coords(k.scale, const_axes(x, y, z), axes(t.u, t.v, t.w), n);
  noise_at(seed, t.u, t.v, t.w, a);
}

// The two tube fields of a noodle cave at the points (x[i], y[i], z[i]), into b and c.
void sample_tubes(const NoodleCave& k, uint32_t seed, const ScratchArray<float>& x, const ScratchArray<float>& y,
                  const ScratchArray<float>& z, float* b, float* c) {
  const size_t n = x.size();
  SampleScratch& t = sample_scratch();
  for (ScratchArray<float>* f : {&t.X, &t.Y, &t.Z, &t.u, &t.v, &t.w}) f->resize(n);
  tube_coords(k.scale, const_axes(x, y, z), {axes(t.X, t.Y, t.Z), axes(t.u, t.v, t.w)}, n);
  noise_at(seed ^ 0xA1u, t.X, t.Y, t.Z, b);
  noise_at(seed ^ 0xB7u, t.u, t.v, t.w, c);
}

// The density of a cheese cave at the points (x[i], y[i], z[i]): the coordinates are turned about
// the vertical axis and then in the x-y plane by slowly varying angles, warped by three more noise
// fields, and fed to two octaves of value noise, into out. Each noise field is taken for every point
// at once.
void sample_cheese(const CheeseCave& k, uint32_t seed, const ScratchArray<float>& x, const ScratchArray<float>& y,
                   const ScratchArray<float>& z, float* out) {
  const size_t n = x.size();
  SampleScratch& t = sample_scratch();
  ScratchArray<float>&X = t.X, &Y = t.Y, &Z = t.Z, &u = t.u, &v = t.v, &w = t.w, &a1 = t.a1, &a2 = t.a2;
  ScratchArray<float>&p = t.p, &q = t.q, &r = t.r, &ww = t.ww;
  for (ScratchArray<float>* f : {&X, &Y, &Z, &u, &v, &w, &a1, &a2, &p, &q, &r, &ww}) f->resize(n);
  cheese_coords(k.scale, const_axes(x, y, z), {axes(X, Y, Z), axes(u, v, w), axes(p, q, r)}, n);
  noise_at(seed ^ 0xA9u, u, v, w, a1.data());
  noise_at(seed ^ 0xC1u, p, q, r, a2.data());
  // The angles' sines and cosines, one library call per angle (these cannot be widened and keep
  // their bits): s1, s2 over a1, a2 and c1, c2 into p, q.
  for (size_t i = 0; i < n; ++i) {
    const float r1 = 0.6f * a1[i];
    const float r2 = kPi * a2[i];
    a1[i] = std::sin(r1);
    p[i] = std::cos(r1);
    a2[i] = std::sin(r2);
    q[i] = std::cos(r2);
  }
  cheese_turn(axes(X, Y, Z), {a1.data(), p.data(), a2.data(), q.data()}, axes(u, v, w), n);
  ScratchArray<float>& wp = a1;  // the three warps
  ScratchArray<float>& wq = a2;
  noise_at(seed ^ 0xD2u, u, Y, Z, wp.data());
  noise_at(seed ^ 0xE3u, X, v, Z, wq.data());
  noise_at(seed ^ 0xF4u, X, Y, w, ww.data());
  cheese_octaves(axes(X, Y, Z), const_axes(wp, wq, ww), axes(u, v, w), n);
  ScratchArray<float>& first = wp;
  ScratchArray<float>& second = wq;
  noise_at(seed, u, v, w, first.data());
  noise_at(seed + 0x9E37u, X, Y, Z, second.data());
  cheese_sum(first.data(), second.data(), out, n);
}

// ---- sampling a grid ------------------------------------------------------------------------------

// The points a grid samples: the block coordinates of its first point and the count along each
// axis (points lie kStep blocks apart).
struct PointBox {
  int32_t x0, y0, z0;
  int32_t nx, ny, nz;
};

// The points that a grid `g` shares with an earlier grid `previous`.
struct SharedPoints {
  const FeatureGrid* previous = nullptr;
  int32_t di = 0, dj = 0, dk = 0;  // previous's indices less g's, per axis

  SharedPoints() = default;
  // Null when the two lattices do not line up (offsets not multiples of the step).
  SharedPoints(const FeatureGrid& g, const FeatureGrid* p) {
    if (p == nullptr || p == &g) return;
    const int64_t ox = int64_t{g.x0} - p->x0, oy = int64_t{g.y0} - p->y0, oz = int64_t{g.z0} - p->z0;
    constexpr int64_t kStep = FeatureGrid::kStep;
    if (ox % kStep != 0 || oy % kStep != 0 || oz % kStep != 0) return;
    const int64_t limit = int64_t{1} << 30;
    if (std::abs(ox) > limit || std::abs(oy) > limit || std::abs(oz) > limit) return;
    previous = p;
    di = static_cast<int32_t>(ox / kStep);
    dj = static_cast<int32_t>(oy / kStep);
    dk = static_cast<int32_t>(oz / kStep);
  }

  // Calls f(at in g, index in previous) for every point of g that is one of previous's, x fastest.
  template <class F>
  void for_each(const FeatureGrid& g, F&& f) const {
    if (previous == nullptr) return;
    // The overlap along each axis, in g's indices: [max(0, -d), min(n, n_previous - d)).
    const auto range = [](int32_t d, int32_t n, int32_t np, int64_t& lo, int64_t& hi) {
      lo = std::max<int64_t>(0, -int64_t{d});
      hi = std::min<int64_t>(n, int64_t{np} - d);
    };
    int64_t i0, i1, j0, j1, k0, k1;
    range(di, g.nx, previous->nx, i0, i1);
    range(dj, g.ny, previous->ny, j0, j1);
    range(dk, g.nz, previous->nz, k0, k1);
    for (int64_t j = j0; j < j1; ++j) {
      for (int64_t k = k0; k < k1; ++k) {
        const size_t at = g.index(static_cast<int32_t>(i0), static_cast<int32_t>(j), static_cast<int32_t>(k));
        const size_t p = previous->index(static_cast<int32_t>(i0 + di), static_cast<int32_t>(j + dj),
                                         static_cast<int32_t>(k + dk));
        for (int64_t i = 0; i < i1 - i0; ++i) f(at + static_cast<size_t>(i), p + static_cast<size_t>(i));
      }
    }
  }
};

// The block coordinates of the points of `g` whose `mark` is set (every point when `mark` is null)
// into the scratch lists qx, qy, qz, in the grid's own order, and their indices into `at` (left
// empty when every point is taken: the i-th is then point i).
void gather_points(SampleScratch& t, const FeatureGrid& g, const uint8_t* mark) {
  const size_t count = g.index(0, g.ny, 0);
  // Sized for every point first and cut to the gathered count after, so that the loop has no
  // capacity checks (the scratch arrays do not clear what they grow by).
  t.qx.resize(count);
  t.qy.resize(count);
  t.qz.resize(count);
  t.at.resize(mark == nullptr ? 0 : count);
  const size_t nx = static_cast<size_t>(g.nx);
  const size_t nz = static_cast<size_t>(g.nz);
  // The x of each point along x, then the z of each along z: converted once, not per point.
  t.xs.resize(nx + nz);
  for (size_t i = 0; i < nx; ++i) t.xs[i] = point_coord(g.x0, static_cast<int32_t>(i));
  for (size_t k = 0; k < nz; ++k) t.xs[nx + k] = point_coord(g.z0, static_cast<int32_t>(k));
  const float* xs = t.xs.data();
  const float* zs = xs + nx;
  float* qx = t.qx.data();
  float* qy = t.qy.data();
  float* qz = t.qz.data();
  uint32_t* at = t.at.data();
  size_t n = 0;
  size_t p = 0;
  for (int32_t j = 0; j < g.ny; ++j) {
    const float y = point_coord(g.y0, j);
    for (size_t k = 0; k < nz; ++k) {
      const float z = zs[k];
      if (mark == nullptr) {
        for (size_t i = 0; i < nx; ++i) {
          qx[n + i] = xs[i];
          qy[n + i] = y;
          qz[n + i] = z;
        }
        n += nx;
        continue;
      }
      for (size_t i = 0; i < nx; ++i, ++p) {
        qx[n] = xs[i];
        qy[n] = y;
        qz[n] = z;
        at[n] = static_cast<uint32_t>(p);
        n += mark[p] != 0 ? 1 : 0;
      }
    }
  }
  t.qx.resize(n);
  t.qy.resize(n);
  t.qz.resize(n);
  if (mark != nullptr) t.at.resize(n);
}

// sample_into, with tubes_for_carving sample_for_carving; points shared with one of `previous` (grids
// of the same batch and seed, or null) are copied from the first that holds them instead of
// sampled. Every value is a function of its point's position alone, so sampling a subset of the
// points gives each of them the bits it has in the whole.
void sample_points(FeatureGrid& g, const FeatureBatch& batch, uint32_t seed, const PointBox& box,
                   bool tubes_for_carving, std::span<const FeatureGrid* const> previous) {
  const int32_t nx = box.nx, ny = box.ny, nz = box.nz;
  assert(nx >= 2 && ny >= 2 && nz >= 2 && "a feature grid needs two points along every axis");
  g.kind = batch.kind;
  g.x0 = box.x0;
  g.y0 = box.y0;
  g.z0 = box.z0;
  g.nx = nx;
  g.ny = ny;
  g.nz = nz;
  const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz);
  // The points' coordinates are gathered in the grid's own order, so that each field is sampled
  // in one call.
  SampleScratch& t = sample_scratch();
  const auto* noodle = std::get_if<NoodleCave>(&batch.kind);
  // The sources that line up with this grid, in the order given.
  constexpr size_t kMaxSources = FeatureGrid::kMaxLenders;
  assert(previous.size() <= kMaxSources && "too many grids lend their points");
  std::array<SharedPoints, kMaxSources> shared{};
  size_t sources = 0;
  for (const FeatureGrid* p : previous) {
    assert(p != &g && "a grid cannot be sampled from itself");
    const SharedPoints s(g, p != nullptr && p->kind == batch.kind ? p : nullptr);
    if (s.previous != nullptr && sources < kMaxSources) shared[sources++] = s;
  }
  // Marked: sampled here.
  std::vector<uint8_t>& mark = t.needed;
  mark.assign(count, 1);
  size_t copied = 0;
  for (size_t s = 0; s < sources; ++s) {
    shared[s].for_each(g, [&](size_t at, size_t) {
      copied += mark[at];
      mark[at] = 0;
    });
  }
  // The region field or the density; when every point is sampled, straight into the grid.
  g.a.resize(count);
  gather_points(t, g, copied == 0 ? nullptr : mark.data());
  if (copied != 0) t.qb.resize(t.qx.size());
  float* values = copied == 0 ? g.a.data() : t.qb.data();
  if (noodle != nullptr) {
    sample_region(*noodle, seed, t.qx, t.qy, t.qz, values);
  } else {
    sample_cheese(std::get<CheeseCave>(batch.kind), seed, t.qx, t.qy, t.qz, values);
  }
  if (copied != 0) {
    for (size_t q = 0; q < t.at.size(); ++q) g.a[t.at[q]] = values[q];
    // Every source holds the same bits at a point they share, so the order does not matter.
    for (size_t s = 0; s < sources; ++s) {
      const std::vector<float>& pa = shared[s].previous->a;
      shared[s].for_each(g, [&](size_t at, size_t p) { g.a[at] = pa[p]; });
    }
  }
  if (noodle == nullptr) {
    g.b.clear();
    g.c.clear();
    return;
  }
  if (!tubes_for_carving && copied == 0) {
    // qx, qy, qz still hold every point.
    g.b.resize(count);
    g.c.resize(count);
    sample_tubes(*noodle, seed, t.qx, t.qy, t.qz, g.b.data(), g.c.data());
    return;
  }
  // The tube fields: with tubes_for_carving only at the corners of cells whose region test may
  // pass (the other points hold NaN), and from a source where it holds them.
  if (tubes_for_carving) {
    mark.assign(count, 0);
    const size_t row = static_cast<size_t>(nx);
    const size_t layer = row * static_cast<size_t>(nz);
    for (int32_t j = 0; j + 1 < ny; ++j) {
      for (uint64_t pass = g.row_region_may_pass(j); pass != 0; pass &= pass - 1) {
        const auto cell = static_cast<int32_t>(std::countr_zero(pass));
        const size_t i000 = g.index(cell % (nx - 1), j, cell / (nx - 1));
        for (const size_t at : {i000, i000 + row, i000 + layer, i000 + layer + row}) {
          mark[at] = 1;
          mark[at + 1] = 1;
        }
      }
    }
  } else {
    mark.assign(count, 1);
  }
  g.b.assign(count, std::numeric_limits<float>::quiet_NaN());
  g.c.assign(count, std::numeric_limits<float>::quiet_NaN());
  for (size_t s = 0; s < sources; ++s) {
    const FeatureGrid& p = *shared[s].previous;
    shared[s].for_each(g, [&](size_t at, size_t from) {
      if (mark[at] == 0) return;
      const float b = p.b[from];
      const float c = p.c[from];
      // A point that grid left out (NaN) is taken from the next source or sampled here.
      if (std::isnan(b) || std::isnan(c)) return;
      g.b[at] = b;
      g.c[at] = c;
      mark[at] = 0;
    });
  }
  gather_points(t, g, mark.data());
  t.qb.resize(t.qx.size());
  t.qc.resize(t.qx.size());
  sample_tubes(*noodle, seed, t.qx, t.qy, t.qz, t.qb.data(), t.qc.data());
  for (size_t q = 0; q < t.at.size(); ++q) {
    g.b[t.at[q]] = t.qb[q];
    g.c[t.at[q]] = t.qc[q];
  }
}

}  // namespace

FeatureGrid FeatureGrid::sample(const FeatureBatch& batch, uint32_t seed, int32_t x0, int32_t y0, int32_t z0,
                                int32_t nx, int32_t ny, int32_t nz) {
  FeatureGrid g{batch.kind, x0, y0, z0, nx, ny, nz, {}, {}, {}};
  sample_into(g, batch, seed, x0, y0, z0, nx, ny, nz);
  return g;
}

void FeatureGrid::sample_into(FeatureGrid& g, const FeatureBatch& batch, uint32_t seed, int32_t x0, int32_t y0,
                              int32_t z0, int32_t nx, int32_t ny, int32_t nz) {
  sample_points(g, batch, seed, {x0, y0, z0, nx, ny, nz}, false, {});
}

void FeatureGrid::sample_for_carving(FeatureGrid& g, const FeatureBatch& batch, uint32_t seed, int32_t x0,
                                     int32_t y0, int32_t z0, int32_t nx, int32_t ny, int32_t nz,
                                     const FeatureGrid* previous) {
  const std::array<const FeatureGrid*, 1> sources = {previous};
  sample_points(g, batch, seed, {x0, y0, z0, nx, ny, nz}, true, sources);
}

void FeatureGrid::sample_for_carving(FeatureGrid& g, const FeatureBatch& batch, uint32_t seed, int32_t x0,
                                     int32_t y0, int32_t z0, int32_t nx, int32_t ny, int32_t nz,
                                     std::span<const FeatureGrid* const> lenders) {
  sample_points(g, batch, seed, {x0, y0, z0, nx, ny, nz}, true, lenders);
}

// ---- locating a block -----------------------------------------------------------------------------

namespace {

// Cell index and fraction of a block coordinate along one axis.
void locate_axis(float p, int32_t origin, int32_t n, int32_t& cell, float& frac) {
  const float d = p - static_cast<float>(origin);
  cell = std::clamp(saturating_cast<int32_t>(std::floor(d * 0.25f)), int32_t{0}, n - 2);
  frac = (d - static_cast<float>(FeatureGrid::kStep * cell)) * 0.25f;
}

}  // namespace

FeatureCell FeatureGrid::locate(float x, float y, float z) const {
  FeatureCell cell;
  locate_axis(x, x0, nx, cell.cx, cell.fx);
  locate_axis(y, y0, ny, cell.cy, cell.fy);
  locate_axis(z, z0, nz, cell.cz, cell.fz);
  return cell;
}

// ---- cell and row tests ---------------------------------------------------------------------------

namespace {

constexpr float kCellMargin = FeatureGrid::kCellMargin;

}  // namespace

float FeatureGrid::cell_top(int32_t i, int32_t j, int32_t k) const {
  const size_t row = static_cast<size_t>(nx);
  const size_t layer = row * static_cast<size_t>(nz);
  const size_t i000 = index(i, j, k);
  float top = a[i000];
  for (const size_t at : {i000, i000 + row, i000 + layer, i000 + layer + row}) {
    top = std::max({top, a[at], a[at + 1]});
  }
  return top;
}

bool FeatureGrid::region_may_pass(int32_t i, int32_t j, int32_t k) const {
  const NoodleCave& noodle = std::get<NoodleCave>(kind);
  return !(cell_top(i, j, k) + kCellMargin <= 1.0f - 2.0f * noodle.frequency);
}

namespace {

// Bit k × across + i set unless the largest of field `f`'s values at the corners of cell (i, j, k)
// of a row `across` cells wide and `deep` deep, plus the margin, stays at or under `threshold`:
// the test of cell_top for a whole cell row, every corner read once. The largest is exact
// whatever the order it is taken in, so each bit answers as cell_top's test would; a NaN among
// the row's corners lets every cell through.
uint64_t cells_over_row(const float* lower, const float* upper, size_t across, size_t deep, float threshold) {
  const size_t points = across + 1;
  // Along x and y first: entry k × across + i holds the largest of the four corners of cell i on
  // z line k.
  std::array<float, 128> line_top;
  bool nan = false;
  for (size_t k = 0; k <= deep; ++k) {
    const float* p = lower + k * points;
    const float* q = upper + k * points;
    for (size_t i = 0; i < across; ++i) {
      const float x0 = p[i] < p[i + 1] ? p[i + 1] : p[i];
      const float x1 = q[i] < q[i + 1] ? q[i + 1] : q[i];
      line_top[k * across + i] = x0 < x1 ? x1 : x0;
    }
    for (size_t i = 0; i < points; ++i) nan |= p[i] != p[i] || q[i] != q[i];
  }
  if (nan) return deep * across >= 64 ? ~uint64_t{0} : (uint64_t{1} << (deep * across)) - 1;
  uint64_t bits = 0;
  for (size_t k = 0; k < deep; ++k) {
    for (size_t i = 0; i < across; ++i) {
      const float t0 = line_top[k * across + i];
      const float t1 = line_top[(k + 1) * across + i];
      const float top = t0 < t1 ? t1 : t0;
      bits |= static_cast<uint64_t>(!(top + kCellMargin <= threshold)) << (k * across + i);
    }
  }
  return bits;
}

uint64_t cells_over(const FeatureGrid& g, const std::vector<float>& f, int32_t j, float threshold) {
  const auto across = static_cast<size_t>(g.nx - 1);
  const auto deep = static_cast<size_t>(g.nz - 1);
  assert(across * deep <= 64 && "a cell row of more than 64 cells");
  const float* lower = f.data() + g.index(0, j, 0);
  const float* upper = f.data() + g.index(0, j + 1, 0);
#if defined(__SSE2__)
  if (across == 4 && deep == 4 && cpu_has_avx512f()) {
    return feature_grid_wide::cells_over_row16(lower, upper, threshold);
  }
  if (across == 4) return feature_grid_wide::cells_over_row4(lower, upper, deep, threshold);
#endif
  return cells_over_row(lower, upper, across, deep, threshold);
}

// The tube test of cell_may_carve: false when a noodle cave's tube fields keep every block of cell
// (i, j, k) outside the tubes at any strength up to `max_strength`.
bool tubes_may_carve(const FeatureGrid& g, const NoodleCave& noodle, int32_t i, int32_t j, int32_t k,
                     float max_strength) {
  const size_t row = static_cast<size_t>(g.nx);
  const size_t layer = row * static_cast<size_t>(g.nz);
  const size_t i000 = g.index(i, j, k);
  // A tube field that keeps one sign over the cell stays at least its smallest corner away from
  // zero, while its gradient is bounded by the largest corner difference along each axis; when
  // even that gradient cannot reach the distance, no block of the cell is inside the tube.
  const float w = max_strength * noodle.thickness;
  const float gs = tube_gradient_scale(noodle);
  auto tube_excludes = [&](const std::vector<float>& f) {
    const size_t corner[8] = {i000,         i000 + 1,         i000 + row,         i000 + row + 1,
                              i000 + layer, i000 + layer + 1, i000 + layer + row, i000 + layer + row + 1};
    float lo = f[corner[0]];
    float hi = lo;
    for (const size_t at : corner) {
      lo = std::min(lo, f[at]);
      hi = std::max(hi, f[at]);
    }
    if (!(lo > 0.0f || hi < 0.0f)) return false;
    const float least = lo > 0.0f ? lo : -hi;
    float dx = 0.0f, dy = 0.0f, dz = 0.0f;
    for (const size_t at : {i000, i000 + row, i000 + layer, i000 + layer + row}) dx = std::max(dx, std::abs(f[at + 1] - f[at]));
    for (const size_t at : {i000, i000 + 1, i000 + layer, i000 + layer + 1}) dz = std::max(dz, std::abs(f[at + row] - f[at]));
    for (const size_t at : {i000, i000 + 1, i000 + row, i000 + row + 1}) dy = std::max(dy, std::abs(f[at + layer] - f[at]));
    const float bound = (dx * dx + dy * dy + dz * dz) * (w * w) * 1.01f + 1e-12f;
    return least * least * gs > bound;
  };
  return !(tube_excludes(g.b) || tube_excludes(g.c));
}

// The threshold a cheese cave's density must exceed to carve at `max_strength`, at most 1.
float cheese_threshold(const CheeseCave& cheese, float max_strength) {
  return std::min(1.0f, 1.0f - max_strength * (1.0f - cheese.threshold));
}

}  // namespace

bool FeatureGrid::cell_may_carve(int32_t i, int32_t j, int32_t k, float max_strength) const {
  if (const auto* cheese = std::get_if<CheeseCave>(&kind)) {
    // Written so that a NaN anywhere answers true.
    return !(cell_top(i, j, k) + kCellMargin <= cheese_threshold(*cheese, max_strength));
  }
  if (!region_may_pass(i, j, k)) return false;
  return tubes_may_carve(*this, std::get<NoodleCave>(kind), i, j, k, max_strength);
}

uint64_t FeatureGrid::row_region_may_pass(int32_t j) const {
  return cells_over(*this, a, j, 1.0f - 2.0f * std::get<NoodleCave>(kind).frequency);
}

uint64_t FeatureGrid::row_may_carve(int32_t j, float max_strength, uint64_t among) const {
  if (const auto* cheese = std::get_if<CheeseCave>(&kind)) {
    return among & cells_over(*this, a, j, cheese_threshold(*cheese, max_strength));
  }
  const NoodleCave& noodle = std::get<NoodleCave>(kind);
  uint64_t bits = among & row_region_may_pass(j);
#if defined(__SSE2__)
  if (cpu_has_avx512f() && nx == 5 && nz == 5 && bits != 0) {
    return bits & feature_grid_wide::tubes_may_carve_row16(*this, noodle, j, max_strength);
  }
#endif
  const auto across = nx - 1;
  for (uint64_t rest = bits; rest != 0; rest &= rest - 1) {
    const auto cell = static_cast<int32_t>(std::countr_zero(rest));
    if (!tubes_may_carve(*this, noodle, cell % across, j, cell / across, max_strength)) bits &= ~(uint64_t{1} << cell);
  }
  return bits;
}

// ---- interpolation and carving --------------------------------------------------------------------

float FeatureGrid::trilerp(std::span<const float> field, const FeatureCell& cell) const {
  const size_t row = static_cast<size_t>(nx);
  const size_t layer = row * static_cast<size_t>(nz);
  const size_t i000 = index(cell.cx, cell.cy, cell.cz);
  const size_t i001 = i000 + row;  // k + 1
  const size_t i010 = i000 + layer;  // j + 1
  const size_t i011 = i010 + row;
  const float x00 = lerp(field[i000], field[i000 + 1], cell.fx);
  const float x01 = lerp(field[i001], field[i001 + 1], cell.fx);
  const float x10 = lerp(field[i010], field[i010 + 1], cell.fx);
  const float x11 = lerp(field[i011], field[i011 + 1], cell.fx);
  const float y0v = lerp(x00, x01, cell.fz);
  const float y1v = lerp(x10, x11, cell.fz);
  return lerp(y0v, y1v, cell.fy);
}

ValueGrad2 FeatureGrid::trilerp_grad2(std::span<const float> field, const FeatureCell& cell) const {
  const size_t row = static_cast<size_t>(nx);
  const size_t layer = row * static_cast<size_t>(nz);
  const size_t i000 = index(cell.cx, cell.cy, cell.cz);
  const size_t i001 = i000 + row;
  const size_t i010 = i000 + layer;
  const size_t i011 = i010 + row;
  // Differences along x of the four x-edges, then the same edges interpolated.
  const float d00 = field[i000 + 1] - field[i000];
  const float d01 = field[i001 + 1] - field[i001];
  const float d10 = field[i010 + 1] - field[i010];
  const float d11 = field[i011 + 1] - field[i011];
  const float x00 = lerp(field[i000], field[i000 + 1], cell.fx);
  const float x01 = lerp(field[i001], field[i001 + 1], cell.fx);
  const float x10 = lerp(field[i010], field[i010 + 1], cell.fx);
  const float x11 = lerp(field[i011], field[i011 + 1], cell.fx);
  const float y0v = lerp(x00, x01, cell.fz);
  const float y1v = lerp(x10, x11, cell.fz);
  const float gx = lerp(lerp(d00, d01, cell.fz), lerp(d10, d11, cell.fz), cell.fy);
  const float gz = lerp(x01 - x00, x11 - x10, cell.fy);
  const float gy = y1v - y0v;
  return ValueGrad2{lerp(y0v, y1v, cell.fy), gx * gx + gy * gy + gz * gz};
}

bool FeatureGrid::carved(float x, float y, float z, float strength) const {
  const FeatureCell cell = locate(x, y, z);
  if (const auto* cheese = std::get_if<CheeseCave>(&kind)) {
    return trilerp(a, cell) > 1.0f - strength * (1.0f - cheese->threshold);
  }
  const NoodleCave& noodle = std::get<NoodleCave>(kind);
  // The cheap region test first: most blocks fail it, and then the tube fields are not read.
  if (trilerp(a, cell) <= 1.0f - 2.0f * noodle.frequency) return false;
  const float w = strength * noodle.thickness;
  const float w2 = w * w;
  const float g = tube_gradient_scale(noodle);
  const ValueGrad2 vb = trilerp_grad2(b, cell);
  if (!(vb.grad2 * w2 > vb.value * vb.value * g)) return false;
  const ValueGrad2 vc = trilerp_grad2(c, cell);
  return vc.grad2 * w2 > vc.value * vc.value * g;
}

FeatureColumn FeatureGrid::column(const FeatureCell& cell) const {
  FeatureColumn col;
  region_column(cell, col);
  if (std::holds_alternative<NoodleCave>(kind)) {
    column_planes(*this, b, cell, col.b, true);
    column_planes(*this, c, cell, col.c, true);
    col.tubes = true;
  }
  return col;
}

bool FeatureGrid::carved_in_column(const FeatureColumn& col, float x, float y, float z, float strength) const {
  int32_t cy = 0;
  float fy = 0.0f;
  locate_axis(y, y0, ny, cy, fy);
  if (cy != col.cy) return carved(x, y, z, strength);
  return carved_in_row(col, fy, strength);
}

namespace {

// The tube test of carved_in_row, for a column whose tube fields are present.
bool inside_tubes(const NoodleCave& noodle, const FeatureColumn& col, float fy, float strength) {
  const float w = strength * noodle.thickness;
  const float w2 = w * w;
  const float g = tube_gradient_scale(noodle);
  const auto value_grad2 = [fy](const float* p) {
    const float gx = lerp(p[2], p[3], fy);
    const float gz = lerp(p[4], p[5], fy);
    const float gy = p[1] - p[0];
    return ValueGrad2{lerp(p[0], p[1], fy), gx * gx + gy * gy + gz * gz};
  };
  const ValueGrad2 vb = value_grad2(col.b);
  if (!(vb.grad2 * w2 > vb.value * vb.value * g)) return false;
  const ValueGrad2 vc = value_grad2(col.c);
  return vc.grad2 * w2 > vc.value * vc.value * g;
}

}  // namespace

float FeatureGrid::carve_limit(float strength) const {
  if (const auto* cheese = std::get_if<CheeseCave>(&kind)) return 1.0f - strength * (1.0f - cheese->threshold);
  return 1.0f - 2.0f * std::get<NoodleCave>(kind).frequency;
}

bool FeatureGrid::carved_in_row(const FeatureColumn& col, float fy, float strength) const {
  const float value = column_value(col, fy);
  const float limit = carve_limit(strength);
  const auto* noodle = std::get_if<NoodleCave>(&kind);
  if (noodle == nullptr) return value > limit;
  if (value <= limit) return false;
  assert(col.tubes && "a noodle cave's column needs its tube fields");
  return inside_tubes(*noodle, col, fy, strength);
}

bool FeatureGrid::carved_in_row(FeatureColumn& col, const FeatureCell& cell, float fy, float strength) const {
  const float value = column_value(col, fy);
  const float limit = carve_limit(strength);
  const auto* noodle = std::get_if<NoodleCave>(&kind);
  if (noodle == nullptr) return value > limit;
  if (value <= limit) return false;
  if (!col.tubes) {
    column_planes(*this, b, cell, col.b, true);
    column_planes(*this, c, cell, col.c, true);
    col.tubes = true;
  }
  return inside_tubes(*noodle, col, fy, strength);
}

// ---- square minimum -------------------------------------------------------------------------------

namespace {

// The least of each window of 2 radius + 1 lines of `n` lines of `len` values (line i at
// in + i len), the window cut off at both ends: out line c takes lines c - radius to c + radius
// that exist. The lines are padded with the largest value and reduced by doubling to windows of
// the largest power of two w within the window's length L; two overlapping such windows, at c and
// c + L - w, then cover it. A handful of passes instead of L compares per value.
void window_min_lines(const int32_t* in, size_t n, size_t len, size_t radius, std::vector<int32_t>& padded,
                      int32_t* out) {
  if (n == 0 || len == 0) return;
  const size_t r = std::min(radius, n);  // a wider window holds every line all the same
  const size_t lines = n + 2 * r;
  padded.assign(lines * len, std::numeric_limits<int32_t>::max());
  std::copy(in, in + n * len, padded.begin() + static_cast<std::ptrdiff_t>(r * len));
  const size_t window = 2 * r + 1;
  size_t w = 1;
  for (; w * 2 <= window; w *= 2) {
    // padded line i becomes the least of lines i .. i + 2 w - 1 (ascending i reads lines not yet
    // changed in this pass).
    for (size_t i = 0; i + w < lines; ++i) {
      int32_t* a = padded.data() + i * len;
      const int32_t* b = a + w * len;
      for (size_t k = 0; k < len; ++k) a[k] = std::min(a[k], b[k]);
    }
  }
  for (size_t c = 0; c < n; ++c) {
    const int32_t* a = padded.data() + c * len;
    const int32_t* b = padded.data() + (c + window - w) * len;
    for (size_t k = 0; k < len; ++k) out[c * len + k] = std::min(a[k], b[k]);
  }
}

}  // namespace

std::vector<int32_t> erode_min(std::span<const int32_t> values, size_t width, size_t height, size_t radius) {
  assert(values.size() == width * height && "erode_min needs width × height values");
  std::vector<int32_t> rows(values.size());
  std::vector<int32_t> padded;
  for (size_t r = 0; r < height; ++r) {
    window_min_lines(values.data() + r * width, width, 1, radius, padded, rows.data() + r * width);
  }
  std::vector<int32_t> out(values.size());
  window_min_lines(rows.data(), height, width, radius, padded, out.data());
  return out;
}

}  // namespace quarrend::core
