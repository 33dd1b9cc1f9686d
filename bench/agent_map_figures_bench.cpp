// The agent's whole-map figures, "project_info" (the layer counts only) and "stats" (every cell's
// material, biome, height and water), through the whole tool on a 16384² map held dense and paged,
// and on a paged 65536² map: the sizes where an agent call must not keep the window waiting.
// Both maps carry varied materials and biomes and a raised, flooded patch in a few tiles; on the
// paged maps the other tiles were never written (a new map as the agent makes it).
// Arg: 0 dense 16384², 1 paged 16384², 2 paged 65536². Items are cells. "stats" counts as the
// agent's reading job: its benchmark times the whole count, and the interface thread's share of
// the call (what the window waits for) is timed apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "agent_app.hpp"
#include "app/quarrend_app.hpp"
#include "core/codec/json_parser.hpp"

namespace {

using namespace quarrend;
using core::json::Value;

constexpr uint64_t kPagingBudget = uint64_t{256} << 20;

struct Setup : bench::AgentApp {
  int64_t form = -1;

  void use(int64_t wanted) {
    if (form == wanted) return;
    const uint64_t side = wanted == 2 ? 65536 : 16384;
    core::TerrainProject p = wanted == 0 ? core::TerrainProject::new_flat(side, side).value()
                                         : core::TerrainProject::new_flat_auto(side, side, kPagingBudget).value().project;
    // Four 1024² patches (four tiles each) of varied cells, one near each corner.
    for (uint64_t corner = 0; corner < 4; ++corner) {
      const uint64_t x0 = corner % 2 == 0 ? 1000 : side - 3000;
      const uint64_t z0 = corner / 2 == 0 ? 1000 : side - 3000;
      for (uint64_t z = z0; z < z0 + 1024; ++z) {
        for (uint64_t x = x0; x < x0 + 1024; ++x) {
          const uint64_t i = z * side + x;
          p.set_surface_at(i, static_cast<uint8_t>((x + z) % 6));
          p.set_biome_at(i, static_cast<uint8_t>((x / 64 + z) % 4));
          p.set_height_at(i, static_cast<float>(40 + (x * 7 + z) % 60));
          if ((x + z) % 5 == 0) p.set_tile_water_at(i, 90);
        }
      }
    }
    app->replace_project(std::make_shared<core::TerrainProject>(std::move(p)));
    app->undo.clear();
    form = wanted;
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// The answer of the agent's reading job the call started, once its worker has ended; any other
// outcome as it came.
app::McpOutcome finished(app::QuarrendApp& app, app::McpOutcome outcome) {
  const auto* deferred = std::get_if<app::McpDeferred>(&outcome);
  if (deferred == nullptr || deferred->kind != app::McpJob::Stats || !app.agent_calls.reading) return outcome;
  while (!app.agent_calls.reading->finished()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  app::JobOutcome<app::McpReply> out = app.agent_calls.reading->join();
  app.agent_calls.reading.reset();
  if (auto* reply = std::get_if<app::McpReply>(&out)) return std::move(*reply);
  return app::McpReply(app::outcome_error_text(out));
}

// `interface_only`: only the call on the interface thread is timed (what the window waits for),
// not the job it starts.
void run_tool(benchmark::State& state, const char* tool, bool interface_only = false) {
  Setup& s = setup();
  s.use(state.range(0));
  const Value none = core::json::parse("{}").value();
  app::McpOutcome last;
  for (auto _ : state) {
    last = s.app->exec_mcp_tool(tool, none);
    if (interface_only) state.PauseTiming();
    last = finished(*s.app, std::move(last));
    if (interface_only) state.ResumeTiming();
    benchmark::DoNotOptimize(last);
  }
  // The answer is checked once: a reply, not an error or a deferral.
  const auto* reply = std::get_if<app::McpReply>(&last);
  if (reply == nullptr || std::holds_alternative<std::string>(*reply)) {
    state.SkipWithError(reply ? std::get<std::string>(*reply).c_str() : "deferred");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.app->project->cells()));
}

void BM_ProjectInfo(benchmark::State& state) { run_tool(state, "project_info"); }
BENCHMARK(BM_ProjectInfo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The whole count, from the call to its answer.
void BM_Stats(benchmark::State& state) { run_tool(state, "stats"); }
BENCHMARK(BM_Stats)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The interface thread's share of a stats call: the count runs as a job meanwhile.
void BM_StatsInterfaceThread(benchmark::State& state) { run_tool(state, "stats", true); }
BENCHMARK(BM_StatsInterfaceThread)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
