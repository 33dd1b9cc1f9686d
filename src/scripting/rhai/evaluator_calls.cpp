// Evaluating calls: script functions, native functions, function pointers, methods and the
// calls the language itself answers (`type_of`, `print`, `Fn`, `call`, `curry`, `eval`, ...).
//
// Sections: arguments and errors · script functions · native functions · function pointers ·
// function calls · method calls and properties.
#include "scripting/rhai/evaluator.hpp"

#include <algorithm>
#include <cctype>
#include <new>

namespace quarrend::scripting::rhai {

// ---- arguments and errors ------------------------------------------------------------------

// A script function's call as an operand (`f(n - 1) + f(n - 2)`), without the general switch.
Flow Evaluator::call_operand(const Node& k, Dynamic& out) {
  if (Flow f = tick(k.pos); f != Flow::Normal) return f;
  return call_script_direct(k, *k.cached_fn, out);
}

std::string Evaluator::signature(const std::string& name, Dynamic** args, size_t count) const {
  std::string s = name + " (";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) s += ", ";
    s += args[i]->type_name();
  }
  return s + ")";
}

Flow Evaluator::eval_args(const Node& n, size_t first, std::vector<Dynamic>& args) {
  args.clear();
  args.reserve(n.kids.size() - first);
  for (size_t i = first; i < n.kids.size(); ++i) {
    Dynamic& arg = args.emplace_back();
    if (Flow f = operand(*n.kids[i], arg); f != Flow::Normal) return f;
    if (arg.is_shared()) arg = arg.flatten();
  }
  return Flow::Normal;
}

Flow Evaluator::eval_fixed_args(const Node& n, size_t first, FixedArgs& args) {
  for (size_t i = first; i < n.kids.size(); ++i) {
    Dynamic& arg = args.push();
    if (Flow f = operand(*n.kids[i], arg); f != Flow::Normal) return f;
    if (arg.is_shared()) arg = arg.flatten();
  }
  return Flow::Normal;
}

Flow Evaluator::wrap_call_error(const std::string& fn_name, Position pos) {
  if (!error_.is_catchable()) return Flow::Error;
  // A recursion that fails deep inside reports the function once, not once per level.
  if (error_.kind == EvalErrorKind::InFunctionCall && error_.fn_name == fn_name) return Flow::Error;
  EvalError outer;
  outer.kind = EvalErrorKind::InFunctionCall;
  outer.fn_name = fn_name;
  outer.position = pos;
  outer.inner = std::make_shared<EvalError>(std::move(error_));
  error_ = std::move(outer);
  return Flow::Error;
}

// ---- script functions ----------------------------------------------------------------------

[[gnu::always_inline]] inline Flow Evaluator::enter_script(const FnDef& fn, size_t base, Dynamic* this_ptr, Position pos, Dynamic& out) {
  const size_t saved_base = fn_base_;
  const size_t saved_frame = frame_base_;
  Dynamic* saved_this = this_ptr_;
  const FnLib* saved_lib = lib_;
  fn_base_ = base;
  frame_base_ = base;
  this_ptr_ = this_ptr;
  ++call_level_;
  Flow f = Flow::Normal;
  if (fn.is_closure) [[unlikely]] {
    f = closure_body(fn, out);
  } else {
    if (fn.lib != nullptr) lib_ = fn.lib;
    f = body(*fn.body, out);
  }
  --call_level_;
  scope_.rewind(base);
  fn_base_ = saved_base;
  frame_base_ = saved_frame;
  this_ptr_ = saved_this;
  lib_ = saved_lib;
  if (f == Flow::Return) [[unlikely]] {
    out = flow_value_;
    return Flow::Normal;
  }
  if (f == Flow::Error) [[unlikely]] return call_failed(fn, pos);
  return f;
}

Flow Evaluator::call_script(const FnDef& fn, std::vector<Dynamic>& args, Dynamic* this_ptr, Position pos, Dynamic& out) {
  if ((limits_.max_call_levels != 0 && call_level_ >= limits_.max_call_levels) || guard_.exhausted()) {
    return fail(EvalErrorKind::StackOverflow, "", pos);
  }
  const size_t base = scope_.entries_.size();
  for (size_t i = 0; i < fn.params.size(); ++i) scope_.entries_.push_back(fn.params[i], std::move(args[i]), false);
  return enter_script(fn, base, this_ptr, pos, out);
}

Flow Evaluator::call_script_direct(const Node& n, const FnDef& fn, Dynamic& out) {
  if ((limits_.max_call_levels != 0 && call_level_ >= limits_.max_call_levels) || guard_.exhausted()) {
    return fail(EvalErrorKind::StackOverflow, "", n.pos);
  }
  // Each argument is evaluated in the caller's scope into its parameter's entry, which stays
  // hidden from look-ups until the call begins, so a later argument still sees the caller's
  // variable of a parameter's name.
  const size_t base = scope_.entries_.size();
  const size_t count = n.kids.size();
  Scope::Entry* last = nullptr;
  for (size_t i = 0; i < count; ++i) {
    last = &scope_.entries_.push_empty(fn.params[i], true);
    Dynamic& arg = last->value;
    if (Flow f = operand(*n.kids[i], arg); f != Flow::Normal) [[unlikely]] {
      scope_.rewind(base);
      return f;
    }
    if (arg.is_shared()) arg = arg.flatten();
  }
  if (count == 1) last->hidden = false;
  else for (size_t i = 0; i < count; ++i) scope_.entries_[base + i].hidden = false;
  return enter_script(fn, base, nullptr, n.pos, out);
}

