// The agent's terrain tools beside the work they wrap: "tool_paint_global" of a material over the
// whole map (painted tile by tile, its undo step packed as it goes) beside the paint that lists
// every changed cell, and a stroke path with symmetry on turned into dabs beside a plain loop
// computing the same symmetry images; a big "tool_sculpt" raise dab through the whole tool.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "agent_app.hpp"
#include "app/agent/door/door.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/codec/json_parser.hpp"
#include "core/edit/global_ops.hpp"
#include "mcp/app/targets.hpp"

namespace {

using namespace quarrend;
using core::json::Value;

// The tools installed as the program installs them: without them every call answers "Unknown tool".
struct Setup : bench::AgentApp {
  void square_project(uint64_t side) {
    if (app->project->width == side && app->project->depth == side) return;
    app->replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(side, side).value()));
    app->undo.clear();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

Value args_of(std::string_view text) { return core::json::parse(text).value(); }

// Every call changes every cell: the material alternates.
void BM_ToolPaintGlobalMaterial(benchmark::State& state) {
  Setup& s = setup();
  s.square_project(static_cast<uint64_t>(state.range(0)));
  const Value one = args_of(R"({"target": {"kind": "material", "id": 1}})");
  const Value two = args_of(R"({"target": {"kind": "material", "id": 2}})");
  bool flip = false;
  for (auto _ : state) {
    if (!bench::call_ok(state, *s.app, "tool_paint_global", flip ? one : two)) break;
    flip = !flip;
  }
  s.app->undo.clear();
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ToolPaintGlobalMaterial)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_ApplyGlobalPaintAlone(benchmark::State& state) {
  Setup& s = setup();
  s.square_project(static_cast<uint64_t>(state.range(0)));
  core::TerrainProject& p = *s.app->project_mut();
  bool flip = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(core::global_ops::apply_global_paint(p, flip ? 1 : 2, {}));
    flip = !flip;
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ApplyGlobalPaintAlone)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(4);

// One "tool_sculpt" raise dab of strength 20 on a flat 16384² map through the whole tool (the
// tile capture, the dab, the undo step, the refresh), radius 500 and 2000; the raise alone is
// BM_BigRaiseDabWalked and its floor BM_BigPlainDabLoop in the brush edits' benchmark.
void BM_ToolSculptRaiseDab(benchmark::State& state) {
  Setup& s = setup();
  s.app->tools.symmetry = app::SymmetryState{};
  s.square_project(16384);
  const std::string radius = std::to_string(state.range(0));
  const Value up = args_of(R"({"mode": "raise", "strength": 20, "radius": )" + radius + R"(, "path": [{"x": 6000, "z": 6000}]})");
  const Value down = args_of(R"({"mode": "raise", "strength": -20, "radius": )" + radius + R"(, "path": [{"x": 6000, "z": 6000}]})");
  bool flip = false;
  for (auto _ : state) {
    if (!bench::call_ok(state, *s.app, "tool_sculpt", flip ? down : up)) break;
    flip = !flip;
  }
  s.app->undo.clear();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToolSculptRaiseDab)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 points along a diagonal, each repeated at eight rotated copies.
constexpr int64_t kPathPoints = 10'000;

void symmetric_setup(Setup& s) {
  s.square_project(2048);
  s.app->tools.symmetry = app::SymmetryState{};
  s.app->tools.symmetry.centre = std::pair<int64_t, int64_t>{1024, 1024};
  s.app->tools.symmetry.copies = 8;
}

void BM_PathWithSymmetry(benchmark::State& state) {
  Setup& s = setup();
  symmetric_setup(s);
  core::json::Array points;
  for (int64_t i = 0; i < kPathPoints; ++i) {
    core::json::Object point;
    point.insert("x", Value(500 + i % 1000));
    point.insert("z", Value(500 + i / 10));
    points.push_back(Value(std::move(point)));
  }
  core::json::Object args;
  args.insert("path", Value(std::move(points)));
  args.insert("rotation", Value(15));
  const Value call(std::move(args));
  const app::AgentDoor door = s.app->agent_door();
  for (auto _ : state) benchmark::DoNotOptimize(quarrend::mcp::read_path(door, call));
  state.SetItemsProcessed(state.iterations() * kPathPoints);
}
BENCHMARK(BM_PathWithSymmetry)->Unit(benchmark::kMicrosecond);

void BM_SymmetryImagesLoop(benchmark::State& state) {
  Setup& s = setup();
  symmetric_setup(s);
  const app::SymmetryState& symmetry = s.app->tools.symmetry;
  for (auto _ : state) {
    std::vector<app::SymmetryImage> all;
    for (int64_t i = 0; i < kPathPoints; ++i) {
      for (const app::SymmetryImage& image : symmetry.images(500 + i % 1000, 500 + i / 10, 15.0f)) all.push_back(image);
    }
    benchmark::DoNotOptimize(all);
  }
  state.SetItemsProcessed(state.iterations() * kPathPoints);
}
BENCHMARK(BM_SymmetryImagesLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
