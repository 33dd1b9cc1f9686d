#include "core/flow/flow.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>

#include "core/numeric.hpp"

namespace quarrend::core {

namespace {

// The larger of a and b where a NaN loses to a number (as fmax), so a filled level stays a number
// when a non-finite cell is reached from a finite one.
inline float max_num(float a, float b) { return (b > a || a != a) ? b : a; }

// Set bits of a byte from a table: the baseline x86-64 target has no popcount instruction.
constexpr auto kBits = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(i)));
  return t;
}();

struct Relief {
  float lo = std::numeric_limits<float>::infinity();
  float hi = -std::numeric_limits<float>::infinity();
  bool any() const { return lo <= hi; }
  void take(float v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
};

Relief relief_of(std::span<const float> heights, size_t n) {
  const size_t chunks = (n + Flow::kRangeChunk - 1) / Flow::kRangeChunk;
  std::vector<Relief> part(chunks);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, chunks, 1), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t c = r.begin(); c != r.end(); ++c) {
      const size_t end = std::min(n, (c + 1) * Flow::kRangeChunk);
      Relief m;
      for (size_t i = c * Flow::kRangeChunk; i < end; ++i) m.take(heights[i]);
      part[c] = m;
    }
  });
  Relief all;
  for (const Relief& m : part) {
    if (!m.any()) continue;
    all.lo = std::min(all.lo, m.lo);
    all.hi = std::max(all.hi, m.hi);
  }
  return all;
}

}  // namespace

Flow Flow::make(size_t n) {
  assert(n < (uint64_t{1} << 32) && "flow cell indices are 32-bit");
  Flow f;
  f.order.reserve(n);
  f.position.assign(n, 0);
  f.receiver.assign(n, 0);
  f.diagonal.assign(n, 0);
  f.area.assign(n, 0.0f);
  f.level.assign(n, 0.0f);
  f.flags.assign(n, 0);
  f.down_mask.assign(n, 0);
  return f;
}

void Flow::route(std::span<const float> heights, std::span<const float> routing, size_t w, size_t h,
                 float water_level) {
  const size_t n = w * h;
  assert(w >= 3 && h >= 3 && heights.size() >= n && routing.size() >= n);
  width = w;
  order.clear();
  const Relief rel = relief_of(heights, n);
  flooded = rel.any();
  if (!flooded) {
    for (size_t p = 0; p < n; ++p) {
      order.push_back(static_cast<uint32_t>(p));
      receiver[p] = static_cast<uint32_t>(p);
      down_mask[p] = 0;
    }
    return;
  }

  // About 16 buckets per block of relief, a power of two between 256 and 65,536.
  const float r = std::max(rel.hi - rel.lo, 0.001f);
  const uint32_t want = std::clamp(saturating_cast<uint32_t>(std::floor(16.0f * r)), kMinBuckets, kMaxBuckets);
  const uint32_t buckets = std::bit_ceil(want);
  const float q = static_cast<float>(buckets - 1) / r;
  const float lo = rel.lo;
  // The bucket of a cell's height before filling.
  const auto bucket_of = [&](float v) -> uint32_t {
    if (!std::isfinite(v)) return buckets - 1;
    const float b = std::floor((v - lo) * q);
    if (!(b > 0.0f)) return 0;
    return std::min(saturating_cast<uint32_t>(b), buckets - 1);
  };
  if (bucket_head.size() < buckets) {
    bucket_head.resize(buckets, kNone);
    bucket_tail.resize(buckets, kNone);
  }
  std::fill_n(bucket_head.begin(), buckets, kNone);
  std::fill_n(bucket_tail.begin(), buckets, kNone);
  std::vector<uint32_t>& bucket_next = position;

  tbb::parallel_for(tbb::blocked_range<size_t>(0, h, 1), [&](const tbb::blocked_range<size_t>& rows) {
    for (size_t z = rows.begin(); z != rows.end(); ++z) {
      const bool edge_row = z == 0 || z == h - 1;
      for (size_t x = 0; x < w; ++x) {
        const size_t i = x + z * w;
        const bool border = edge_row || x == 0 || x == w - 1;
        level[i] = heights[i];
        flags[i] = border ? FlowCell::kBorder : uint8_t{0};
      }
    }
  });

  const auto push = [&](uint32_t cell, uint32_t b) {
    bucket_next[cell] = kNone;
    if (bucket_tail[b] == kNone) {
      bucket_head[b] = cell;
    } else {
      bucket_next[bucket_tail[b]] = cell;
    }
    bucket_tail[b] = cell;
  };
  for (size_t i = 0; i < n; ++i) {
    if ((flags[i] & FlowCell::kBorder) || heights[i] <= water_level) {
      flags[i] |= FlowCell::kQueued;
      push(static_cast<uint32_t>(i), bucket_of(heights[i]));
    }
  }

  const std::ptrdiff_t sw = static_cast<std::ptrdiff_t>(w);
  std::ptrdiff_t offset[8];
  for (int k = 0; k < 8; ++k) offset[k] = kDx[k] + kDz[k] * sw;
  uint32_t b = 0;
  for (;;) {
    while (b < buckets && bucket_head[b] == kNone) ++b;
    if (b == buckets) break;
    const uint32_t ci = bucket_head[b];
    bucket_head[b] = bucket_next[ci];
    if (bucket_head[b] == kNone) bucket_tail[b] = kNone;

    flags[ci] |= FlowCell::kDone;
    const size_t p = order.size();
    order.push_back(ci);
    const float lv = level[ci], rh = routing[ci];
    float best = -std::numeric_limits<float>::infinity();
    uint32_t rcv = ci;
    uint8_t mask = 0;
    const bool border = flags[ci] & FlowCell::kBorder;
    const size_t cx = ci % w, cz = ci / w;
    for (int k = 0; k < 8; ++k) {
      if (border) {
        const std::ptrdiff_t nx = static_cast<std::ptrdiff_t>(cx) + kDx[k];
        const std::ptrdiff_t nz = static_cast<std::ptrdiff_t>(cz) + kDz[k];
        if (nx < 0 || nz < 0 || nx >= sw || nz >= static_cast<std::ptrdiff_t>(h)) continue;
      }
      const uint32_t mi = static_cast<uint32_t>(static_cast<std::ptrdiff_t>(ci) + offset[k]);
      const uint8_t mf = flags[mi];
      if (mf & FlowCell::kDone) {
        // A NaN descent (non-finite routing heights) ranks lowest, and the first processed
        // neighbour is always taken, so every cell with a processed neighbour gets a receiver.
        float d = (rh - routing[mi]) / kDistance[k];
        if (d != d) d = -std::numeric_limits<float>::infinity();
        if (rcv == ci || d > best) {
          best = d;
          rcv = mi;
        }
        if (lv >= level[mi]) mask |= static_cast<uint8_t>(1u << k);
      } else if (!(mf & FlowCell::kQueued)) {
        flags[mi] = mf | FlowCell::kQueued;
        level[mi] = max_num(level[mi], lv);
        push(mi, std::max<uint32_t>(bucket_of(heights[mi]), b));
      }
    }
    receiver[p] = rcv;
    down_mask[p] = mask;
  }
  assert(order.size() == n && "the flood reaches every cell of an 8-connected grid");
}