Flow Evaluator::closure_body(const FnDef& fn, Dynamic& out) {
  // The closure's program may be gone; while it is not, this keeps its library alive.
  std::shared_ptr<const FnLib> keep = fn.lib_owner.lock();
  lib_ = keep.get();
  return body(*fn.body, out);
}

Flow Evaluator::call_failed(const FnDef& fn, Position pos) {
  return wrap_call_error(fn.is_closure ? std::string("anonymous function") : fn.name.str(), pos);
}

// ---- native functions ----------------------------------------------------------------------

Flow Evaluator::call_native(const std::string& name, Dynamic** args, size_t count, Position pos, Dynamic& out, bool& found) {
  const Engine::Native* native = engine_.find_native(name, args, count);
  found = native != nullptr;
  if (!found) return Flow::Normal;
  return invoke_native(*native, name, args, count, pos, out);
}

Flow Evaluator::invoke_native(const Engine::Native& native, const std::string& name, Dynamic** args, size_t count, Position pos,
                              Dynamic& out) {
  NativeCallContext ctx{engine_, *this, pos, name};
  // A host function's exception ends its call with an error, never the interpreter's caller.
  // (No optional around the result: filling one costs more than a small native call.)
  try {
    if (native.entry != nullptr) {
      // The entry writes a failure straight into the run's error.
      const bool ok = native.entry(native.entry_state.get(), ctx, args, out, error_);
      look_at_stop_flag();
      if (!ok) [[unlikely]] return native_failed(pos);
    } else {
      Expected<Dynamic, EvalError> result = native.fn(ctx, args, count);
      look_at_stop_flag();
      if (!result.has_value()) [[unlikely]] {
        EvalError e = std::move(result).error();
        if (e.position.is_none()) e.position = pos;
        return fail(std::move(e));
      }
      out = std::move(result).value();
    }
  } catch (...) {
    return native_threw(name, pos);
  }
  return check_size(out, pos);
}

Flow Evaluator::native_threw(const std::string& name, Position pos) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    fail(out_of_memory());
    error_.position = pos;
  } catch (const std::exception& e) {
    fail(EvalErrorKind::Runtime, "", pos);
    error_.value = Dynamic(std::string(e.what()));
  } catch (...) {
    fail(EvalErrorKind::Runtime, "", pos);
    error_.value = Dynamic(std::string("unknown exception"));
  }
  return wrap_call_error(name, pos);
}

Flow Evaluator::native_failed(Position pos) {
  if (error_.position.is_none()) error_.position = pos;
  return Flow::Error;
}

// ---- function pointers ---------------------------------------------------------------------

Expected<Dynamic, EvalError> NativeCallContext::call_fn_ptr(const FnPtr& fp, std::vector<Dynamic> args) const {
  Dynamic out;
  if (evaluator.call_fn_ptr(fp, args, position, out) == Flow::Error) return evaluator.take_error();
  return out;
}

Expected<Dynamic, EvalError> NativeCallContext::call_fn_ptr_with_this(const FnPtr& fp, Dynamic& self, std::vector<Dynamic> args) const {
  Dynamic out;
  if (evaluator.call_with_this(fp, self, args, position, out) == Flow::Error) return evaluator.take_error();
  return out;
}

Flow Evaluator::call_with_this(const FnPtr& fp, Dynamic& self, std::vector<Dynamic>& args, Position pos, Dynamic& out) {
  std::vector<Dynamic> all = fp.curry;
  for (Dynamic& a : args) all.push_back(std::move(a));
  const FnDef* fn = fp.fn ? fp.fn.get() : (lib_ != nullptr ? lib_->find(fp.name.str(), all.size()) : nullptr);
  // A named function no script defines may be a native one: `this` is its first argument.
  if (fn == nullptr && !fp.fn) return call_named(fp.name.str(), all, &self, pos, out);
  if (fn == nullptr || fn->params.size() != all.size()) {
    std::vector<Dynamic*> ptrs;
    for (Dynamic& a : all) ptrs.push_back(&a);
    return fail(EvalErrorKind::FunctionNotFound, signature(fp.name.str(), ptrs.data(), ptrs.size()), pos);
  }
  return call_script(*fn, all, &self, pos, out);
}

int NativeCallContext::fn_ptr_arity(const FnPtr& fp) const {
  if (fp.fn) return static_cast<int>(fp.fn->params.size()) - static_cast<int>(fp.curry.size());
  return evaluator.script_arity(fp.name.str(), fp.curry.size());
}

int Evaluator::script_arity(const std::string& name, size_t curried) const {
  if (lib_ == nullptr) return -1;
  auto it = lib_->by_name.find(name);
  if (it == lib_->by_name.end() || it->second.size() != 1) return -1;
  return static_cast<int>(it->second[0]->params.size()) - static_cast<int>(curried);
}

