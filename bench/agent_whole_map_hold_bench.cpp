// The longest hold of the interface thread by an agent call over a whole 4096² painted island: a
// "tool_erosion", a "clipboard" paste of the whole map copied, and a "clipboard" move of most of
// it. A call that waits for its editing job is ended as the window's frames end it: each frame
// asks whether the worker is done, takes its end in, and writes one share of a map-write. The
// timed figure (manual time) is the longest of the call itself and those frames; "call_ms" is the
// call alone, "frames" how many frames the job took and "total_s" the time to its answer.
//
// The map is the project file QUARREND_HOLD_MAP names, else /tmp/maps/island4096.quarrend (made
// by tools/make_painted_island), else the island made in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "agent_app.hpp"
#include "core/codec/json_parser.hpp"
#include "io/project_file/project_load.hpp"
#include "painted_island.hpp"

namespace {

using namespace quarrend;
using Clock = std::chrono::steady_clock;
using core::json::Value;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const core::TerrainProject& island() {
  static const core::TerrainProject map = [] {
    const char* named = std::getenv("QUARREND_HOLD_MAP");
    const std::filesystem::path path = named ? named : "/tmp/maps/island4096.quarrend";
    if (std::filesystem::exists(path)) {
      if (Result<io::LoadedProject> loaded = io::load_project(path, nullptr)) return std::move(loaded->project);
    }
    return bench::island_project(4096);
  }();
  return map;
}

struct Hold {
  double longest_ms = 0.0;
  double call_ms = 0.0;
  int frames = 0;
  double total_s = 0.0;
  bool ok = false;
};

// Runs the call as the agent's step runs it and its job as the frames end it, timing each slice.
Hold held_by(app::QuarrendApp& app, const std::string& tool, const Value& args) {
  Hold out;
  const Clock::time_point start = Clock::now();
  app::McpOutcome outcome = app.exec_mcp_tool(tool, args);
  out.call_ms = ms_since(start);
  out.longest_ms = out.call_ms;
  if (std::holds_alternative<app::McpDeferred>(outcome) && app.agent_calls.editing) {
    std::optional<app::McpReply> reply;
    while (!reply || app.jobs.map_write) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const Clock::time_point frame = Clock::now();
      if (!reply && app.agent_calls.editing->finished()) reply = app.agent_calls.editing->finish();
      if (app.jobs.map_write) (void)app::step_map_write(app);
      if (!reply && !app.jobs.map_write && app.agent_calls.editing->finished()) reply = app.agent_calls.editing->finish();
      out.longest_ms = std::max(out.longest_ms, ms_since(frame));
      ++out.frames;
    }
    app.agent_calls.editing.reset();
    outcome = std::move(*reply);
  }
  out.total_s = ms_since(start) / 1000.0;
  const auto* reply = std::get_if<app::McpReply>(&outcome);
  out.ok = reply && !std::holds_alternative<std::string>(*reply);
  return out;
}

enum class Call { Erosion, Paste, Move };

void BM_AgentWholeMapHold(benchmark::State& state) {
  bench::AgentApp s;
  const Call call = static_cast<Call>(state.range(0));
  Hold last;
  for (auto _ : state) {
    s.app->replace_project(std::make_shared<core::TerrainProject>(island().clone().value()));
    s.app->undo.clear();
    std::string tool = "clipboard";
    Value args;
    switch (call) {
      case Call::Erosion:
        tool = "tool_erosion";
        args = core::json::parse(R"({"strength": 0.5})").value();
        break;
      case Call::Paste:
        if (!bench::call_ok(state, *s.app, "clipboard", core::json::parse(R"({"action": "copy"})").value())) return;
        args = core::json::parse(R"({"action": "paste", "x": 0, "z": 0, "height_mode": "additive", "lift": 3})").value();
        break;
      case Call::Move:
        args = core::json::parse(R"({"action": "move", "x0": 0, "z0": 0, "x1": 3583, "z1": 3583, "x": 512, "z": 512})").value();
        break;
    }
    last = held_by(*s.app, tool, args);
    if (!last.ok) return state.SkipWithError((tool + " failed").c_str());
    state.SetIterationTime(last.longest_ms / 1000.0);
  }
  state.counters["call_ms"] = last.call_ms;
  state.counters["frames"] = last.frames;
  state.counters["total_s"] = last.total_s;
}
BENCHMARK(BM_AgentWholeMapHold)
    ->ArgName("erosion0_paste1_move2")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
