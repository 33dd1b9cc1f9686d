// The Rhai interpreter's host face: `Engine` compiles scripts into an `AST` and evaluates them
// in a `Scope`, under the limits the host sets.
//
//   Engine engine;
//   engine.set_max_operations(100000);
//   auto value = engine.eval("let x = 40; x + 2");   // Expected<Dynamic, EvalError>: 42
//   auto ast = engine.compile(source);                // Expected<AST, ParseError>
//   Scope scope;
//   scope.push("width", INT{64});
//   auto result = engine.eval_ast_with_scope(scope, ast.value());
//
// Host functions and types (see engine_register.hpp for the typed forms):
//
//   engine.register_type_with_name<Grid>("Grid");
//   engine.register_fn("cell", [](Grid& g, INT x, INT z) { return g.at(x, z); });   // g.cell(1, 2)
//   engine.register_get("width", [](Grid& g) { return g.width; });                 // g.width
//   engine.register_fn("+", [](const Grid& a, const Grid& b) { return a.plus(b); });
//
// Dispatch is exact: an argument's type must be the parameter's (an integer never matches a
// float parameter, nor the reverse); `Dynamic` parameters take anything. A first parameter taken
// by non-const reference is the receiver of a method call and is changed in place.
//
// Not thread safe: an Engine, its ASTs, Scopes and values belong to one thread, and registered
// native functions are called on the thread that runs the engine. Evaluation never throws; every
// failure is an EvalError: an allocation failure, or a C++ exception escaping a native function,
// becomes an error of the call that raised it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scripting/rhai/ast.hpp"
#include "scripting/rhai/error.hpp"
#include "scripting/rhai/value.hpp"

namespace quarrend::scripting::rhai {

class Evaluator;
class Engine;

// Variables handed to and kept from an evaluation: top-level `let`s stay in it.
class Scope {
 public:
  void push(std::string_view name, Dynamic value) { entries_.push_back(ImmutableString(name), std::move(value), false); }
  void push_constant(std::string_view name, Dynamic value) { entries_.push_back(ImmutableString(name), std::move(value), true); }
  size_t size() const { return entries_.size(); }
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  // The latest variable of that name (shared values read through).
  std::optional<Dynamic> get(std::string_view name) const;
  bool is_constant(std::string_view name) const;
  // Sets the latest variable of that name, or adds one; false for a constant.
  bool set(std::string_view name, Dynamic value);
  // Drops the variables added after the first `size`.
  [[gnu::always_inline]] void rewind(size_t size) { entries_.truncate(size); }

 private:
  friend class Evaluator;
  struct Entry {
    ImmutableString name;
    Dynamic value;
    bool constant = false;
    // A parameter whose argument is still being evaluated in its caller: no look-up sees it yet.
    bool hidden = false;
  };
  // A stack of entries in fixed blocks: references to entries survive pushes (a method's
  // `this` points into its caller's variables), and indexing is a shift and a mask.
  class Entries {
   public:
    size_t size() const { return size_; }
    [[gnu::always_inline]] Entry& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
    [[gnu::always_inline]] const Entry& operator[](size_t i) const { return blocks_[i >> kShift][i & kMask]; }
    [[gnu::always_inline]] Entry& push_back(const ImmutableString& name, Dynamic value, bool constant, bool hidden = false) {
      if ((size_ >> kShift) == blocks_.size()) blocks_.push_back(std::make_unique<Entry[]>(kMask + 1));
      Entry& e = (*this)[size_++];
      // A slot usually comes back to the same variable (a loop's, a call's parameter): its
      // name is then kept as it is, without touching the string's reference count.
      if (!e.name.same_storage(name)) e.name = name;
      e.value = std::move(value);
      e.constant = constant;
      e.hidden = hidden;
      return e;
    }
    // A variable whose value is still to be written: entries past the top hold unit already.
    [[gnu::always_inline]] Entry& push_empty(const ImmutableString& name, bool hidden) {
      if ((size_ >> kShift) == blocks_.size()) blocks_.push_back(std::make_unique<Entry[]>(kMask + 1));
      Entry& e = (*this)[size_++];
      assert(e.value.is_unit() && "entries past the top hold unit");
      if (!e.name.same_storage(name)) e.name = name;
      e.constant = false;
      e.hidden = hidden;
      return e;
    }
    // Drops the entries past the first `n`.
    [[gnu::always_inline]] void truncate(size_t n) {
      // The name stays until the slot is reused; the value goes now, releasing what it holds.
      size_t i = size_;
      while (i > n) (*this)[--i].value.clear();
      size_ = i;
    }

