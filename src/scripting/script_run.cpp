// Runs: a script's `apply(map, p)` on a "script-runner" thread against a working copy of the
// project, sending exactly one event back. Also the handle the caller keeps.
#include <pthread.h>

#include <system_error>

#include "core/layers/annotations.hpp"
#include "scripting/api/register.hpp"
#include "scripting/script_engine.hpp"

namespace quarrend::scripting {

namespace {

template <class List>
std::string name_at(const List& list, int64_t i) {
  if (i < 0 || static_cast<uint64_t>(i) >= list.size()) return {};
  return list[static_cast<size_t>(i)].name;
}

std::string layer_name(const core::TerrainProject& p, const param_value::Layer& v) {
  using core::LayerPick;
  const int64_t position = std::max<int64_t>(v.index, 0);
  const int64_t id_position = v.index > 1 ? v.index - 1 : 0;  // ids 0 and 1 both name the first
  switch (v.pick) {
    case LayerPick::Material: return name_at(p.materials, position);
    case LayerPick::Biome: return name_at(p.biome_defs, position);
    case LayerPick::Cover: return name_at(p.ground_covers, id_position);
    case LayerPick::Object: return name_at(p.object_layers, id_position);
    case LayerPick::Resource: return name_at(p.resource_layers, id_position);
    case LayerPick::Feature: return name_at(p.feature_layers, id_position);
    case LayerPick::Combined: return name_at(p.combined_layers, id_position);
    case LayerPick::Annotation:
      if (v.index > 16) return {};
      return std::string(core::ANNOTATION_PALETTE[static_cast<size_t>(std::max<int64_t>(v.index, 1) - 1)].name);
    case LayerPick::Any: return {};
  }
  return {};
}

rhai::Dynamic param_entry(const rhai::Engine& engine, const core::TerrainProject& p, const ParamSpec& spec, const ParamValue& value) {
  struct Visitor {
    const rhai::Engine& engine;
    const core::TerrainProject& p;
    const ParamSpec& spec;
    rhai::Dynamic operator()(int64_t v) const { return rhai::Dynamic(rhai::INT{v}); }
    rhai::Dynamic operator()(double v) const { return rhai::Dynamic(rhai::FLOAT{v}); }
    rhai::Dynamic operator()(bool v) const { return rhai::Dynamic(v); }
    rhai::Dynamic operator()(const std::string& v) const { return rhai::Dynamic(v); }
    rhai::Dynamic operator()(const param_value::Choice& v) const {
      const auto* choice = std::get_if<param_kind::Choice>(&spec.kind);
      if (!choice) return rhai::Dynamic(rhai::INT{v.index});
      if (v.index >= 0 && static_cast<uint64_t>(v.index) < choice->options.size()) {
        return rhai::Dynamic(choice->options[static_cast<size_t>(v.index)]);
      }
      return rhai::Dynamic(std::string());
    }
    rhai::Dynamic operator()(const param_value::Layer& v) const {
      rhai::Map m;
      m["kind"] = rhai::Dynamic(std::string(layer_pick_script_name(v.pick)));
      m["index"] = rhai::Dynamic(rhai::INT{v.index});
      m["name"] = rhai::Dynamic(layer_name(p, v));
      return rhai::Dynamic(std::move(m));
    }
    rhai::Dynamic operator()(const param_value::Color& v) const {
      rhai::Map m;
      m["r"] = rhai::Dynamic(rhai::INT{v.r});
      m["g"] = rhai::Dynamic(rhai::INT{v.g});
      m["b"] = rhai::Dynamic(rhai::INT{v.b});
      return rhai::Dynamic(std::move(m));
    }
    rhai::Dynamic operator()(const param_value::Map2d& v) const {
      // A grid made for another map size would be read at the wrong cells: it arrives empty.
      if (v.grid && v.grid->size() == p.width * p.depth) return engine.make_value(api::Map2d(v.grid, p.width, p.depth));
      return engine.make_value(api::Map2d());
    }
  };
  return std::visit(Visitor{engine, p, spec}, value);
}

rhai::Map build_params(const rhai::Engine& engine, const core::TerrainProject& p, const ScriptRunInputs& inputs) {
  rhai::Map m;
  const size_t n = std::min(inputs.params.size(), inputs.values.size());
  for (size_t i = 0; i < n; ++i) {
    m.insert_or_assign(inputs.params[i].id, param_entry(engine, p, inputs.params[i], inputs.values[i]));
  }
  m.insert_or_assign("iteration", rhai::Dynamic(rhai::INT{inputs.pass}));
  return m;
}

// The token the progress callback stops a cancelled run with.
constexpr std::string_view kCancelToken = "cancelled";

bool stopped_by_cancel(const rhai::EvalError& e) {
  const rhai::EvalError& root = e.root();
  return root.kind == rhai::EvalErrorKind::Terminated && root.value.is_string() && root.value.as_str() == kCancelToken;
}

}  // namespace

ScriptEvent ScriptEngine::run_in_thread(std::string_view source, core::TerrainProject project,
                                        std::shared_ptr<api::ScriptProgress> progress, const ScriptRunInputs& inputs,
                                        const ScriptHost& host) {
  // The working copy is this thread's alone (no other thread ever sees it), so the map functions
  // take no lock per call.
  auto shared = std::make_shared<api::SharedProject>(std::move(project), true);
  rhai::Engine engine;
  configure_interpreter(engine, host, "[script:bg] ", "[script:bg:debug] ");
  // No operation limit; a raised cancel flag stops the script at its next operation.
  engine.set_stop_flag(std::shared_ptr<const std::atomic<bool>>(progress, &progress->cancelled), rhai::Dynamic(std::string(kCancelToken)));

  // What the run holds is what this process has grown by since it began: the values the
  // interpreter builds, a grid, or memory a native function took. Other programs' memory, which
  // comes and goes with the machine's free memory, is none of it.
  if (host.memory) {
    const std::optional<core::planes::MemFigures> start = host.memory();
    if (start) {
      const uint64_t limit = interpreter_memory_limits(start).run_bytes;
      engine.set_max_memory(limit, [held = std::make_shared<const RunMemory>(host.process, limit)] { return held->now(); });
    }
  }

  auto ast = engine.compile(source);
  if (!ast) return ScriptFailure{"Compilation dans le thread: " + ast.error().to_string()};
  if (!has_apply(ast.value())) return ScriptFailure{std::string(kMissingApply)};

  rhai::Map p;
  {
    std::lock_guard lock(shared->mutex);
    p = build_params(engine, shared->project, inputs);
  }
  std::shared_ptr<api::SharedOutputs> outputs;
  std::optional<std::string> error;
  std::optional<std::string> panic;
  {
    api::MapHandle handle = api::MapHandle::make(shared, progress, inputs.block_colors, inputs.selection, inputs.exclude_selection);
    outputs = handle.outputs;
    std::vector<rhai::Dynamic> args;
    args.push_back(engine.make_value(std::move(handle)));
    args.push_back(rhai::Dynamic(std::move(p)));
    api::take_panic();
    try {
      rhai::Scope scope;
      auto result = engine.call_fn_with_options(rhai::CallFnOptions{}, scope, ast.value(), "apply", std::move(args));
      if (result) result = rhai::require_type(std::move(result), rhai::Tag::Unit);
      if (!result) {
        rhai::EvalError e = std::move(result).error();
        if (e.kind == rhai::EvalErrorKind::InFunctionCall && e.fn_name == "apply" && e.inner) e = rhai::EvalError(*e.inner);
        // A cancelled run ends as a script that returned where it was stopped.
        if (!(stopped_by_cancel(e) && progress->is_cancelled())) error = e.to_string();
      }
    } catch (const std::exception& e) {
      panic = e.what();
    } catch (...) {
      panic = std::string();
    }
    if (auto p = api::take_panic()) panic = std::move(p);
  }
  // Everything the call made is gone; any other holder of the project is a fault.
  if (shared.use_count() != 1) return ScriptFailure{"project still referenced after script execution"};
  api::Outputs values;
  {
    std::lock_guard lock(outputs->mutex);
    values = std::exchange(outputs->values, {});
  }
  if (panic) return ScriptFailure{"Script panic: " + (panic->empty() ? std::string("script panicked (unknown cause)") : *panic)};
  if (error) return ScriptFailure{std::move(*error)};
  return ScriptSuccess{std::move(shared->project), std::move(values)};
}

Result<ScriptJobHandle> ScriptEngine::run_async(std::string source, core::TerrainProject project, ScriptRunInputs inputs,
                                                      ScriptHost host) {
  auto progress = std::make_shared<api::ScriptProgress>();
  auto slot = std::make_shared<ScriptEventSlot>();
  // The thread owns its inputs; the caller's project is moved in whole.
  auto body = [slot, progress, source = std::move(source), project = std::make_shared<std::optional<core::TerrainProject>>(std::move(project)),
               inputs = std::move(inputs), host]() mutable {
    pthread_setname_np(pthread_self(), "script-runner");
    std::optional<ScriptEvent> event;
    try {
      event.emplace(run_in_thread(source, std::move(**project), progress, inputs, host));
    } catch (...) {
      // A failure outside the guarded call (memory for the interpreter, say): the caller sees the
      // channel close without an event.
    }
    project.reset();
    std::lock_guard lock(slot->mutex);
    slot->event = std::move(event);
    slot->sender_gone = true;
  };
  std::thread thread;
  try {
    thread = host.start_thread ? host.start_thread(std::move(body)) : std::thread(std::move(body));
  } catch (const std::system_error& e) {
    return Error::other(std::string("The script's worker thread could not be started: ") + e.what());
  }
  return ScriptJobHandle(std::move(slot), std::move(progress), std::move(thread));
}

ScriptJobHandle& ScriptJobHandle::operator=(ScriptJobHandle&& o) noexcept {
  if (this != &o) {
    abandon();
    receiver_ = std::move(o.receiver_);
    progress_ = std::move(o.progress_);
    thread_ = std::move(o.thread_);
  }
  return *this;
}

ScriptJobHandle::Received ScriptJobHandle::try_receive() {
  if (!receiver_) return {Poll::Disconnected, std::nullopt};
  std::unique_lock lock(receiver_->mutex);
  if (receiver_->event) {
    Received r{Poll::Ended, std::exchange(receiver_->event, std::nullopt)};
    lock.unlock();
    if (thread_.joinable()) thread_.join();
    return r;
  }
  if (receiver_->sender_gone) return {Poll::Disconnected, std::nullopt};
  return {Poll::Running, std::nullopt};
}

void ScriptJobHandle::abandon() {
  if (progress_) progress_->cancel();
  if (thread_.joinable()) thread_.join();
  receiver_.reset();
  progress_.reset();
}

}  // namespace quarrend::scripting