void Flow::range(size_t w) {
  const size_t n = order.size();
  for (size_t p = 0; p < n; ++p) position[order[p]] = static_cast<uint32_t>(p);
  tbb::parallel_for(tbb::blocked_range<size_t>(0, n, kLinkChunk), [&](const tbb::blocked_range<size_t>& r) {
    for (size_t p = r.begin(); p != r.end(); ++p) {
      const uint32_t c = order[p], rc = receiver[p];
      receiver[p] = position[rc];
      const uint32_t gap = c > rc ? c - rc : rc - c;
      diagonal[p] = (gap == 1 || gap == w) ? 0 : 1;
    }
  });
}

int Flow::links_of(size_t p, FlowLink (&out)[8]) const {
  const uint8_t mask = down_mask[p];
  if (mask == 0) return 0;
  const std::ptrdiff_t sw = static_cast<std::ptrdiff_t>(width);
  const uint32_t c = order[p];
  const float lv = level[c];
  int count = 0;
  for (int k = 0; k < 8; ++k) {
    if (!(mask & (1u << k))) continue;
    const uint32_t m = static_cast<uint32_t>(static_cast<std::ptrdiff_t>(c) + kDx[k] + kDz[k] * sw);
    const float wgt = (lv - level[m]) / kDistance[k];
    // NaN (levels that are both infinite) takes the minimum weight.
    out[count++] = FlowLink{position[m], wgt > kMinWeight ? std::min(wgt, kMaxWeight) : kMinWeight};
  }
  return count;
}

void Flow::accumulate(std::span<float> q) const {
  const size_t n = order.size();
  assert(q.size() >= n);
  // The links are derived here from the cells around each position, which lie far apart in the
  // order: the rows around a cell some positions ahead are fetched early, so the sweep does not
  // wait on memory at every position.
  constexpr size_t kAhead = 24;
  const size_t cells_n = level.size();
  FlowLink links[8];
  for (size_t p = n; p-- > 0;) {
    if (p >= kAhead) {
      const size_t ahead = order[p - kAhead];
      const size_t above = ahead >= width + 1 ? ahead - width - 1 : 0;
      const size_t below = std::min(ahead + width - 1, cells_n - 1);
      for (size_t c : {above, ahead - (ahead > 0 ? 1 : 0), below}) {
        __builtin_prefetch(&level[c]);
        __builtin_prefetch(&position[c]);
      }
    }
    const int count = links_of(p, links);
    if (count == 0) {
      const uint32_t r = receiver[p];
      if (r != p) q[r] += q[p];
      continue;
    }
    float s = 0.0f;
    for (int l = 0; l < count; ++l) s += links[l].weight;
    for (int l = 0; l < count; ++l) q[links[l].target] = (q[p] / s) * links[l].weight + q[links[l].target];
  }
}

}  // namespace quarrend::core
