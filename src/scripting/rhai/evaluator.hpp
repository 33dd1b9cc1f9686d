// The tree-walking evaluator behind `Engine`: one per evaluation, on the caller's thread.
// Control flow (break, continue, return, errors) travels as a `Flow` result, not as C++
// exceptions, so loops and calls stay cheap; the value of a break or return waits in
// `flow_value_`, an error in `error_`.
#pragma once

#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "scripting/rhai/ast.hpp"
#include "scripting/rhai/engine.hpp"
#include "scripting/rhai/stack_guard.hpp"

namespace quarrend::scripting::rhai {

enum class Flow : uint8_t { Normal, Break, Continue, Return, Error };

// Values a target lives in when it is no variable's (a method called on a call's result): their
// addresses stay fixed while more are added. Empty until used, so most calls allocate nothing.
struct Temps {
  std::vector<std::unique_ptr<Dynamic>> values;
  // A host value's property or index read into a temporary on the way to a write (`a.b.c = v`,
  // `a.b.push(x)`): once the write is done, the temporary goes back through the owner's setter,
  // the innermost first.
  struct WriteBack {
    Dynamic* owner;
    Dynamic* value;
    std::string setter;  // a property's setter; empty for an index
    Dynamic key;
    Position pos;
  };
  std::vector<WriteBack> write_backs;
  // An optional link of the chain (`a?.b`) met a unit value: an assignment through it does
  // nothing.
  bool skipped = false;
};

// The error that ends a run whose allocation failed, instead of the program.
EvalError out_of_memory();

struct Module {
  std::shared_ptr<const AST> ast;
  Map variables;
};

class Evaluator {
 public:
  Evaluator(Engine& engine, Scope& scope);

  // Runs top-level statements; the value is the last statement's.
  Flow run_statements(const std::vector<NodePtr>& statements, const FnLib& lib, Dynamic& out);
  Flow call_script(const FnDef& fn, std::vector<Dynamic>& args, Dynamic* this_ptr, Position pos, Dynamic& out);
  // Runs `fn` on the parameters pushed from `base` up.
  Flow enter_script(const FnDef& fn, size_t base, Dynamic* this_ptr, Position pos, Dynamic& out);
  [[gnu::noinline]] Flow closure_body(const FnDef& fn, Dynamic& out);
  [[gnu::noinline]] Flow call_failed(const FnDef& fn, Position pos);
  Flow call_fn_ptr(const FnPtr& fp, std::vector<Dynamic>& args, Position pos, Dynamic& out);
  Flow call_with_this(const FnPtr& fp, Dynamic& self, std::vector<Dynamic>& args, Position pos, Dynamic& out);

  EvalError take_error() { return std::move(error_); }
  void set_source(const std::string& source) { source_ = source; }
  // The parameter count (after `curried`) of the one script function so named; -1 when there
  // is none or several.
  int script_arity(const std::string& name, size_t curried) const;
  const Dynamic& flow_value() const { return flow_value_; }
  Flow fail(EvalErrorKind kind, std::string message, Position pos);
  Flow fail(EvalError error);

  // Operators and indexing (operators.cpp).
  Flow binary_op(Op op, const Dynamic& a, const Dynamic& b, Position pos, Dynamic& out);
  Flow unary_op(Op op, const Dynamic& a, Position pos, Dynamic& out);
  Flow index_get(const Dynamic& obj, const Dynamic& key, Position pos, Dynamic& out);
  Flow index_set(Dynamic& obj, const Dynamic& key, Dynamic value, Position pos);
  // Checks `v` against the size limits after it was made or grown from `before` bytes (see
  // `byte_size`), and counts the growth towards the next measure of the memory the run holds.
  // Only strings, arrays, maps and BLOBs have sizes: the check of a native call's number or host
  // value costs one test of the tag.
  [[gnu::always_inline]] Flow check_size(const Dynamic& v, Position pos, uint64_t before = 0) {
    switch (v.tag()) {
      case Tag::String: case Tag::Array: case Tag::Map: case Tag::Blob: return check_sized(v, pos, before);
      default: return Flow::Normal;
    }
  }
  Flow check_sized(const Dynamic& v, Position pos, uint64_t before);
  // The bytes a value's own storage takes, roughly (not what its items hold in turn): what the
  // memory watch counts. Zero without a memory limit, so callers may take it unconditionally.
  uint64_t byte_size(const Dynamic& v) const { return limits_.max_memory != 0 ? storage_bytes(v) : 0; }
  static uint64_t storage_bytes(const Dynamic& v);

