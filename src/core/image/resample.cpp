#include "core/image/resample.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <vector>

namespace quarrend::core::image {
namespace {

constexpr double kLobes = 3.0;

// The taps of one output position along one axis: source indices (already clamped to the edge)
// and their weights, normalised to sum 1.
struct Taps {
  std::vector<uint32_t> first;   // per output position: offset into index/weight
  std::vector<uint32_t> count;   // per output position: number of taps
  std::vector<uint32_t> index;
  std::vector<float> weight;
};

Taps make_taps(uint32_t src_len, uint32_t dst_len) {
  Taps t;
  t.first.resize(dst_len);
  t.count.resize(dst_len);
  const double scale = static_cast<double>(src_len) / dst_len;
  // Shrinking stretches the kernel over `scale` source pixels per lobe; enlarging keeps it at one.
  const double stretch = std::max(scale, 1.0);
  const double support = kLobes * stretch;
  std::vector<double> w;
  for (uint32_t i = 0; i < dst_len; ++i) {
    const double center = (i + 0.5) * scale;  // in source pixel units, edges at integers
    const auto lo = static_cast<int64_t>(std::floor(center - support));
    const auto hi = static_cast<int64_t>(std::ceil(center + support));
    w.clear();
    double sum = 0;
    for (int64_t j = lo; j <= hi; ++j) {
      const double v = lanczos3((j + 0.5 - center) / stretch);
      w.push_back(v);
      sum += v;
    }
    t.first[i] = static_cast<uint32_t>(t.index.size());
    for (int64_t j = lo; j <= hi; ++j) {
      const double v = w[static_cast<size_t>(j - lo)];
      if (v == 0) continue;
      t.index.push_back(static_cast<uint32_t>(std::clamp<int64_t>(j, 0, int64_t{src_len} - 1)));
      t.weight.push_back(static_cast<float>(v / sum));
    }
    t.count[i] = static_cast<uint32_t>(t.index.size()) - t.first[i];
  }
  return t;
}

uint8_t to_byte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
}

}  // namespace

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1.0;
  if (x >= kLobes) return 0.0;
  const double px = std::numbers::pi * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

Rgba8Image resize_lanczos3(const Rgba8Image& src, uint32_t width, uint32_t height) {
  Rgba8Image out{width, height, std::vector<uint8_t>(size_t{width} * height * 4, 0)};
  if (out.pixels.empty() || src.pixel_count() == 0) return out;
  assert(src.pixels.size() >= src.pixel_count() * 4 && "RGBA buffer shorter than its size");

  // Rows first: every source row filtered to the target width, premultiplied, kept in floats.
  const Taps tx = make_taps(src.width, width);
  std::vector<float> rows(size_t{width} * src.height * 4);
  for (uint32_t y = 0; y < src.height; ++y) {
    const uint8_t* in = src.pixels.data() + size_t{y} * src.width * 4;
    float* o = rows.data() + size_t{y} * width * 4;
    for (uint32_t x = 0; x < width; ++x, o += 4) {
      float r = 0, g = 0, b = 0, a = 0;
      for (uint32_t k = tx.first[x], end = k + tx.count[x]; k < end; ++k) {
        const uint8_t* p = in + size_t{tx.index[k]} * 4;
        const float wa = tx.weight[k] * p[3];
        r += wa * p[0];
        g += wa * p[1];
        b += wa * p[2];
        a += wa;
      }
      o[0] = r, o[1] = g, o[2] = b, o[3] = a;
    }
  }

  // Then columns, dividing the colour by the filtered alpha.
  const Taps ty = make_taps(src.height, height);
  uint8_t* o = out.pixels.data();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x, o += 4) {
      float r = 0, g = 0, b = 0, a = 0;
      for (uint32_t k = ty.first[y], end = k + ty.count[y]; k < end; ++k) {
        const float* p = rows.data() + (size_t{ty.index[k]} * width + x) * 4;
        const float w = ty.weight[k];
        r += w * p[0];
        g += w * p[1];
        b += w * p[2];
        a += w * p[3];
      }
      // Ringing can push alpha below zero or above full; a pixel without coverage has no colour.
      const uint8_t coverage = to_byte(a);
      if (coverage == 0) continue;
      const float alpha = std::min(a, 255.0f);
      o[0] = to_byte(r / alpha);
      o[1] = to_byte(g / alpha);
      o[2] = to_byte(b / alpha);
      o[3] = coverage;
    }
  }
  return out;
}

}  // namespace quarrend::core::image
