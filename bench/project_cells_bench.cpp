// Single-cell reads and writes per second on a 4096 × 4096 project: dense, paged with every tile
// resident, and paged with a budget of a quarter of the map, in map order and at random cells.
// The paged figures against the dense ones show what paging costs a cell access.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/store/slot_file.hpp"

namespace {

using quarrend::core::DensePlanes;
using quarrend::core::PlaneStorage;
using quarrend::core::TerrainProject;
using quarrend::core::TileStore;

constexpr uint64_t kSide = 4096;
constexpr uint64_t kCells = kSide * kSide;
constexpr uint64_t kTiles = (kSide / 512) * (kSide / 512);
constexpr int kBatch = 4096;

enum class Form { Dense, PagedResident, PagedQuarter };

// Smooth hills, so that tiles compress about as well as real terrain does.
TerrainProject build(Form form) {
  TerrainProject p = TerrainProject::new_flat(kSide, kSide).value();
  DensePlanes& d = *p.planes.dense();
  for (uint64_t z = 0; z < kSide; ++z) {
    for (uint64_t x = 0; x < kSide; ++x) {
      const uint64_t i = x + z * kSide;
      d.heights[i] = 64.0f + 30.0f * std::sin(static_cast<float>(x) * 0.01f) * std::cos(static_cast<float>(z) * 0.013f);
      d.surface[i] = static_cast<uint8_t>((x / 37 + z / 53) % 6);
    }
  }
  if (form == Form::Dense) return p;
  const uint64_t budget = form == Form::PagedResident ? (kTiles + 1) * TileStore::kTileBytes : kTiles / 4 * TileStore::kTileBytes;
  p.planes = PlaneStorage(
      TileStore::new_scratch_planes(d, kSide, kSide, quarrend::core::planes::fresh_scratch_path(), budget).value());
  // Load what fits before timing, so the first batch does not pay for the loads.
  for (uint64_t z = 0; z < kSide; z += 512) {
    for (uint64_t x = 0; x < kSide; x += 512) (void)p.height_at(x + z * kSide);
  }
  return p;
}

TerrainProject& project(Form form) {
  static std::map<Form, std::unique_ptr<TerrainProject>> made;
  auto& slot = made[form];
  if (!slot) slot = std::make_unique<TerrainProject>(build(form));
  return *slot;
}

const std::vector<uint64_t>& random_cells() {
  static const std::vector<uint64_t> cells = [] {
    std::vector<uint64_t> v(1 << 16);
    uint64_t s = 0x9E3779B97F4A7C15ull;
    for (uint64_t& c : v) {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      c = (s >> 16) % kCells;
    }
    return v;
  }();
  return cells;
}

template <Form F, bool Random>
void BM_CellRead(benchmark::State& state) {
  TerrainProject& p = project(F);
  const std::vector<uint64_t>& cells = random_cells();
  size_t at = 0;
  uint64_t next = 0;
  float sum = 0.0f;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; ++k) {
      const uint64_t i = Random ? cells[at++ & (cells.size() - 1)] : next++ % kCells;
      sum += p.height_at(i);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

template <Form F, bool Random>
void BM_CellWrite(benchmark::State& state) {
  TerrainProject& p = project(F);
  const std::vector<uint64_t>& cells = random_cells();
  size_t at = 0;
  uint64_t next = 0;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; ++k) {
      const uint64_t i = Random ? cells[at++ & (cells.size() - 1)] : next++ % kCells;
      p.set_height_at(i, static_cast<float>(k));
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Reads from several threads at once on shared paged planes.
template <Form F>
void BM_CellReadThreads(benchmark::State& state) {
  TerrainProject& p = project(F);
  const std::vector<uint64_t>& cells = random_cells();
  size_t at = static_cast<size_t>(state.thread_index()) * 9973;
  float sum = 0.0f;
  for (auto _ : state) {
    for (int k = 0; k < kBatch; ++k) sum += p.height_at(cells[at++ & (cells.size() - 1)]);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

BENCHMARK(BM_CellRead<Form::Dense, false>)->Name("CellRead/Dense/MapOrder");
BENCHMARK(BM_CellRead<Form::Dense, true>)->Name("CellRead/Dense/Random");
BENCHMARK(BM_CellRead<Form::PagedResident, false>)->Name("CellRead/PagedResident/MapOrder");
BENCHMARK(BM_CellRead<Form::PagedResident, true>)->Name("CellRead/PagedResident/Random");
BENCHMARK(BM_CellRead<Form::PagedQuarter, false>)->Name("CellRead/PagedQuarter/MapOrder");
BENCHMARK(BM_CellRead<Form::PagedQuarter, true>)->Name("CellRead/PagedQuarter/Random");
BENCHMARK(BM_CellWrite<Form::Dense, false>)->Name("CellWrite/Dense/MapOrder");
BENCHMARK(BM_CellWrite<Form::Dense, true>)->Name("CellWrite/Dense/Random");
BENCHMARK(BM_CellWrite<Form::PagedResident, false>)->Name("CellWrite/PagedResident/MapOrder");
BENCHMARK(BM_CellWrite<Form::PagedResident, true>)->Name("CellWrite/PagedResident/Random");
BENCHMARK(BM_CellWrite<Form::PagedQuarter, false>)->Name("CellWrite/PagedQuarter/MapOrder");
BENCHMARK(BM_CellWrite<Form::PagedQuarter, true>)->Name("CellWrite/PagedQuarter/Random");
BENCHMARK(BM_CellReadThreads<Form::Dense>)->Name("CellReadThreads/Dense/Random")->Threads(8)->UseRealTime();
BENCHMARK(BM_CellReadThreads<Form::PagedResident>)->Name("CellReadThreads/PagedResident/Random")->Threads(8)->UseRealTime();

}  // namespace
