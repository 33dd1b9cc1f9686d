// The export's cost as ratios to its floors, each ratio measured within one run so that the
// machine's state cancels out:
//   encode/compress  per chunk on one core: writing a chunk's NBT against compressing it, with the
//                    export's own compressor and with zlib level 1
//   export/deflate   a whole export (every thread, into a temporary folder, the project already in
//                    memory) against zlib level 1 alone on the same chunks' NBT bytes, spread over
//                    every core
//   export/isal1     the same against ISA-L level 1 alone, the compressor the export writes its
//                    zlib streams with, on the same bytes and the same threads (run five times:
//                    --benchmark_repetitions is set on the row)
//   passes/plain     the same export with every post-processing pass on against it without
//   dry/real         a dry run against the real export
//   open/decode      opening the saved project against zstd decompression alone of the same
//                    slot bytes, spread over every core
//   whole/deflate    open and export together (what a user of the headless export waits for)
//                    against zlib level 1 alone on the chunks' NBT bytes
// The world is a rolling terrain of two materials with water in the hollows, 2048² or 8192²
// blocks. Times are wall-clock milliseconds in the counters; the benchmark's own time is the sum.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <zlib.h>
#ifdef QUARREND_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/codec/zstd.hpp"
#include "core/platform/file.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/dense_planes.hpp"
#include "export_bench_world.hpp"
#include "core/worldgen/chunk_fill.hpp"
#include "core/worldgen/height_range.hpp"
#include "core/worldgen/world_config.hpp"
#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/chunk_encoder.hpp"
#include "io/anvil/export_anvil.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"
#include "run_stats.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::io::anvil;
using namespace quarrend::core::worldgen;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr TargetVersion kTarget = TargetVersion::V1_19;  // zlib, as the floor it is compared with

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using quarrend::bench::cpu_ms;

// Wall-clock and CPU milliseconds of one step.
struct Cost {
  double wall = 0;
  double cpu = 0;
};

bench::Scratch& scratch() {
  static bench::Scratch s("quarrend_ratio_bench");
  return s;
}

struct World {
  uint64_t side;
  core::TerrainProject project;
  WorldConfig plain;
  WorldConfig passes;
  std::vector<Bytes> entries;
  std::vector<std::string> biome_names;
  WorldRange range;

  explicit World(uint64_t s) : World(bench::rolling_project(s)) {}
  explicit World(core::TerrainProject p)
      : side(p.width),
        project(std::move(p)),
        plain(WorldConfig::from_project_steps(project, core::ExportSteps{}, kTarget).value()),
        passes(WorldConfig::from_project_steps(project, bench::every_pass(), kTarget).value()),
        entries(build_palette_entries(plain.palette).value()),
        range(clamp_height_range(project.min_height, project.max_height)) {
    for (const auto& b : project.biome_defs) biome_names.push_back(b.id);
  }

  ChunkEncoding encoding() const {
    return {entries, biome_names, section_of(plain.min_y), kTarget.data_version(), range.bottom, range.height,
            kTarget.compression()};
  }
  int64_t across() const { return static_cast<int64_t>((side + 15) / 16); }
  int64_t chunks() const { return across() * across(); }
};

World& world(uint64_t side) {
  static std::map<uint64_t, std::unique_ptr<World>> worlds;
  std::unique_ptr<World>& w = worlds[side];
  if (!w) w = std::make_unique<World>(side);
  return *w;
}

// The square project saved at $QUARREND_BENCH_PROJECT (a painted map, or one that
// tools/make_large_project wrote), loaded once; none when the variable is unset or the file
// does not open as a square map.
World* project_world() {
  static std::unique_ptr<World> w = []() -> std::unique_ptr<World> {
    const char* path = std::getenv("QUARREND_BENCH_PROJECT");
    if (path == nullptr || *path == 0) return nullptr;
    Result<io::LoadedProject> loaded = io::load_project(path, nullptr);
    if (!loaded || loaded->project.width != loaded->project.depth) return nullptr;
    return std::make_unique<World>(std::move(loaded->project));
  }();
  return w.get();
}

// The cost of one export of the world; aborts the benchmark on failure.
Cost export_cost(benchmark::State& state, const World& w, const WorldConfig& config, bool dry_run) {
  static int round = 0;
  const fs::path dest = scratch().root / ("world" + std::to_string(round++));
  const Clock::time_point start = Clock::now();
  const double cpu0 = cpu_ms();
  auto summary = export_anvil(w.project, config, ExportSink(dest), "Bench", nullptr, dry_run,
                              WorldGenerator{WorldGenerator::Void{}}, 0);
  const Cost cost{ms_since(start), cpu_ms() - cpu0};
  if (!summary) state.SkipWithError(summary.error().to_string().c_str());
  std::error_code ec;
  fs::remove_all(dest, ec);
  return cost;
}

