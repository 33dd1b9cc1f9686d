// Full save and dense open of a 4096 × 4096-cell project (64 regions) with varied heights,
// materials, water, biomes and layer stacks, beside plain zstd level 3 on the same plane bytes
// (each of the five whole-map planes compressed and decompressed in one call): the gap between
// the two is the container's own work (cutting regions, encoding stacks, the meta, writing and
// syncing the file, checking and placing what is read). Bytes are the planes' 9 bytes per cell.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/codec/zstd.hpp"
#include "core/project/terrain_project.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"

namespace {

using quarrend::Bytes;
using quarrend::ByteSpan;
using quarrend::core::LayerKind;
using quarrend::core::TerrainProject;
namespace io = quarrend::io;
namespace zstd = quarrend::core::zstd;

constexpr uint64_t kSide = 4096;

// Rolling hills with ridges, material patches by height, lakes in the hollows, biome bands,
// ground covers on a fifth of the cells, sparse objects and resources, a few annotations.
TerrainProject sample_project() {
  TerrainProject p = TerrainProject::new_flat(kSide, kSide).value();
  quarrend::core::DensePlanes& d = *p.planes.dense();
  std::mt19937 rng(7);
  auto& covers = p.stack_grid_mut(LayerKind::GroundCover);
  auto& objects = p.stack_grid_mut(LayerKind::Object);
  auto& resources = p.stack_grid_mut(LayerKind::Resource);
  auto& notes = p.stack_grid_mut(LayerKind::Annotation);
  for (uint64_t z = 0; z < kSide; ++z) {
    for (uint64_t x = 0; x < kSide; ++x) {
      const uint64_t i = x + z * kSide;
      const float fx = static_cast<float>(x);
      const float fz = static_cast<float>(z);
      const float h = 70.0f + 40.0f * std::sin(fx * 0.003f) * std::cos(fz * 0.0021f) +
                      6.0f * std::sin((fx + 2.0f * fz) * 0.037f) + 0.5f * std::sin(fx * 0.9f + fz * 0.7f);
      d.heights[i] = h;
      d.surface[i] = static_cast<uint8_t>(h > 100.0f ? 1 : h < 62.0f ? 2 : (x / 64 + z / 96) % 2 == 0 ? 0 : 3);
      d.water[i] = h < 62.0f ? static_cast<int16_t>(62) : quarrend::core::Tile::kNoWater;
      d.fluid[i] = h < 62.0f ? 1 : 0;
      d.biome[i] = static_cast<uint8_t>((z / 700 + x / 900) % 3);
      const uint32_t r = rng();
      const uint32_t cell = static_cast<uint32_t>(i);
      if (r % 5 == 0) covers.insert(cell, {{1, static_cast<uint8_t>(128 + (r >> 8) % 128)}});
      if (r % 211 == 0) objects.insert(cell, {{static_cast<uint8_t>(1 + (r >> 12) % 4), 255}});
      if (r % 53 == 0) resources.insert(cell, {{1, 255}, {2, 100}});
      if (r % 4999 == 0) notes.insert(cell, {{3, 255}});
    }
  }
  return p;
}

const TerrainProject& project() {
  static const TerrainProject p = sample_project();
  return p;
}

std::filesystem::path bench_file(const char* name) {
  return std::filesystem::temp_directory_path() /
         ("quarrend_bench_" + std::to_string(getpid()) + "_" + name + ".quarrend");
}

// User and system time of all threads of the process so far.
double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

int64_t plane_bytes() { return static_cast<int64_t>(kSide * kSide * 9); }

std::vector<ByteSpan> plane_spans() {
  const quarrend::core::DensePlanes& d = *project().planes.dense();
  auto span = [](const auto& v) {
    return ByteSpan(reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(v[0]));
  };
  return {span(d.heights), span(d.surface), span(d.water), span(d.fluid), span(d.biome)};
}

void BM_FullSave(benchmark::State& state) {
  const TerrainProject& p = project();
  const auto path = bench_file("save");
  uint64_t file_size = 0;
  for (auto _ : state) {
    auto index = io::save_project_atomic_with_progress(path, p, nullptr, std::nullopt);
    if (!index) {
      state.SkipWithError(index.error().to_string().c_str());
      break;
    }
    file_size = index->eof;
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(state.iterations() * plane_bytes());
  state.counters["file_MiB"] = static_cast<double>(file_size) / (1 << 20);
}
BENCHMARK(BM_FullSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DenseOpen(benchmark::State& state) {
  const auto path = bench_file("open");
  if (!io::save_project_atomic_with_progress(path, project(), nullptr, std::nullopt)) {
    state.SkipWithError("save failed");
    return;
  }
  // Processor time of every thread of the process, per open: the work an open does, which the
  // wall time on a shared machine hides behind whatever else runs.
  double cpu_ms = 0;
  for (auto _ : state) {
    const double cpu0 = process_cpu_ms();
    auto loaded = io::load_project(path, nullptr);
    cpu_ms += process_cpu_ms() - cpu0;
    if (!loaded) {
      state.SkipWithError(loaded.error().to_string().c_str());
      break;
    }
    benchmark::DoNotOptimize(loaded->project.width);
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(state.iterations() * plane_bytes());
  state.counters["process_cpu_ms"] = cpu_ms / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_DenseOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainZstd3Compress(benchmark::State& state) {
  const std::vector<ByteSpan> planes = plane_spans();
  uint64_t out = 0;
  for (auto _ : state) {
    out = 0;
    for (ByteSpan plane : planes) out += zstd::compress(plane).value().size();
  }
  state.SetBytesProcessed(state.iterations() * plane_bytes());
  state.counters["compressed_MiB"] = static_cast<double>(out) / (1 << 20);
}
BENCHMARK(BM_PlainZstd3Compress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainZstd3Decompress(benchmark::State& state) {
  std::vector<std::pair<Bytes, size_t>> blobs;
  for (ByteSpan plane : plane_spans()) blobs.emplace_back(zstd::compress(plane).value(), plane.size());
  for (auto _ : state) {
    for (const auto& [blob, size] : blobs) benchmark::DoNotOptimize(zstd::decompress(blob, size).value().data());
  }
  state.SetBytesProcessed(state.iterations() * plane_bytes());
}
BENCHMARK(BM_PlainZstd3Decompress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
