// Costs of the undo history and the terrain clipboard, each beside a plain pass over the same
// data: a whole-project difference of 8192² with one changed tile and with every tile changed
// beside zstd level 3 of the same changed bytes; the packed write-back of every tile beside
// decompressing the same buffers; a 2,000-dab stroke on a paged 8192² map with capture beside the
// same dabs without; the harmonic fill of 512² and of 1 × 1000; one merged paste of 1024².
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/codec/zstd.hpp"
#include "core/edit/brush_ops.hpp"
#include "core/edit/clipboard/clipboard.hpp"
#include "core/edit/clipboard/harmonic.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::core;

constexpr uint64_t kSide = 8192;

// The new project of a pair: one cell per tile changed (every tile) or one tile changed.
TerrainProject changed_copy(const TerrainProject& p, bool every_tile) {
  TerrainProject q = p.clone().value();
  for (uint64_t tz = 0; tz < kSide / 512; ++tz) {
    for (uint64_t tx = 0; tx < kSide / 512; ++tx) {
      if (!every_tile && (tx != 0 || tz != 0)) continue;
      for (uint64_t k = 0; k < 512; k += 2) q.set_height_at(tx * 512 + k + (tz * 512 + k) * kSide, 90.0f);
    }
  }
  return q;
}

void BM_UndoDiffCompute(benchmark::State& state) {
  const TerrainProject p = TerrainProject::new_flat(kSide, kSide).value();
  const TerrainProject q = changed_copy(p, state.range(0) != 0);
  // The fresh project's planes are mapped on their first read (tens of microseconds per page on
  // a loaded machine); an open project has been read long before a difference is taken.
  benchmark::DoNotOptimize(UndoDiff::compute(p, q));
  for (auto _ : state) benchmark::DoNotOptimize(UndoDiff::compute(p, q));
}
BENCHMARK(BM_UndoDiffCompute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZstdOfTheChangedBytes(benchmark::State& state) {
  const size_t tiles = state.range(0) != 0 ? (kSide / 512) * (kSide / 512) : 1;
  const Bytes changed(256 * 12, 7);
  for (auto _ : state) {
    for (size_t t = 0; t < tiles; ++t) benchmark::DoNotOptimize(zstd::compress(changed));
  }
}
BENCHMARK(BM_ZstdOfTheChangedBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PackedPatchApply(benchmark::State& state) {
  TerrainProject p = TerrainProject::new_flat(kSide, kSide).value();
  const TerrainProject q = changed_copy(p, true);
  const UndoDiff d = *UndoDiff::compute(p, q);
  for (auto _ : state) benchmark::DoNotOptimize(d.patch->apply(p, (state.iterations() & 1) != 0));
}
BENCHMARK(BM_PackedPatchApply)->Unit(benchmark::kMillisecond);

void BM_DecompressTheSameBuffers(benchmark::State& state) {
  const TerrainProject p = TerrainProject::new_flat(kSide, kSide).value();
  const UndoDiff d = *UndoDiff::compute(p, changed_copy(p, true));
  for (auto _ : state) {
    for (const Bytes& b : d.patch->tiles) benchmark::DoNotOptimize(zstd::decompress(b, 1 << 24));
  }
}
BENCHMARK(BM_DecompressTheSameBuffers)->Unit(benchmark::kMillisecond);

void BM_PagedStroke(benchmark::State& state) {
  test::TempDir dir;
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  TerrainProject p = TerrainProject::new_flat_auto(kSide, kSide, uint64_t{256} << 20).value().project;
  const brush::Brush brush = brush::default_brushes()[0];
  std::vector<CellWeight> scratch;
  auto dab_at = [](int d, std::mt19937& rng) {
    return std::pair<int64_t, int64_t>{1000 + d, 1000 + static_cast<int64_t>(rng() % 40)};
  };
  {
    // The stroke's tiles made once, untimed: a stroke paints on tiles the view already loaded.
    std::mt19937 rng(4);
    for (int d = 0; d < 2000; ++d) {
      const auto [x, z] = dab_at(d, rng);
      brush_ops::brush_cells(p, scratch, x, z, 12, brush, {}, 0.0f);
      benchmark::DoNotOptimize(brush_ops::raise_scratch(p, scratch, 0.5f));
    }
  }
  for (auto _ : state) {
    UndoRedo undo(100, 268435456);
    if (state.range(0) != 0) undo.begin_sparse(SparseTarget::heights());
    std::mt19937 rng(4);
    for (int d = 0; d < 2000; ++d) {
      const auto [x, z] = dab_at(d, rng);
      brush_ops::brush_cells(p, scratch, x, z, 12, brush, {}, 0.0f);
      undo.capture_scratch(p, scratch);
      benchmark::DoNotOptimize(brush_ops::raise_scratch(p, scratch, 0.5f));
      undo.record_rect(static_cast<uint64_t>(x - 12), static_cast<uint64_t>(z - 12), static_cast<uint64_t>(x + 12),
                       static_cast<uint64_t>(z + 12));
    }
    benchmark::DoNotOptimize(undo.end_stroke(p));
  }
}
BENCHMARK(BM_PagedStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_Harmonic(benchmark::State& state) {
  const size_t w = static_cast<size_t>(state.range(0)), h = static_cast<size_t>(state.range(1));
  std::vector<uint8_t> mask(w * h, 1), fixed(w * h, 0);
  std::vector<float> values(w * h, 0.0f);
  for (size_t i = 0; i < w; ++i) fixed[i] = 1, values[i] = 10.0f;
  for (auto _ : state) benchmark::DoNotOptimize(harmonic(w, h, mask, fixed, values));
}
BENCHMARK(BM_Harmonic)->Args({512, 512})->Args({1, 1000})->Unit(benchmark::kMillisecond);

void BM_MergePaste(benchmark::State& state) {
  TerrainProject p = TerrainProject::new_flat(2048, 2048).value();
  const ClipboardData d =
      ClipboardData::snapshot(p, 0, 0, 1023, 1023, std::vector{ClipboardEntry{ClipboardEntry::All{}}}, nullptr);
  PasteTransform t;
  t.center_x = t.center_z = 1024.0f;
  for (auto _ : state) ClipboardData::apply(d, p, t, HeightBlend::Merge, nullptr);
}
BENCHMARK(BM_MergePaste)->Unit(benchmark::kMillisecond);

}  // namespace