// Calls `name` with `args`: a script function first (with `receiver` as `this`), then a native
// function (with the receiver as its first argument), then a function pointer so named.
Flow Evaluator::call_named(const std::string& name, std::vector<Dynamic>& args, Dynamic* receiver, Position pos, Dynamic& out) {
  if (lib_ != nullptr) {
    if (const FnDef* fn = lib_->find(name, args.size()); fn != nullptr) return call_script(*fn, args, receiver, pos, out);
  }
  // Most calls have a few arguments: their pointers stay on the stack.
  Dynamic* small[8];
  std::vector<Dynamic*> large;
  size_t count = args.size() + (receiver != nullptr ? 1 : 0);
  Dynamic** ptrs = small;
  if (count > 8) {
    large.resize(count);
    ptrs = large.data();
  }
  size_t k = 0;
  if (receiver != nullptr) ptrs[k++] = receiver->is_shared() ? &receiver->shared_cell().value : receiver;
  for (Dynamic& a : args) ptrs[k++] = &a;
  bool found = false;
  const uint64_t before = receiver != nullptr ? byte_size(*ptrs[0]) : 0;
  Flow f = call_native(name, ptrs, count, pos, out, found);
  if (found) {
    // A method may have grown its receiver past the size limits.
    if (f == Flow::Normal && receiver != nullptr) return check_size(*ptrs[0], pos, before);
    return f;
  }
  if (receiver == nullptr) {
    if (Scope::Entry* e = find_var(ImmutableString(name)); e != nullptr) {
      Dynamic v = e->value.flatten();
      // A pointer to this very name (a closure's captured function whose program is gone)
      // would only lead back here.
      if (v.is_fn_ptr() && (v.as_fn_ptr().fn || !(v.as_fn_ptr().name == ImmutableString(name)))) {
        return call_fn_ptr(v.as_fn_ptr(), args, pos, out);
      }
    }
  }
  return fail(EvalErrorKind::FunctionNotFound, signature(name, ptrs, count), pos);
}

Flow Evaluator::call_fn_ptr(const FnPtr& fp, std::vector<Dynamic>& args, Position pos, Dynamic& out) {
  // Without curried arguments (most callbacks) the arguments are used as they are.
  std::vector<Dynamic> curried;
  if (!fp.curry.empty()) {
    curried = fp.curry;
    for (Dynamic& a : args) curried.push_back(std::move(a));
  }
  std::vector<Dynamic>& all = fp.curry.empty() ? args : curried;
  if (fp.fn) {
    if (all.size() != fp.fn->params.size()) {
      std::vector<Dynamic*> ptrs;
      for (Dynamic& a : args) ptrs.push_back(&a);
      return fail(EvalErrorKind::FunctionNotFound, signature(fp.name.str(), ptrs.data(), ptrs.size()), pos);
    }
    return call_script(*fp.fn, all, nullptr, pos, out);
  }
  return call_named(fp.name.str(), all, nullptr, pos, out);
}

// ---- function calls ------------------------------------------------------------------------

Flow Evaluator::eval_fn_call(const Node& n, Dynamic& out) {
  if (n.cached_fn != nullptr && n.cached_lib == lib_ && n.plain_args) return call_script_direct(n, *n.cached_fn, out);
  if (n.cached_fn == nullptr && n.kids.size() <= kFixedArgs && !n.language_call && n.module.empty() && native_site_valid(n)) {
    return native_fn_call(n, out);
  }
  ArgList args(*this);
  return eval_fn_call_with(n, args.get(), out);
}

Flow Evaluator::native_fn_call(const Node& n, Dynamic& out) {
  FixedArgs args;
  if (Flow f = eval_fixed_args(n, 0, args); f != Flow::Normal) return f;
  const size_t count = args.size();
  Dynamic* ptrs[kFixedArgs];
  for (size_t i = 0; i < count; ++i) ptrs[i] = &args.at(i);
  const Engine::Native* native = cached_native(n, ptrs, count);
  if (native == nullptr) {
    // Other types than last time: the general call, with the arguments as they are.
    ArgList list(*this);
    std::vector<Dynamic>& moved = list.get();
    moved.reserve(count);
    for (size_t i = 0; i < count; ++i) moved.push_back(std::move(args.at(i)));
    return eval_fn_call_with(n, moved, out, true);
  }
  // As `invoke_native_call`: a variable given first is passed itself.
  Scope::Entry* e = count > 0 && n.kids[0]->kind == NodeKind::Variable ? find_var(*n.kids[0]) : nullptr;
  if (e == nullptr || e->constant) return invoke_native(*native, n.name.str(), ptrs, count, n.pos, out);
  Dynamic* place = e->value.is_shared() ? &e->value.shared_cell().value : &e->value;
  args.at(0).clear();
  ptrs[0] = place;
  const uint64_t before = byte_size(*place);
  Flow f = invoke_native(*native, n.name.str(), ptrs, count, n.pos, out);
  if (f == Flow::Normal && !place->is_int()) return check_size(*place, n.pos, before);
  return f;
}