 private:
  Flow eval(const Node& n, Dynamic& out);
  [[gnu::noinline]] Flow eval_node(const Node& n, Dynamic& out);
  [[gnu::noinline]] Flow eval_binary(const Node& n, Dynamic& out);
  // The operators whose operands are not both constants or plain variables, and the logical ones.
  [[gnu::noinline]] Flow binary_general(const Node& n, Dynamic& out);
  // An operand: a constant or a plain variable read directly, anything else through `eval`.
  [[gnu::always_inline]] Flow operand(const Node& k, Dynamic& out) {
    if (k.kind == NodeKind::Constant) {
      if (Flow f = tick(k.pos); f != Flow::Normal) return f;
      out = k.value;
      return Flow::Normal;
    }
    if (k.kind == NodeKind::Variable) {
      Scope::Entry* e = find_var(k);
      if (e != nullptr && !e->value.is_shared()) {
        if (Flow f = tick(k.pos); f != Flow::Normal) return f;
        out = e->value;
        return Flow::Normal;
      }
    }
    if (k.kind == NodeKind::FnCall && k.cached_fn != nullptr && k.cached_lib == lib_ && k.plain_args) return call_operand(k, out);
    if (k.kind == NodeKind::Binary) return binary_operand(k, out);
    if (k.kind == NodeKind::MethodCall && k.plan != nullptr) return method_operand(k, out);
    return eval(k, out);
  }
  // Counts one operation; the slow path runs only near the limit, at the next look at the stop
  // flag, or with a progress callback.
  [[gnu::always_inline]] Flow tick(Position pos) {
    ++ops_;
    if (ops_ > ops_fast_until_) [[unlikely]] return tick_slow(pos);
    return Flow::Normal;
  }
  Flow tick_slow(Position pos);
  // Whether `count` more operations stay clear of every limit and check, so that they may be
  // counted together; otherwise the caller counts them one by one, so that the one reported is
  // the one that crossed.
  [[gnu::always_inline]] bool can_count(uint64_t count) const { return ops_ + count <= ops_fast_until_; }
  // Another thread's raised stop flag is seen within this many operations; a flag host code
  // raised (a native function, an iterator) stops the run at its next operation, since the
  // evaluator looks at the flag whenever host code returns.
  static constexpr uint64_t kStopCheckOperations = 1024;
  // After host code ran: a raised stop flag sends the next operation to the slow path.
  [[gnu::always_inline]] void look_at_stop_flag() {
    if (stop_flag_ != nullptr && stop_flag_->load(std::memory_order_relaxed)) [[unlikely]] ops_fast_until_ = 0;
  }
  // Asks the host what the run holds and fails past the limit.
  Flow measure_memory(Position pos);
  // Where `tick` next leaves its fast path: the operation limit, the next memory measure, the
  // next look at the stop flag, or every operation with a progress callback.
  void set_fast_until();
  // An argument list for one call being evaluated, handed back when the call is done. Each
  // nesting level of calls keeps its own list, so a call allocates nothing once its level's
  // list has grown, and taking one moves no vector.
  class ArgList {
   public:
    explicit ArgList(Evaluator& ev) : ev_(ev) {
      if (ev.arg_depth_ == ev.arg_lists_.size()) ev.arg_lists_.emplace_back();
      list_ = &ev.arg_lists_[ev.arg_depth_++];
    }
    ~ArgList() {
      list_->clear();
      --ev_.arg_depth_;
    }
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;
    std::vector<Dynamic>& get() { return *list_; }

