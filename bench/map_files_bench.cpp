// Opening and saving a map against the same bytes through zstd alone, on two maps: the terraced
// benchmark terrain (rolling hills of two materials, water in the hollows, no stacks) and an
// island as people paint one (fractional heights, sand beaches, gravel-mix slopes, lakes of local
// water, and a ground cover painted over a part of the grass with soft edges, so that the cover
// grid holds stacks of varying strength over a fifth of the map).
//
// Each benchmark alternates its steps for a few rounds within one run, so the machine's state
// cancels out of the ratios, and gives medians with their ranges:
//   open/decode   the open against zstd decompression of every region slot, on every core
//   open/decode_cpu  the same two as CPU time of every thread, which holds on a machine whose
//                 other work takes cores from the open and the decode unevenly
//   save/encode   a full save against zstd level 3 on every slot's decoded bytes, on every core
//   save/disk     a full save against writing the same slot bytes to a new file and syncing it,
//                 the least any save of them can take on this disk
//   open_peak/raw the resident memory the open adds at its peak against the decoded slot bytes
//   export_peak   the resident memory an every-pass export of the loaded map adds at its peak
// Every open is checked against a digest of the saved map's planes and stack counts.
// Sizes: 2048 (run once by the test suite so the case cannot rot), 4096, 8192 and 16384.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/zstd.hpp"
#include "core/platform/file.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/dense_planes.hpp"
#include "core/store/plane_storage.hpp"
#include "core/worldgen/world_config.hpp"
#include "io/anvil/export_sink.hpp"
#include "export_bench_world.hpp"
#include "painted_island.hpp"
#include "run_stats.hpp"
#include "io/anvil/export_anvil.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"

