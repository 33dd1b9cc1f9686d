// The longest hold of the interface thread by an agent's "project_open" of a big map: the call
// comes through the agent's channel and the window's frames run until it is answered, each frame
// timed; the timed figure (manual time) is the longest frame. "answer_s" is the time to the answer,
// "frames" how many frames it took, "first_ms" the frame that took the call.
//
// The same for an agent's "project_save" of the opened map: saved under a new path (a Save As)
// and, after a change, saved again in place, each call answered while the frames run. The timed
// figure is the longest frame of both saves; "save_as_ms" and "save_ms" are each save's longest
// frame, "save_as_s" and "save_s" the time to each answer. The saved files go beside the link;
// the original is never written.
//
// The map is the project file QUARREND_OPEN_MAP names, else /tmp/lead-maps/island16384.quarrend,
// else /tmp/maps/island4096.quarrend, else a 4096² island made here and saved. The file is opened
// through a link in a folder of the benchmark's own, where its lock file goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "agent_app.hpp"
#include "io/project_file/project_save.hpp"
#include "painted_island.hpp"
#include "support/fake_agent.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The map to open, linked (or saved) into `dir`.
std::optional<std::filesystem::path> map_in(const std::filesystem::path& dir) {
  const std::filesystem::path link = dir / "opened.quarrend";
  const char* named = std::getenv("QUARREND_OPEN_MAP");
  for (const char* candidate : {named, "/tmp/lead-maps/island16384.quarrend", "/tmp/maps/island4096.quarrend"}) {
    if (!candidate || !std::filesystem::exists(candidate)) continue;
    std::error_code ec;
    std::filesystem::create_symlink(std::filesystem::absolute(candidate), link, ec);
    if (!ec) return link;
  }
  const core::TerrainProject island = bench::island_project(4096);
  if (!io::save_project_atomic_with_progress(link, island, nullptr, std::nullopt)) return std::nullopt;
  return link;
}

void BM_AgentProjectOpenHold(benchmark::State& state) {
  test::TempDir dir;
  const std::optional<std::filesystem::path> map = map_in(dir.path());
  if (!map) return state.SkipWithError("no map to open");
  bench::AgentApp s;
  test::FakeAgent agent(*s.app, {});
  // The first frames of a new application build what it draws with: not the open's.
  for (int i = 0; i < 5; ++i) s.fixture.frame();
  double first_ms = 0.0, answer_s = 0.0;
  int frames = 0;
  for (auto _ : state) {
    agent.answers.clear();
    core::json::Object args;
    args.insert("path", core::json::Value(map->string()));
    agent.send("project_open", core::json::Value(std::move(args)));
    const Clock::time_point start = Clock::now();
    double longest = 0.0;
    frames = 0;
    while (agent.answers.empty() && ms_since(start) < 600'000.0) {
      const Clock::time_point frame = Clock::now();
      s.fixture.frame();
      const double ms = ms_since(frame);
      if (frames == 0) first_ms = ms;
      longest = std::max(longest, ms);
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    answer_s = ms_since(start) / 1000.0;
    if (agent.answers.empty()) return state.SkipWithError("no answer");
    if (const auto* error = std::get_if<std::string>(&agent.answers.front().second)) {
      return state.SkipWithError(("project_open: " + *error).c_str());
    }
    // The frames after the answer draw the new map: they hold the window as well.
    for (int i = 0; i < 10; ++i) {
      const Clock::time_point frame = Clock::now();
      s.fixture.frame();
      longest = std::max(longest, ms_since(frame));
    }
    state.SetIterationTime(longest / 1000.0);
  }
  state.counters["first_ms"] = first_ms;
  state.counters["frames"] = frames;
  state.counters["answer_s"] = answer_s;
}
BENCHMARK(BM_AgentProjectOpenHold)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

struct Answered {
  double longest_ms = 0.0;
  double answer_s = 0.0;
  std::optional<std::string> error;
};

// Sends the call and runs frames until it is answered, timing each frame.
Answered frames_until_answered(bench::AgentApp& s, test::FakeAgent& agent, const std::string& tool, core::json::Value args) {
  agent.answers.clear();
  agent.send(tool, std::move(args));
  Answered out;
  const Clock::time_point start = Clock::now();
  while (agent.answers.empty() && ms_since(start) < 600'000.0) {
    const Clock::time_point frame = Clock::now();
    s.fixture.frame();
    out.longest_ms = std::max(out.longest_ms, ms_since(frame));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  out.answer_s = ms_since(start) / 1000.0;
  if (agent.answers.empty()) {
    out.error = tool + ": no answer";
  } else if (const auto* error = std::get_if<std::string>(&agent.answers.front().second)) {
    out.error = tool + ": " + *error;
  }
  return out;
}

core::json::Value with_path(const std::filesystem::path& path) {
  core::json::Object args;
  args.insert("path", core::json::Value(path.string()));
  return core::json::Value(std::move(args));
}

void BM_AgentProjectSaveHold(benchmark::State& state) {
  test::TempDir dir;
  const std::optional<std::filesystem::path> map = map_in(dir.path());
  if (!map) return state.SkipWithError("no map to open");
  bench::AgentApp s;
  test::FakeAgent agent(*s.app, {});
  for (int i = 0; i < 5; ++i) s.fixture.frame();
  const Answered opened = frames_until_answered(s, agent, "project_open", with_path(*map));
  if (opened.error) return state.SkipWithError(opened.error->c_str());
  for (int i = 0; i < 10; ++i) s.fixture.frame();
  Answered saved_as, saved;
  for (auto _ : state) {
    saved_as = frames_until_answered(s, agent, "project_save", with_path(dir.path() / "saved.quarrend"));
    if (saved_as.error) return state.SkipWithError(saved_as.error->c_str());
    core::json::Object change;
    change.insert("name", core::json::Value("Changed island"));
    const Answered changed = frames_until_answered(s, agent, "project_set", core::json::Value(std::move(change)));
    if (changed.error) return state.SkipWithError(changed.error->c_str());
    saved = frames_until_answered(s, agent, "project_save", core::json::Value(core::json::Object{}));
    if (saved.error) return state.SkipWithError(saved.error->c_str());
    state.SetIterationTime(std::max(saved_as.longest_ms, saved.longest_ms) / 1000.0);
  }
  state.counters["save_as_ms"] = saved_as.longest_ms;
  state.counters["save_ms"] = saved.longest_ms;
  state.counters["save_as_s"] = saved_as.answer_s;
  state.counters["save_s"] = saved.answer_s;
}
BENCHMARK(BM_AgentProjectSaveHold)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