   private:
    Evaluator& ev_;
    std::vector<Dynamic>* list_;
  };
  [[gnu::noinline]] Flow eval_block(const Node& n, Dynamic& out);
  // A block's statements, its value the last one's, without the operation count of the block
  // itself nor dropping its variables (the caller does both); what they import is dropped.
  Flow block_statements(const Node& n, Dynamic& out);
  // A function's or loop's body: a block's statements, or one expression.
  Flow body(const Node& n, Dynamic& out) {
    if (n.kind != NodeKind::Block) return operand(n, out);
    if (Flow f = tick(n.pos); f != Flow::Normal) return f;
    return block_statements(n, out);
  }
  // The test of an `if` or `while`: a comparison of two integers without a boolean value made
  // in between, anything else as `bool_of`.
  Flow condition(const Node& n, bool& out);
  [[gnu::noinline]] Flow condition_general(const Node& n, bool& out);
  // A comparison of values other than two integers, through the operator.
  Flow compared(const Node& n, const Dynamic& a, const Dynamic& b, bool& out);
  Flow eval_let(const Node& n);
  [[gnu::noinline]] Flow eval_assign(const Node& n);
  Flow assign_to(const Node& n, Dynamic value, Temps& temps);
  // `place op= value`, in place where the types allow it.
  Flow compound_assign(Op op, Dynamic& place, Dynamic value, Position pos);
  Flow append_in_place(Op op, Dynamic& target, const Dynamic& value, Position pos, bool& done);
  Flow write_back(Temps& temps);
  // Runs host code (a host iterator); false, with the error set, when it threw.
  template <class F>
  bool guard_host(F step, Position pos);
  [[gnu::noinline]] Flow eval_if(const Node& n, Dynamic& out);
  Flow branch(const Node& k, Dynamic& out);
  Flow eval_switch(const Node& n, Dynamic& out);
  Flow eval_loop(const Node& n, Dynamic& out);
  Flow eval_for(const Node& n, Dynamic& out);
  Flow eval_try(const Node& n, Dynamic& out);
  Flow eval_closure(const Node& n, Dynamic& out);
  Flow eval_import(const Node& n);
  // The most arguments (a method's receiver included) a call site with a remembered native
  // function evaluates into a fixed array on the stack instead of a list.
  static constexpr size_t kFixedArgs = 8;
  // A loop body's method call as the last pass made it through its plan: the places it read,
  // and whether the next pass may use them again (no script code ran in the call).
  struct RepeatedCall {
    bool ready = false;
    size_t count = 0;
    uint64_t generation = 0;
    Dynamic* ptrs[kFixedArgs] = {};
  };
  // Up to `kFixedArgs` values built in place on the stack and destroyed with it; only those
  // pushed are constructed, so a call of three arguments touches three.
  class FixedArgs {
   public:
    FixedArgs() = default;
    ~FixedArgs() {
      for (size_t i = 0; i < size_; ++i) at(i).~Dynamic();
    }
    FixedArgs(const FixedArgs&) = delete;
    FixedArgs& operator=(const FixedArgs&) = delete;
    Dynamic& push() { return *new (raw_ + size_++ * sizeof(Dynamic)) Dynamic(); }
    Dynamic& at(size_t i) { return *std::launder(reinterpret_cast<Dynamic*>(raw_ + i * sizeof(Dynamic))); }
    size_t size() const { return size_; }

