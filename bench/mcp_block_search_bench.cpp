// The agent's block search with a target colour over every built-in block id (filters, smooth
// variants, lines, the stable sort and the page), beside the bare work of computing the same
// CIELAB distances and sorting them in a plain loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <compare>

#include "core/codec/json_parser.hpp"
#include "core/color/lab.hpp"
#include "io/block_sources/block_sources.hpp"
#include "mcp/app/blocks.hpp"
#include "render/block_provider.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;

// The built-in source alone, under a fresh data folder; the provider's lists are filled once.
struct BuiltIn {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  render::DiskBlockProvider provider;
  BuiltIn() {
    io::block_sources::set_stack({});
    (void)provider.all_ids();
    (void)provider.block_colors();
  }
};

BuiltIn& built_in() {
  static BuiltIn b;
  return b;
}

void BM_BlockSearchByColourOverEveryId(benchmark::State& state) {
  BuiltIn& b = built_in();
  const core::json::Value args = *core::json::parse(R"({"color": [200, 40, 40], "full": false, "page_size": 500})");
  const mcp::blocks::SearchQuery query = mcp::blocks::read_search(args);
  for (auto _ : state) benchmark::DoNotOptimize(mcp::blocks::search(query, b.provider));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.provider.all_ids().size()));
}
BENCHMARK(BM_BlockSearchByColourOverEveryId)->Unit(benchmark::kMicrosecond);

// The floor: one distance per coloured block, sorted the same way, nothing else.
void BM_PlainDistancesSorted(benchmark::State& state) {
  BuiltIn& b = built_in();
  const core::color::Lab target = core::color::srgb_to_lab(200, 40, 40);
  const render::block_textures::BlockColors colours = b.provider.block_colors();
  std::vector<std::pair<double, size_t>> keys(colours.size());
  for (auto _ : state) {
    for (size_t i = 0; i < colours.size(); ++i) {
      const auto& lab = colours[i].second;
      const double dl = target.l - lab[0], da = target.a - lab[1], db = target.b - lab[2];
      keys[i] = {std::sqrt(dl * dl + da * da + db * db), i};
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& x, const auto& y) { return std::strong_order(x.first, y.first) < 0; });
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(colours.size()));
}
BENCHMARK(BM_PlainDistancesSorted)->Unit(benchmark::kMicrosecond);

}  // namespace
