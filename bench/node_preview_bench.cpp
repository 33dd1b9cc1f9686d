// The live preview's per-frame costs: the change key of a 300-node graph (inputs, output
// fingerprint, key) beside hashing the graph's JSON text; the sink overlay of a 4096² grid beside
// one pass over its masks; and the input refresh of 20 unchanged picture files beside 20 stat
// calls. The first of each pair should stay within a small factor of the second.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include "app/panels/nodes_panel/running/preview.hpp"
#include "app/panels/nodes_panel/running/preview_worker.hpp"
#include "app/kit/shell/graph_inputs.hpp"
#include "core/codec/record_fixed.hpp"
#include "io/image/png.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;

// 100 chains Altitude → Preview → ApplyMaterial: 300 nodes.
core::NodeGraph chain_graph() {
  core::NodeGraph g;
  for (int i = 0; i < 100; ++i) {
    core::Node n;
    n.kind = core::kinds::Altitude{static_cast<int16_t>(i), static_cast<int16_t>(i + 50)};
    const uint32_t a = g.add_node_copy(n, {0, 0}).value();
    n.kind = core::kinds::Preview{};
    const uint32_t p = g.add_node_copy(n, {0, 0}).value();
    n.kind = core::kinds::ApplyMaterial{1};
    const uint32_t s = g.add_node_copy(n, {0, 0}).value();
    g.connections.push_back({a, 0, p, 0});
    g.connections.push_back({p, 0, s, 0});
  }
  return g;
}

void BM_PreviewTriggerKey(benchmark::State& state) {
  const core::NodeGraph g = chain_graph();
  core::FingerprintInputs in;
  in.width = in.depth = 4096;
  in.step = 4;
  for (auto _ : state) {
    benchmark::DoNotOptimize(app::nodes_panel::preview_key(true, g.output_fingerprint(in)));
  }
}
BENCHMARK(BM_PreviewTriggerKey);

void BM_GraphJsonHash(benchmark::State& state) {
  const core::NodeGraph g = chain_graph();
  for (auto _ : state) {
    const std::string text = g.serialize();
    core::rec::Fnv1a h;
    h.raw(ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    benchmark::DoNotOptimize(h.value());
  }
}
BENCHMARK(BM_GraphJsonHash);

std::vector<core::EvalSink> overlay_sinks(uint32_t side) {
  std::vector<core::EvalSink> sinks(3);
  for (size_t k = 0; k < sinks.size(); ++k) {
    core::NodeValue::Mask mask(size_t{side} * side);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = ((i >> k) & 1) != 0;
    sinks[k].mask = std::move(mask);
    sinks[k].color = {static_cast<uint8_t>(80 * k), 120, 200};
  }
  return sinks;
}

void BM_OverlayImage4096(benchmark::State& state) {
  const std::vector<core::EvalSink> sinks = overlay_sinks(4096);
  for (auto _ : state) benchmark::DoNotOptimize(app::nodes_panel::build_overlay_image(sinks, 4096, 4096));
}
BENCHMARK(BM_OverlayImage4096)->Unit(benchmark::kMillisecond);

void BM_OverlayMaskPass4096(benchmark::State& state) {
  const std::vector<core::EvalSink> sinks = overlay_sinks(4096);
  for (auto _ : state) {
    uint64_t set = 0;
    for (const core::EvalSink& s : sinks) {
      for (uint8_t m : s.mask) set += m;
    }
    benchmark::DoNotOptimize(set);
  }
}
BENCHMARK(BM_OverlayMaskPass4096)->Unit(benchmark::kMillisecond);

struct Pictures {
  test::TempDir dir;
  core::NodeGraph graph;
  std::vector<std::string> paths;
  Pictures() {
    std::vector<uint8_t> rgb(256 * 256 * 3, 90);
    for (int i = 0; i < 20; ++i) {
      const std::string path = (dir / ("p" + std::to_string(i) + ".png")).string();
      (void)io::image::write_png_rgb8(path, 256, 256, rgb);
      core::Node n;
      n.kind = core::kinds::ImageInput{path};
      graph.add_node_copy(n, {0, 0});
      paths.push_back(path);
    }
  }
};

void BM_ImageInputsUnchanged(benchmark::State& state) {
  Pictures pics;
  app::NodeImageCache cache;
  benchmark::DoNotOptimize(app::images_for_nodes(pics.graph, cache));  // decoded once here
  for (auto _ : state) benchmark::DoNotOptimize(app::images_for_nodes(pics.graph, cache));
}
BENCHMARK(BM_ImageInputsUnchanged);

void BM_TwentyStats(benchmark::State& state) {
  Pictures pics;
  for (auto _ : state) {
    for (const std::string& p : pics.paths) {
      struct stat st {};
      benchmark::DoNotOptimize(::stat(p.c_str(), &st));
    }
  }
}
BENCHMARK(BM_TwentyStats);

}  // namespace