   private:
    static constexpr size_t kShift = 6;
    static constexpr size_t kMask = (size_t{1} << kShift) - 1;
    std::vector<std::unique_ptr<Entry[]>> blocks_;
    size_t size_ = 0;
  };
  const Entry* find(std::string_view name) const;
  Entries entries_;
};

// Why a module resolver found no module: shown after the module's path.
struct ResolveError {
  std::string message;
};
using ModuleResolver = std::function<Expected<std::string, ResolveError>(std::string_view path)>;

// What a native function is called with. `args[0]` is the receiver of a method-style call and
// may be changed in place; the other arguments are the function's own copies.
struct NativeCallContext {
  Engine& engine;
  Evaluator& evaluator;
  Position position;
  const std::string& fn_name;
  // Calls a function pointer (a closure or a named function) from inside the native function,
  // as the standard library's `map` and `filter` do.
  [[nodiscard]] Expected<Dynamic, EvalError> call_fn_ptr(const FnPtr& fp, std::vector<Dynamic> args) const;
  // The same with `this` bound to `self` (a script function may change it).
  [[nodiscard]] Expected<Dynamic, EvalError> call_fn_ptr_with_this(const FnPtr& fp, Dynamic& self, std::vector<Dynamic> args) const;
  // How many arguments a function pointer takes after its curried ones; -1 when unknown (a
  // named function with overloads).
  int fn_ptr_arity(const FnPtr& fp) const;
};
using NativeFn = std::function<Expected<Dynamic, EvalError>(NativeCallContext&, Dynamic** args, size_t count)>;
// A native function's direct entry: the arguments as a `NativeFn` takes them and `state`, the
// function's own data; the result written into `out`, or false with `error` set when the call
// fails (`out` then untouched). One plain indirect call, with no std::function nor value-or-error
// result on the way: what the typed registrations install, since map functions called once per
// cell spend more in that way than in their work.
using NativeEntry = bool (*)(void* state, NativeCallContext& ctx, Dynamic** args, Dynamic& out, EvalError& error);

// One walk over a host value for `for x in value`: each call answers the next item, or nothing
// at the end. It is used only while the loop runs, which keeps the value alive.
using HostIterator = std::function<std::optional<Dynamic>()>;
using HostIteratorFactory = std::function<HostIterator(const Engine&, const Dynamic& value)>;

// One parameter type of a native function: any value (`std::nullopt`), one tag, or one host type.
class ParamType {
 public:
  ParamType(std::nullopt_t) {}
  ParamType(Tag tag) : tag_(tag), any_(false) {}
  static ParamType custom(const void* key) {
    ParamType p(Tag::Custom);
    p.key_ = key;
    return p;
  }
  bool is_any() const { return any_; }
  bool accepts(const Dynamic& v) const {
    if (any_) return true;
    if (v.tag() != tag_) return false;
    return key_ == nullptr || v.custom_ref().type_key() == key_;
  }
  friend bool operator==(const ParamType&, const ParamType&) = default;

 private:
  Tag tag_ = Tag::Unit;
  bool any_ = true;
  const void* key_ = nullptr;
};

// The options of `Engine::call_fn_with_options`, as the book sets them by default: the program's
// top-level statements run first, and what they (and the call) added to the scope is dropped
// afterwards.
struct CallFnOptions {
  bool eval_ast = true;
  bool rewind_scope = true;
};

// A source position as the program's log shows it: "3:5", "3" when the column is 0, "none" when
// unknown.
std::string format_position(Position pos);

// The result when it has the expected type (shared values read through), else an
// output-type-mismatch error naming both types: for callers that need, say, a map back.
[[nodiscard]] Expected<Dynamic, EvalError> require_type(Expected<Dynamic, EvalError> result, Tag expected);

class Engine {
 public:
  Engine();

