// The engine's host face: compiling, evaluating, calling script functions, native registration.
#include "scripting/rhai/engine.hpp"

#include <atomic>

#include "scripting/rhai/parser.hpp"
#include "scripting/rhai/stdlib.hpp"

namespace quarrend::scripting::rhai {

// ---- Scope ---------------------------------------------------------------------------------

const Scope::Entry* Scope::find(std::string_view name) const {
  for (size_t i = entries_.size(); i-- > 0;)
    if (entries_[i].name.str() == name) return &entries_[i];
  return nullptr;
}

std::optional<Dynamic> Scope::get(std::string_view name) const {
  const Entry* e = find(name);
  if (e == nullptr) return std::nullopt;
  return e->value.flatten();
}

bool Scope::is_constant(std::string_view name) const {
  const Entry* e = find(name);
  return e != nullptr && e->constant;
}

bool Scope::set(std::string_view name, Dynamic value) {
  auto* e = const_cast<Entry*>(find(name));
  if (e == nullptr) {
    push(name, std::move(value));
    return true;
  }
  if (e->constant) return false;
  if (e->value.is_shared()) e->value.shared_cell().value = std::move(value);
  else e->value = std::move(value);
  return true;
}

// ---- Engine --------------------------------------------------------------------------------

namespace {

EvalError from_parse_error(const ParseError& pe) {
  EvalError e;
  e.kind = EvalErrorKind::Parsing;
  e.message = "Syntax error: " + pe.message;
  e.position = pe.position;
  return e;
}

// A few functions the language itself leans on; the standard library registers the rest.
void register_core(Engine& engine) {
  engine.register_fn("len", {Tag::String}, [](NativeCallContext&, Dynamic** a, size_t) -> Expected<Dynamic, EvalError> {
    return Dynamic(static_cast<INT>(utf8_chars(a[0]->as_string().str()).size()));
  });
  engine.register_fn("len", {Tag::Array}, [](NativeCallContext&, Dynamic** a, size_t) -> Expected<Dynamic, EvalError> {
    return Dynamic(static_cast<INT>(a[0]->as_array().size()));
  });
  engine.register_fn("len", {Tag::Map}, [](NativeCallContext&, Dynamic** a, size_t) -> Expected<Dynamic, EvalError> {
    return Dynamic(static_cast<INT>(a[0]->as_map().size()));
  });
  engine.register_fn("len", {Tag::Blob}, [](NativeCallContext&, Dynamic** a, size_t) -> Expected<Dynamic, EvalError> {
    return Dynamic(static_cast<INT>(a[0]->as_blob().size()));
  });
  engine.register_fn("push", {Tag::Array, std::nullopt}, [](NativeCallContext&, Dynamic** a, size_t) -> Expected<Dynamic, EvalError> {
    a[0]->array_mut().push_back(a[1]->flatten());
    return Dynamic();
  });
  engine.register_fn("to_string", {std::nullopt}, [](NativeCallContext&, Dynamic** a, size_t) -> Expected<Dynamic, EvalError> {
    return Dynamic(a[0]->to_display());
  });
  engine.register_fn("to_debug", {std::nullopt}, [](NativeCallContext&, Dynamic** a, size_t) -> Expected<Dynamic, EvalError> {
    return Dynamic(a[0]->to_debug());
  });
  engine.register_fn("blob", {Tag::Int}, [](NativeCallContext&, Dynamic** a, size_t) -> Expected<Dynamic, EvalError> {
    INT n = a[0]->as_int();
    return Dynamic(Blob(static_cast<size_t>(std::max<INT>(0, std::min<INT>(n, INT{1} << 31)))));
  });
  // `exit` unwinds like an error nothing catches; the entry points turn it into the result.
  auto exit_with = [](Dynamic value) -> Expected<Dynamic, EvalError> {
    EvalError e;
    e.kind = EvalErrorKind::Exit;
    e.value = value.flatten();
    return e;
  };
  engine.register_fn("exit", {}, [exit_with](NativeCallContext&, Dynamic**, size_t) { return exit_with(Dynamic()); });
  engine.register_fn("exit", {std::nullopt}, [exit_with](NativeCallContext&, Dynamic** a, size_t) { return exit_with(*a[0]); });
  engine.register_fn("timestamp", {}, [](NativeCallContext&, Dynamic**, size_t) -> Expected<Dynamic, EvalError> {
    return Dynamic(Timestamp{std::chrono::steady_clock::now()});
  });
}

}  // namespace

Engine::Engine() {
  register_core(*this);
  register_standard_library(*this);
}

Expected<Dynamic, EvalError> require_type(Expected<Dynamic, EvalError> result, Tag expected) {
  if (!result) return result;
  Dynamic value = result.value().flatten();
  if (value.tag() == expected) return value;
  EvalError e;
  e.kind = EvalErrorKind::MismatchOutputType;
  e.message = value.type_name() + " (expecting " + tag_type_name(expected) + ")";
  return e;
}

Expected<AST, ParseError> Engine::compile(std::string_view script) const {
  try {
    return parse_script(script, ParseLimits{limits_.max_expr_depth, limits_.max_fn_expr_depth, limits_.max_string_size,
                                             limits_.max_array_size, limits_.max_map_size});
  } catch (const std::bad_alloc&) {
    return ParseError{ParseErrorKind::LiteralTooLarge, "Out of memory while compiling", {}};
  }
}

Expected<Dynamic, EvalError> Engine::eval(std::string_view script) {
  Scope scope;
  return eval_with_scope(scope, script);
}

Expected<Dynamic, EvalError> Engine::eval_with_scope(Scope& scope, std::string_view script) {
  Expected<AST, ParseError> ast = compile(script);
  if (!ast) return from_parse_error(ast.error());
  return eval_ast_with_scope(scope, ast.value());
}

Expected<Dynamic, EvalError> Engine::eval_ast(const AST& ast) {
  Scope scope;
  return eval_ast_with_scope(scope, ast);
}

Expected<Unit, EvalError> Engine::run(std::string_view script) {
  auto r = eval(script);
  if (!r) return std::move(r).error();
  return Unit{};
}

std::string format_position(Position pos) {
  if (pos.is_none()) return "none";
  if (pos.column == 0) return std::to_string(pos.line);
  return std::to_string(pos.line) + ":" + std::to_string(pos.column);
}

const std::shared_ptr<const std::string>& Engine::custom_name_storage(const void* key) const {
  auto it = custom_names_.find(key);
  if (it == custom_names_.end()) {
    // An unregistered host type still needs a name in texts; its registration may follow.
    it = custom_names_.emplace(key, std::make_shared<const std::string>("<unregistered type>")).first;
  }
  return it->second;
}

std::string Engine::custom_type_name(const void* key) const { return *custom_name_storage(key); }

Expected<Unit, EvalError> Engine::run_ast(const AST& ast) {
  Scope scope;
  return run_ast_with_scope(scope, ast);
}

Expected<Unit, EvalError> Engine::run_ast_with_scope(Scope& scope, const AST& ast) {
  auto r = eval_ast_with_scope(scope, ast);
  if (!r) return std::move(r).error();
  return Unit{};
}

uint64_t Engine::next_generation() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Engine::register_fn(std::string name, std::vector<ParamType> params, NativeFn fn, bool reads_later_args) {
  add_native(std::move(name), Native{std::move(params), std::move(fn), reads_later_args, nullptr, nullptr});
}

void Engine::register_entry(std::string name, std::vector<ParamType> params, NativeEntry entry, std::shared_ptr<void> state,
                            bool reads_later_args) {
  add_native(std::move(name), Native{std::move(params), nullptr, reads_later_args, entry, std::move(state)});
}

void Engine::add_native(std::string name, Native native) {
  generation_ = next_generation();
  auto& list = natives_[std::move(name)];
  for (Native& n : list) {
    if (n.params == native.params) {
      n = std::move(native);
      return;
    }
  }
  list.push_back(std::move(native));
}

void Engine::register_iterator(const void* type_key, HostIteratorFactory make) {
  iterators_[type_key] = std::move(make);
}

const Engine::Native* Engine::find_native(const std::string& name, Dynamic** args, size_t count) const {
  auto it = natives_.find(name);
  if (it == natives_.end()) return nullptr;
  const Native* fallback = nullptr;
  for (const Native& n : it->second) {
    if (n.params.size() != count) continue;
    bool exact = true;
    bool ok = true;
    for (size_t i = 0; i < count && ok; ++i) {
      if (n.params[i].is_any()) {
        exact = false;
        continue;
      }
      ok = n.params[i].accepts(args[i]->is_shared() ? args[i]->shared_cell().value : *args[i]);
    }
    if (!ok) continue;
    if (exact) return &n;
    if (fallback == nullptr) fallback = &n;
  }
  return fallback;
}

}  // namespace quarrend::scripting::rhai