Flow Evaluator::eval_fn_call_with(const Node& n, std::vector<Dynamic>& args, Dynamic& out, bool evaluated) {
  if (!evaluated) {
    if (Flow f = eval_args(n, 0, args); f != Flow::Normal) return f;
  }
  if (!n.module.empty()) {
    const Module* m = find_module(n.module);
    if (m == nullptr) return fail(EvalErrorKind::ModuleNotFound, n.module.str(), n.pos);
    const FnDef* fn = m->ast->lib().find(n.name.str(), args.size());
    if (fn == nullptr || fn->is_private) {
      std::vector<Dynamic*> ptrs;
      for (Dynamic& a : args) ptrs.push_back(&a);
      return fail(EvalErrorKind::FunctionNotFound, signature(n.module.str() + "::" + n.name.str(), ptrs.data(), ptrs.size()), n.pos);
    }
    return call_script(*fn, args, nullptr, n.pos, out);
  }
  if (n.cached_lib == lib_ && n.cached_fn != nullptr) return call_script(*n.cached_fn, args, nullptr, n.pos, out);
  if (n.language_call) {
    bool handled = false;
    Flow f = eval_special_call(n, args, out, handled);
    if (handled) return f;
  }
  Dynamic* ptrs[8];
  const bool few = args.size() <= 8;
  if (few) {
    for (size_t i = 0; i < args.size(); ++i) ptrs[i] = &args[i];
    if (const Engine::Native* native = cached_native(n, ptrs, args.size())) return invoke_native_call(n, *native, args, ptrs, out);
  }
  if (lib_ != nullptr) {
    if (const FnDef* fn = lib_->find(n.name.str(), args.size()); fn != nullptr) {
      n.cached_fn = fn;
      n.cached_lib = lib_;
      return call_script(*fn, args, nullptr, n.pos, out);
    }
  }
  if (few) {
    if (const Engine::Native* native = engine_.find_native(n.name.str(), ptrs, args.size()); native != nullptr) {
      remember_native(n, *native, ptrs, args.size());
      return invoke_native_call(n, *native, args, ptrs, out);
    }
  }
  return call_named(n.name.str(), args, nullptr, n.pos, out);
}

const Engine::Native* Evaluator::cached_native(const Node& n, Dynamic** args, size_t count) const {
  if (n.cached_native == nullptr || n.cached_lib != lib_ || n.cached_engine != &engine_ ||
      n.cached_generation != engine_.generation_ || n.cached_types.size() != count) {
    return nullptr;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!(ValueType::of(*args[i]) == n.cached_types[i])) return nullptr;
  }
  return static_cast<const Engine::Native*>(n.cached_native);
}

void Evaluator::remember_native(const Node& n, const Engine::Native& native, Dynamic** args, size_t count) {
  n.plan.reset();
  n.cached_native = &native;
  n.cached_engine = &engine_;
  n.cached_generation = engine_.generation_;
  n.cached_lib = lib_;
  n.cached_fn = nullptr;
  n.cached_types.resize(count);
  for (size_t i = 0; i < count; ++i) n.cached_types[i] = ValueType::of(*args[i]);
}

// A native function called as `f(x, ...)` with a variable first gets that variable itself, as
// the receiver of `x.f(...)` would be: a function taking its first parameter by reference
// changes the variable.
Flow Evaluator::invoke_native_call(const Node& n, const Engine::Native& native, std::vector<Dynamic>& args, Dynamic** ptrs, Dynamic& out) {
  Scope::Entry* e = nullptr;
  if (!args.empty() && n.kids[0]->kind == NodeKind::Variable) e = find_var(*n.kids[0]);
  if (e == nullptr || e->constant) return invoke_native(native, n.name.str(), ptrs, args.size(), n.pos, out);
  Dynamic* place = e->value.is_shared() ? &e->value.shared_cell().value : &e->value;
  // The copy goes first, so that the variable's value is not seen as shared and copied on write.
  args[0] = Dynamic();
  ptrs[0] = place;
  const uint64_t before = byte_size(*place);
  Flow f = invoke_native(native, n.name.str(), ptrs, args.size(), n.pos, out);
  // The function may have grown the variable past the size limits.
  if (f == Flow::Normal && !place->is_int()) return check_size(*place, n.pos, before);
  return f;
}

