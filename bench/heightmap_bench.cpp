// Heightmap import: `deband_quantized` on a 4096² picture of quantum 257 and `resample_heightmap`
// from 4096² to 8192², each beside a single-threaded plain loop of the same arithmetic (24
// neighbour-mean passes; one bilinear sample per target cell), so the ratio says what the pool
// and the precomputed column positions buy; and the import window's preview colouring likewise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/windows/heightmap_import/heightmap_import_model.hpp"
#include "io/heightmap/decode.hpp"
#include "io/heightmap/resample.hpp"

namespace {

using namespace quarrend::io::heightmap;

constexpr size_t kSide = 4096;

// An 8-bit terrain widened to 16 bits: smooth hills on the 257 grid.
const DecodedHeightmap& widened_picture() {
  static const DecodedHeightmap picture = [] {
    std::vector<uint16_t> s(kSide * kSide);
    for (size_t y = 0; y < kSide; ++y) {
      for (size_t x = 0; x < kSide; ++x) {
        const double v = 127.5 + 60 * std::sin(x * 0.003) + 60 * std::cos(y * 0.0021);
        s[x + y * kSide] = static_cast<uint16_t>(static_cast<int>(v) * 257);
      }
    }
    return DecodedHeightmap::from_raw(std::move(s), kSide, kSide, "hills");
  }();
  return picture;
}

void BM_DebandQuantized(benchmark::State& state) {
  const DecodedHeightmap& d = widened_picture();
  for (auto _ : state) benchmark::DoNotOptimize(deband_quantized(d.samples, d.width, d.height, d.quantum));
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_DebandQuantized)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DebandPlainLoop(benchmark::State& state) {
  const DecodedHeightmap& d = widened_picture();
  const size_t w = d.width, h = d.height;
  const int32_t half = d.quantum / 2;
  for (auto _ : state) {
    std::vector<int16_t> cur(w * h, 0), next(w * h, 0);
    for (int pass = 0; pass < 24; ++pass) {
      for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
          const size_t i = x + y * w;
          const auto v = [&](size_t j) { return int32_t{d.samples[j]} + cur[j]; };
          const int32_t sum = v(x ? i - 1 : i) + v(x + 1 < w ? i + 1 : i) + v(y ? i - w : i) + v(y + 1 < h ? i + w : i);
          next[i] = static_cast<int16_t>(std::clamp(((sum + 2) >> 2) - int32_t{d.samples[i]}, -half, half));
        }
      }
      std::swap(cur, next);
    }
    std::vector<uint16_t> out(w * h);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(std::clamp(d.samples[i] + cur[i], 0, 65535));
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_DebandPlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResampleHeightmap(benchmark::State& state) {
  const DecodedHeightmap& d = widened_picture();
  ResampleOptions o;
  o.pixel_min_height = 0;
  o.pixel_max_height = 20;  // 20 blocks: no debanding (span ≥ 20 × 8 × 257), resampling alone
  o.width = 2 * kSide;
  o.height = 2 * kSide;
  for (auto _ : state) benchmark::DoNotOptimize(resample_heightmap(d, o, nullptr));
  state.SetItemsProcessed(state.iterations() * 4 * kSide * kSide);
}
BENCHMARK(BM_ResampleHeightmap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResamplePlainLoop(benchmark::State& state) {
  const DecodedHeightmap& d = widened_picture();
  const size_t tw = 2 * kSide, th = 2 * kSide, sw = d.width, sh = d.height;
  const float lo = d.min, span = static_cast<float>(d.max - d.min);
  for (auto _ : state) {
    std::vector<float> out(tw * th);
    for (size_t z = 0; z < th; ++z) {
      const LerpIndex r = lerp_index(z, th, sh);
      for (size_t x = 0; x < tw; ++x) {
        const LerpIndex c = lerp_index(x, tw, sw);
        const auto s = [&](size_t cx, size_t cy) { return static_cast<float>(d.samples[cx + cy * sw]); };
        const float a = s(c.i0, r.i0) + (s(c.i1, r.i0) - s(c.i0, r.i0)) * c.t;
        const float b = s(c.i0, r.i1) + (s(c.i1, r.i1) - s(c.i0, r.i1)) * c.t;
        const float v = a + (b - a) * r.t;
        out[x + z * tw] = std::clamp((v - lo) / span, 0.0f, 1.0f) * 20.0f;
      }
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 4 * kSide * kSide);
}
BENCHMARK(BM_ResamplePlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The import window's 512² preview coloured on the pool against the same rows one after another.
const quarrend::app::HeightmapPreview& preview_of_picture() {
  static const quarrend::app::HeightmapPreview p = quarrend::app::HeightmapPreview::reduce(widened_picture());
  return p;
}
constexpr quarrend::app::HeightmapPreviewKey kPreviewKey{-64, 320, false, 62};

void BM_PreviewRecolour(benchmark::State& state) {
  const auto& p = preview_of_picture();
  const DecodedHeightmap& d = widened_picture();
  for (auto _ : state) benchmark::DoNotOptimize(quarrend::app::colour_heightmap_preview(p, d.min, d.max, kPreviewKey));
  state.SetItemsProcessed(state.iterations() * p.width * p.height);
}
BENCHMARK(BM_PreviewRecolour)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PreviewRecolourPlainLoop(benchmark::State& state) {
  const auto& p = preview_of_picture();
  const DecodedHeightmap& d = widened_picture();
  for (auto _ : state) {
    std::vector<uint8_t> rgba(p.width * p.height * 4);
    quarrend::app::heightmap_preview_image(rgba, p.samples, d.min, d.max, kPreviewKey);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetItemsProcessed(state.iterations() * p.width * p.height);
}
BENCHMARK(BM_PreviewRecolourPlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
