#include "core/distance/distance_transform.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace quarrend::core::distance {
namespace {

// The envelope lists of one line, kept across lines of one transform so that they are allocated
// once per transform rather than once per line.
struct Envelope {
  std::vector<size_t> v;  // locations of the parabolas in the lower envelope
  std::vector<float> z;   // boundaries between them, one more than locations

  void fit(size_t n) {
    if (v.size() < n) v.resize(n);
    if (z.size() < n + 1) z.resize(n + 1);
  }
};

// Squares of indices exactly as integers, then converted.
float sq(size_t i) { return static_cast<float>(static_cast<unsigned long long>(i) * i); }

void dt_1d_with(std::span<const float> f, std::span<float> out, Envelope& env) {
  const size_t n = f.size();
  if (n == 0) return;
  assert(out.size() >= n && "dt_1d output shorter than its input");
  env.fit(n);
  std::vector<size_t>& v = env.v;
  std::vector<float>& z = env.z;
  size_t k = 0;
  v[0] = 0;
  z[0] = -kInfinity;
  z[1] = kInfinity;
  auto intersect = [&](size_t q, size_t p) {
    return ((sq(q) + f[q]) - (sq(p) + f[p])) / static_cast<float>(2 * (q - p));
  };
  for (size_t q = 1; q < n; ++q) {
    float s = intersect(q, v[k]);
    while (k > 0 && s <= z[k]) {
      --k;
      s = intersect(q, v[k]);
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = kInfinity;
  }
  k = 0;
  for (size_t q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<float>(q)) ++k;
    const float d = static_cast<float>(q) - static_cast<float>(v[k]);
    out[q] = d * d + f[v[k]];
  }
}

}  // namespace

void dt_1d(std::span<const float> f, std::span<float> out) {
  Envelope env;
  dt_1d_with(f, out, env);
}

std::vector<float> distance_transform(std::span<const bool> mask, size_t width, size_t height) {
  if (width == 0 || height == 0 || mask.size() / width < height) return std::vector<float>(mask.size(), 0.0f);
  const size_t cells = width * height;
  std::vector<float> grid(cells);
  for (size_t i = 0; i < cells; ++i) grid[i] = mask[i] ? 0.0f : kInfinity;

  const size_t longest = std::max(width, height);
  std::vector<float> line(longest);
  std::vector<float> result(longest);
  Envelope env;
  for (size_t x = 0; x < width; ++x) {
    for (size_t z = 0; z < height; ++z) line[z] = grid[x + z * width];
    dt_1d_with(std::span(line.data(), height), std::span(result.data(), height), env);
    for (size_t z = 0; z < height; ++z) grid[x + z * width] = result[z];
  }
  for (size_t z = 0; z < height; ++z) {
    float* row = grid.data() + z * width;
    std::copy(row, row + width, line.begin());
    dt_1d_with(std::span(line.data(), width), std::span(result.data(), width), env);
    for (size_t x = 0; x < width; ++x) row[x] = result[x] > 0.0f ? std::sqrt(result[x]) : 0.0f;
  }
  return grid;
}

}  // namespace quarrend::core::distance