namespace {

using namespace quarrend;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bench::Scratch& scratch() {
  static bench::Scratch s("quarrend_map_files_bench");
  return s;
}

core::TerrainProject make_map(int kind, uint64_t side) {
  return kind == 0 ? bench::rolling_project(side) : bench::island_project(side);
}

// The slots written one after another into a new file, handed to the disk as they go, then synced:
// what the disk alone takes for the bytes of a save. The error is the step's that failed.
Status write_to_disk(const fs::path& path, const std::vector<Bytes>& slots) {
  Result<core::File> opened = core::File::open(path, core::File::Mode::Create);
  if (!opened) return std::move(opened).error();
  core::File& file = *opened;
  uint64_t at = 0;
  uint64_t handed = 0;
  for (const Bytes& slot : slots) {
    if (Status wrote = file.write(slot); !wrote) return wrote;
    at += slot.size();
    if (at - handed >= (uint64_t{8} << 20)) {
      file.start_writeback(handed, at - handed);
      handed = at;
    }
  }
  if (Status synced = file.sync(); !synced) return synced;
  return file.close();
}

// A step of a round that failed ends the benchmark with what failed, rather than an abort that
// leaves a smoke run's log without a word.
void fail(benchmark::State& state, std::string_view step, const Error& error) {
  state.SkipWithError((std::string(step) + ": " + error.to_string()).c_str());
}

// A digest of a map's dense planes and stack counts, taken on every core a megabyte at a time:
// every open must give back the cells the save wrote, whatever order its threads ran in.
uint64_t map_digest(const core::TerrainProject& project) {
  const core::DensePlanes& d = *project.planes.dense();
  const std::string_view planes[] = {
      {reinterpret_cast<const char*>(d.heights.data()), d.heights.size() * sizeof(float)},
      {reinterpret_cast<const char*>(d.surface.data()), d.surface.size()},
      {reinterpret_cast<const char*>(d.water.data()), d.water.size() * sizeof(int16_t)},
      {reinterpret_cast<const char*>(d.fluid.data()), d.fluid.size()},
      {reinterpret_cast<const char*>(d.biome.data()), d.biome.size()}};
  constexpr size_t kChunk = size_t{1} << 20;
  uint64_t digest = 0;
  for (const std::string_view plane : planes) {
    std::vector<uint64_t> chunks((plane.size() + kChunk - 1) / kChunk);
    tbb::parallel_for(size_t{0}, chunks.size(), [&](size_t k) {
      chunks[k] = std::hash<std::string_view>{}(plane.substr(k * kChunk, kChunk));
    });
    for (const uint64_t c : chunks) digest = digest * 0x100000001b3ULL ^ c;
  }
  for (const core::StackGrid& grid : project.stacks) digest = digest * 0x100000001b3ULL ^ grid.entries();
  return digest;
}

// Arguments: map (0 terraced, 1 island), side.
void BM_MapFiles(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const auto side = static_cast<uint64_t>(state.range(1));
  const int rounds = side <= 2048 && std::getenv("QUARREND_BENCH_ROUNDS") == nullptr ? 1 : kRounds;
  const fs::path path = scratch().root / ("map" + std::to_string(kind) + "_" + std::to_string(side) + ".quarrend");
  bench::Stats open, decode, open_cpu, decode_cpu, cpu_ratio, save, encode, disk, open_ratio, save_ratio, disk_ratio, peak_ratio;
  double raw_bytes = 0, file_bytes = 0, export_peak = 0;
  for (auto _ : state) {
    std::vector<Bytes> slots;
    std::vector<Bytes> decoded;
    uint64_t saved_digest = 0;
    {
      const core::TerrainProject project = make_map(kind, side);
      saved_digest = map_digest(project);
      Result<io::QuarrendIndex> index = io::save_project_atomic_with_progress(path, project, nullptr, std::nullopt);
      if (!index) return fail(state, "the first save", index.error());
      slots = bench::region_slots(path, *index);
      file_bytes = static_cast<double>(index->eof);
    }
    decoded.resize(slots.size());
    raw_bytes = 0;
    for (size_t k = 0; k < slots.size(); ++k) {
      Result<Bytes> slot = core::zstd::decompress(slots[k], size_t{1} << 30);
      if (!slot) return fail(state, "decoding a saved slot", slot.error());
      decoded[k] = std::move(*slot);
      raw_bytes += static_cast<double>(decoded[k].size());
    }
    for (int round = 0; round < rounds; ++round) {
      core::plane_memory::release_retained();
      const bench::Resident before = bench::resident();
      bench::reset_peak();
      double cpu_start = bench::cpu_ms();
      Clock::time_point start = Clock::now();
      Result<io::LoadedProject> loaded = io::load_project(path, nullptr);
      const double open_ms = ms_since(start);
      const double open_cpu_ms = bench::cpu_ms() - cpu_start;
      const bench::Resident after = bench::resident();
      if (!loaded) {
        state.SkipWithError(loaded.error().to_string().c_str());
        return;
      }
      if (map_digest(loaded->project) != saved_digest) {
        state.SkipWithError("the opened map differs from the saved one");
        return;
      }
      cpu_start = bench::cpu_ms();
      start = Clock::now();
      std::atomic<bool> decoded_all{true};
      tbb::parallel_for(size_t{0}, slots.size(), [&](size_t k) {
        thread_local Bytes out;
        if (out.size() < decoded[k].size()) out.resize(decoded[k].size());
        if (!core::zstd::decompress_into(slots[k], out)) decoded_all.store(false);
      });
      const double decode_ms = ms_since(start);
      const double decode_cpu_ms = bench::cpu_ms() - cpu_start;
      if (!decoded_all.load()) {
        state.SkipWithError("decoding a saved slot into a reused buffer failed");
        return;
      }
      start = Clock::now();
      if (auto saved = io::save_project_atomic_with_progress(path, loaded->project, nullptr, std::nullopt); !saved)
        return fail(state, "the save of the opened map", saved.error());
      const double save_ms = ms_since(start);
      start = Clock::now();
      tbb::parallel_for(size_t{0}, decoded.size(),
                        [&](size_t k) { benchmark::DoNotOptimize(core::zstd::compress(decoded[k]).value().data()); });
      const double encode_ms = ms_since(start);
      const fs::path plain = scratch().root / "plain.bin";
      start = Clock::now();
      if (Status wrote = write_to_disk(plain, slots); !wrote) return fail(state, "writing the slots to disk", wrote.error());
      const double disk_ms = ms_since(start);
      fs::remove(plain);
      if (round == 0) {
        const bench::Resident base = bench::resident();
        bench::reset_peak();
        const fs::path world = scratch().root / ("world" + std::to_string(kind) + "_" + std::to_string(side));
        auto config =
            core::worldgen::WorldConfig::from_project_steps(loaded->project, bench::every_pass(), io::anvil::TargetVersion::V1_19);
        if (!config) return fail(state, "the export's settings", config.error());
        auto summary = io::anvil::export_anvil(loaded->project, *config, io::anvil::ExportSink(world), "Bench", nullptr,
                                               false, core::worldgen::WorldGenerator{core::worldgen::WorldGenerator::Void{}}, 0);
        if (!summary) return fail(state, "the export", summary.error());
        export_peak = static_cast<double>(bench::resident().peak - std::min(bench::resident().peak, base.now));
        std::error_code ec;
        fs::remove_all(world, ec);
      }
      open.values.push_back(open_ms);
      decode.values.push_back(decode_ms);
      open_cpu.values.push_back(open_cpu_ms);
      decode_cpu.values.push_back(decode_cpu_ms);
      cpu_ratio.values.push_back(open_cpu_ms / decode_cpu_ms);
      save.values.push_back(save_ms);
      encode.values.push_back(encode_ms);
      disk.values.push_back(disk_ms);
      disk_ratio.values.push_back(save_ms / disk_ms);
      open_ratio.values.push_back(open_ms / decode_ms);
      save_ratio.values.push_back(save_ms / encode_ms);
      peak_ratio.values.push_back(static_cast<double>(after.peak - std::min(after.peak, before.now)) / raw_bytes);
    }
  }
  fs::remove(path);
  bench::put(state, "open_ms", open);
  bench::put(state, "decode_ms", decode);
  bench::put(state, "save_ms", save);
  bench::put(state, "encode_ms", encode);
  bench::put(state, "disk_ms", disk);
  bench::put(state, "open/decode", open_ratio);
  bench::put(state, "open_cpu_ms", open_cpu);
  bench::put(state, "decode_cpu_ms", decode_cpu);
  bench::put(state, "open/decode_cpu", cpu_ratio);
  bench::put(state, "save/encode", save_ratio);
  bench::put(state, "save/disk", disk_ratio);
  bench::put(state, "open_peak/raw", peak_ratio);
  state.counters["raw_MB"] = raw_bytes / 1e6;
  state.counters["file_MB"] = file_bytes / 1e6;
  state.counters["export_peak_GiB"] = export_peak / static_cast<double>(1u << 30);
}
BENCHMARK(BM_MapFiles)
    ->ArgNames({"island", "side"})
    ->Args({0, 2048})
    ->Args({1, 2048})
    ->Args({0, 4096})
    ->Args({1, 4096})
    ->Args({0, 8192})
    ->Args({1, 8192})
    ->Args({0, 16384})
    ->Args({1, 16384})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
