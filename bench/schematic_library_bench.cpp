// The schematics library's frame at 2,000 entries: one frame of the window over a folder listing
// of 2,000 (the search over every display name and the layout of every shown tile, thumbnails
// already tried) beside lower-casing the 2,000 display names alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/windows/schematic_library/model.hpp"
#include "app/windows/schematic_library/window.hpp"
#include "support/gui_harness.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::app;
namespace fs = std::filesystem;
namespace sl = app::schematic_library;

sl::SchematicLibraryState listing(size_t n) {
  sl::SchematicLibraryState s;
  s.open = true;
  const char* exts[] = {".schem", ".bp", ".litematic"};
  for (size_t i = 0; i < n; ++i) {
    const std::string stem = (i % 4 == 0 ? "Oak Tree " : "Birch Bush ") + std::to_string(i);
    const fs::path path = fs::path("/library") / (stem + exts[i % 3]);
    s.entries.push_back({stem, path, 0, false});
    s.thumbs.emplace(path, std::nullopt);
  }
  return s;
}

void BM_LibraryFrame2000(benchmark::State& state) {
  test::HeadlessGui gui;
  AppContext ctx;
  sl::SchematicLibraryState lib = listing(2000);
  lib.search = state.range(0) ? "TREE" : "";
  bool picking = false;
  sl::LibraryDeps d{ctx, lib, picking};
  for (auto _ : state) {
    gui.new_frame();
    sl::draw_library_window(d, {});
    gui.end_frame();
  }
}
BENCHMARK(BM_LibraryFrame2000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LowerNames2000(benchmark::State& state) {
  const sl::SchematicLibraryState lib = listing(2000);
  for (auto _ : state) {
    std::vector<std::string> names;
    names.reserve(lib.entries.size());
    for (const sl::LibraryEntry& e : lib.entries) names.push_back(sl::lower(sl::display_name(e)));
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_LowerNames2000)->Unit(benchmark::kMicrosecond);

}  // namespace
