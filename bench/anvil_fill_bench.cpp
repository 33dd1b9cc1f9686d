// Chunk filling throughput on one core, on a realistic small project (256 x 256 cells of rolling
// terrain around the sea level with a mixed and a smoothed material, two ground covers at partial
// strength, a lake and two biomes): filling alone, filling plus the exporter's NBT writing and
// zlib compression as a region file needs it, and zlib alone on the same NBT bytes, the floor the
// per-chunk work can approach. Items/s are chunks per second; each iteration takes the next of
// the project's 256 chunks. The pass benchmarks time one post-processing pass of the export
// with every pass on, each iteration on a copy of the next chunk as the passes before it left it
// (the copy is part of the time).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/worldgen/chunk_fill.hpp"
#include "core/worldgen/passes/chunk_pipeline.hpp"
#include "core/worldgen/world_config.hpp"
#include "export_bench_world.hpp"
#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/chunk_encoder.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::io::anvil;
using namespace quarrend::core::worldgen;

constexpr uint64_t kSide = 256;
constexpr int32_t kChunksPerSide = static_cast<int32_t>(kSide / 16);
constexpr int32_t kChunks = kChunksPerSide * kChunksPerSide;

core::TerrainProject make_project() {
  core::TerrainProject p = core::TerrainProject::new_flat(kSide, kSide).value();
  core::Material meadow;
  meadow.name = "Meadow";
  meadow.blocks = {core::BlockMix{"minecraft:grass_block", 6.0f, {}}, core::BlockMix{"minecraft:dirt", 2.0f, {}},
                   core::BlockMix{"minecraft:coarse_dirt", 1.0f, {}}, core::BlockMix{"minecraft:podzol", 1.0f, {}}};
  core::Material sand = core::Material::solid("Sand", {}, "minecraft:sand");
  core::Material snow;
  snow.name = "Snow";
  snow.blocks = {core::BlockMix{"minecraft:snow_block", 1.0f, {}}};
  snow.smooth = true;
  snow.smooth_blocks = {"minecraft:snow"};
  p.materials = {meadow, sand, snow};

  core::GroundCover grass;
  grass.name = "Grass";
  grass.blocks = {core::BlockMix{"minecraft:short_grass", 3.0f, {}}, core::BlockMix{"minecraft:fern", 1.0f, {}}};
  core::GroundCover flowers;
  flowers.name = "Tall flowers";
  flowers.blocks = {core::BlockMix{"minecraft:rose_bush", 1.0f, {}}, core::BlockMix{"minecraft:peony", 1.0f, {}}};
  flowers.tall = true;
  flowers.thickness = 2;
  flowers.placement = 0.3f;
  p.ground_covers = {grass, flowers};
  p.placed_objects.clear();
  p.water_level = 62;

  core::StackGrid& covers = p.stack_grid_mut(core::LayerKind::GroundCover);
  for (uint64_t z = 0; z < kSide; ++z) {
    for (uint64_t x = 0; x < kSide; ++x) {
      const uint64_t i = x + z * kSide;
      const float fx = static_cast<float>(x);
      const float fz = static_cast<float>(z);
      const float h = 64.0f + 14.0f * std::sin(fx / 19.0f) * std::cos(fz / 27.0f) + 5.0f * std::sin((fx + fz) / 7.0f);
      p.set_height_at(i, h);
      const uint8_t material = h < 64.0f ? 1 : (h > 78.0f ? 2 : 0);
      p.set_surface_at(i, material);
      p.set_biome_at(i, h < 64.0f ? 0 : 1);
      if (x > 180 && x < 220 && z > 40 && z < 90) p.set_tile_water_at(i, 75);  // a lake above the sea
      if (material == 0) {
        covers.add_layer(static_cast<uint32_t>(i), 1, 160);
        covers.add_layer(static_cast<uint32_t>(i), 2, 90);
      }
    }
  }
  return p;
}

struct Fixture {
  core::TerrainProject project = make_project();
  TargetVersion target = TargetVersion::V1_20_5;
  WorldConfig config = WorldConfig::from_project_steps(project, {}, target).value();
  std::vector<Bytes> entries = build_palette_entries(config.palette).value();
  std::vector<std::string> biome_names;
  std::vector<Bytes> nbt;  // every chunk's NBT, for the compressor alone
  size_t nbt_bytes = 0;

  Fixture() {
    for (const core::BiomeDef& b : project.biome_defs) biome_names.push_back(b.id);
    ChunkBlocks blocks;
    ColumnTops tops{};
    for (int32_t i = 0; i < kChunks; ++i) {
      const int32_t cx = i % kChunksPerSide;
      const int32_t cz = i / kChunksPerSide;
      fill_chunk(cx, cz, project, config, blocks, tops);
      Bytes out;
      if (!write(out, cx, cz, blocks)) std::abort();
      nbt_bytes += out.size();
      nbt.push_back(std::move(out));
    }
  }

