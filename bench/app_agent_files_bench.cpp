// The heightmap export tool on a 4096 × 4096 project beside the encoding alone, in the same run:
// the difference is the tool's own cost (reading its arguments and writing the file whole through
// a temporary file).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "app/quarrend_app.hpp"
#include "io/export/heightmap.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;

constexpr uint64_t kSide = 4096;

struct Setup {
  Setup() {
    core::TerrainProject t = core::TerrainProject::new_flat(kSide, kSide).value();
    for (uint64_t z = 0; z < kSide; ++z) {
      for (uint64_t x = 0; x < kSide; ++x) {
        t.set_height_at(x + z * kSide, 64.0f + 40.0f * std::sin(static_cast<float>(x) * 0.01f) *
                                                   std::cos(static_cast<float>(z) * 0.013f));
      }
    }
    app->replace_project(std::make_shared<core::TerrainProject>(std::move(t)));
  }
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  test::HeadlessGui gui;
  test::FakeHost host{gui.textures()};
  std::unique_ptr<app::QuarrendApp> app =
      app::QuarrendApp::make(app::CreationContext{host, std::make_shared<test::FakeServices>(), {"quarrend"}, std::nullopt, nullptr});
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_EncodeProjectHeightmapAlone(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    auto encoded = io::heightmap::encode_project_heightmap(*s.app->project, {.water_as_elevation = false, .normalize = true});
    if (!encoded) state.SkipWithError(encoded.error().to_string().c_str());
    benchmark::DoNotOptimize(encoded);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSide * kSide));
}
BENCHMARK(BM_EncodeProjectHeightmapAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportHeightmapTool(benchmark::State& state) {
  Setup& s = setup();
  core::json::Object args;
  args.insert("path", core::json::Value((s.data.path() / "heights.png").string()));
  const core::json::Value call(std::move(args));
  for (auto _ : state) {
    app::McpOutcome out = s.app->exec_mcp_tool("export_heightmap", call);
    const auto* reply = std::get_if<app::McpReply>(&out);
    if (!reply || std::holds_alternative<std::string>(*reply)) state.SkipWithError("the tool failed");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kSide * kSide));
}
BENCHMARK(BM_ExportHeightmapTool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