Flow Evaluator::eval_special_call(const Node& n, std::vector<Dynamic>& args, Dynamic& out, bool& handled) {
  const std::string& name = n.name.str();
  handled = true;
  if (name == "type_of" && args.size() == 1) {
    out = Dynamic(args[0].type_name());
    return Flow::Normal;
  }
  if (name == "print" && args.size() == 1) {
    if (args[0].is_custom()) {
      // A host type's own `to_string`, when it registered one.
      Dynamic* arg = &args[0];
      const Engine::Native* native = engine_.find_native("to_string", &arg, 1);
      if (native != nullptr && !native->params[0].is_any()) {
        Dynamic text;
        if (Flow f = invoke_native(*native, "to_string", &arg, 1, n.pos, text); f != Flow::Normal) return f;
        if (engine_.on_print_) engine_.on_print_(text.to_display());
        out = Dynamic();
        return Flow::Normal;
      }
    }
    if (engine_.on_print_) engine_.on_print_(args[0].to_display());
    out = Dynamic();
    return Flow::Normal;
  }
  if (name == "debug" && args.size() == 1) {
    if (engine_.on_debug_) engine_.on_debug_(args[0].to_debug(), source_, n.pos);
    out = Dynamic();
    return Flow::Normal;
  }
  if (name == "Fn" && args.size() == 1) {
    if (!args[0].is_string()) return fail(EvalErrorKind::MismatchDataType, "expecting string, found " + args[0].type_name(), n.kids[0]->pos);
    const std::string& target = args[0].as_str();
    bool valid = !target.empty() && (std::isalpha(static_cast<unsigned char>(target[0])) || target[0] == '_') &&
                 std::all_of(target.begin(), target.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
    if (!valid) return fail(EvalErrorKind::FunctionNotFound, target, n.kids[0]->pos);
    out = Dynamic(FnPtr{args[0].as_string(), {}, nullptr});
    return Flow::Normal;
  }
  if ((name == "call" || name == "curry") && !args.empty() && args[0].is_fn_ptr()) {
    FnPtr fp = args[0].as_fn_ptr();
    std::vector<Dynamic> rest(std::make_move_iterator(args.begin() + 1), std::make_move_iterator(args.end()));
    if (name == "curry") {
      for (Dynamic& a : rest) fp.curry.push_back(std::move(a));
      out = Dynamic(std::move(fp));
      return Flow::Normal;
    }
    return call_fn_ptr(fp, rest, n.pos, out);
  }
  if (name == "is_def_fn" && args.size() == 2 && args[0].is_string() && args[1].is_int()) {
    out = Dynamic(lib_ != nullptr && args[1].as_int() >= 0 &&
                  lib_->find(args[0].as_str(), static_cast<size_t>(args[1].as_int())) != nullptr);
    return Flow::Normal;
  }
  if (name == "is_def_var" && args.size() == 1 && args[0].is_string()) {
    out = Dynamic(find_var(args[0].as_string()) != nullptr);
    return Flow::Normal;
  }
  if (name == "is_shared" && args.size() == 1) {
    const Node& arg = *n.kids[0];
    Scope::Entry* e = arg.kind == NodeKind::Variable ? find_var(arg.name) : nullptr;
    out = Dynamic(e != nullptr && e->value.is_shared());
    return Flow::Normal;
  }
  if (name == "eval" && args.size() == 1 && args[0].is_string()) {
    Expected<AST, ParseError> ast = engine_.compile(args[0].as_str());
    if (!ast) {
      const ParseError& pe = ast.error();
      return fail(EvalErrorKind::Parsing, pe.to_string(), n.pos);
    }
    auto shared = std::make_shared<const AST>(std::move(ast).value());
    eval_asts_.push_back(shared);
    const FnLib* saved = lib_;
    size_t scope_size = scope_.entries_.size();
    lib_ = &shared->lib();
    out = Dynamic();
    Flow f = Flow::Normal;
    for (const NodePtr& s : shared->statements()) {
      f = eval(*s, out);
      if (f != Flow::Normal) break;
    }
    lib_ = saved;
    // Variables the script declared stay in the caller's block, above where its nodes expect.
    if (scope_.entries_.size() != scope_size) scope_grown_by_eval_ = true;
    if (f == Flow::Return) {
      out = flow_value_;
      return Flow::Normal;
    }
    return f;
  }
  handled = false;
  return Flow::Normal;
}

// ---- method calls and properties -----------------------------------------------------------

// The arguments are constants and plain variables, read where they live: nothing runs between
// their reads and the call, and the function only reads them. One the receiver is, too, is
// copied as usual, since the function may change the receiver while it reads the argument.
[[gnu::always_inline]] inline bool Evaluator::borrowed_method_call(const Node& n, Dynamic& out, Flow& result) {
  const size_t count = n.kids.size();
  if (!can_count(count - 1)) return false;
  Scope::Entry* e = find_var(*n.kids[0]);
  if (e == nullptr || e->constant || e->value.is_shared() || e->value.is_map()) return false;
  Dynamic* recv = &e->value;
  Dynamic* ptrs[kFixedArgs];
  ptrs[0] = recv;
  for (size_t i = 1; i < count; ++i) {
    const Dynamic* v = peek_cached(*n.kids[i]);
    if (v == nullptr || v == recv) return false;
    ptrs[i] = const_cast<Dynamic*>(v);
  }
  if (!same_types(n, ptrs, count)) return false;
  if (n.plan == nullptr && !scope_grown_by_eval_) make_plan(n, ptrs, count);
  // The operations of the arguments' reads, as evaluating them would count.
  ops_ += count - 1;
  const auto& native = *static_cast<const Engine::Native*>(n.cached_native);
  const uint64_t before = recv->is_custom() ? 0 : byte_size(*recv);
  result = invoke_inline(native, n.name.str(), ptrs, count, n.pos, out);
  if (result == Flow::Normal && !recv->is_custom()) result = check_size(*recv, n.pos, before);
  return true;
}

// Each place is read as `find_var` and `peek_cached` would at the node's slot, its entry's name
// and visibility checked, and its value's exact type compared with the one remembered; a shared
// value never has it, and the receiver is neither a constant nor a map (the plan is made only
// where it was not). A constant's type was checked when the plan was made, and it never changes.
template <size_t N>
[[gnu::always_inline]] inline bool Evaluator::planned_fixed(const Node& n, CallPlan& plan, Dynamic& out, Flow& result,
                                                            RepeatedCall* keep) {
  auto matches = [](const Dynamic& v, const ValueType& type) __attribute__((always_inline)) {
    return v.tag() == type.tag && (type.tag != Tag::Custom || v.custom_ref().type_key() == type.key);
  };
  Dynamic* ptrs[N];
  // The receiver, always a variable.
  const ArgPlace& r = plan.places[0];
  Scope::Entry& re = *static_cast<Scope::Entry*>(plan.entries[0]);
  if (re.name.storage() != r.name || re.hidden || re.constant || !matches(re.value, r.type)) return false;
  Dynamic* recv = &re.value;
  ptrs[0] = recv;
#pragma GCC unroll 8
  for (size_t i = 1; i < N; ++i) {
    const ArgPlace& a = plan.places[i];
    if (a.constant != nullptr) {
      ptrs[i] = const_cast<Dynamic*>(a.constant);
      continue;
    }
    Scope::Entry& e = *static_cast<Scope::Entry*>(plan.entries[i]);
    if (e.name.storage() != a.name || e.hidden || !matches(e.value, a.type)) return false;
    ptrs[i] = &e.value;
  }
  ops_ += N - 1;
  if (keep != nullptr) {
    std::copy(ptrs, ptrs + N, keep->ptrs);
    keep->count = N;
    keep->generation = engine_.generation_;
  }
  const auto& native = *static_cast<const Engine::Native*>(n.cached_native);
  const uint64_t before = recv->is_custom() ? 0 : byte_size(*recv);
  const uint64_t counted = ops_;
  result = invoke_inline(native, n.name.str(), ptrs, N, n.pos, out);
  if (result == Flow::Normal && !recv->is_custom()) result = check_size(*recv, n.pos, before);
  if (keep != nullptr) keep->ready = result == Flow::Normal && ops_ == counted;
  return true;
}

[[gnu::always_inline]] inline bool Evaluator::planned_method_call(const Node& n, Dynamic& out, Flow& result, RepeatedCall* keep) {
  CallPlan& plan = *n.plan;
  const size_t count = plan.count;
  if (scope_grown_by_eval_ || !can_count(count - 1)) return false;
  if ((plan.evaluation != evaluation_ || plan.base != frame_base_) && !locate_plan(plan)) return false;
  // Every slot is below the scope's end: the entries hold the frame's live variables.
  if (plan.needs > scope_.entries_.size()) return false;
  switch (count) {
    case 1: return planned_fixed<1>(n, plan, out, result, keep);
    case 2: return planned_fixed<2>(n, plan, out, result, keep);
    case 3: return planned_fixed<3>(n, plan, out, result, keep);
    case 4: return planned_fixed<4>(n, plan, out, result, keep);
    case 5: return planned_fixed<5>(n, plan, out, result, keep);
    case 6: return planned_fixed<6>(n, plan, out, result, keep);
    case 7: return planned_fixed<7>(n, plan, out, result, keep);
    case 8: return planned_fixed<8>(n, plan, out, result, keep);
    default: return false;
  }
}

bool Evaluator::locate_plan(CallPlan& plan) {
  size_t needs = 0;
  for (size_t i = 0; i < plan.count; ++i) {
    if (plan.places[i].constant == nullptr) needs = std::max(needs, frame_base_ + plan.places[i].slot + 1);
  }
  if (needs > scope_.entries_.size()) return false;
  for (size_t i = 0; i < plan.count; ++i) {
    if (plan.places[i].constant == nullptr) plan.entries[i] = &scope_.entries_[frame_base_ + plan.places[i].slot];
  }
  plan.evaluation = evaluation_;
  plan.base = frame_base_;
  plan.needs = needs;
  return true;
}

void Evaluator::make_plan(const Node& n, Dynamic** ptrs, size_t count) {
  if (count > kFixedArgs || n.cached_types.size() != count || n.cached_types[0].tag == Tag::Map) return;
  auto plan = std::make_unique<CallPlan>();
  plan->count = count;
  for (size_t i = 0; i < count; ++i) {
    const Node& k = *n.kids[i];
    ArgPlace& a = plan->places[i];
    a.type = n.cached_types[i];
    if (k.kind == NodeKind::Constant) {
      a.constant = &k.value;
      continue;
    }
    if (k.kind != NodeKind::Variable || k.slot == Node::kNoSlot) return;
    const size_t at = frame_base_ + k.slot;
    if (at >= scope_.entries_.size() || &scope_.entries_[at].value != ptrs[i]) return;
    // An argument that is the receiver itself is copied, since the call may change the receiver.
    if (i > 0 && k.slot == plan->places[0].slot) return;
    a.slot = k.slot;
    a.name = k.name.storage();
  }
  n.plan = std::move(plan);
}

[[gnu::always_inline]] inline Flow Evaluator::planned_or_general(const Node& n, Dynamic& out, RepeatedCall* keep) {
  if (native_site_valid(n)) {
    if (Flow f; planned_method_call(n, out, f, keep)) return f;
  }
  return eval_method_call(n, out);
}

// What a pass reads again: the count, the engine's registrations, and the receiver's type, the
// one place the function may have changed. The arguments' places and types, the running library
// and frame stay as the last pass read them, since no script code ran in between (it would have
// counted operations) and only script code changes them; the stack is as deep as it was.
Flow Evaluator::repeated_call(const Node& n, RepeatedCall& r, Dynamic& out) {
  if (r.ready) {
    r.ready = false;
    Dynamic* recv = r.ptrs[0];
    const ValueType& type = n.plan->places[0].type;
    // The call's own operation and its arguments' reads, counted together as `tick` and the
    // plan would count them one after the other.
    if (can_count(r.count) && r.generation == engine_.generation_ && recv->tag() == type.tag &&
        (type.tag != Tag::Custom || recv->custom_ref().type_key() == type.key)) [[likely]] {
      ops_ += r.count;
      const auto& native = *static_cast<const Engine::Native*>(n.cached_native);
      const uint64_t before = recv->is_custom() ? 0 : byte_size(*recv);
      const uint64_t counted = ops_;
      Flow result = invoke_inline(native, n.name.str(), r.ptrs, r.count, n.pos, out);
      if (result == Flow::Normal && !recv->is_custom()) result = check_size(*recv, n.pos, before);
      r.ready = result == Flow::Normal && ops_ == counted;
      return result;
    }
  }
  return first_call(n, r, out);
}

Flow Evaluator::first_call(const Node& n, RepeatedCall& r, Dynamic& out) {
  if (guard_.exhausted()) return fail(EvalErrorKind::StackOverflow, "", n.pos);
  if (Flow f = tick(n.pos); f != Flow::Normal) return f;
  if (n.plan == nullptr) return eval_method_call(n, out);
  return planned_or_general(n, out, &r);
}

Flow Evaluator::planned_call(const Node& n, Dynamic& out) { return planned_or_general(n, out); }

Flow Evaluator::method_operand(const Node& k, Dynamic& out) {
  if (guard_.exhausted()) return fail(EvalErrorKind::StackOverflow, "", k.pos);
  if (Flow f = tick(k.pos); f != Flow::Normal) return f;
  return planned_call(k, out);
}

Flow Evaluator::eval_method_call(const Node& n, Dynamic& out) {
  if (n.kids.size() <= kFixedArgs && !n.language_call && !n.optional && n.kids[0]->kind == NodeKind::Variable && native_site_valid(n)) {
    if (static_cast<const Engine::Native*>(n.cached_native)->reads_later_args) {
      if (Flow f; borrowed_method_call(n, out, f)) return f;
    }
    return native_method_call(n, out);
  }
  return method_call_general(n, nullptr, out);
}

Flow Evaluator::method_call_general(const Node& n, FixedArgs* given, Dynamic& out) {
  Temps temps;
  ArgList args(*this);
  if (given != nullptr) {
    std::vector<Dynamic>& list = args.get();
    list.reserve(given->size());
    for (size_t i = 0; i < given->size(); ++i) list.push_back(std::move(given->at(i)));
  }
  Flow f = method_call(n, args.get(), temps, out, given != nullptr);
  if (f != Flow::Normal || temps.write_backs.empty()) return f;
  return write_back(temps);
}

// The receiver is the variable itself, as in `method_call`; a constant, a shared variable (which
// may race with the arguments) or a map (whose own function properties come first) take the
// general path.
Flow Evaluator::native_method_call(const Node& n, Dynamic& out) {
  FixedArgs args;
  if (Flow f = eval_fixed_args(n, 1, args); f != Flow::Normal) return f;
  Scope::Entry* e = find_var(*n.kids[0]);
  if (e == nullptr || e->constant || e->value.is_shared() || e->value.is_map()) return method_call_general(n, &args, out);
  const size_t count = args.size() + 1;
  Dynamic* ptrs[kFixedArgs];
  Dynamic* recv = &e->value;
  ptrs[0] = recv;
  for (size_t i = 1; i < count; ++i) ptrs[i] = &args.at(i - 1);
  const Engine::Native* native = cached_native(n, ptrs, count);
  if (native == nullptr) return method_call_general(n, &args, out);
  // A method may have grown its receiver past the size limits (a host value has no size).
  const uint64_t before = recv->is_custom() ? 0 : byte_size(*recv);
  Flow f = invoke_native(*native, n.name.str(), ptrs, count, n.pos, out);
  if (f == Flow::Normal && !recv->is_custom()) return check_size(*recv, n.pos, before);
  return f;
}

Flow Evaluator::method_call(const Node& n, std::vector<Dynamic>& args, Temps& temps, Dynamic& out, bool evaluated) {
  if (!evaluated) {
    if (Flow f = eval_args(n, 1, args); f != Flow::Normal) return f;
  }
  Dynamic* recv = nullptr;
  // A plain variable (the usual receiver) directly; anything else through `target`.
  Scope::Entry* e = n.kids[0]->kind == NodeKind::Variable ? find_var(*n.kids[0]) : nullptr;
  if (e != nullptr && !e->constant) {
    recv = &e->value;
  } else if (Flow f = target(*n.kids[0], false, temps, recv); f != Flow::Normal) {
    return f;
  }
  if (e != nullptr && e->value.is_shared()) {
    if (Flow f = check_race(n, e->value.shared_cell(), args); f != Flow::Normal) return f;
  }
  // `x.is_shared()` asks of the variable itself, before its shared value is looked into.
  if (n.language_call && n.name.str() == "is_shared" && args.empty()) {
    out = Dynamic(e != nullptr && e->value.is_shared());
    return Flow::Normal;
  }
  if (recv->is_shared()) recv = &recv->shared_cell().value;
  if (n.optional && recv->is_unit()) {
    out = Dynamic();
    return Flow::Normal;
  }
  if (n.language_call) {
    bool handled = false;
    Flow f = special_method_call(n, args, recv, out, handled);
    if (handled) return f;
  }
  if (recv->is_map()) {
    auto it = recv->as_map().find(n.name.str());
    if (it != recv->as_map().end() && it->second.is_fn_ptr()) {
      FnPtr fp = it->second.as_fn_ptr();
      std::vector<Dynamic> all = fp.curry;
      for (Dynamic& a : args) all.push_back(std::move(a));
      if (fp.fn) {
        if (all.size() == fp.fn->params.size()) return call_script(*fp.fn, all, recv, n.pos, out);
      } else if (lib_ != nullptr) {
        if (const FnDef* fn = lib_->find(fp.name.str(), all.size()); fn != nullptr) return call_script(*fn, all, recv, n.pos, out);
      }
      return fail(EvalErrorKind::FunctionNotFound, fp.name.str(), n.pos);
    }
  }
  // As `call_named` would: a script function first (with the receiver as `this`), then a native
  // function with the receiver first; what each site found is remembered for its next run.
  if (n.cached_lib == lib_ && n.cached_fn != nullptr) return call_script(*n.cached_fn, args, recv, n.pos, out);
  const size_t count = args.size() + 1;
  if (count > 8) return call_named(n.name.str(), args, recv, n.pos, out);
  Dynamic* ptrs[8];
  ptrs[0] = recv;
  for (size_t i = 0; i < args.size(); ++i) ptrs[i + 1] = &args[i];
  const Engine::Native* native = cached_native(n, ptrs, count);
  if (native == nullptr) {
    if (lib_ != nullptr) {
      if (const FnDef* fn = lib_->find(n.name.str(), args.size()); fn != nullptr) {
        n.cached_fn = fn;
        n.cached_lib = lib_;
        return call_script(*fn, args, recv, n.pos, out);
      }
    }
    native = engine_.find_native(n.name.str(), ptrs, count);
    // Not found: the full look-up gives the error.
    if (native == nullptr) return call_named(n.name.str(), args, recv, n.pos, out);
    remember_native(n, *native, ptrs, count);
  }
  const uint64_t before = byte_size(*recv);
  Flow f = invoke_native(*native, n.name.str(), ptrs, count, n.pos, out);
  // A method may have grown its receiver past the size limits.
  if (f == Flow::Normal && !recv->is_custom()) return check_size(*recv, n.pos, before);
  return f;
}

Flow Evaluator::check_race(const Node& n, const SharedCell& cell, const std::vector<Dynamic>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const Node& k = *n.kids[i + 1];
    bool same = false;
    if (k.kind == NodeKind::Variable) {
      const Scope::Entry* a = find_var(k);
      same = a != nullptr && a->value.is_shared() && &a->value.shared_cell() == &cell;
    }
    if (args[i].is_fn_ptr()) {
      for (const Dynamic& captured : args[i].as_fn_ptr().curry) same = same || (captured.is_shared() && &captured.shared_cell() == &cell);
    }
    if (same) return fail(EvalErrorKind::DataRace, n.kids[0]->name.str(), k.pos);
  }
  return Flow::Normal;
}