   private:
    alignas(Dynamic) unsigned char raw_[kFixedArgs * sizeof(Dynamic)];
    size_t size_ = 0;
  };
  // Whether the native function a call site remembered was found in this engine, under its
  // present registrations and the running library, and no script function was found there since;
  // the argument types are checked once known.
  [[gnu::always_inline]] bool native_site_valid(const Node& n) const {
    return n.cached_native != nullptr && n.cached_fn == nullptr && n.cached_lib == lib_ && n.cached_engine == &engine_ &&
           n.cached_generation == engine_.generation_;
  }
  // Evaluates the kids of `n` from `first` into `args`, as `eval_args` does.
  Flow eval_fixed_args(const Node& n, size_t first, FixedArgs& args);
  [[gnu::noinline]] Flow eval_fn_call(const Node& n, Dynamic& out);
  // `f(...)` at a site whose native function is remembered: the arguments in a fixed array, the
  // function called straight when their types are still the ones it was found for, and otherwise
  // the arguments handed to the general call.
  Flow native_fn_call(const Node& n, Dynamic& out);
  // `x.f(...)` on a plain variable at a site whose native function is remembered, the same way.
  Flow native_method_call(const Node& n, Dynamic& out);
  // `x.f(...)` as above when every argument is a constant or a plain variable and the function
  // only reads them: the arguments passed where they live, uncopied. False, with nothing done,
  // when the call does not qualify; else `result` is the call's.
  bool borrowed_method_call(const Node& n, Dynamic& out, Flow& result);
  // The same through the site's `CallPlan`: the places and types checked in one pass. False,
  // with nothing done, when one of them is no longer what the plan says.
  // `keep`, when given, takes the places read and whether the next pass of a loop may call
  // through them again (see `RepeatedCall`).
  bool planned_method_call(const Node& n, Dynamic& out, Flow& result, RepeatedCall* keep = nullptr);
  // The same for a plan of `N` places, read without a loop.
  template <size_t N>
  bool planned_fixed(const Node& n, CallPlan& plan, Dynamic& out, Flow& result, RepeatedCall* keep);
  // Makes the plan of a site whose receiver and arguments `borrowed_method_call` just read from
  // `ptrs`, when each was found at its node's slot.
  [[gnu::noinline]] void make_plan(const Node& n, Dynamic** ptrs, size_t count);
  // Points the plan's variables at their entries in this evaluation's running frame; false when
  // one of them is past the scope's end.
  [[gnu::noinline]] bool locate_plan(CallPlan& plan);
  // A method call whose site has a plan, through it when it still holds, else as
  // `eval_method_call`; in a frame of its own, far smaller than the general path's, since a map
  // pass makes one such call per cell.
  [[gnu::noinline]] Flow planned_call(const Node& n, Dynamic& out);
  [[gnu::always_inline]] Flow planned_or_general(const Node& n, Dynamic& out, RepeatedCall* keep = nullptr);
  // A loop's body that is one planned method call, as `body` would run it, through the places
  // the previous pass read while nothing can have moved them.
  [[gnu::noinline]] Flow repeated_call(const Node& n, RepeatedCall& r, Dynamic& out);
  // The same on a pass that cannot use the last one's places, as `body` would run it.
  [[gnu::noinline]] Flow first_call(const Node& n, RepeatedCall& r, Dynamic& out);
  // The same as an operand, counted and guarded as `eval` would.
  [[gnu::noinline]] Flow method_operand(const Node& k, Dynamic& out);
  // Whether the values, none shared, have the exact types the site remembered (its function's
  // engine, registrations and library are checked already).
  [[gnu::always_inline]] static bool same_types(const Node& n, Dynamic** args, size_t count) {
    if (n.cached_types.size() != count) return false;
    const ValueType* types = n.cached_types.data();
    for (size_t i = 0; i < count; ++i) {
      const Dynamic& d = *args[i];
      if (d.tag() != types[i].tag || (d.is_custom() && d.custom_ref().type_key() != types[i].key)) return false;
    }
    return true;
  }
  // A method call through the general path; `given` holds its arguments when they were
  // evaluated already, else null.
  Flow method_call_general(const Node& n, FixedArgs* given, Dynamic& out);
  // A call of the script function the site found before, its arguments evaluated straight into
  // the callee's parameters.
  Flow call_script_direct(const Node& n, const FnDef& fn, Dynamic& out);
  [[gnu::noinline]] Flow call_operand(const Node& k, Dynamic& out);
  [[gnu::noinline]] Flow binary_operand(const Node& k, Dynamic& out);
  // `evaluated`: `args` holds the call's arguments already.
  Flow eval_fn_call_with(const Node& n, std::vector<Dynamic>& args, Dynamic& out, bool evaluated = false);
  Flow eval_special_call(const Node& n, std::vector<Dynamic>& args, Dynamic& out, bool& handled);
  [[gnu::noinline]] Flow eval_method_call(const Node& n, Dynamic& out);
  Flow method_call(const Node& n, std::vector<Dynamic>& args, Temps& temps, Dynamic& out, bool evaluated = false);
  // A shared variable is borrowed as the receiver of a method call: the same variable among the
  // call's arguments, or captured by a function among them (which `x.call(f)` runs with the
  // variable as `this`), is a data race, an error.
  Flow check_race(const Node& n, const SharedCell& cell, const std::vector<Dynamic>& args);
  // `f.call(...)`, `f.curry(...)`, `x.call(f, ...)`, `x.type_of()`; `handled` false for others.
  Flow special_method_call(const Node& n, std::vector<Dynamic>& args, Dynamic* recv, Dynamic& out, bool& handled);
  // The native function `n` found on an earlier run, when it still applies to `args`.
  const Engine::Native* cached_native(const Node& n, Dynamic** args, size_t count) const;
  void remember_native(const Node& n, const Engine::Native& native, Dynamic** args, size_t count);
  Flow eval_property(const Node& n, Dynamic& out);
  Flow eval_args(const Node& n, size_t first, std::vector<Dynamic>& args);
  Flow call_native(const std::string& name, Dynamic** args, size_t count, Position pos, Dynamic& out, bool& found);
  Flow invoke_native(const Engine::Native& native, const std::string& name, Dynamic** args, size_t count, Position pos, Dynamic& out);
  // `invoke_native` for the hot call sites: a direct entry called in place, anything else as
  // `invoke_native` does.
  [[gnu::always_inline]] Flow invoke_inline(const Engine::Native& native, const std::string& name, Dynamic** args, size_t count,
                                            Position pos, Dynamic& out) {
    if (native.entry == nullptr) return invoke_native(native, name, args, count, pos, out);
    NativeCallContext ctx{engine_, *this, pos, name};
    bool ok = false;
    try {
      ok = native.entry(native.entry_state.get(), ctx, args, out, error_);
    } catch (...) {
      return native_threw(name, pos);
    }
    look_at_stop_flag();
    if (!ok) [[unlikely]] return native_failed(pos);
    return check_size(out, pos);
  }
  // The error of a native function's call that threw, from inside the handler that caught it.
  [[gnu::noinline]] Flow native_threw(const std::string& name, Position pos);
  // A direct entry's failure, already in `error_`, placed at the call when it has no position.
  [[gnu::noinline]] Flow native_failed(Position pos);
  Flow invoke_native_call(const Node& n, const Engine::Native& native, std::vector<Dynamic>& args, Dynamic** ptrs, Dynamic& out);
  Flow call_named(const std::string& name, std::vector<Dynamic>& args, Dynamic* receiver, Position pos, Dynamic& out);
  // A writable place for an assignment or a method's receiver; temporaries live in `temps`.
  Flow target(const Node& n, bool write, Temps& temps, Dynamic*& ptr);
  // The target past an optional link that met a unit value: a temporary, the chain marked skipped.
  Flow skip(Temps& temps, Dynamic*& ptr);
  // The entry `key` of `map` as a target: the entry itself when present; else, for a write, a new
  // one, and for a read a temporary unit value.
  Flow map_entry(Dynamic& map, const std::string& key, bool write, Temps& temps, Position pos, Dynamic*& ptr);
  Flow bool_of(const Node& n, bool& out);
  Scope::Entry* find_var(const ImmutableString& name);
  // The variable a Variable node names, through the node's cached slot when it is still right.
  [[gnu::always_inline]] Scope::Entry* find_var(const Node& n) {
    if (n.slot != Node::kNoSlot && !scope_grown_by_eval_) {
      size_t i = frame_base_ + n.slot;
      if (i < scope_.entries_.size()) {
        Scope::Entry& e = scope_.entries_[i];
        if (e.name.same_storage(n.name) && !e.hidden) return &e;
      }
    }
    return find_var_slow(n);
  }
  Scope::Entry* find_var_slow(const Node& n);
  // The value of a constant, or of a plain variable at the slot its node found before, read
  // where it lives, without counting the operation; null for anything else. No search, so that
  // the callers' fast paths call nothing. Only for operands beside which nothing runs, since the
  // value is not copied.
  [[gnu::always_inline]] const Dynamic* peek_cached(const Node& k) {
    if (k.kind == NodeKind::Constant) return &k.value;
    if (k.kind != NodeKind::Variable || k.slot == Node::kNoSlot || scope_grown_by_eval_) return nullptr;
    const size_t i = frame_base_ + k.slot;
    if (i >= scope_.entries_.size()) return nullptr;
    Scope::Entry& e = scope_.entries_[i];
    return e.name.same_storage(k.name) && !e.hidden && !e.value.is_shared() ? &e.value : nullptr;
  }
  // A script function's name read where no variable has it: a pointer to the function.
  bool function_pointer(const ImmutableString& name, Dynamic& out) const;
  const Module* find_module(const ImmutableString& alias) const;
  static Dynamic caught_value(const EvalError& root);
  Flow wrap_call_error(const std::string& fn_name, Position pos);
  std::string signature(const std::string& name, Dynamic** args, size_t count) const;

