// The multigrid harmonic fill and the paste-seam merge.
#include "core/edit/clipboard/harmonic.hpp"

#include <algorithm>
#include <deque>
#include <limits>

namespace quarrend::core {

namespace {

// A cell's part in a sweep: whether it is free (masked, not fixed), and which of its neighbours
// (left, right, up, down) are masked. Read once per level instead of four masks per cell per sweep.
constexpr uint8_t kLeft = 1, kRight = 2, kUp = 4, kDown = 8, kFree = 16;
constexpr uint8_t kInterior = kFree | kLeft | kRight | kUp | kDown;

std::vector<uint8_t> cell_codes(size_t w, size_t h, std::span<const uint8_t> mask, std::span<const uint8_t> fixed) {
  std::vector<uint8_t> codes(w * h, 0);
  for (size_t r = 0; r < h; ++r) {
    for (size_t c = 0; c < w; ++c) {
      const size_t i = c + r * w;
      if (!mask[i] || fixed[i]) continue;
      uint8_t code = kFree;
      if (c > 0 && mask[i - 1]) code |= kLeft;
      if (c + 1 < w && mask[i + 1]) code |= kRight;
      if (r > 0 && mask[i - w]) code |= kUp;
      if (r + 1 < h && mask[i + w]) code |= kDown;
      codes[i] = code;
    }
  }
  return codes;
}

// One cell of a sweep: the mean of its masked neighbours, added left, right, up, down from zero.
inline void relax_cell(const uint8_t* codes, float* v, size_t w, size_t i) {
  const uint8_t code = codes[i];
  if (code == kInterior) {
    float sum = 0.0f;
    sum += v[i - 1];
    sum += v[i + 1];
    sum += v[i - w];
    sum += v[i + w];
    v[i] = sum * 0.25f;  // a quarter is exact: the same value as dividing by four
  } else if (code & kFree) {
    float sum = 0.0f;
    int n = 0;
    if (code & kLeft) sum += v[i - 1], ++n;
    if (code & kRight) sum += v[i + 1], ++n;
    if (code & kUp) sum += v[i - w], ++n;
    if (code & kDown) sum += v[i + w], ++n;
    if (n > 0) v[i] = sum / static_cast<float>(n);
  }
}

// K in-place sweeps in index order, run together: sweep j works two rows behind sweep j - 1, so
// each reads rows the sweep before it has finished and the one after it has not reached, and the
// values are exactly those of the K sweeps one after another. A single sweep is a chain of
// dependent additions from cell to cell; K of them side by side keep the processor's adders busy.
template <size_t K>
void relax_together(size_t w, size_t h, const uint8_t* codes, float* v) {
  for (size_t t = 0; t < h + 2 * (K - 1); ++t) {
    if (t >= 2 * (K - 1) && t < h) {
      size_t row[K];
      for (size_t j = 0; j < K; ++j) row[j] = (t - 2 * j) * w;
      for (size_t c = 0; c < w; ++c) {
        for (size_t j = 0; j < K; ++j) relax_cell(codes, v, w, row[j] + c);
      }
      continue;
    }
    for (size_t c = 0; c < w; ++c) {
      for (size_t j = 0; j < K; ++j) {
        if (t >= 2 * j && t - 2 * j < h) relax_cell(codes, v, w, (t - 2 * j) * w + c);
      }
    }
  }
}

void relax(size_t w, size_t h, std::span<const uint8_t> mask, std::span<const uint8_t> fixed, std::vector<float>& v,
           int sweeps) {
  constexpr int kTogether = 8;
  const std::vector<uint8_t> codes = cell_codes(w, h, mask, fixed);
  int s = 0;
  for (; s + kTogether <= sweeps; s += kTogether) relax_together<kTogether>(w, h, codes.data(), v.data());
  for (; s < sweeps; ++s) relax_together<1>(w, h, codes.data(), v.data());
}

}  // namespace

std::vector<float> harmonic(size_t w, size_t h, std::span<const uint8_t> mask, std::span<const uint8_t> fixed,
                            std::span<const float> values) {
  const size_t n = w * h;
  std::vector<float> v(n, 0.0f);
  if (n > 256) {
    const size_t cw = w - w / 2, ch = h - h / 2;
    std::vector<uint8_t> cmask(cw * ch, 0), cfixed(cw * ch, 0);
    std::vector<float> sum(cw * ch, 0.0f), cvalues(cw * ch, 0.0f);
    std::vector<uint32_t> count(cw * ch, 0);
    for (size_t r = 0; r < h; ++r) {
      for (size_t c = 0; c < w; ++c) {
        const size_t i = c + r * w, k = c / 2 + (r / 2) * cw;
        if (mask[i]) cmask[k] = 1;
        if (fixed[i]) {
          cfixed[k] = 1;
          sum[k] += values[i];
          ++count[k];
        }
      }
    }
    for (size_t k = 0; k < cvalues.size(); ++k) {
      if (count[k] != 0) cvalues[k] = sum[k] / static_cast<float>(count[k]);
    }
    const std::vector<float> coarse = harmonic(cw, ch, cmask, cfixed, cvalues);
    for (size_t r = 0; r < h; ++r) {
      for (size_t c = 0; c < w; ++c) {
        const size_t i = c + r * w;
        v[i] = fixed[i] ? values[i] : coarse[c / 2 + (r / 2) * cw];
      }
    }
    relax(w, h, mask, fixed, v, 40);
    return v;
  }
  double total = 0.0;
  size_t fixed_count = 0;
  for (size_t i = 0; i < n; ++i) {
    if (fixed[i]) total += values[i], ++fixed_count;
  }
  const float mean = fixed_count == 0 ? 0.0f : static_cast<float>(total / static_cast<double>(fixed_count));
  for (size_t i = 0; i < n; ++i) v[i] = fixed[i] ? values[i] : mean;
  relax(w, h, mask, fixed, v, 300);
  return v;
}

std::vector<float> merge_heights(const TerrainProject& project, const PasteBox& box, std::span<const uint64_t> cells,
                                 std::span<const float> pasted, float lift) {
  std::vector<float> base_heights(cells.size());
  for (size_t k = 0; k < cells.size(); ++k) base_heights[k] = project.height_at(cells[k]);
  return merge_heights(project.width, project.depth, box, cells, base_heights, pasted, lift);
}

std::vector<float> merge_heights(uint64_t map_w, uint64_t map_d, const PasteBox& box, std::span<const uint64_t> cells,
                                 std::span<const float> base_heights, std::span<const float> pasted, float lift) {
  const size_t bw = box.bw, bh = box.bh, n = bw * bh;
  const uint64_t W = map_w;
  std::vector<uint8_t> covered(n, 0), seam(n, 0);
  std::vector<float> paste(n, 0.0f), base(n, 0.0f), diff(n, 0.0f);
  std::vector<size_t> at(cells.size());
  for (size_t k = 0; k < cells.size(); ++k) {
    const uint64_t x = cells[k] % W, z = cells[k] / W;
    const size_t b = (x - box.x_min) + (z - box.z_min) * bw;
    at[k] = b;
    covered[b] = 1;
    paste[b] = pasted[k];
    base[b] = base_heights[k];
  }
  auto covered_at = [&](int64_t x, int64_t z) {
    const int64_t bx = x - static_cast<int64_t>(box.x_min), bz = z - static_cast<int64_t>(box.z_min);
    if (bx < 0 || bz < 0 || bx >= static_cast<int64_t>(bw) || bz >= static_cast<int64_t>(bh)) return false;
    return covered[static_cast<size_t>(bx) + static_cast<size_t>(bz) * bw] != 0;
  };
  std::deque<size_t> queue;
  constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
  std::vector<uint32_t> distance(n, kNone);
  for (size_t b = 0; b < n; ++b) {
    if (!covered[b]) continue;
    const int64_t x = static_cast<int64_t>(box.x_min + b % bw), z = static_cast<int64_t>(box.z_min + b / bw);
    const int64_t nx[4] = {x - 1, x + 1, x, x}, nz[4] = {z, z, z - 1, z + 1};
    for (int j = 0; j < 4; ++j) {
      const bool in_map = nx[j] >= 0 && nz[j] >= 0 && nx[j] < static_cast<int64_t>(W) &&
                          nz[j] < static_cast<int64_t>(map_d);
      if (in_map && !covered_at(nx[j], nz[j])) {
        seam[b] = 1;
        break;
      }
    }
    if (seam[b]) {
      diff[b] = base[b] - paste[b];
      distance[b] = 0;
      queue.push_back(b);
    }
  }
  const std::vector<float> correction = harmonic(bw, bh, covered, seam, diff);
  while (!queue.empty()) {
    const size_t b = queue.front();
    queue.pop_front();
    const size_t c = b % bw, r = b / bw;
    const size_t next[4] = {c > 0 ? b - 1 : n, c + 1 < bw ? b + 1 : n, r > 0 ? b - bw : n, r + 1 < bh ? b + bw : n};
    for (size_t q : next) {
      if (q == n || !covered[q] || distance[q] != kNone) continue;
      distance[q] = distance[b] + 1;
      queue.push_back(q);
    }
  }
  uint32_t maxd = 0;
  for (size_t b : at) {
    if (distance[b] != kNone) maxd = std::max(maxd, distance[b]);
  }
  float fw = static_cast<float>(std::min(bw, bh)) / 10.0f;
  fw = std::min(std::max(fw, 2.0f), 16.0f);
  fw = std::max(std::min(fw, static_cast<float>(maxd)), 1.0f);
  std::vector<float> out(cells.size());
  for (size_t k = 0; k < cells.size(); ++k) {
    const size_t b = at[k];
    const float t = std::min(static_cast<float>(distance[b]) / fw, 1.0f);
    const float wgt = t * t * (3.0f - 2.0f * t);
    out[k] = base[b] + wgt * (paste[b] + correction[b] + lift - base[b]);
  }
  return out;
}

}  // namespace quarrend::core