  BiomeGrid biomes(int32_t cx, int32_t cz) const {
    BiomeGrid grid{};
    for (uint64_t z = 0; z < 16; ++z) {
      for (uint64_t x = 0; x < 16; ++x) {
        grid[z * 16 + x] = project.biome_at(static_cast<uint64_t>(cx) * 16 + x + (static_cast<uint64_t>(cz) * 16 + z) * kSide);
      }
    }
    return grid;
  }

  int32_t height() const { return config.max_y - config.min_y + 1; }

  Status write(Bytes& out, int32_t cx, int32_t cz, const ChunkBlocks& blocks) const {
    return write_chunk_nbt(
        out, {cx, cz, blocks, biomes(cx, cz), {}},
        {entries, biome_names, section_of(config.min_y), target.data_version(), config.min_y, height()});
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_AnvilFillChunk(benchmark::State& state) {
  const Fixture& f = fixture();
  ChunkBlocks blocks;
  ColumnTops tops{};
  int32_t i = 0;
  for (auto _ : state) {
    fill_chunk(i % kChunksPerSide, i / kChunksPerSide, f.project, f.config, blocks, tops);
    benchmark::DoNotOptimize(blocks.data());
    i = (i + 1) % kChunks;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnvilFillChunk);

// What the region step does per chunk before the passes land: fill, then NBT and zlib.
void BM_AnvilFillAndEncodeChunkZlib(benchmark::State& state) {
  const Fixture& f = fixture();
  ChunkBlocks blocks;
  ColumnTops tops{};
  int32_t i = 0;
  size_t packed_bytes = 0;
  for (auto _ : state) {
    const int32_t cx = i % kChunksPerSide;
    const int32_t cz = i / kChunksPerSide;
    fill_chunk(cx, cz, f.project, f.config, blocks, tops);
    auto packed = encode_chunk({cx, cz, blocks, f.biomes(cx, cz), {}},
                               {f.entries, f.biome_names, section_of(f.config.min_y), f.target.data_version(),
                                f.config.min_y, f.height(), kCompressionZlib});
    if (!packed) state.SkipWithError("encode failed");
    packed_bytes += packed ? packed->size() : 0;
    benchmark::DoNotOptimize(packed);
    i = (i + 1) % kChunks;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["packed_bytes_per_chunk"] =
      benchmark::Counter(static_cast<double>(packed_bytes), benchmark::Counter::kAvgIterations);
  state.counters["nbt_bytes_per_chunk"] = static_cast<double>(f.nbt_bytes) / kChunks;
}
BENCHMARK(BM_AnvilFillAndEncodeChunkZlib);

// The exporter's zlib path alone on the NBT bytes of the same chunks.
void BM_AnvilZlibAloneOnFilledChunkNbt(benchmark::State& state) {
  const Fixture& f = fixture();
  int32_t i = 0;
  for (auto _ : state) {
    auto packed = compress_chunk(f.nbt[static_cast<size_t>(i)], kCompressionZlib);
    benchmark::DoNotOptimize(packed);
    i = (i + 1) % kChunks;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnvilZlibAloneOnFilledChunkNbt);

// The chunks as the passes before pass `pass` left them, with every pass on.
struct PassInputs {
  WorldConfig config;
  PerfAccum perf;
  std::vector<ChunkBlocks> blocks;
  std::vector<ColumnTops> tops;

  explicit PassInputs(size_t pass)
      : config(WorldConfig::from_project_steps(fixture().project, bench::every_pass(), fixture().target).value()) {
    const std::span<const ChunkPass> passes = chunk_passes();
    for (int32_t i = 0; i < kChunks; ++i) {
      ChunkJob job{i % kChunksPerSide, i / kChunksPerSide, {}, {}, config, fixture().project, perf};
      fill_chunk(job.cx, job.cz, job.project, config, job.blocks, job.tops);
      GeneratedChunk out;
      for (size_t k = 0; k < pass; ++k) passes[k].run(job, out);
      blocks.push_back(std::move(job.blocks));
      tops.push_back(job.tops);
    }
  }
};

void BM_AnvilChunkPass(benchmark::State& state) {
  const auto pass = static_cast<size_t>(state.range(0));
  static std::map<size_t, std::unique_ptr<PassInputs>> inputs;
  std::unique_ptr<PassInputs>& in = inputs[pass];
  if (!in) in = std::make_unique<PassInputs>(pass);
  const ChunkPass& run = chunk_passes()[pass];
  state.SetLabel(std::string(run.name));
  ChunkJob job{0, 0, {}, {}, in->config, fixture().project, in->perf};
  int32_t i = 0;
  for (auto _ : state) {
    job.cx = i % kChunksPerSide;
    job.cz = i / kChunksPerSide;
    job.blocks = in->blocks[static_cast<size_t>(i)];
    job.tops = in->tops[static_cast<size_t>(i)];
    GeneratedChunk out;
    run.run(job, out);
    benchmark::DoNotOptimize(job.blocks.data());
    i = (i + 1) % kChunks;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnvilChunkPass)->DenseRange(0, 6);

}  // namespace
