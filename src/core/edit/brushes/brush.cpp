/*
 * Turns square grids of samples into brush weights over a frame where u and v run from -1 to 1,
 * and measures how far a mask's positive samples reach so that a dab's square can be sized. The
 * brushes built here, from formulas or from a grey picture, each take a fresh id. The process-wide
 * extent cache is keyed by that id alone, so a mask changed under an unchanged id would keep its
 * old extent.
 */
#include "core/edit/brushes/brush.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>
#include <utility>

#include "core/image/resize_triangle.hpp"

namespace quarrend::core::brush {
namespace {

std::atomic<uint64_t> g_next_id{1};

// The extent of the last brush measured: (id, extent). One entry is enough because the active
// brush changes rarely while reach_factor runs on every dab and cursor frame.
struct ExtentCache {
  std::mutex lock;
  std::optional<std::pair<uint64_t, float>> entry;
};
ExtentCache& extent_cache() {
  static ExtentCache cache;
  return cache;
}

constexpr float kSqrt2 = 1.4142135f;

// The first sample lands exactly on -1 and the last on 1, matching the mapping in Brush::weight.
float frame(size_t i) { return static_cast<float>(i) / static_cast<float>(kMaskSide - 1) * 2.0f - 1.0f; }

template <class F>
Brush procedural(std::string name, F&& value) {
  Brush b{std::move(name), std::vector<float>(kMaskSide * kMaskSide), kMaskSide, next_brush_id()};
  for (size_t z = 0; z < kMaskSide; ++z) {
    for (size_t x = 0; x < kMaskSide; ++x) b.mask[x + z * kMaskSide] = value(frame(x), frame(z));
  }
  return b;
}

// A raised cosine: 1 at the centre, 0.5 at t = 0.5, 0 from t = 1 outward.
float soft_profile(float t) {
  if (t >= 1.0f) return 0.0f;
  return std::clamp((std::cos(std::numbers::pi_v<float> * t) + 1.0f) / 2.0f, 0.0f, 1.0f);
}

}  // namespace

// Relaxed order is enough, since only uniqueness matters and no other memory is published through
// the counter.
uint64_t next_brush_id() { return g_next_id.fetch_add(1, std::memory_order_relaxed); }

float Brush::weight(float u, float v) const {
  // Written so that NaN fails the test too.
  if (!(std::fabs(u) <= 1.0f) || !(std::fabs(v) <= 1.0f) || size == 0 || mask.size() < size * size) return 0.0f;
  const size_t n = size;
  const float gx = (u * 0.5f + 0.5f) * static_cast<float>(n - 1);
  const float gz = (v * 0.5f + 0.5f) * static_cast<float>(n - 1);
  // Bilinear sampling: with n = 5, u = 0.25 gives gx = 2.5, halfway between samples 2 and 3. At u
  // = 1 both x0 and x1 clamp to 4, so nothing past the row is read.
  const size_t x0 = std::min(static_cast<size_t>(gx), n - 1);
  const size_t z0 = std::min(static_cast<size_t>(gz), n - 1);
  const size_t x1 = std::min(x0 + 1, n - 1);
  const size_t z1 = std::min(z0 + 1, n - 1);
  const float fx = gx - static_cast<float>(x0);
  const float fz = gz - static_cast<float>(z0);
  auto m = [&](size_t x, size_t z) { return mask[x + z * n]; };
  const float top = m(x0, z0) + (m(x1, z0) - m(x0, z0)) * fx;
  const float bottom = m(x0, z1) + (m(x1, z1) - m(x0, z1)) * fx;
  return top + (bottom - top) * fz;
}

float mask_extent(std::span<const float> mask, size_t size) {
  // At least 2, so that a one-sample mask doesn't divide by zero.
  const float g = static_cast<float>(std::max<size_t>(size, 2) - 1);
  float best = -1.0f;
  for (size_t z = 0; z < size; ++z) {
    const float fz = 2.0f * static_cast<float>(z) / g - 1.0f;
    for (size_t x = 0; x < size; ++x) {
      if (!(mask[x + z * size] > 0.0f)) continue;
      const float fx = 2.0f * static_cast<float>(x) / g - 1.0f;
      best = std::max(best, fx * fx + fz * fz);
    }
  }
  return best < 0.0f ? 0.0f : std::sqrt(best);
}

float Brush::reach_any_rotation() const {
  ExtentCache& cache = extent_cache();
  std::lock_guard guard(cache.lock);
  if (cache.entry && cache.entry->first == id) return cache.entry->second;
  // A mask too short for its size counts as empty, as it does in weight; the clamp below then
  // gives 1.
  const size_t n = mask.size() >= size * size ? size : 0;
  const float extent = std::clamp(mask_extent(mask, n), 1.0f, kSqrt2);
  cache.entry = std::pair(id, extent);
  return extent;
}

float Brush::reach_factor(float angle) const {
  const float extent = reach_any_rotation();
  // Half width of the rotated frame: 1 at no rotation, about 1.414 at 45 degrees. The hard square
  // is bounded by this, the hard circle by its extent of at most 1.
  const float frame_reach = std::fabs(std::cos(angle)) + std::fabs(std::sin(angle));
  if (std::isnan(frame_reach)) return extent;
  return std::min(extent, frame_reach);
}

std::vector<Brush> default_brushes() {
  std::vector<Brush> out;
  out.push_back(procedural("Soft circle", [](float u, float v) { return soft_profile(std::sqrt(u * u + v * v)); }));
  out.push_back(procedural("Hard circle", [](float u, float v) { return u * u + v * v <= 1.0f ? 1.0f : 0.0f; }));
  out.push_back(procedural("Soft square", [](float u, float v) {
    return soft_profile(std::max(std::fabs(u), std::fabs(v)));
  }));
  out.push_back(procedural("Hard square", [](float, float) { return 1.0f; }));
  return out;
}

Brush brush_from_grey16(std::string name, const image::Grey16Image& picture) {
  const bool fits = picture.width == kMaskSide && picture.height == kMaskSide;
  const image::Grey16Image sized = fits ? picture : image::resize_triangle(picture, kMaskSide, kMaskSide);
  Brush b{std::move(name), std::vector<float>(kMaskSide * kMaskSide), kMaskSide, next_brush_id()};
  // Full white, 65535, becomes weight 1.
  for (size_t i = 0; i < b.mask.size(); ++i) b.mask[i] = static_cast<float>(sized.pixels[i]) / 65535.0f;
  return b;
}

}  // namespace quarrend::core::brush