  [[nodiscard]] Expected<AST, ParseError> compile(std::string_view script) const;
  [[nodiscard]] Expected<Dynamic, EvalError> eval(std::string_view script);
  [[nodiscard]] Expected<Dynamic, EvalError> eval_with_scope(Scope& scope, std::string_view script);
  [[nodiscard]] Expected<Dynamic, EvalError> eval_ast(const AST& ast);
  [[nodiscard]] Expected<Dynamic, EvalError> eval_ast_with_scope(Scope& scope, const AST& ast);
  // Runs for the effects only.
  [[nodiscard]] Expected<Unit, EvalError> run(std::string_view script);
  // Calls a script function of `ast` by name, after running its top-level statements in
  // `scope` when `eval_top_level` is set.
  [[nodiscard]] Expected<Dynamic, EvalError> call_fn(Scope& scope, const AST& ast, std::string_view name,
                                                     std::vector<Dynamic> args, bool eval_top_level = false);
  [[nodiscard]] Expected<Dynamic, EvalError> call_fn_with_options(const CallFnOptions& options, Scope& scope, const AST& ast,
                                                                  std::string_view name, std::vector<Dynamic> args);
  [[nodiscard]] Expected<Unit, EvalError> run_ast(const AST& ast);
  [[nodiscard]] Expected<Unit, EvalError> run_ast_with_scope(Scope& scope, const AST& ast);

  // Limits; 0 means none. Operations count one per statement and expression evaluated.
  void set_max_operations(uint64_t n) { limits_.max_operations = n; }
  void set_max_call_levels(size_t n) { limits_.max_call_levels = n; }
  void set_max_expr_depths(size_t top_level, size_t in_functions) {
    limits_.max_expr_depth = top_level;
    limits_.max_fn_expr_depth = in_functions;
  }
  void set_max_string_size(size_t n) { limits_.max_string_size = n; }
  void set_max_array_size(size_t n) { limits_.max_array_size = n; }
  void set_max_map_size(size_t n) { limits_.max_map_size = n; }
  // The most memory a run may hold, in bytes, and the host's measure of what it holds now. The
  // evaluator cannot see every allocation, so it measures once the values it has built since the
  // last measure add up to `kMemoryMeasureBytes`, and every `kMemoryMeasureOperations` operations;
  // past the limit the run ends with a data-too-large error at the operation that measured.
  void set_max_memory(uint64_t bytes, std::function<uint64_t()> held) {
    limits_.max_memory = held ? bytes : 0;
    memory_held_ = std::move(held);
  }
  static constexpr uint64_t kMemoryMeasureBytes = uint64_t{32} << 20;
  static constexpr uint64_t kMemoryMeasureOperations = uint64_t{1} << 22;

  // Called on every operation with the count so far; a returned value stops the run with a
  // Terminated error carrying it.
  void on_progress(std::function<std::optional<Dynamic>(uint64_t)> fn) { on_progress_ = std::move(fn); }
  // A flag another thread may raise to stop evaluations: read every 1024 operations and whenever
  // host code returns, and once it is raised the run stops with a Terminated error carrying
  // `token` (at the next operation when host code raised it). Far cheaper per operation than a
  // progress callback that only polls a flag. Null clears it.
  void set_stop_flag(std::shared_ptr<const std::atomic<bool>> flag, Dynamic token) {
    stop_flag_ = std::move(flag);
    stop_token_ = std::move(token);
  }
  void on_print(std::function<void(std::string_view)> fn) { on_print_ = std::move(fn); }
  // Text, the program's source name (`AST::set_source`, empty when none) and the call's position.
  void on_debug(std::function<void(std::string_view, std::string_view, Position)> fn) { on_debug_ = std::move(fn); }
  // `import "path"` asks the resolver for the module's source text, or an error message.
  void set_module_resolver(ModuleResolver fn) { resolver_ = std::move(fn); }

  // Registers a native function; overloads differ by parameter count and types. A later
  // registration of the same signature replaces the earlier. `reads_later_args`: `fn` neither
  // changes nor moves from its arguments after the first, so a call may hand it the caller's
  // variables themselves rather than copies.
  void register_fn(std::string name, std::vector<ParamType> params, NativeFn fn, bool reads_later_args = false);
  // The same through a direct entry, `state` kept alive with the registration.
  void register_entry(std::string name, std::vector<ParamType> params, NativeEntry entry, std::shared_ptr<void> state,
                      bool reads_later_args = false);

