// Sections: parameters · one pass (route, incise, deposit, widen, smooth) · erode · memory.
#include "core/erosion/erosion.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/erosion/wander_field.hpp"
#include "core/flow/flow.hpp"
#include "core/field/field_util.hpp"

namespace quarrend::core::erosion {

namespace {

// ---- parameters ---------------------------------------------------------------------------------

// Clamped into [0, 1]; NaN counts as 0.
float unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

struct Constants {
  float g = 0.0f;    // strength squared
  float m = 0.0f;    // area exponent
  float K = 0.0f;    // 3000^(0.4 − m): K × 3000^m = 3000^0.4 for every concavity
  float cap = 0.0f;  // incision cap
  float s = 1.0f;    // cell size
  float D = 0.0f;    // deposition rate
  float k = 0.0f;    // smoothing blend
  float water = 0.0f;
  int sweeps = 1;

  explicit Constants(const ErosionParams& p) {
    const float strength = unit(p.strength), concavity = unit(p.concavity);
    g = strength * strength;
    m = 0.49999997f * concavity + 0.4f;
    K = std::pow(3000.0f, 0.4f - m);
    cap = 16.0f * concavity + 8.0f;
    s = p.cell_size > 0.001f ? p.cell_size : 0.001f;
    D = 5.0f * unit(p.deposition);
    k = 0.8f * unit(p.smoothing);
    water = p.water_level;
    sweeps = D > 0.0f ? 2 : 1;
  }
};

constexpr size_t kGrain = 16384;

template <class F>
void for_each_index(size_t n, F&& f) {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kGrain), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t i = r.begin(); i != r.end(); ++i) f(i);
  });
}

// ---- one pass -------------------------------------------------------------------------------------

// The working lists of one call, allocated once and reused by every pass. Four lists of a float
// a cell serve in turn: `E` holds the routing heights while the flood runs, the erosion factor
// through the sweeps, the deposits' ceiling while they settle and the incision while it is
// widened; `hs` and `hn` are the blur's buffers once the heights are back by cell. The pass-start
// heights by cell are hs[position[i]], so they need no list of their own.
struct Work {
  const Constants& c;
  size_t w, h, n;
  std::vector<float> heights, hs, hn, E;
  Flow flow;
  WanderField wander;

  Work(const Constants& consts, std::vector<float> input, size_t width, size_t depth)
      : c(consts), w(width), h(depth), n(width * depth), heights(std::move(input)), hs(n), hn(n), E(n),
        flow(Flow::make(n)), wander(wander_field(width, depth)) {}

  void route() {
    const std::vector<float>& wf = *wander;
    std::vector<float>& routing = E;
    for_each_index(n, [&](size_t i) { routing[i] = heights[i] + wf[i]; });
    flow.route(heights, routing, w, h, c.water);
    flow.range(w);
    std::fill(flow.area.begin(), flow.area.end(), 1.0f);
    if (flow.flooded) flow.accumulate(flow.area);
  }

  void gather() {
    for_each_index(n, [&](size_t p) { hs[p] = heights[flow.order[p]]; });
    std::copy(hs.begin(), hs.end(), hn.begin());
    for_each_index(n, [&](size_t p) { E[p] = c.K * std::pow((flow.area[p] * c.s) * c.s, c.m); });
  }

  // One ascending sweep of the implicit stream-power update; every receiver lies at a lower
  // position, so hn[r] already holds its new height of this sweep. Sweep 1 still finds the
  // height of sweep 0 in hn[p] when it reaches p, so the amount sweep 0 cut there is hs[p] − hn[p].
  void sweep(int t) {
    const std::vector<uint32_t>& rcv = flow.receiver;
    for (size_t p = 0; p < n; ++p) {
      const uint32_t r = rcv[p];
      if (r == p) continue;
      const float hh = hs[p], hr = hn[r];
      const float d = flow.receiver_distance(p) * c.s;
      const float S = (hh - hr) / d;
      if (c.D == 0.0f && hh <= c.water) continue;
      float F = 0.0f;
      if (!(hh <= c.water)) {
        const float ramp = std::clamp(S / 0.06f, 0.0f, 1.0f);
        F = std::min(((E[p] * c.g) * ramp) / d, c.cap);
      }
      if (t == 0) {
        hn[p] = (hh + hr * F) / (F + 1.0f);
        continue;
      }
      const float A = std::max(flow.area[p], 1.0f);
      const float eroded = hh - hn[p];
      const float cin = std::max(flow.sediment[p] - eroded, 0.0f) / A;
      const float q = std::clamp(std::max(S, 0.0f) * -4.0f + cin, 0.0f, cin);
      float out = (c.D * q + ((c.D / A + 1.0f) * hh + hr * F)) / ((F + 1.0f) + c.D / A);
      if (hh <= c.water && out > c.water) out = c.water;
      hn[p] = out;
    }
  }

  void incise_and_deposit() {
    sweep(0);
    if (c.sweeps < 2) return;
    // The amounts cut by sweep 0, accumulated downstream.
    flow.sediment.resize(n);
    for_each_index(n, [&](size_t p) { flow.sediment[p] = hs[p] - hn[p]; });
    flow.accumulate(flow.sediment);
    sweep(1);
    settle();
  }

