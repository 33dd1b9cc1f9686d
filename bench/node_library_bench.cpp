// The node-group library popup's opening over 500 group files (the scan that reads and parses
// every file, then one frame's filter of the titles) beside listing the folder's names alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/panels/nodes_panel/group_library.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "io/project_file/node_library.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;
namespace fs = std::filesystem;

// A group of six nodes in a frame, about as large as a saved group usually is.
core::NodeGroup group(size_t i) {
  core::NodeGroup g;
  g.title = (i % 3 == 0 ? "Rocks " : "Dunes ") + std::to_string(i);
  core::Frame f;
  f.id = 1;
  f.title = g.title;
  f.size = {600, 300};
  for (uint32_t n = 0; n < 6; ++n) {
    core::Node node;
    node.id = n;
    node.pos = {static_cast<float>(n) * 200.0f, 40.0f};
    node.kind = core::new_node_kind(n % 2 ? core::NodeKindIndex::Slope : core::NodeKindIndex::Invert);
    g.nodes.push_back(node);
    f.members.push_back(n);
  }
  g.frames = {f};
  return g;
}

struct Library {
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  Library() {
    for (size_t i = 0; i < 500; ++i) (void)io::node_library::save_group(group(i));
  }
};

void BM_OpenPopupOver500Groups(benchmark::State& state) {
  Library lib;
  app::nodes_panel::LibraryState s;
  for (auto _ : state) {
    app::nodes_panel::open_library_popup(s);
    benchmark::DoNotOptimize(app::nodes_panel::filter_groups(*s.entries, s.search));
  }
  state.counters["groups"] = static_cast<double>(s.entries->size());
}
BENCHMARK(BM_OpenPopupOver500Groups)->Unit(benchmark::kMillisecond);

void BM_ListFolderOf500Groups(benchmark::State& state) {
  Library lib;
  const fs::path dir = *io::node_library::library_dir();
  for (auto _ : state) {
    std::vector<fs::path> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_ListFolderOf500Groups)->Unit(benchmark::kMillisecond);

}  // namespace
