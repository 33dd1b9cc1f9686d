// Whole-map agent edits on big maps, through the application as an agent or a user meets them:
// "tool_paint_global" of a material over a 16384² map, dense and paged (each call changes every
// cell, the material alternating, and pushes its undo step), with the resident memory the
// process peaked at beside the map's own planes; and the undo of a radius-2000 "tool_sculpt"
// raise stroke across a paged 65536² map (the window's undo: the step written back, the changed
// area marked for the views, the height range refreshed), beside the stroke itself; and the
// window's undo of a whole-map paint, on 16384² dense and paged maps and a paged 65536² map, with
// the longest stretch the interface thread spends in one call of it (the press, each share of the
// write a frame makes, the share that ends it and takes the step in) beside the undo's whole time.
//
// The peak is the process's VmHWM after the run, as a memory group would count it: run one
// benchmark per process (--benchmark_filter) to read it for that benchmark alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include "agent_app.hpp"
#include "app/kit/shell/map_write.hpp"
#include "app/quarrend_app.hpp"
#include "core/codec/json_parser.hpp"
#include "support/resident_memory.hpp"

namespace {

using namespace quarrend;
using core::json::Value;

constexpr uint64_t kMiB = uint64_t{1} << 20;

struct Setup : bench::AgentApp {

  // A flat side² map, paged under `budget` bytes of tiles when `paged`.
  void project(uint64_t side, bool paged, uint64_t budget) {
    core::TerrainProject p = paged ? core::TerrainProject::new_flat_auto(side, side, budget).value().project
                                   : core::TerrainProject::new_flat(side, side).value();
    app->replace_project(std::make_shared<core::TerrainProject>(std::move(p)));
    app->undo.clear();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

Value args_of(std::string_view text) { return core::json::parse(text).value(); }

bool run(benchmark::State& state, Setup& s, const std::string& tool, const Value& args) {
  return bench::call_ok(state, *s.app, tool, args);
}

void report_peak(benchmark::State& state) {
  state.counters["peak_MiB"] = static_cast<double>(test::resident_memory().peak / kMiB);
}

// Arg: 0 dense, 1 paged under a 1 GiB budget (the planes take 2.25 GiB).
void BM_ToolPaintGlobal16384(benchmark::State& state) {
  Setup& s = setup();
  s.project(16384, state.range(0) != 0, 1024 * kMiB);
  const Value one = args_of(R"({"target": {"kind": "material", "id": 1}})");
  const Value two = args_of(R"({"target": {"kind": "material", "id": 2}})");
  bool flip = false;
  for (auto _ : state) {
    if (!run(state, s, "tool_paint_global", flip ? one : two)) break;
    flip = !flip;
  }
  report_peak(state);
  s.app->undo.clear();
  state.SetItemsProcessed(state.iterations() * 16384 * 16384);
}
BENCHMARK(BM_ToolPaintGlobal16384)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

// The interface thread's calls of one press: the longest, the last (the share that ends the write
// and takes the step in) and how many.
struct Calls {
  std::chrono::nanoseconds longest{0};
  std::chrono::nanoseconds last{0};
  uint64_t count = 0;
};

// Runs `press` and then the shares of the whole-map write it started, as the frames would, back to
// back.
template <class Press>
Calls interface_calls(Setup& s, Press&& press) {
  using Clock = std::chrono::steady_clock;
  Calls out;
  const auto timed = [&](auto&& call) {
    const Clock::time_point start = Clock::now();
    call();
    out.last = Clock::now() - start;
    out.longest = std::max(out.longest, out.last);
    ++out.count;
  };
  timed(press);
  while (s.app->jobs.map_write) timed([&] { (void)app::step_map_write(*s.app); });
  return out;
}

// Times the window's undo of the newest step to its end, the redo between runs not timed, then
// drops the history. `longest_ms`: the longest single call on the interface thread; `last_ms`: the
// last one's; `calls`: how many frames the undo took.
void time_undo(benchmark::State& state, Setup& s) {
  Calls worst;
  for (auto _ : state) {
    const Calls undo = interface_calls(s, [&] { s.app->undo_step(); });
    if (undo.longest >= worst.longest) worst = undo;
    state.PauseTiming();
    (void)interface_calls(s, [&] { s.app->redo_step(); });
    state.ResumeTiming();
  }
  const auto ms = [](std::chrono::nanoseconds t) { return std::chrono::duration<double, std::milli>(t).count(); };
  state.counters["longest_ms"] = ms(worst.longest);
  state.counters["last_ms"] = ms(worst.last);
  state.counters["calls"] = static_cast<double>(worst.count);
  report_peak(state);
  s.app->undo.clear();
}

// The window's undo of one whole-map paint; the redo between runs is not timed.
// Args: side, 0 dense or 1 paged (under a 1 GiB budget on 16384², 2 GiB on 65536²).
void BM_PaintGlobalUndo(benchmark::State& state) {
  Setup& s = setup();
  const auto side = static_cast<uint64_t>(state.range(0));
  s.project(side, state.range(1) != 0, (side > 16384 ? 2048 : 1024) * kMiB);
  if (!run(state, s, "tool_paint_global", args_of(R"({"target": {"kind": "material", "id": 2}})"))) return;
  time_undo(state, s);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side * side));
}
BENCHMARK(BM_PaintGlobalUndo)->Args({16384, 0})->Args({16384, 1})->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PaintGlobalUndo)->Args({65536, 1})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The trial's stroke: raise, radius 2000, strength 20, spacing 1500, across the map at z 2000.
const Value& stroke() {
  static const Value v = args_of(R"({"mode": "raise", "radius": 2000, "strength": 20, "spacing": 1500,
                                     "path": [{"x": 2000, "z": 2000}, {"x": 63000, "z": 2000}]})");
  return v;
}

void big_stroke_map(Setup& s) {
  static bool made = false;
  if (made) return;
  s.project(65536, true, 2048 * kMiB);
  made = true;
}

// The stroke itself, for scale (each run adds to the last).
void BM_BigStroke65536(benchmark::State& state) {
  Setup& s = setup();
  big_stroke_map(s);
  for (auto _ : state) {
    if (!run(state, s, "tool_sculpt", stroke())) break;
  }
  report_peak(state);
  s.app->undo.clear();
}
BENCHMARK(BM_BigStroke65536)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The window's undo of the stroke; the redo between runs is not timed.
void BM_BigStrokeUndo65536(benchmark::State& state) {
  Setup& s = setup();
  big_stroke_map(s);
  if (!run(state, s, "tool_sculpt", stroke())) return;
  time_undo(state, s);
}
BENCHMARK(BM_BigStrokeUndo65536)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