Flow Evaluator::special_method_call(const Node& n, std::vector<Dynamic>& args, Dynamic* recv, Dynamic& out, bool& handled) {
  const std::string& name = n.name.str();
  handled = true;
  if (recv->is_fn_ptr() && (name == "call" || name == "curry")) {
    FnPtr fp = recv->as_fn_ptr();
    if (name == "curry") {
      for (Dynamic& a : args) fp.curry.push_back(std::move(a));
      out = Dynamic(std::move(fp));
      return Flow::Normal;
    }
    return call_fn_ptr(fp, args, n.pos, out);
  }
  if (name == "call" && !args.empty() && args[0].is_fn_ptr()) {
    // `obj.call(f, ...)` calls f with obj as `this`.
    FnPtr fp = args[0].as_fn_ptr();
    std::vector<Dynamic> rest(std::make_move_iterator(args.begin() + 1), std::make_move_iterator(args.end()));
    return call_with_this(fp, *recv, rest, n.pos, out);
  }
  if (name == "type_of" && args.empty()) {
    out = Dynamic(recv->type_name());
    return Flow::Normal;
  }
  handled = false;
  return Flow::Normal;
}

Flow Evaluator::eval_property(const Node& n, Dynamic& out) {
  Dynamic obj;
  if (Flow f = eval(*n.kids[0], obj); f != Flow::Normal) return f;
  if (obj.is_shared()) obj = obj.flatten();
  if (obj.is_map()) {
    auto it = obj.as_map().find(n.name.str());
    out = it == obj.as_map().end() ? Dynamic() : it->second;
    return Flow::Normal;
  }
  if (n.optional && obj.is_unit()) {
    out = Dynamic();
    return Flow::Normal;
  }
  Dynamic* ptr = &obj;
  bool found = false;
  Flow f = call_native("get$" + n.name.str(), &ptr, 1, n.pos, out, found);
  if (found) return f;
  return fail(EvalErrorKind::PropertyNotFound, n.name.str() + " (" + obj.type_name() + ")", n.pos);
}

}  // namespace quarrend::scripting::rhai
