// The map API's speed from a script beside the same work in C++, in the same run:
//   - the raise_all example script on 1024², 2048² and 4096² maps, beside a plain C++ pass over
//     the same cells (target: the script within 10× of it), and beside the same pass making one
//     call per cell under a lock, as a script's map functions once did;
//   - neighbor_count of a 4096² grid called from a script, beside a plain eight-neighbour loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "scripting/script_engine.hpp"

namespace {

using namespace quarrend;
using namespace quarrend::scripting;

std::string read_script(const char* name) {
  std::ifstream in(std::string(QUARREND_SOURCE_DATA) + "/scripts/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ScriptHost quiet_host() {
  ScriptHost host = ScriptHost::standard();
  host.log = [](std::string_view) {};
  return host;
}

core::TerrainProject flat(uint64_t side) {
  core::TerrainProject p = core::TerrainProject::new_flat(side, side).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 64.0f);
  return p;
}

// Runs `source` on the project and takes the changed project back for the next iteration; false
// (with the benchmark marked failed) when the run fails.
bool run_once(benchmark::State& state, const std::string& source, std::optional<core::TerrainProject>& project,
              const ScriptRunInputs& inputs, const ScriptHost& host) {
  ScriptEvent e = ScriptEngine::run_in_thread(source, std::move(*project), std::make_shared<api::ScriptProgress>(), inputs, host);
  auto* ok = std::get_if<ScriptSuccess>(&e);
  if (!ok) {
    state.SkipWithError(std::get<ScriptFailure>(e).error.c_str());
    return false;
  }
  project.emplace(std::move(ok->project));
  return true;
}

void BM_ScriptRaiseAll(benchmark::State& state) {
  const uint64_t side = static_cast<uint64_t>(state.range(0));
  ScriptEngine engine = ScriptEngine::make(quiet_host());
  LoadedScript script = engine.load_source("raise_all.rhai", read_script("raise_all.rhai"));
  if (script.error) {
    state.SkipWithError(script.error->c_str());
    return;
  }
  ScriptRunInputs inputs{script.params, script.values, nullptr, 0, nullptr, false};
  std::optional<core::TerrainProject> project(flat(side));
  const ScriptHost host = quiet_host();
  for (auto _ : state) {
    if (!run_once(state, script.source, project, inputs, host)) return;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * side * side));
}
BENCHMARK(BM_ScriptRaiseAll)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// One cell's raise as the script's add_height does it: outside the map nothing, a NaN nothing,
// the result clamped to the project's height limits.
[[gnu::always_inline]] inline void raise_cell(core::TerrainProject& p, int64_t x, int64_t z, float d) {
  if (x < 0 || z < 0 || static_cast<uint64_t>(x) >= p.width || static_cast<uint64_t>(z) >= p.depth) return;
  const uint64_t i = static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * p.width;
  const float v = p.height_at(i) + d;
  if (v != v) return;
  p.set_height_at(i, std::min(static_cast<float>(p.max_height), std::max(static_cast<float>(p.min_height), v)));
}

// The floor: the pass a C++ developer would write over the project the pass owns.
void BM_CppRaiseAll(benchmark::State& state) {
  const uint64_t side = static_cast<uint64_t>(state.range(0));
  core::TerrainProject p = flat(side);
  for (auto _ : state) {
    for (int64_t z = 0; z < static_cast<int64_t>(side); ++z) {
      for (int64_t x = 0; x < static_cast<int64_t>(side); ++x) raise_cell(p, x, z, 8.0f);
    }
    benchmark::DoNotOptimize(&p);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * side * side));
}
BENCHMARK(BM_CppRaiseAll)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same cells, one out-of-line call per cell under the project lock.
[[gnu::noinline]] void add_height_call(api::SharedProject& shared, int64_t x, int64_t z, float d) {
  std::lock_guard lock(shared.mutex);
  raise_cell(shared.project, x, z, d);
}

void BM_CppLockedCallsRaiseAll(benchmark::State& state) {
  const uint64_t side = static_cast<uint64_t>(state.range(0));
  api::SharedProject shared(flat(side));
  for (auto _ : state) {
    for (int64_t z = 0; z < static_cast<int64_t>(side); ++z) {
      for (int64_t x = 0; x < static_cast<int64_t>(side); ++x) add_height_call(shared, x, z, 8.0f);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * side * side));
}
BENCHMARK(BM_CppLockedCallsRaiseAll)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

std::shared_ptr<const std::vector<float>> random_cells(uint64_t side) {
  auto g = std::make_shared<std::vector<float>>(side * side);
  uint32_t s = 83;
  for (float& v : *g) {
    s = s * 1664525u + 1013904223u;
    v = (s >> 31) ? 1.0f : 0.0f;
  }
  return g;
}

void BM_ScriptNeighborCount4096(benchmark::State& state) {
  const uint64_t side = 4096;
  ScriptRunInputs inputs;
  inputs.params = {ParamSpec{"g", "g", param_kind::Map2d{}}};
  inputs.values = {param_value::Map2d{random_cells(side)}};
  std::optional<core::TerrainProject> project(flat(side));
  const ScriptHost host = quiet_host();
  const std::string source = "fn apply(map, p) { let counts = p.g.neighbor_count(0.5); }";
  for (auto _ : state) {
    if (!run_once(state, source, project, inputs, host)) return;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * side * side));
}
BENCHMARK(BM_ScriptNeighborCount4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CppNeighborCount4096(benchmark::State& state) {
  const int64_t side = 4096;
  const auto cells = random_cells(static_cast<uint64_t>(side));
  for (auto _ : state) {
    std::vector<float> out(cells->size());
    for (int64_t z = 0; z < side; ++z) {
      for (int64_t x = 0; x < side; ++x) {
        int n = 0;
        for (int64_t dz = -1; dz <= 1; ++dz) {
          for (int64_t dx = -1; dx <= 1; ++dx) {
            const int64_t nx = x + dx, nz = z + dz;
            if ((dx == 0 && dz == 0) || nx < 0 || nz < 0 || nx >= side || nz >= side) continue;
            n += (*cells)[static_cast<size_t>(nx + nz * side)] >= 0.5f;
          }
        }
        out[static_cast<size_t>(x + z * side)] = static_cast<float>(n);
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * side * side));
}
BENCHMARK(BM_CppNeighborCount4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
