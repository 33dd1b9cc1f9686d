// Shared pieces of the scripting tests: a host whose log lines are kept, runs of a source against
// a project (dense or paged), and small projects.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "scripting/script_engine.hpp"

namespace quarrend::scripting::test {

// Log lines collected from any thread.
struct LogLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> copy() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// Plain threads, no scripts folder, 8 GiB of free memory, log lines into `log`.
inline ScriptHost test_host(std::shared_ptr<LogLines> log = std::make_shared<LogLines>()) {
  ScriptHost host;
  host.log = [log](std::string_view line) {
    std::lock_guard lock(log->mutex);
    log->lines.emplace_back(line);
  };
  host.memory = [] { return std::optional<core::planes::MemFigures>(core::planes::MemFigures{uint64_t{16} << 30, uint64_t{8} << 30}); };
  host.start_thread = [](std::function<void()> body) { return std::thread(std::move(body)); };
  return host;
}

// A flat project of w × d cells at height 64, dense, or paged under a budget below one tile.
inline core::TerrainProject project(uint64_t w, uint64_t d, bool paged = false) {
  core::TerrainProject p = paged ? std::move(core::TerrainProject::new_flat_auto(w, d, 1).value().project)
                                 : core::TerrainProject::new_flat(w, d).value();
  EXPECT_EQ(p.is_paged(), paged);
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 64.0f);
  return p;
}

// The project a run of `body` (the inside of `apply(map, p)`) gives; fails the test on an error.
inline ScriptSuccess run_body(const std::string& body, core::TerrainProject p, ScriptRunInputs inputs = {},
                              ScriptHost host = test_host()) {
  const std::string source = "fn apply(map, p) {\n" + body + "\n}";
  ScriptEvent e = ScriptEngine::run_in_thread(source, std::move(p), std::make_shared<api::ScriptProgress>(), inputs, host);
  if (auto* f = std::get_if<ScriptFailure>(&e)) {
    ADD_FAILURE() << "run failed: " << f->error << "\nscript:\n" << body;
    return ScriptSuccess{core::TerrainProject::new_flat(1, 1).value(), {}};
  }
  return std::move(std::get<ScriptSuccess>(e));
}

// The error text of a run of `source`, or "" when it succeeds.
inline std::string run_error(const std::string& source, core::TerrainProject p, ScriptRunInputs inputs = {},
                             ScriptHost host = test_host()) {
  ScriptEvent e = ScriptEngine::run_in_thread(source, std::move(p), std::make_shared<api::ScriptProgress>(), inputs, host);
  if (auto* f = std::get_if<ScriptFailure>(&e)) return f->error;
  return "";
}

}  // namespace quarrend::scripting::test
