// The layout text that the dialog host builds every frame: the default arrangement, laid out at
// 1600 x 900 and with a detached panel, serialized by our record writer, against nlohmann's dump
// of an equal value tree in the same run.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "app/kit/dock/dock_view.hpp"
#include "app/kit/dock/layout_file.hpp"

namespace {

using namespace quarrend::app;

struct Arrangement {
  Arrangement() {
    dock = dock::default_dock_layout();
    dock::lay_out(dock.main_tree(), dock::Rect{{0, 20}, {1600, 880}}, 26.0f);
    ejected.push_back(dock::EjectedEntry{dock::Tab::MiniMap, 0, 14, 0});
  }
  dock::DockState dock;
  std::vector<dock::EjectedEntry> ejected;
};

// The same document as a nlohmann tree (objects keep insertion order so the text is equal).
nlohmann::ordered_json to_nlohmann(const std::string& text) { return nlohmann::ordered_json::parse(text); }

void BM_LayoutTextOfTheDefaultArrangement(benchmark::State& state) {
  const Arrangement a;
  for (auto _ : state) {
    dock::DockState copy = a.dock;
    std::string text = dock::layout_text(copy, a.ejected);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_LayoutTextOfTheDefaultArrangement);

// The text alone, without the copy of the dock state that the frame makes first.
void BM_LayoutTextWithoutTheCopy(benchmark::State& state) {
  const Arrangement a;
  for (auto _ : state) {
    std::string text = dock::layout_text(a.dock, a.ejected);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_LayoutTextWithoutTheCopy);

void BM_NlohmannDumpOfAnEqualTree(benchmark::State& state) {
  const Arrangement a;
  const nlohmann::ordered_json tree = to_nlohmann(dock::layout_text(a.dock, a.ejected));
  for (auto _ : state) {
    std::string text = tree.dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_NlohmannDumpOfAnEqualTree);

}  // namespace