  // Deposits never end above the lowest cell draining into them, and fresh material standing
  // more than a 0.02 slope above its receiver slides half the excess down.
  void settle() {
    const std::vector<uint32_t>& rcv = flow.receiver;
    std::vector<float>& ceiling = E;
    std::fill(ceiling.begin(), ceiling.end(), std::numeric_limits<float>::infinity());
    for (size_t p = n; p-- > 0;) {
      if (hn[p] > ceiling[p]) hn[p] = ceiling[p];
      const uint32_t r = rcv[p];
      if (r != p && ceiling[r] > hn[p]) ceiling[r] = hn[p];
    }
    for (int round = 0; round < 4; ++round) {
      for (size_t p = n; p-- > 0;) {
        const uint32_t r = rcv[p];
        if (r == p) continue;
        const float x = hn[p];
        const float raised = x - hs[p];
        if (!(raised > 0.0f)) continue;
        const float excess = flow.receiver_distance(p) * c.s * -0.02f + (x - hn[r]);
        if (!(excess > 0.0f)) continue;
        const float move = std::min(excess * 0.5f, raised);
        hn[p] = x - move;
        hn[r] = hn[r] + move;
      }
    }
  }

  // Back to cells, then the sharp cut of this pass is replaced by its 3 × 3 mean; raised cells
  // are not blurred.
  void scatter_and_widen() {
    std::vector<float>& incision = E;
    for_each_index(n, [&](size_t i) {
      const uint32_t p = flow.position[i];
      heights[i] = hn[p];
      const float diff = heights[i] - hs[p];
      incision[i] = diff < 0.0f ? diff : 0.0f;
    });
    nodes::box_blur_into(incision, w, h, 1, hs, hn);
    for_each_index(n, [&](size_t i) { heights[i] = (hn[i] - incision[i]) + heights[i]; });
  }

  void smooth() {
    if (!(c.k > 0.0f)) return;
    for (int round = 0; round < 2; ++round) {
      nodes::box_blur_into(heights, w, h, 1, hs, hn);
      for_each_index(n, [&](size_t i) { heights[i] = (hn[i] - heights[i]) * c.k + heights[i]; });
    }
  }
};

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

}  // namespace

// ---- erode ----------------------------------------------------------------------------------------

namespace {

bool runs(uint64_t width, uint64_t depth, size_t size) {
  return width >= 3 && depth >= 3 && depth <= size / width && width * depth <= kMaxCells;
}

bool moves_nothing(const ErosionParams& params) {
  return unit(params.strength) <= 0.0f && unit(params.smoothing) <= 0.0f;
}

// Six passes over `heights`, exactly width × depth values of a grid that runs.
std::optional<std::vector<float>> run(std::vector<float> heights, uint64_t width, uint64_t depth,
                                      const ErosionParams& params, std::atomic<uint64_t>* progress,
                                      const std::atomic<bool>* cancel) {
  const Constants consts(params);
  Work work(consts, std::move(heights), width, depth);
  for (uint64_t pass = 0; pass < kPasses; ++pass) {
    if (cancelled(cancel)) return std::nullopt;
    work.route();
    work.gather();
    work.incise_and_deposit();
    work.scatter_and_widen();
    work.smooth();
    if (progress) progress->fetch_add(1, std::memory_order_relaxed);
  }
  return std::move(work.heights);
}

}  // namespace

std::optional<std::vector<float>> erode(std::span<const float> heights, uint64_t width, uint64_t depth,
                                        const ErosionParams& params, std::atomic<uint64_t>* progress,
                                        const std::atomic<bool>* cancel) {
  if (!runs(width, depth, heights.size())) return std::vector<float>(heights.begin(), heights.end());
  std::vector<float> copy(heights.begin(), heights.begin() + width * depth);
  if (moves_nothing(params)) return copy;
  return run(std::move(copy), width, depth, params, progress, cancel);
}

std::optional<std::vector<float>> erode_owned(std::vector<float> heights, uint64_t width, uint64_t depth,
                                              const ErosionParams& params, std::atomic<uint64_t>* progress,
                                              const std::atomic<bool>* cancel) {
  if (!runs(width, depth, heights.size())) return heights;
  heights.resize(width * depth);
  if (moves_nothing(params)) return heights;
  return run(std::move(heights), width, depth, params, progress, cancel);
}

// ---- memory ---------------------------------------------------------------------------------------

uint64_t peak_bytes(uint64_t width, uint64_t depth, const ErosionParams& params) {
  if (width < 3 || depth < 3) return width * depth * sizeof(float);
  if (width * depth > kMaxCells) return std::numeric_limits<uint64_t>::max();
  const uint64_t n = width * depth;
  // heights (the result), hs, hn, E, and the wander field; the flow, whose sediment list only
  // a run with deposition fills.
  const bool deposit = unit(params.deposition) > 0.0f;
  const uint64_t lists = 5 * sizeof(float) * n;
  const uint64_t flow = n * (Flow::kBytesPerCell - (deposit ? 0 : sizeof(float))) +
                        2 * Flow::kMaxBuckets * sizeof(uint32_t);
  // Allocator headers, the relief scan's chunks and the small fixed records of a call.
  constexpr uint64_t kSlack = 64 * 1024;
  return lists + flow + (n / Flow::kRangeChunk + 1) * 2 * sizeof(float) + kSlack;
}

}  // namespace quarrend::core::erosion
