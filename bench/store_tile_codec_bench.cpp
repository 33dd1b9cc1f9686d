// Tile slot codec throughput against plain zstd level 3 on the same raw slot bytes: the gap is
// the codec's own work (copying the valid area, sorting and writing stack records, decoding and
// placing rows). Bytes are raw (uncompressed) slot bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/codec/zstd.hpp"
#include "core/store/tile.hpp"

namespace {

using quarrend::Bytes;
using quarrend::core::LayerStack;
using quarrend::core::Tile;
namespace zstd = quarrend::core::zstd;

// Rolling terrain with material patches, lakes in the hollows, biome bands, ground covers on a
// fifth of the cells and sparse objects, resources and annotations.
Tile sample_tile() {
  Tile t = Tile::blank(512, 512);
  std::mt19937 rng(5);
  for (uint64_t z = 0; z < 512; ++z) {
    for (uint64_t x = 0; x < 512; ++x) {
      const uint32_t i = Tile::index(x, z);
      const float h = 70.0f + 12.0f * std::sin(static_cast<float>(x) * 0.021f) * std::cos(static_cast<float>(z) * 0.017f) +
                      3.0f * std::sin(static_cast<float>(x + 2 * z) * 0.11f);
      t.heights[i] = h;
      t.surface[i] = static_cast<uint8_t>(h > 78.0f ? 3 : h < 62.0f ? 2 : (x / 32 + z / 48) % 2);
      t.water[i] = h < 62.0f ? static_cast<int16_t>(62) : Tile::kNoWater;
      t.fluid[i] = h < 62.0f ? 1 : 0;
      t.biome[i] = static_cast<uint8_t>(z / 128);
      if (rng() % 5 == 0) t.stacks[0][i] = LayerStack{{1, static_cast<uint8_t>(128 + rng() % 128)}};
      if (rng() % 200 == 0) t.stacks[1][i] = LayerStack{{static_cast<uint8_t>(1 + rng() % 4), 255}};
      if (rng() % 50 == 0) t.stacks[2][i] = LayerStack{{1, 255}, {2, 100}, {3, 40}};
      if (rng() % 1000 == 0) t.stacks[5][i] = LayerStack{{1, 255}};
    }
  }
  return t;
}

const Tile& tile() {
  static const Tile t = sample_tile();
  return t;
}

std::vector<Bytes> raw_slots(size_t n) {
  std::vector<Bytes> raw;
  for (size_t s = 0; s < n; ++s) raw.push_back(tile().raw_slot(s).value());
  return raw;
}

int64_t total(const std::vector<Bytes>& v) {
  int64_t n = 0;
  for (const Bytes& b : v) n += static_cast<int64_t>(b.size());
  return n;
}

void BM_TileEncode(benchmark::State& state) {
  const size_t slots = static_cast<size_t>(state.range(0));
  const int64_t bytes = total(raw_slots(slots));
  for (auto _ : state) {
    auto blobs = slots == Tile::kSlotCount ? tile().encode_all() : tile().encode_dense_all();
    benchmark::DoNotOptimize(blobs);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_TileEncode)->Arg(5)->Arg(11)->Unit(benchmark::kMillisecond);

void BM_ZstdCompressRawSlots(benchmark::State& state) {
  const std::vector<Bytes> raw = raw_slots(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    for (const Bytes& r : raw) {
      auto blob = zstd::compress(r);
      benchmark::DoNotOptimize(blob);
    }
  }
  state.SetBytesProcessed(state.iterations() * total(raw));
}
BENCHMARK(BM_ZstdCompressRawSlots)->Arg(5)->Arg(11)->Unit(benchmark::kMillisecond);

void BM_TileDecode(benchmark::State& state) {
  const size_t slots = static_cast<size_t>(state.range(0));
  const int64_t bytes = total(raw_slots(slots));
  const std::vector<Bytes> blobs = slots == Tile::kSlotCount ? tile().encode_all().value() : tile().encode_dense_all().value();
  for (auto _ : state) {
    auto t = Tile::decode_planes(512, 512, blobs);
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_TileDecode)->Arg(5)->Arg(11)->Unit(benchmark::kMillisecond);

void BM_ZstdDecompressRawSlots(benchmark::State& state) {
  const std::vector<Bytes> raw = raw_slots(static_cast<size_t>(state.range(0)));
  std::vector<Bytes> packed;
  for (const Bytes& r : raw) packed.push_back(zstd::compress(r).value());
  for (auto _ : state) {
    for (size_t s = 0; s < packed.size(); ++s) {
      auto back = zstd::decompress(packed[s], raw[s].size());
      benchmark::DoNotOptimize(back);
    }
  }
  state.SetBytesProcessed(state.iterations() * total(raw));
}
BENCHMARK(BM_ZstdDecompressRawSlots)->Arg(5)->Arg(11)->Unit(benchmark::kMillisecond);

}  // namespace
