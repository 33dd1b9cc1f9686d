// Loading scripts: compiling, calling the declaration functions under the calling rule, and
// reading their answers into a LoadedScript. Runs are in script_run.cpp.
#include "scripting/script_engine.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <system_error>

#include <unistd.h>

#include "core/platform/app_dirs.hpp"
#include "core/platform/file.hpp"
#include "core/platform/log.hpp"
#include "core/platform/thread_start.hpp"
#include "core/text/utf8.hpp"
#include "scripting/rhai/scripts_folder_resolver.hpp"

namespace quarrend::scripting {

namespace {

// The whole file as UTF-8 text, or the system's text for why it cannot be had.
Result<std::string> read_text(const std::filesystem::path& path) {
  // Only a regular file: a FIFO named as a script would block its reader until written to.
  Result<core::File> file = core::File::open_regular(path);
  if (!file) return Error::other(file.error().root_message());
  std::FILE* f = ::fdopen(::dup(file->fd()), "rb");
  if (!f) return Error::other(std::strerror(errno));
  std::string text;
  char buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const int read_error = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (read_error != 0) return Error::other(std::strerror(read_error));
  if (!utf8::is_valid(text)) return Error::other("the file is not valid UTF-8 text");
  return text;
}

}  // namespace

ScriptHost ScriptHost::standard() {
  ScriptHost host;
  host.log = core::log::info;
  if (auto data = core::app_dirs::app_data_dir()) host.scripts_folder = *data / "scripts";
  host.start_thread = [](std::function<void()> body) { return core::threads::start(std::move(body)); };
  return host;
}

InterpreterMemoryLimits interpreter_memory_limits(const std::optional<core::planes::MemFigures>& figures) {
  // Below this much even a small script could not run: tiny figures (a test's, a starved
  // machine's) keep limits a script can live with, and the measure of the run decides.
  constexpr uint64_t kFloor = uint64_t{16} << 20;
  constexpr uint64_t kUnknown = uint64_t{4} << 30;
  const uint64_t usable = figures ? std::max(core::planes::usable_bytes(figures), kFloor) : kUnknown;
  const uint64_t value_bytes = usable / 8;
  // A map entry with a short key: its tree node, the key and the value.
  constexpr uint64_t kMapEntryBytes = 128;
  InterpreterMemoryLimits l;
  l.run_bytes = usable / 2;
  l.string_bytes = static_cast<size_t>(value_bytes);
  l.array_items = static_cast<size_t>(value_bytes / sizeof(rhai::Dynamic));
  l.map_items = static_cast<size_t>(value_bytes / kMapEntryBytes);
  return l;
}

void configure_interpreter(rhai::Engine& engine, const ScriptHost& host, std::string print_prefix, std::string debug_prefix) {
  engine.set_max_call_levels(128);
  engine.set_max_expr_depths(128, 128);
  const InterpreterMemoryLimits memory = interpreter_memory_limits(host.memory ? host.memory() : std::nullopt);
  engine.set_max_string_size(memory.string_bytes);
  engine.set_max_array_size(memory.array_items);
  engine.set_max_map_size(memory.map_items);
  auto log = host.log ? host.log : [](std::string_view) {};
  engine.on_print([log, prefix = std::move(print_prefix)](std::string_view text) { log(prefix + std::string(text)); });
  // The source name the interpreter passes along is not shown: the position says enough.
  engine.on_debug([log, prefix = std::move(debug_prefix)](std::string_view text, std::string_view, rhai::Position pos) {
    log(prefix + std::string(text) + " @ " + rhai::format_position(pos));
  });
  if (host.scripts_folder) engine.set_module_resolver(rhai::ScriptsFolderResolver(*host.scripts_folder));
  api::register_api(engine, host.memory);
  if (host.extend) host.extend(engine);
}

bool has_apply(const rhai::AST& ast) {
  for (const auto& [name, params] : ast.functions()) {
    if (name == "apply" && params == 2) return true;
  }
  return false;
}

ScriptEngine::ScriptEngine(ScriptHost host) : host_(std::move(host)), engine_(std::make_unique<rhai::Engine>()) {
  configure_interpreter(*engine_, host_, "[script] ", "[script:debug] ");
  engine_->set_max_operations(kLoadOperations);
}

ScriptEngine ScriptEngine::make(ScriptHost host) { return ScriptEngine(std::move(host)); }

LoadedScript ScriptEngine::load(const std::filesystem::path& path) {
  auto text = read_text(path);
  if (!text) return LoadedScript::failed(path, text.error().message());
  return load_source(path, text.value());
}

rhai::Expected<std::optional<rhai::Dynamic>, std::string> ScriptEngine::call_optional(rhai::Scope& scope, const rhai::AST& ast,
                                                                                      std::string_view name, rhai::Tag expected) {
  auto result = engine_->call_fn_with_options(rhai::CallFnOptions{}, scope, ast, name, {});
  if (!result) {
    rhai::EvalError e = std::move(result).error();
    if (e.kind == rhai::EvalErrorKind::InFunctionCall && e.fn_name == name && e.inner) e = rhai::EvalError(*e.inner);
    // A function of that name that takes parameters, or a missing helper whose name begins
    // with it, counts as the function being absent.
    if (e.kind == rhai::EvalErrorKind::FunctionNotFound && e.message.starts_with(name)) {
      return std::optional<rhai::Dynamic>();
    }
    return e.to_string();
  }
  auto typed = rhai::require_type(std::move(result), expected);
  if (!typed) return typed.error().to_string();
  return std::optional<rhai::Dynamic>(std::move(typed).value());
}

LoadedScript ScriptEngine::load_source(const std::filesystem::path& path, std::string_view source) {
  LoadedScript s;
  s.path = path;
  s.file_name = path_file_name(path);
  const std::string stem = path_stem(path);
  auto ast = engine_->compile(source);
  if (!ast) return LoadedScript::failed(path, ast.error().to_string());
  rhai::Scope scope;

  auto meta = call_optional(scope, ast.value(), "meta", rhai::Tag::Map);
  if (!meta) return LoadedScript::failed(path, "meta(): " + meta.error());
  s.name = stem.empty() ? s.file_name : stem;
  if (meta.value()) {
    const rhai::Map& m = meta.value()->as_map();
    if (auto name = get_str(m, {"name"}); name && !name->empty()) s.name = *name;
    s.description = get_str(m, {"description"}).value_or("");
    if (auto it = m.find("undo"); it != m.end() && it->second.flatten().is_bool()) s.undoable = it->second.flatten().as_bool();
    if (auto it = m.find("iterative"); it != m.end() && it->second.flatten().is_bool()) {
      s.iterative = it->second.flatten().as_bool();
    }
  }

  auto outputs = call_optional(scope, ast.value(), "outputs", rhai::Tag::Array);
  if (!outputs) return LoadedScript::failed(path, "outputs(): " + outputs.error());
  if (outputs.value()) {
    for (const rhai::Dynamic& e : outputs.value()->as_array()) {
      const rhai::Dynamic v = e.flatten();
      if (!v.is_map()) continue;
      if (auto spec = parse_output(v.as_map())) s.outputs.push_back(std::move(*spec));
    }
  }

  auto params = call_optional(scope, ast.value(), "params", rhai::Tag::Array);
  if (!params) return LoadedScript::failed(path, "params(): " + params.error());
  if (params.value()) {
    for (const rhai::Dynamic& e : params.value()->as_array()) {
      const rhai::Dynamic v = e.flatten();
      if (!v.is_map()) continue;
      if (auto spec = parse_param(v.as_map())) s.params.push_back(std::move(*spec));
    }
  }

  if (!has_apply(ast.value())) return LoadedScript::failed(path, std::string(kMissingApply));
  for (const ParamSpec& p : s.params) s.values.push_back(p.default_value());
  s.source = std::string(source);
  s.ast = std::make_shared<const rhai::AST>(std::move(ast).value());
  return s;
}

std::optional<std::string> ScriptEngine::validate(std::string_view source) const {
  auto ast = engine_->compile(source);
  if (!ast) return ast.error().to_string();
  if (!has_apply(ast.value())) return std::string(kMissingApply);
  return std::nullopt;
}

}  // namespace quarrend::scripting
