// Chunk encoding throughput on one core: the exporter's NBT writer alone, NBT plus zlib or LZ4 as
// a region file needs it, and the compressors alone on the same NBT bytes, which is the floor
// the exporter can approach (items/s are chunks per second).
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/chunk_encoder.hpp"
#include "io/anvil/entity_chunk.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::io::anvil;
using namespace quarrend::core::worldgen;

constexpr int32_t kMinY = -64;
constexpr int32_t kMaxY = 319;

const std::vector<std::string>& palette() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"minecraft:air",  "minecraft:stone", "minecraft:bedrock", "minecraft:deepslate",
                                  "minecraft:water", "minecraft:dirt", "minecraft:grass_block[snowy=false]",
                                  "minecraft:sand", "minecraft:gravel", "minecraft:oak_log[axis=y]",
                                  "minecraft:oak_leaves[distance=1,persistent=false,waterlogged=false]",
                                  "minecraft:coal_ore", "minecraft:iron_ore", "minecraft:deepslate_iron_ore",
                                  "minecraft:andesite", "minecraft:granite", "minecraft:short_grass"};
    for (int i = 0; i < 200; ++i) n.push_back("minecraft:filler_" + std::to_string(i));
    return n;
  }();
  return names;
}

// A typical exported chunk: rolling surface around y 64 with dirt and grass, a shore under water,
// ore and stone blobs in the ground, a tree and some grass.
ChunkBlocks typical_chunk() {
  ChunkBlocks b(section_count(kMinY, kMaxY) * kSectionBlocks, 0);
  auto put = [&](int32_t x, int32_t y, int32_t z, uint16_t id) { b[block_index(y, kMinY, x, z)] = id; };
  uint32_t h = 0x2545F491;
  auto next = [&] {
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    return h;
  };
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t top = 60 + (x * 3 + z * 5) % 9;
      for (int32_t y = kMinY; y <= top; ++y) {
        uint16_t id = y <= 0 ? 3 : 1;
        if (y == kMinY || (y < kMinY + 5 && static_cast<int32_t>(next() % 5) < 4 - (y - kMinY))) id = 2;
        const uint32_t r = next() % 1000;
        if (id == 1 && r < 12) id = 11;
        if (id == 1 && r >= 12 && r < 20) id = 12;
        if (id == 3 && r < 6) id = 13;
        if (id == 1 && r >= 20 && r < 60) id = 14;
        if (id == 1 && r >= 60 && r < 90) id = 15;
        if (y > top - 4) id = top < 63 ? 7 : 5;
        if (y == top && top >= 63) id = 6;
        put(x, y, z, id);
      }
      for (int32_t y = top + 1; y <= 62; ++y) put(x, y, z, 4);
      if (top >= 63 && next() % 7 == 0) put(x, top + 1, z, 16);
    }
  }
  for (int32_t y = 66; y < 72; ++y) put(8, y, 8, 9);
  for (int32_t z = 6; z <= 10; ++z) {
    for (int32_t x = 6; x <= 10; ++x) {
      for (int32_t y = 70; y <= 72; ++y) {
        if (x != 8 || z != 8) put(x, y, z, 10);
      }
    }
  }
  return b;
}

struct Fixture {
  ChunkBlocks blocks = typical_chunk();
  std::vector<Bytes> entries = build_palette_entries(palette()).value();
  BiomeGrid biomes{};
  std::vector<std::string> biome_names = {"minecraft:plains", "minecraft:beach"};
  Bytes nbt;
  Fixture() {
    for (size_t i = 0; i < 256; ++i) biomes[i] = (i % 16) < 5 ? 1 : 0;
    if (!write_chunk_nbt(nbt, {0, 0, blocks, biomes, {}},
                         {entries, biome_names, section_of(kMinY), 3465, kMinY, 384})) {
      std::abort();
    }
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_AnvilChunkNbtOnly(benchmark::State& state) {
  const Fixture& f = fixture();
  Bytes out;
  for (auto _ : state) {
    auto s = write_chunk_nbt(out, {0, 0, f.blocks, f.biomes, {}},
                             {f.entries, f.biome_names, section_of(kMinY), 3465, kMinY, 384});
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.nbt.size()));
  state.counters["nbt_bytes"] = static_cast<double>(f.nbt.size());
}
BENCHMARK(BM_AnvilChunkNbtOnly);

void encode_with(benchmark::State& state, uint8_t scheme) {
  const Fixture& f = fixture();
  size_t packed_size = 0;
  for (auto _ : state) {
    auto packed = encode_chunk({0, 0, f.blocks, f.biomes, {}},
                               {f.entries, f.biome_names, section_of(kMinY), 3465, kMinY, 384, scheme});
    packed_size = packed->size();
    benchmark::DoNotOptimize(packed);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.nbt.size()));
  state.counters["packed_bytes"] = static_cast<double>(packed_size);
}

void BM_AnvilEncodeChunkZlib(benchmark::State& state) { encode_with(state, 2); }
void BM_AnvilEncodeChunkLz4(benchmark::State& state) { encode_with(state, 4); }

// The exporter's own zlib path (one stream per thread, reset between chunks) on the NBT bytes.
void BM_AnvilZlibAloneOnChunkNbt(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto packed = compress_chunk(f.nbt, 2);
    benchmark::DoNotOptimize(packed);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.nbt.size()));
}

// zlib's one-shot compress2 at the same level, which sets up a fresh stream per call.
void BM_AnvilZlibOneShotOnChunkNbt(benchmark::State& state) {
  const Fixture& f = fixture();
  Bytes out(compressBound(static_cast<uLong>(f.nbt.size())));
  for (auto _ : state) {
    uLongf n = static_cast<uLongf>(out.size());
    compress2(out.data(), &n, f.nbt.data(), static_cast<uLong>(f.nbt.size()), 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.nbt.size()));
}

void BM_AnvilLz4AloneOnChunkNbt(benchmark::State& state) {
  const Fixture& f = fixture();
  Bytes out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(f.nbt.size()))));
  for (auto _ : state) {
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(f.nbt.data()), reinterpret_cast<char*>(out.data()),
                                       static_cast<int>(f.nbt.size()), static_cast<int>(out.size()));
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.nbt.size()));
}

void BM_AnvilEntityChunkLz4(benchmark::State& state) {
  std::vector<MobSpawn> mobs(4);
  for (size_t i = 0; i < mobs.size(); ++i) {
    mobs[i].entity_id = "minecraft:sheep";
    mobs[i].x = 8.5 + static_cast<double>(i);
    mobs[i].y = 65;
    mobs[i].z = 3.5;
    mobs[i].tags.push_back({"Color", MobTagValue{MobTagValue::Byte{static_cast<uint8_t>(i)}}});
  }
  for (auto _ : state) {
    auto packed = encode_entity_chunk(0, 0, 3837, mobs, 4);
    benchmark::DoNotOptimize(packed);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_AnvilEncodeChunkZlib);
BENCHMARK(BM_AnvilZlibAloneOnChunkNbt);
BENCHMARK(BM_AnvilZlibOneShotOnChunkNbt);
BENCHMARK(BM_AnvilEncodeChunkLz4);
BENCHMARK(BM_AnvilLz4AloneOnChunkNbt);
BENCHMARK(BM_AnvilEntityChunkLz4);

}  // namespace
