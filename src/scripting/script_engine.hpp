// `ScriptEngine`: the program's configured interpreter for loading scripts (their declarations
// into a `LoadedScript`) and checking edited sources, and the runs of a script's `apply(map, p)`
// on a worker thread of their own (script_run.cpp).
//
//   auto engine = ScriptEngine::make();
//   LoadedScript s = engine.load("scripts/raise_all.rhai");     // s.error set on any problem
//   auto job = ScriptEngine::run_async(s.source, std::move(working_copy), {s.params, s.values});
//   ... each frame: job->try_receive() -> nothing yet / the event / the worker vanished
//
// Limits: call depth and expression depths of 128; the sizes of strings, arrays and maps by the
// host's memory figures (`interpreter_memory_limits`), and the memory a run holds: what this
// process has grown by since the run began (run_memory.hpp), against half of the memory a large
// allocation could take at its start. Loading runs the script's top-level statements
// and its declaration functions under a limit of 1,000,000 operations, so a script that never ends
// cannot hang the program at start; a run has no limit, but stops at its next operation once its
// cancel flag is raised (and then ends as if `apply` had returned there).
//
// Concurrency: a ScriptEngine and its LoadedScripts belong to the user-interface thread. A run
// builds its own interpreter on its own thread; only the application's own types cross over.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "scripting/api/map_types.hpp"
#include "scripting/api/register.hpp"
#include "scripting/rhai/engine.hpp"
#include "scripting/run_memory.hpp"
#include "scripting/script_job.hpp"
#include "scripting/script_model.hpp"

namespace quarrend::scripting {

// What the engine and its runs need from their surroundings; tests give their own.
struct ScriptHost {
  // Where `print` and `debug` lines go (the application log by default).
  std::function<void(std::string_view)> log;
  // The memory figures grids are checked against, and the memory limits are set from.
  api::MemoryFigures memory = core::planes::ram_status;
  // This process's own figures, which measure what a run holds.
  ProcessMeter process = ProcessMeter::of_this_process();
  // The folder `import` reads modules from; none: every import fails.
  std::optional<std::filesystem::path> scripts_folder;
  // Starts the run's thread; throws std::system_error when the system refuses one.
  std::function<std::thread(std::function<void()>)> start_thread;
  // Registers more functions on every interpreter after the map API (tests' faulty natives).
  std::function<void(rhai::Engine&)> extend;

  // The application's: its log, the data folder's "scripts" folder, plain threads.
  static ScriptHost standard();
};

// The inputs of a run besides its source and project.
struct ScriptRunInputs {
  std::vector<ParamSpec> params;
  std::vector<ParamValue> values;
  api::BlockColors block_colors;  // for nearest_block_material; none for runs without one
  uint32_t pass = 0;              // the "iteration" the script sees
  api::SharedSelection selection;
  bool exclude_selection = false;  // the selection was handed over as an exclusion
};

class ScriptEngine {
 public:
  static ScriptEngine make(ScriptHost host = ScriptHost::standard());

  LoadedScript load(const std::filesystem::path& path);
  LoadedScript load_source(const std::filesystem::path& path, std::string_view source);
  // Nothing when the source compiles and defines `apply(map, p)`; calls no script function.
  std::optional<std::string> validate(std::string_view source) const;
  // Calls `name()` after the top-level statements, expecting a value of kind `expected`: the
  // value, nothing when the function is absent, or an error text.
  rhai::Expected<std::optional<rhai::Dynamic>, std::string> call_optional(rhai::Scope& scope, const rhai::AST& ast,
                                                                          std::string_view name, rhai::Tag expected);

  // Starts a run on a new "script-runner" thread; fails only when no thread can be made.
  [[nodiscard]] static Result<ScriptJobHandle> run_async(std::string source, core::TerrainProject project,
                                                               ScriptRunInputs inputs,
                                                               ScriptHost host = ScriptHost::standard());
  // The body of a run's thread.
  static ScriptEvent run_in_thread(std::string_view source, core::TerrainProject project,
                                   std::shared_ptr<api::ScriptProgress> progress, const ScriptRunInputs& inputs,
                                   const ScriptHost& host);

  // Operations allowed to a script's top level and its declarations while it loads.
  static constexpr uint64_t kLoadOperations = 1000000;

 private:
  explicit ScriptEngine(ScriptHost host);
  ScriptHost host_;
  std::unique_ptr<rhai::Engine> engine_;
};

// The interpreter's memory limits on a machine with these figures, out of reach of a map script:
// a run may grow the process by half of the memory a large allocation may take (`usable_bytes`;
// 4 GiB when the figures are unknown), and one string, array or map take an eighth of it. Each
// limit is reported as a data-too-large error at the script's position, and the run's project is
// then dropped.
struct InterpreterMemoryLimits {
  uint64_t run_bytes = 0;
  size_t string_bytes = 0;
  size_t array_items = 0;
  size_t map_items = 0;
};
InterpreterMemoryLimits interpreter_memory_limits(const std::optional<core::planes::MemFigures>& figures);

// `print` and `debug` of `engine` to the host's log after the given prefixes, the depth limits,
// the module resolver and the map API: the configuration the engine and every run share.
void configure_interpreter(rhai::Engine& engine, const ScriptHost& host, std::string print_prefix, std::string debug_prefix);

// "missing `fn apply(map, p)`" when the program lacks `apply` with two parameters.
bool has_apply(const rhai::AST& ast);
inline constexpr std::string_view kMissingApply = "missing `fn apply(map, p)`";

}  // namespace quarrend::scripting
