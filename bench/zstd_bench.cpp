// Plain zstd level 3 on raw plane bytes: the yardstick other codecs are compared with.
#include <benchmark/benchmark.h>

#include <cstring>

#include "core/codec/zstd.hpp"

namespace {

quarrend::Bytes sample_heights() {
  quarrend::Bytes raw(512 * 512 * 4);
  for (size_t i = 0; i < raw.size(); i += 4) {
    const float h = 64.0f + static_cast<float>((i / 4) % 512) * 0.01f;
    std::memcpy(&raw[i], &h, 4);
  }
  return raw;
}

void BM_ZstdCompressHeights(benchmark::State& state) {
  const quarrend::Bytes raw = sample_heights();
  for (auto _ : state) {
    auto packed = quarrend::core::zstd::compress(raw);
    benchmark::DoNotOptimize(packed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_ZstdCompressHeights);

void BM_ZstdDecompressHeights(benchmark::State& state) {
  const quarrend::Bytes raw = sample_heights();
  const quarrend::Bytes packed = quarrend::core::zstd::compress(raw).value();
  for (auto _ : state) {
    auto back = quarrend::core::zstd::decompress(packed, raw.size());
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_ZstdDecompressHeights);

}  // namespace
