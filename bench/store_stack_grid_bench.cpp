// Point reads and writes of a layer-stack grid whose blocks are all in one form, so that each
// form's cost shows on its own. Items are single-cell operations.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/store/stack_grid.hpp"

namespace {

using quarrend::core::Block;
using quarrend::core::LayerStack;
using quarrend::core::StackGrid;

constexpr uint32_t kSide = 1024;
constexpr size_t kProbeCount = 1 << 14;

enum FormArg : int64_t { kEmpty = 0, kFew = 1, kDense = 2, kUniform = 3 };
const char* const kFormNames[] = {"empty", "few", "dense", "uniform"};

// A 1024 × 1024 grid with every block in the asked form: few = 16 occupied cells per block,
// dense = every other cell, uniform = every cell the same two-instance stack.
StackGrid grid_in_form(int64_t form) {
  StackGrid g;
  g.fit(kSide, kSide);
  for (uint32_t z = 0; z < kSide; ++z) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const uint32_t c = x + z * kSide;
      const uint32_t i = (z % 16) * 16 + x % 16;
      switch (form) {
        case kEmpty: break;
        case kFew:
          if (i % 16 == 0) g.add_layer(c, 1, 200);
          break;
        case kDense:
          if (i % 2 == 0) g.insert(c, LayerStack{{1, 200}, {static_cast<uint8_t>(2 + x % 3), 90}});
          break;
        case kUniform: g.insert(c, LayerStack{{1, 200}, {3, 90}}); break;
      }
    }
  }
  if (form == kEmpty) {
    g.add_layer(0, 1, 1);  // allocate the blocks, then empty the one written
    g.remove_layer(0, 1);
  }
  g.compact_uniform();
  return g;
}

std::vector<uint32_t> probes(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> cells(kProbeCount);
  for (uint32_t& c : cells) c = rng() % (kSide * kSide);
  return cells;
}

void BM_StackGridRead(benchmark::State& state) {
  const StackGrid g = grid_in_form(state.range(0));
  const std::vector<uint32_t> cells = probes(1);
  size_t k = 0;
  for (auto _ : state) {
    auto s = g.get(cells[k++ & (kProbeCount - 1)]);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetLabel(kFormNames[state.range(0)]);
}
BENCHMARK(BM_StackGridRead)->DenseRange(kEmpty, kUniform);

// Writes that leave every block in its form: empty = a stack set then cleared (two writes, each
// counted), few = raising the alpha of an occupied cell, dense = adding a layer anywhere,
// uniform = re-adding the shared layer at a lower alpha (the stack stays the same).
void BM_StackGridWrite(benchmark::State& state) {
  const int64_t form = state.range(0);
  StackGrid g = grid_in_form(form);
  std::vector<uint32_t> cells = probes(2);
  if (form == kFew) {
    for (uint32_t& c : cells) c -= (c % kSide) % 16;  // column 0 of a block row: occupied
  }
  size_t k = 0;
  int64_t ops = 0;
  for (auto _ : state) {
    const uint32_t c = cells[k++ & (kProbeCount - 1)];
    switch (form) {
      case kEmpty:
        g.add_layer(c, 4, 10);
        g.remove_layer(c, 4);
        ops += 2;
        break;
      case kFew: g.add_layer(c, 1, static_cast<uint8_t>(k)); ++ops; break;
      case kDense: g.add_layer(c, static_cast<uint8_t>(1 + k % 5), 100); ++ops; break;
      case kUniform: g.add_layer(c, 1, 100); ++ops; break;
    }
  }
  const Block::Form expect[] = {Block::Form::Empty, Block::Form::Few, Block::Form::Dense, Block::Form::Uniform};
  if (form != kDense) {
    for (const Block& b : g.blocks()) {
      if (b.form() != expect[form]) {
        state.SkipWithError("a write changed the form of a block");
        break;
      }
    }
  }
  state.SetItemsProcessed(ops);
  state.SetLabel(kFormNames[form]);
}
BENCHMARK(BM_StackGridWrite)->DenseRange(kEmpty, kUniform);

}  // namespace