// The biome of each column of a chunk as the export takes it (0 outside the map).
BiomeGrid chunk_biomes(const World& w, int32_t cx, int32_t cz) {
  BiomeGrid grid{};
  for (uint64_t z = 0; z < 16; ++z) {
    for (uint64_t x = 0; x < 16; ++x) {
      const uint64_t cell_x = static_cast<uint64_t>(cx) * 16 + x, cell_z = static_cast<uint64_t>(cz) * 16 + z;
      if (cell_x < w.side && cell_z < w.side) grid[z * 16 + x] = w.project.biome_at(cell_x + cell_z * w.side);
    }
  }
  return grid;
}

// The uncompressed NBT of chunks [first, first + n) in row order, built in parallel, as the plain
// export writes them.
std::vector<Bytes> chunk_nbt(const World& w, int64_t first, int64_t n) {
  std::vector<Bytes> out(static_cast<size_t>(n));
  const int64_t across = w.across();
  const ChunkEncoding encoding = w.encoding();
  tbb::parallel_for(int64_t{0}, n, [&](int64_t i) {
    const auto cx = static_cast<int32_t>((first + i) % across);
    const auto cz = static_cast<int32_t>((first + i) / across);
    ChunkBlocks blocks;
    ColumnTops tops{};
    fill_chunk(cx, cz, w.project, w.plain, blocks, tops);
    const BiomeGrid biomes = chunk_biomes(w, cx, cz);
    if (!write_chunk_nbt(out[static_cast<size_t>(i)], {cx, cz, blocks, biomes, {}}, encoding)) std::abort();
  });
  return out;
}

// zlib level 1 on one buffer, with a stream per thread reset between calls (what a tuned caller
// does; setting up a stream per call costs more than compressing a chunk).
void zlib1(const Bytes& in, Bytes& out) {
  struct Stream {
    z_stream s{};
    Stream() {
      if (deflateInit(&s, 1) != Z_OK) std::abort();
    }
    ~Stream() { deflateEnd(&s); }
  };
  thread_local Stream stream;
  z_stream& s = stream.s;
  deflateReset(&s);
  out.resize(deflateBound(&s, static_cast<uLong>(in.size())));
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) std::abort();
  benchmark::DoNotOptimize(out.data());
}

#ifdef QUARREND_HAVE_ISAL
// ISA-L level 1 on one buffer as the export calls it (stateless, zlib header, its level buffer
// and output kept per thread), without the export's own copy of the result.
void isal1(const Bytes& in, Bytes& out) {
  struct Level {
    std::unique_ptr<uint8_t[]> buf{new uint8_t[ISAL_DEF_LVL1_DEFAULT]};
  };
  thread_local Level level;
  const size_t bound = in.size() + (in.size() / 65535 + 1) * 5 + 1024;
  if (out.size() < bound) out.resize(bound);
  isal_zstream s;
  isal_deflate_stateless_init(&s);
  s.level = 1;
  s.level_buf = level.buf.get();
  s.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
  s.gzip_flag = IGZIP_ZLIB;
  s.end_of_stream = 1;
  s.next_in = const_cast<uint8_t*>(in.data());
  s.avail_in = static_cast<uint32_t>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uint32_t>(out.size());
  if (isal_deflate_stateless(&s) != COMP_OK) std::abort();
  benchmark::DoNotOptimize(out.data());
}
#endif

using Compress = void (*)(const Bytes&, Bytes&);

// One compressor alone over every chunk's NBT, spread over every core, in batches of 16,384 chunks
// so that a big world's bytes need not all be held at once. Only the compression is timed.
Cost compress_alone_cost(const World& w, Compress compress, double& nbt_bytes) {
  constexpr int64_t kBatch = 16384;
  Cost cost;
  nbt_bytes = 0.0;
  for (int64_t first = 0; first < w.chunks(); first += kBatch) {
    const std::vector<Bytes> nbt = chunk_nbt(w, first, std::min(kBatch, w.chunks() - first));
    for (const Bytes& b : nbt) nbt_bytes += static_cast<double>(b.size());
    const Clock::time_point start = Clock::now();
    const double cpu0 = cpu_ms();
    tbb::parallel_for(size_t{0}, nbt.size(), [&](size_t i) {
      thread_local Bytes out;
      compress(nbt[i], out);
    });
    cost.wall += ms_since(start);
    cost.cpu += cpu_ms() - cpu0;
  }
  return cost;
}

