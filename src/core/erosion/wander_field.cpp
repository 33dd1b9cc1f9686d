/*
 * Fills a grid with noise offsets, blocks of rows in parallel, and remembers the latest grid by
 * its size. A request looks in the cache under the lock, computes unlocked on a miss, then locks
 * again to replace size and references together. Each value depends on its cell's coordinates
 * alone, so splitting the rows cannot change it.
 */
#include "core/erosion/wander_field.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <mutex>

#include "core/noise.hpp"
#include "core/numeric.hpp"

namespace quarrend::core::erosion {

namespace {

constexpr uint32_t kSeed = 0x5EED;

struct Last {
  std::mutex lock;
  uint64_t width = 0;
  uint64_t depth = 0;
  std::weak_ptr<const std::vector<float>> seen;  // the last field, while anyone holds it
  WanderField kept;                              // the same field when it is small; else empty
};

Last& last() {
  static Last cache;
  return cache;
}

}  // namespace

float wander_value(uint32_t ix, uint32_t iz) {
  const float x = static_cast<float>(ix), z = static_cast<float>(iz);
  const float u = 0.02f * x, v = 0.02f * z;
  const float a = 2.0f * noise::simplex_seeded(kSeed, u, v) - 1.0f;
  const float b = 2.0f * noise::simplex_seeded(kSeed, 2.0f * u + 137.31f, 2.0f * v + 137.31f) - 1.0f;
  const float c = 2.0f * noise::simplex_seeded(kSeed, 4.0f * u + 274.62f, 4.0f * v + 274.62f) - 1.0f;
  // Dividing by the summed weights, 1 + 0.5 + 0.25, keeps f within one octave's range.
  const float f = (a + 0.5f * b + 0.25f * c) / 1.75f;
  const float t = std::clamp(0.5f * f + 0.5f, 0.0f, 1.0f);
  uint32_t h = (saturating_cast<uint32_t>(x) * 0x9E3779B1u) ^ (saturating_cast<uint32_t>(z) * 0x85EBCA6Bu);
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  // At most 24 bits remain, so the conversion to float is exact and the scaled value stays below
  // 1.
  const uint32_t j = (h >> 8) ^ (h >> 23);
  return ((static_cast<float>(j) * 0x1p-24f - 0.5f) * 2.0f) * 0.05f + ((t - 0.5f) * 2.0f) * 2.5f;
}

WanderField wander_field(uint64_t width, uint64_t depth, uint64_t kept_bytes) {
  Last& cache = last();
  {
    std::lock_guard hold(cache.lock);
    if (cache.width == width && cache.depth == depth) {
      // A matching size is not enough: once the last holder lets a large field go, this yields
      // null and the field is computed again.
      if (WanderField field = cache.seen.lock()) return field;
    }
  }
  const uint64_t n = width * depth;
  auto values = std::make_shared<std::vector<float>>(n);
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, depth, 4), [&](const tbb::blocked_range<uint64_t>& rows) {
    for (uint64_t z = rows.begin(); z != rows.end(); ++z) {
      for (uint64_t x = 0; x < width; ++x) {
        (*values)[x + z * width] = wander_value(saturating_cast<uint32_t>(static_cast<float>(x)),
                                                saturating_cast<uint32_t>(static_cast<float>(z)));
      }
    }
  });
  WanderField field = std::move(values);
  std::lock_guard hold(cache.lock);
  cache.width = width;
  cache.depth = depth;
  cache.seen = field;
  // A 4096 × 4096 field takes 67,108,864 bytes, exactly the default limit, and is kept; a larger
  // one also releases the field kept before.
  cache.kept = n * sizeof(float) <= kept_bytes ? field : nullptr;
  return field;
}

}  // namespace quarrend::core::erosion