  // Unique to this evaluation among all evaluations of the process: what a plan's entry
  // addresses are valid for, since its scope and that scope's storage stay the same throughout.
  const uint64_t evaluation_ = next_evaluation();
  static uint64_t next_evaluation();
  Engine& engine_;
  std::string source_;
  const Engine::Limits& limits_;
  Scope& scope_;
  StackGuard guard_;
  EvalError error_;
  std::vector<EvalError> catching_;  // the errors whose catch blocks are running, innermost last
  Dynamic flow_value_;
  uint64_t ops_ = 0;
  uint64_t ops_fast_until_ = 0;
  uint64_t next_measure_ops_ = UINT64_MAX;  // the operation count of the next memory measure
  uint64_t grown_bytes_ = 0;               // bytes of values built since the last measure
  const std::atomic<bool>* stop_flag_ = nullptr;  // the engine's, kept alive by it
  std::deque<std::vector<Dynamic>> arg_lists_;  // see ArgList; a deque keeps them in place
  size_t arg_depth_ = 0;
  size_t fn_base_ = 0;     // the first entry the running code may see
  size_t frame_base_ = 0;  // the first entry the running function or top level declared
  // Set once `eval` has left variables in its caller's scope: from then on the entries above a
  // frame's base no longer follow the blocks, and slots cached in nodes are not used.
  bool scope_grown_by_eval_ = false;
  size_t call_level_ = 0;
  Dynamic* this_ptr_ = nullptr;
  const FnLib* lib_ = nullptr;
  Map globals_;  // constants declared at global level, read as `global::NAME`
  std::vector<std::pair<ImmutableString, std::shared_ptr<Module>>> imports_;
  Map* exports_ = nullptr;  // while a module's top level runs
  std::vector<std::shared_ptr<const AST>> eval_asts_;  // scripts run by `eval`, kept alive
};

}  // namespace quarrend::scripting::rhai