  // Typed forms (engine_register.hpp): the parameter types come from the C++ signature of `f`,
  // a function or lambda whose parameters are INT, FLOAT, bool, char32_t, ImmutableString,
  // std::string, Array, Map, Blob, FnPtr, Dynamic or a host type, with an optional leading
  // `NativeCallContext&`; it returns void, one of those, or `Expected<R, EvalError>`.
  template <class F>
  void register_fn(std::string name, F f);
  // The name `type_of` and error texts give values of the host type T.
  template <class T>
  void register_type_with_name(std::string name);
  // `obj.prop` and `obj.prop = v` on a host type.
  template <class F>
  void register_get(std::string_view prop, F getter);
  template <class F>
  void register_set(std::string_view prop, F setter);
  template <class G, class S>
  void register_get_set(std::string_view prop, G getter, S setter) {
    register_get(prop, std::move(getter));
    register_set(prop, std::move(setter));
  }
  // `obj[key]` and `obj[key] = v` on a host type.
  template <class F>
  void register_indexer_get(F getter);
  template <class F>
  void register_indexer_set(F setter);
  // `for x in value` over a host type: the untyped form starts a walk over a value of the type
  // with that key; `register_iterator<T>()` walks a T's begin()..end() (its items must convert to
  // script values, as function results do); `register_iterator<T>(make)` takes
  // `make(const T&)` or `make(const Engine&, const T&)` (to make host items) answering a
  // `HostIterator`, which may keep references to the value and the engine.
  void register_iterator(const void* type_key, HostIteratorFactory make);
  template <class T>
  void register_iterator();
  template <class T, class F>
  void register_iterator(F make);
  // A host value as a script value, under its registered name.
  template <class T>
  Dynamic make_value(T value) const;
  // The name a host type was registered with, or a stand-in for unregistered ones.
  std::string custom_type_name(const void* key) const;

  struct Limits {
    uint64_t max_operations = 0;
    size_t max_call_levels = 0;
    size_t max_expr_depth = 0;
    size_t max_fn_expr_depth = 0;
    size_t max_string_size = 0;
    size_t max_array_size = 0;
    size_t max_map_size = 0;
    uint64_t max_memory = 0;
  };
  const Limits& limits() const { return limits_; }

 private:
  friend class Evaluator;
  // Either `fn` or `entry` is set.
  struct Native {
    std::vector<ParamType> params;
    NativeFn fn;
    bool reads_later_args = false;
    NativeEntry entry = nullptr;
    std::shared_ptr<void> entry_state;
  };
  void add_native(std::string name, Native native);
  const Native* find_native(const std::string& name, Dynamic** args, size_t count) const;
  bool has_native(const std::string& name) const { return natives_.count(name) != 0; }
  const HostIteratorFactory* find_iterator(const void* type_key) const {
    auto it = iterators_.find(type_key);
    return it == iterators_.end() ? nullptr : &it->second;
  }
  const std::shared_ptr<const std::string>& custom_name_storage(const void* key) const;

  Limits limits_;
  std::unordered_map<std::string, std::vector<Native>> natives_;
  // Changed by every registration, to a value no engine had before: calls cache the native
  // function they found against it, so a site never mistakes another engine's for this one's.
  uint64_t generation_ = next_generation();
  static uint64_t next_generation();
  mutable std::unordered_map<const void*, std::shared_ptr<const std::string>> custom_names_;
  std::unordered_map<const void*, HostIteratorFactory> iterators_;
  std::function<uint64_t()> memory_held_;
  std::function<std::optional<Dynamic>(uint64_t)> on_progress_;
  std::shared_ptr<const std::atomic<bool>> stop_flag_;
  Dynamic stop_token_;
  std::function<void(std::string_view)> on_print_;
  std::function<void(std::string_view, std::string_view, Position)> on_debug_;
  ModuleResolver resolver_;
};

}  // namespace quarrend::scripting::rhai

#include "scripting/rhai/engine_register.hpp"