Cost zlib_alone_cost(const World& w, double& nbt_bytes) { return compress_alone_cost(w, &zlib1, nbt_bytes); }

void BM_ExportRatios(benchmark::State& state) {
  const World& w = world(static_cast<uint64_t>(state.range(0)));
  Cost plain, passes, dry, zlib;
  double bytes = 0;
  for (auto _ : state) {
    plain = export_cost(state, w, w.plain, false);
    passes = export_cost(state, w, w.passes, false);
    dry = export_cost(state, w, w.plain, true);
    zlib = zlib_alone_cost(w, bytes);
  }
  state.counters["export_ms"] = plain.wall;
  state.counters["every_pass_ms"] = passes.wall;
  state.counters["dry_ms"] = dry.wall;
  state.counters["zlib1_ms"] = zlib.wall;
  state.counters["nbt_MB"] = bytes / 1e6;
  state.counters["export/deflate"] = plain.wall / zlib.wall;
  state.counters["passes/plain"] = passes.wall / plain.wall;
  state.counters["dry/real"] = dry.wall / plain.wall;
  state.counters["cpu:export/deflate"] = plain.cpu / zlib.cpu;
  state.counters["cpu:passes/plain"] = passes.cpu / plain.cpu;
  state.counters["cpu:dry/real"] = dry.cpu / plain.cpu;
}
BENCHMARK(BM_ExportRatios)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The whole export against ISA-L level 1 alone on the same chunks' bytes, both on the same threads
// (the process's pool, or the second argument's count when it is not 0), on the rolling 4096²
// world or (first argument 0) the project named by $QUARREND_BENCH_PROJECT. One export and one floor per
// repetition, so each ratio comes from one moment of the machine.
void BM_ExportAgainstIsal1(benchmark::State& state) {
#ifndef QUARREND_HAVE_ISAL
  state.SkipWithError("built without ISA-L");
  return;
#else
  const World* found = state.range(0) > 0 ? &world(static_cast<uint64_t>(state.range(0))) : project_world();
  if (found == nullptr) {
    state.SkipWithError("set QUARREND_BENCH_PROJECT to a square project file for this row");
    return;
  }
  const World& w = *found;
  const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : tbb::this_task_arena::max_concurrency();
  tbb::task_arena arena(threads);
  Cost exported, floor;
  double bytes = 0;
  for (auto _ : state) {
    arena.execute([&] {
      exported = export_cost(state, w, w.plain, false);
      floor = compress_alone_cost(w, &isal1, bytes);
    });
  }
  state.counters["threads"] = threads;
  state.counters["export_ms"] = exported.wall;
  state.counters["isal1_ms"] = floor.wall;
  state.counters["nbt_MB"] = bytes / 1e6;
  state.counters["export/isal1"] = exported.wall / floor.wall;
  state.counters["cpu:export/isal1"] = exported.cpu / floor.cpu;
#endif
}
BENCHMARK(BM_ExportAgainstIsal1)
    ->Args({4096, 0})
    ->Args({2048, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();

// zstd decompression of every slot into a buffer per thread, spread over every core.
Cost decode_alone_cost(const std::vector<Bytes>& slots) {
  const Clock::time_point start = Clock::now();
  const double cpu0 = cpu_ms();
  tbb::parallel_for(size_t{0}, slots.size(), [&](size_t i) {
    thread_local Bytes out(size_t{1} << 20);
    if (!core::zstd::decompress_into(slots[i], out)) std::abort();
  });
  return {ms_since(start), cpu_ms() - cpu0};
}

void BM_OpenRatios(benchmark::State& state) {
  const World& w = world(static_cast<uint64_t>(state.range(0)));
  const fs::path path = scratch().root / ("open" + std::to_string(w.side) + ".quarrend");
  const io::QuarrendIndex index = io::save_project_atomic_with_progress(path, w.project, nullptr, std::nullopt).value();
  const std::vector<Bytes> slots = bench::region_slots(path, index);
  double slot_bytes = 0;
  for (const Bytes& b : slots) slot_bytes += static_cast<double>(b.size());
  // The first open pays for fresh memory as a user's first open does: what earlier work in the
  // process freed is given back beforehand. The later ones find the planes the open before freed,
  // as a user's next open or export copy does, so the best later open shows the decoding path;
  // the world's biome and fluid planes hold zero bytes and are left without pages either way.
  // Decoding is timed as its best of as many runs, into one reused buffer.
  constexpr int kRuns = 4;
  Cost first, open{1e30, 1e30}, decode{1e30, 1e30}, exported, zlib;
  double nbt = 0;
  for (auto _ : state) {
    core::plane_memory::release_retained();
    for (int run = 0; run < kRuns; ++run) {
      const Clock::time_point start = Clock::now();
      const double cpu0 = cpu_ms();
      Result<io::LoadedProject> loaded = io::load_project(path, nullptr);
      const Cost cost{ms_since(start), cpu_ms() - cpu0};
      if (!loaded) {
        state.SkipWithError(loaded.error().to_string().c_str());
        return;
      }
      if (run == 0) first = cost;
      if (run > 0 && cost.wall < open.wall) open = cost;
      const Cost d = decode_alone_cost(slots);
      if (d.wall < decode.wall) decode = d;
    }
    exported = export_cost(state, w, w.plain, false);
    zlib = zlib_alone_cost(w, nbt);
  }
  state.counters["first_open_ms"] = first.wall;
  state.counters["open_ms"] = open.wall;
  state.counters["decode_ms"] = decode.wall;
  state.counters["slots_MB"] = slot_bytes / 1e6;
  state.counters["first_open/decode"] = first.wall / decode.wall;
  state.counters["open/decode"] = open.wall / decode.wall;
  state.counters["cpu:open/decode"] = open.cpu / decode.cpu;
  state.counters["whole/deflate"] = (first.wall + exported.wall) / zlib.wall;
}
BENCHMARK(BM_OpenRatios)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The open alone, repeated: what a profile of the load looks at.
void BM_Open(benchmark::State& state) {
  const World& w = world(static_cast<uint64_t>(state.range(0)));
  const fs::path path = scratch().root / ("open_only" + std::to_string(w.side) + ".quarrend");
  if (!io::save_project_atomic_with_progress(path, w.project, nullptr, std::nullopt)) std::abort();
  for (auto _ : state) {
    Result<io::LoadedProject> loaded = io::load_project(path, nullptr);
    if (!loaded) std::abort();
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_Open)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();

// Encoding against compressing on one core, over the chunks of the world's first 16 regions'
// diagonal strip (a mix of land, shore and water). As in the export, each chunk is encoded from a
// reused buffer it was just written into, and its bytes are compressed straight after, so both
// steps read warm memory; copying the chunk into that buffer is not timed.
void BM_EncodeCompressRatio(benchmark::State& state) {
  const World& w = world(static_cast<uint64_t>(state.range(0)));
  const int64_t across = static_cast<int64_t>(w.side / 16);
  const ChunkEncoding encoding = w.encoding();
  struct Chunk {
    int32_t cx, cz;
    ChunkBlocks blocks;
  };
  std::vector<Chunk> chunks;
  for (int64_t k = 0; k < 256; ++k) {
    const auto cx = static_cast<int32_t>((k * 7) % across);
    const auto cz = static_cast<int32_t>((k * 13) % across);
    Chunk c{cx, cz, {}};
    ColumnTops tops{};
    fill_chunk(cx, cz, w.project, w.plain, c.blocks, tops);
    chunks.push_back(std::move(c));
  }
  const BiomeGrid biomes{};
  ChunkBlocks buffer;
  Bytes nbt, out;
  double encode = 0, compress = 0, zlib = 0;
  for (auto _ : state) {
    encode = compress = zlib = 0;
    for (const Chunk& c : chunks) {
      buffer = c.blocks;
      Clock::time_point start = Clock::now();
      if (!write_chunk_nbt(nbt, {c.cx, c.cz, buffer, biomes, {}}, encoding)) std::abort();
      encode += ms_since(start);
      start = Clock::now();
      benchmark::DoNotOptimize(compress_chunk(nbt, kCompressionZlib));
      compress += ms_since(start);
      start = Clock::now();
      zlib1(nbt, out);
      zlib += ms_since(start);
    }
  }
  const auto per_chunk_us = [&](double ms) { return ms * 1000.0 / static_cast<double>(chunks.size()); };
  state.counters["encode_us"] = per_chunk_us(encode);
  state.counters["compress_us"] = per_chunk_us(compress);
  state.counters["zlib1_us"] = per_chunk_us(zlib);
  state.counters["encode/compress"] = encode / compress;
  state.counters["encode/zlib1"] = encode / zlib;
}
BENCHMARK(BM_EncodeCompressRatio)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
