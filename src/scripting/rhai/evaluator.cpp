// Evaluating the tree: statements, control flow, variables, closures and modules; calls are in
// evaluator_calls.cpp.
//
// Sections: errors and operations · variables and targets · the node switch · blocks and
// statements · loops · switch and try · closures and modules · the engine's entry points that
// evaluate.
#include "scripting/rhai/evaluator.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <new>

namespace quarrend::scripting::rhai {
namespace {
constexpr INT INT_MAX_VALUE = std::numeric_limits<INT>::max();

// The common integer operations, without a call; false leaves overflow and everything else to
// binary_op, which gives the errors.
[[gnu::always_inline]] inline bool int_op_inline(Op op, const Dynamic& a, const Dynamic& b, Dynamic& out) {
  if (!a.is_int() || !b.is_int()) return false;
  INT x = a.as_int();
  INT y = b.as_int();
  INT r = 0;
  switch (op) {
    case Op::Add: if (__builtin_add_overflow(x, y, &r)) return false; out.set_int(r); return true;
    case Op::Sub: if (__builtin_sub_overflow(x, y, &r)) return false; out.set_int(r); return true;
    case Op::Lt: out.set_bool(x < y); return true;
    case Op::Le: out.set_bool(x <= y); return true;
    case Op::Gt: out.set_bool(x > y); return true;
    case Op::Ge: out.set_bool(x >= y); return true;
    case Op::Eq: out.set_bool(x == y); return true;
    case Op::Ne: out.set_bool(x != y); return true;
    default: return false;
  }
}

// A comparison of two integers.
[[gnu::always_inline]] inline Flow compare_ints(Op op, INT x, INT y, bool& out) {
  switch (op) {
    case Op::Lt: out = x < y; break;
    case Op::Le: out = x <= y; break;
    case Op::Gt: out = x > y; break;
    case Op::Ge: out = x >= y; break;
    case Op::Eq: out = x == y; break;
    default: out = x != y; break;
  }
  return Flow::Normal;
}

// Whether a number lies between a range's ends, the end included for an inclusive range.
bool range_holds(const Range& r, FLOAT x) {
  const FLOAT start = static_cast<FLOAT>(r.start);
  const FLOAT end = static_cast<FLOAT>(r.end);
  return x >= start && (r.inclusive ? x <= end : x < end);
}

}  // namespace

EvalError out_of_memory() {
  EvalError e;
  e.kind = EvalErrorKind::DataTooLarge;
  e.message = "Memory allocation";
  return e;
}

Evaluator::Evaluator(Engine& engine, Scope& scope)
    : engine_(engine), limits_(engine.limits_), scope_(scope), stop_flag_(engine.stop_flag_.get()) {
  if (limits_.max_memory != 0) next_measure_ops_ = Engine::kMemoryMeasureOperations;
  // A flag raised before the run stops it at its first operation.
  set_fast_until();
}

uint64_t Evaluator::next_evaluation() {
  static std::atomic<uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Evaluator::set_fast_until() {
  if (engine_.on_progress_) {
    ops_fast_until_ = 0;
    return;
  }
  const uint64_t op_limit = limits_.max_operations != 0 ? limits_.max_operations : std::numeric_limits<uint64_t>::max();
  ops_fast_until_ = std::min(op_limit, next_measure_ops_);
  if (stop_flag_ != nullptr) ops_fast_until_ = std::min(ops_fast_until_, ops_ + kStopCheckOperations);
  look_at_stop_flag();
}

Flow Evaluator::measure_memory(Position pos) {
  grown_bytes_ = 0;
  next_measure_ops_ = ops_ + Engine::kMemoryMeasureOperations;
  set_fast_until();
  const uint64_t held = engine_.memory_held_();
  if (held <= limits_.max_memory) return Flow::Normal;
  return fail(EvalErrorKind::DataTooLarge,
              "Memory held by the script (" + std::to_string(held >> 20) + " MiB of " + std::to_string(limits_.max_memory >> 20) + " MiB)",
              pos);
}

// ---- errors and operations -----------------------------------------------------------------

Flow Evaluator::fail(EvalErrorKind kind, std::string message, Position pos) {
  error_ = EvalError{};
  error_.kind = kind;
  error_.message = std::move(message);
  error_.position = pos;
  return Flow::Error;
}

Flow Evaluator::fail(EvalError error) {
  error_ = std::move(error);
  return Flow::Error;
}

Flow Evaluator::tick_slow(Position pos) {
  if (ops_ > next_measure_ops_) {
    if (Flow f = measure_memory(pos); f != Flow::Normal) return f;
  }
  if (limits_.max_operations != 0 && ops_ > limits_.max_operations) {
    return fail(EvalErrorKind::TooManyOperations, "", pos);
  }
  if (stop_flag_ != nullptr && stop_flag_->load(std::memory_order_relaxed)) {
    fail(EvalErrorKind::Terminated, "", pos);
    error_.value = engine_.stop_token_;
    return Flow::Error;
  }
  if (engine_.on_progress_) {
    if (std::optional<Dynamic> stop = engine_.on_progress_(ops_)) {
      fail(EvalErrorKind::Terminated, "", pos);
      error_.value = std::move(*stop);
      return Flow::Error;
    }
  }
  set_fast_until();
  return Flow::Normal;
}

// ---- variables and targets -----------------------------------------------------------------

Scope::Entry* Evaluator::find_var(const ImmutableString& name) {
  auto& entries = scope_.entries_;
  for (size_t i = entries.size(); i-- > fn_base_;) {
    Scope::Entry& e = entries[i];
    if ((e.name.same_storage(name) || e.name == name) && !e.hidden) return &e;
  }
  return nullptr;
}

Scope::Entry* Evaluator::find_var_slow(const Node& n) {
  auto& entries = scope_.entries_;
  for (size_t i = entries.size(); i-- > fn_base_;) {
    Scope::Entry& e = entries[i];
    if ((e.name.same_storage(n.name) || e.name == n.name) && !e.hidden) {
      // Only the frame's own variables sit at a fixed offset; the host's may differ per run.
      if (i >= frame_base_ && !scope_grown_by_eval_ && i - frame_base_ < Node::kNoSlot) {
        n.slot = static_cast<uint32_t>(i - frame_base_);
      }
      return &e;
    }
  }
  return nullptr;
}

bool Evaluator::function_pointer(const ImmutableString& name, Dynamic& out) const {
  if (lib_ == nullptr || lib_->by_name.find(name.str()) == lib_->by_name.end()) return false;
  out = Dynamic(FnPtr{name, {}, nullptr});
  return true;
}

const Module* Evaluator::find_module(const ImmutableString& alias) const {
  for (size_t i = imports_.size(); i-- > 0;)
    if (imports_[i].first == alias) return imports_[i].second.get();
  return nullptr;
}

namespace {
Dynamic& add_temp(Temps& temps, Dynamic v = Dynamic()) {
  temps.values.push_back(std::make_unique<Dynamic>(std::move(v)));
  return *temps.values.back();
}
}  // namespace

Flow Evaluator::target(const Node& n, bool write, Temps& temps, Dynamic*& ptr) {
  switch (n.kind) {
    case NodeKind::Variable: {
      Scope::Entry* e = find_var(n);
      if (e == nullptr) {
        if (!write && function_pointer(n.name, add_temp(temps))) {
          ptr = temps.values.back().get();
          return Flow::Normal;
        }
        return fail(EvalErrorKind::VariableNotFound, n.name.str(), n.pos);
      }
      if (e->constant) {
        if (write) return fail(EvalErrorKind::AssignmentToConstant, n.name.str(), n.pos);
        ptr = &add_temp(temps, e->value.flatten());
        return Flow::Normal;
      }
      ptr = e->value.is_shared() ? &e->value.shared_cell().value : &e->value;
      return Flow::Normal;
    }
    case NodeKind::This:
      if (this_ptr_ == nullptr) return fail(EvalErrorKind::VariableNotFound, "this", n.pos);
      ptr = this_ptr_;
      return Flow::Normal;
    case NodeKind::Index: {
      Dynamic key;
      if (Flow f = eval(*n.kids[1], key); f != Flow::Normal) return f;
      Dynamic* parent = nullptr;
      if (Flow f = target(*n.kids[0], write, temps, parent); f != Flow::Normal) return f;
      if (parent->is_shared()) parent = &parent->shared_cell().value;
      if (n.optional && parent->is_unit()) return skip(temps, ptr);
      if (parent->is_array() && key.is_int()) {
        INT len = static_cast<INT>(parent->as_array().size());
        INT i = key.as_int() < 0 ? key.as_int() + len : key.as_int();
        if (i < 0 || i >= len) {
          return fail(EvalErrorKind::ArrayBounds, std::to_string(key.as_int()) + " (length " + std::to_string(len) + ")", n.pos);
        }
        ptr = &parent->array_mut()[static_cast<size_t>(i)];
        return Flow::Normal;
      }
      if (parent->is_map() && key.is_string()) return map_entry(*parent, key.as_str(), write, temps, n.pos, ptr);
      Dynamic value;
      if (Flow f = index_get(*parent, key, n.pos, value); f != Flow::Normal) return f;
      ptr = &add_temp(temps, std::move(value));
      if (parent->is_custom() && engine_.has_native("index$set$")) {
        temps.write_backs.push_back({parent, ptr, std::string(), std::move(key), n.pos});
      }
      return Flow::Normal;
    }
    case NodeKind::Property: {
      Dynamic* parent = nullptr;
      if (Flow f = target(*n.kids[0], write, temps, parent); f != Flow::Normal) return f;
      if (parent->is_shared()) parent = &parent->shared_cell().value;
      if (n.optional && parent->is_unit()) return skip(temps, ptr);
      if (parent->is_map()) return map_entry(*parent, n.name.str(), write, temps, n.pos, ptr);
      // A property of a host value: read through its getter once (the chain is not evaluated
      // again), and written back through its setter when there is one.
      Dynamic& value = add_temp(temps);
      bool found = false;
      Dynamic* self = parent;
      Flow f = call_native("get$" + n.name.str(), &self, 1, n.pos, value, found);
      if (!found) return fail(EvalErrorKind::PropertyNotFound, n.name.str() + " (" + parent->type_name() + ")", n.pos);
      if (f != Flow::Normal) return f;
      std::string setter = "set$" + n.name.str();
      if (engine_.has_native(setter)) temps.write_backs.push_back({parent, &value, std::move(setter), Dynamic(), n.pos});
      ptr = &value;
      return Flow::Normal;
    }
    default: break;
  }
  Dynamic& temp = add_temp(temps);
  if (Flow f = eval(n, temp); f != Flow::Normal) return f;
  ptr = &temp;
  return Flow::Normal;
}

Flow Evaluator::skip(Temps& temps, Dynamic*& ptr) {
  temps.skipped = true;
  ptr = &add_temp(temps);
  return Flow::Normal;
}

Flow Evaluator::map_entry(Dynamic& map, const std::string& key, bool write, Temps& temps, Position pos, Dynamic*& ptr) {
  if (auto it = map.as_map().find(key); it != map.as_map().end()) {
    ptr = &map.map_mut().find(key)->second;
    return Flow::Normal;
  }
  // A missing property read on the way to a method (`m.missing.len()`) is a unit value, and the
  // map stays as it was; one written through (`m.k.tag = 1`) is added, within the map's limit.
  if (!write) {
    ptr = &add_temp(temps);
    return Flow::Normal;
  }
  if (limits_.max_map_size != 0 && map.as_map().size() + 1 > limits_.max_map_size) {
    return fail(EvalErrorKind::DataTooLarge, "Size of object map", pos);
  }
  const uint64_t before = byte_size(map);
  ptr = &map.map_mut().emplace(key, Dynamic()).first->second;
  return check_size(map, pos, before);
}

Flow Evaluator::bool_of(const Node& n, bool& out) {
  Dynamic v;
  if (Flow f = eval(n, v); f != Flow::Normal) return f;
  if (v.is_shared()) v = v.flatten();
  if (!v.is_bool()) return fail(EvalErrorKind::MismatchDataType, "expecting bool, found " + v.type_name(), n.pos);
  out = v.as_bool();
  return Flow::Normal;
}

// ---- the node switch -----------------------------------------------------------------------

// The common kinds of node take a small frame here; the others go to eval_node, whose frame is
// large. Deep recursion (script calls, nested expressions) passes through this one.
Flow Evaluator::eval(const Node& n, Dynamic& out) {
  if (guard_.exhausted()) return fail(EvalErrorKind::StackOverflow, "", n.pos);
  if (Flow f = tick(n.pos); f != Flow::Normal) return f;
  switch (n.kind) {
    case NodeKind::Constant: out = n.value; return Flow::Normal;
    case NodeKind::Variable: {
      Scope::Entry* e = find_var(n);
      if (e == nullptr || e->value.is_shared()) break;
      out = e->value;
      return Flow::Normal;
    }
    case NodeKind::Binary: return eval_binary(n, out);
    case NodeKind::FnCall: return eval_fn_call(n, out);
    case NodeKind::MethodCall: return n.plan != nullptr ? planned_call(n, out) : eval_method_call(n, out);
    case NodeKind::Block: return eval_block(n, out);
    case NodeKind::If: return eval_if(n, out);
    case NodeKind::Assign: out = Dynamic(); return eval_assign(n);
    default: break;
  }
  return eval_node(n, out);
}

Flow Evaluator::eval_node(const Node& n, Dynamic& out) {
  switch (n.kind) {
    case NodeKind::Constant: out = n.value; return Flow::Normal;
    case NodeKind::Variable: {
      Scope::Entry* e = find_var(n);
      if (e == nullptr) {
        if (function_pointer(n.name, out)) return Flow::Normal;
        return fail(EvalErrorKind::VariableNotFound, n.name.str(), n.pos);
      }
      if (e->value.is_shared()) out = e->value.flatten();
      else out = e->value;
      return Flow::Normal;
    }
    case NodeKind::This:
      if (this_ptr_ == nullptr) return fail(EvalErrorKind::VariableNotFound, "this", n.pos);
      out = this_ptr_->flatten();
      return Flow::Normal;
    case NodeKind::ModuleVar: {
      if (n.global) {
        auto it = globals_.find(n.name.str());
        if (it == globals_.end()) return fail(EvalErrorKind::VariableNotFound, "global::" + n.name.str(), n.pos);
        out = it->second;
        return Flow::Normal;
      }
      const Module* m = find_module(n.module);
      if (m == nullptr) return fail(EvalErrorKind::ModuleNotFound, n.module.str(), n.pos);
      auto it = m->variables.find(n.name.str());
      if (it == m->variables.end()) return fail(EvalErrorKind::VariableNotFound, n.module.str() + "::" + n.name.str(), n.pos);
      out = it->second;
      return Flow::Normal;
    }
    case NodeKind::Interpolated: {
      std::string text;
      for (const NodePtr& k : n.kids) {
        Dynamic v;
        if (Flow f = eval(*k, v); f != Flow::Normal) return f;
        text += v.to_display();
        if (limits_.max_string_size != 0 && text.size() > limits_.max_string_size) {
          return fail(EvalErrorKind::DataTooLarge, "Length of string", n.pos);
        }
      }
      out = Dynamic(ImmutableString(std::move(text)));
      return check_size(out, n.pos);
    }
    case NodeKind::ArrayLit: {
      Array a;
      a.reserve(n.kids.size());
      for (const NodePtr& k : n.kids) {
        if (Flow f = eval(*k, a.emplace_back()); f != Flow::Normal) return f;
      }
      out = Dynamic(std::move(a));
      return check_size(out, n.pos);
    }
    case NodeKind::MapLit: {
      Map m;
      for (size_t i = 0; i < n.kids.size(); ++i) {
        Dynamic v;
        if (Flow f = eval(*n.kids[i], v); f != Flow::Normal) return f;
        m[n.names[i].str()] = std::move(v);
      }
      out = Dynamic(std::move(m));
      return check_size(out, n.pos);
    }
    case NodeKind::Index: {
      Dynamic obj;
      if (Flow f = eval(*n.kids[0], obj); f != Flow::Normal) return f;
      if (obj.is_shared()) obj = obj.flatten();
      if (n.optional && obj.is_unit()) {
        out = Dynamic();
        return Flow::Normal;
      }
      Dynamic key;
      if (Flow f = eval(*n.kids[1], key); f != Flow::Normal) return f;
      return index_get(obj, key.flatten(), n.pos, out);
    }
    case NodeKind::Property: return eval_property(n, out);
    case NodeKind::MethodCall: return eval_method_call(n, out);
    case NodeKind::FnCall: return eval_fn_call(n, out);
    case NodeKind::Unary: {
      Dynamic a;
      if (Flow f = eval(*n.kids[0], a); f != Flow::Normal) return f;
      return unary_op(n.op, a.flatten(), n.pos, out);
    }
    case NodeKind::Binary: return eval_binary(n, out);
    case NodeKind::Range: {
      Dynamic a;
      Dynamic b;
      if (Flow f = eval(*n.kids[0], a); f != Flow::Normal) return f;
      if (Flow f = eval(*n.kids[1], b); f != Flow::Normal) return f;
      a = a.flatten();
      b = b.flatten();
      if (!a.is_int() || !b.is_int()) {
        return fail(EvalErrorKind::FunctionNotFound,
                    std::string(n.inclusive ? "..=" : "..") + " (" + a.type_name() + ", " + b.type_name() + ")", n.pos);
      }
      out = Dynamic(Range{a.as_int(), b.as_int(), n.inclusive});
      return Flow::Normal;
    }
    case NodeKind::Block: return eval_block(n, out);
    case NodeKind::If: return eval_if(n, out);
    case NodeKind::Switch: return eval_switch(n, out);
    case NodeKind::While: case NodeKind::Loop: case NodeKind::Do: return eval_loop(n, out);
    case NodeKind::For: return eval_for(n, out);
    case NodeKind::Closure: return eval_closure(n, out);
    case NodeKind::Let: out = Dynamic(); return eval_let(n);
    case NodeKind::Assign: out = Dynamic(); return eval_assign(n);
    case NodeKind::Break: case NodeKind::Return: {
      flow_value_ = Dynamic();
      if (!n.kids.empty()) {
        if (Flow f = eval(*n.kids[0], flow_value_); f != Flow::Normal) return f;
        flow_value_ = flow_value_.flatten();
      }
      return n.kind == NodeKind::Break ? Flow::Break : Flow::Return;
    }
    case NodeKind::Continue: return Flow::Continue;
    case NodeKind::Throw: {
      Dynamic v;
      if (!n.kids.empty()) {
        if (Flow f = eval(*n.kids[0], v); f != Flow::Normal) return f;
      } else if (!catching_.empty()) {
        error_ = catching_.back();
        return Flow::Error;
      }
      fail(EvalErrorKind::Runtime, "", n.pos);
      error_.value = v.flatten();
      return Flow::Error;
    }
    case NodeKind::Try: return eval_try(n, out);
    case NodeKind::Import: out = Dynamic(); return eval_import(n);
    case NodeKind::Export: {
      out = Dynamic();
      if (exports_ == nullptr) return Flow::Normal;
      Scope::Entry* e = find_var(n.name);
      if (e == nullptr) return fail(EvalErrorKind::VariableNotFound, n.name.str(), n.pos);
      (*exports_)[n.export_as.str()] = e->value.flatten();
      return Flow::Normal;
    }
    case NodeKind::Noop: out = Dynamic(); return Flow::Normal;
  }
  return Flow::Normal;
}

// Kept small, without the frame the general case needs, since most operators run here.
Flow Evaluator::eval_binary(const Node& n, Dynamic& out) {
  if (n.op == Op::And || n.op == Op::Or || n.op == Op::Coalesce) return binary_general(n, out);
  // Two constants or variables (`n - 1`, `x * y`): read in place, nothing copied, both operands
  // counted at once.
  const Dynamic* pa = peek_cached(*n.kids[0]);
  const Dynamic* pb = pa != nullptr ? peek_cached(*n.kids[1]) : nullptr;
  if (pb == nullptr || !can_count(2)) return binary_general(n, out);
  ops_ += 2;
  if (int_op_inline(n.op, *pa, *pb, out)) return Flow::Normal;
  return binary_op(n.op, *pa, *pb, n.pos, out);
}

Flow Evaluator::binary_general(const Node& n, Dynamic& out) {
  Dynamic a;
  if (Flow f = operand(*n.kids[0], a); f != Flow::Normal) return f;
  if (a.is_shared()) a = a.flatten();
  if (n.op == Op::And || n.op == Op::Or) {
    if (!a.is_bool()) return fail(EvalErrorKind::MismatchDataType, "expecting bool, found " + a.type_name(), n.kids[0]->pos);
    if (a.as_bool() == (n.op == Op::Or)) {
      out = a;
      return Flow::Normal;
    }
    bool b = false;
    if (Flow f = bool_of(*n.kids[1], b); f != Flow::Normal) return f;
    out = Dynamic(b);
    return Flow::Normal;
  }
  if (n.op == Op::Coalesce) {
    if (!a.is_unit()) {
      out = std::move(a);
      return Flow::Normal;
    }
    return eval(*n.kids[1], out);
  }
  Dynamic b;
  if (Flow f = operand(*n.kids[1], b); f != Flow::Normal) return f;
  if (b.is_shared()) b = b.flatten();
  if (int_op_inline(n.op, a, b, out)) return Flow::Normal;
  return binary_op(n.op, a, b, n.pos, out);
}

// An operator as an operand (`f(n - 1)`, `a * b + c`), as `eval` would run it.
Flow Evaluator::binary_operand(const Node& k, Dynamic& out) {
  if (guard_.exhausted()) return fail(EvalErrorKind::StackOverflow, "", k.pos);
  if (Flow f = tick(k.pos); f != Flow::Normal) return f;
  return eval_binary(k, out);
}

// ---- blocks and statements -----------------------------------------------------------------

Flow Evaluator::run_statements(const std::vector<NodePtr>& statements, const FnLib& lib, Dynamic& out) {
  const FnLib* saved = lib_;
  size_t saved_frame = frame_base_;
  lib_ = &lib;
  frame_base_ = scope_.entries_.size();
  out = Dynamic();
  Flow result = Flow::Normal;
  for (const NodePtr& s : statements) {
    result = eval(*s, out);
    if (result != Flow::Normal) break;
  }
  lib_ = saved;
  frame_base_ = saved_frame;
  if (result == Flow::Return) {
    out = flow_value_;
    return Flow::Normal;
  }
  return result;
}

Flow Evaluator::eval_block(const Node& n, Dynamic& out) {
  const size_t scope_size = scope_.entries_.size();
  Flow result = block_statements(n, out);
  if (scope_.entries_.size() != scope_size) scope_.rewind(scope_size);
  return result;
}

Flow Evaluator::block_statements(const Node& n, Dynamic& out) {
  const size_t imports_size = imports_.size();
  Flow result = Flow::Normal;
  if (n.kids.size() == 1) {
    // One statement (a branch's value, a loop's body): its value is the block's.
    result = operand(*n.kids[0], out);
  } else {
    out = Dynamic();
    for (const NodePtr& s : n.kids) {
      result = eval(*s, out);
      if (result != Flow::Normal) break;
    }
  }
  if (imports_.size() != imports_size) imports_.resize(imports_size);
  return result;
}

Flow Evaluator::eval_let(const Node& n) {
  Dynamic v;
  if (!n.kids.empty()) {
    if (Flow f = eval(*n.kids[0], v); f != Flow::Normal) return f;
    if (v.is_shared()) v = v.flatten();
  }
  if (n.constant && call_level_ == 0) globals_[n.name.str()] = v;
  if (n.exported && exports_ != nullptr) (*exports_)[n.name.str()] = v;
  scope_.entries_.push_back(n.name, std::move(v), n.constant);
  return Flow::Normal;
}

// `array += item` (or `+= array`), `blob += byte`, `map += map` and `string += x` grow the
// target in place, as `push` and `append` do, so that building a value by appends takes time
// in proportion to its size. Arrays, maps and BLOBs are copied first when another value shares
// them; a shared string is left to the binary operator, which makes a new one. Growth past the
// size limits fails before the storage is grown. False for other compound assignments.
Flow Evaluator::append_in_place(Op op, Dynamic& target, const Dynamic& value, Position pos, bool& done) {
  done = false;
  if (op != Op::Add) return Flow::Normal;
  const uint64_t before = byte_size(target);
  if (target.is_array()) {
    const size_t more = value.is_array() ? value.as_array().size() : 1;
    if (limits_.max_array_size != 0 && target.as_array().size() + more > limits_.max_array_size) {
      return fail(EvalErrorKind::DataTooLarge, "Size of array", pos);
    }
    Array& a = target.array_mut();
    if (value.is_array()) a.insert(a.end(), value.as_array().begin(), value.as_array().end());
    else a.push_back(value);
  } else if (target.is_blob() && (value.is_int() || value.is_blob())) {
    const size_t more = value.is_blob() ? value.as_blob().size() : 1;
    if (limits_.max_array_size != 0 && target.as_blob().size() + more > limits_.max_array_size) {
      return fail(EvalErrorKind::DataTooLarge, "Size of BLOB", pos);
    }
    Blob& b = target.blob_mut();
    if (value.is_blob()) b.insert(b.end(), value.as_blob().begin(), value.as_blob().end());
    else b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value.as_int()) & 0xFF));
  } else if (target.is_map() && value.is_map()) {
    Map& m = target.map_mut();
    for (const auto& [k, v] : value.as_map()) m.insert_or_assign(k, v);
  } else if (std::string* s = target.unique_string(); s != nullptr && !value.is_custom()) {
    const size_t more = value.is_string() ? value.as_str().size() : value.to_display().size();
    if (limits_.max_string_size != 0 && s->size() + more > limits_.max_string_size) {
      return fail(EvalErrorKind::DataTooLarge, "Length of string", pos);
    }
    if (value.is_string()) s->append(value.as_str());
    else s->append(value.to_display());
  } else {
    return Flow::Normal;
  }
  done = true;
  return check_size(target, pos, before);
}

Flow Evaluator::eval_assign(const Node& n) {
  Dynamic value;
  if (Flow f = operand(*n.kids[1], value); f != Flow::Normal) return f;
  if (value.is_shared()) value = value.flatten();
  const Node& t = *n.kids[0];
  if (t.kind == NodeKind::Variable) {
    // A plain variable, the common case, without the general path's temporaries; a missing
    // variable or a constant goes on to report its error there.
    Scope::Entry* e = find_var(t);
    if (e != nullptr && !e->constant) {
      Dynamic& place = e->value.is_shared() ? e->value.shared_cell().value : e->value;
      if (n.op == Op::None) {
        place = std::move(value);
        return Flow::Normal;
      }
      Dynamic result;
      if (int_op_inline(n.op, place, value, result)) {
        place = std::move(result);
        return Flow::Normal;
      }
      return compound_assign(n.op, place, std::move(value), n.pos);
    }
  }
  Temps temps;
  if (Flow f = assign_to(n, std::move(value), temps); f != Flow::Normal) return f;
  return write_back(temps);
}

Flow Evaluator::assign_to(const Node& n, Dynamic value, Temps& temps) {
  const Node& t = *n.kids[0];
  if (t.kind == NodeKind::Index || t.kind == NodeKind::Property) {
    Dynamic key;
    if (t.kind == NodeKind::Index) {
      if (Flow f = eval(*t.kids[1], key); f != Flow::Normal) return f;
      key = key.flatten();
    }
    Dynamic* parent = nullptr;
    if (Flow f = target(*t.kids[0], true, temps, parent); f != Flow::Normal) return f;
    if (parent->is_shared()) parent = &parent->shared_cell().value;
    // `a?.b = v` does nothing when `a` is unit, as does any assignment through such a link.
    if (temps.skipped || (t.optional && parent->is_unit())) return Flow::Normal;
    if (t.kind == NodeKind::Property) {
      if (!parent->is_map()) {
        if (n.op != Op::None) {
          // `obj.prop op= v` reads through the getter and writes through the setter.
          Dynamic current;
          Dynamic* self = parent;
          bool found = false;
          Flow f = call_native("get$" + t.name.str(), &self, 1, t.pos, current, found);
          if (!found) return fail(EvalErrorKind::PropertyNotFound, t.name.str() + " (" + parent->type_name() + ")", t.pos);
          if (f != Flow::Normal) return f;
          current = current.flatten();
          if (Flow g = compound_assign(n.op, current, std::move(value), n.pos); g != Flow::Normal) return g;
          value = std::move(current);
        }
        std::vector<Dynamic> args{value};
        Dynamic ignored;
        return call_named("set$" + t.name.str(), args, parent, t.pos, ignored);
      }
      key = Dynamic(t.name);
    }
    if (n.op != Op::None) {
      Dynamic current;
      if (Flow f = index_get(*parent, key, t.pos, current); f != Flow::Normal) return f;
      current = current.flatten();
      if (Flow f = compound_assign(n.op, current, std::move(value), n.pos); f != Flow::Normal) return f;
      value = std::move(current);
    }
    return index_set(*parent, key, std::move(value), t.pos);
  }
  Dynamic* ptr = nullptr;
  if (Flow f = target(t, true, temps, ptr); f != Flow::Normal) return f;
  if (n.op != Op::None) return compound_assign(n.op, *ptr, std::move(value), n.pos);
  *ptr = std::move(value);
  return Flow::Normal;
}

Flow Evaluator::compound_assign(Op op, Dynamic& place, Dynamic value, Position pos) {
  bool appended = false;
  if (Flow f = append_in_place(op, place, value, pos, appended); f != Flow::Normal || appended) return f;
  if (place.is_custom() || value.is_custom()) {
    // A host type's own `op=` changes the value in place; without one, the binary operator's
    // result replaces it.
    Dynamic* args[2] = {&place, &value};
    Dynamic ignored;
    bool found = false;
    Flow f = call_native(std::string(op_text(op)) + "=", args, 2, pos, ignored, found);
    if (found) return f;
  }
  Dynamic result;
  if (Flow f = binary_op(op, place, value, pos, result); f != Flow::Normal) return f;
  place = std::move(result);
  return Flow::Normal;
}

Flow Evaluator::write_back(Temps& temps) {
  for (auto it = temps.write_backs.rbegin(); it != temps.write_backs.rend(); ++it) {
    if (it->setter.empty()) {
      if (Flow f = index_set(*it->owner, it->key, *it->value, it->pos); f != Flow::Normal) return f;
      continue;
    }
    Dynamic* args[2] = {it->owner, it->value};
    Dynamic ignored;
    bool found = false;
    // A setter for another type of value (the property's getter answered a different one)
    // simply does not apply.
    if (Flow f = call_native(it->setter, args, 2, it->pos, ignored, found); f != Flow::Normal) return f;
  }
  return Flow::Normal;
}

Flow Evaluator::condition(const Node& n, bool& out) {
  switch (n.op) {
    case Op::Lt: case Op::Le: case Op::Gt: case Op::Ge: case Op::Eq: case Op::Ne: break;
    default: return bool_of(n, out);
  }
  if (n.kind != NodeKind::Binary) return bool_of(n, out);
  // As `eval` would count and check the comparison itself.
  if (guard_.exhausted()) return fail(EvalErrorKind::StackOverflow, "", n.pos);
  const Dynamic* pa = peek_cached(*n.kids[0]);
  const Dynamic* pb = pa != nullptr ? peek_cached(*n.kids[1]) : nullptr;
  // The comparison and its two operands, counted at once.
  if (pb == nullptr || !can_count(3)) return condition_general(n, out);
  ops_ += 3;
  if (pa->is_int() && pb->is_int()) return compare_ints(n.op, pa->as_int(), pb->as_int(), out);
  return compared(n, *pa, *pb, out);
}

// A comparison whose operands must be evaluated first.
Flow Evaluator::condition_general(const Node& n, bool& out) {
  if (Flow f = tick(n.pos); f != Flow::Normal) return f;
  Dynamic a;
  Dynamic b;
  if (Flow f = operand(*n.kids[0], a); f != Flow::Normal) return f;
  if (Flow f = operand(*n.kids[1], b); f != Flow::Normal) return f;
  if (a.is_int() && b.is_int()) return compare_ints(n.op, a.as_int(), b.as_int(), out);
  return compared(n, a.flatten(), b.flatten(), out);
}

Flow Evaluator::compared(const Node& n, const Dynamic& a, const Dynamic& b, bool& out) {
  Dynamic v;
  if (Flow f = binary_op(n.op, a, b, n.pos, v); f != Flow::Normal) return f;
  if (!v.is_bool()) return fail(EvalErrorKind::MismatchDataType, "expecting bool, found " + v.type_name(), n.pos);
  out = v.as_bool();
  return Flow::Normal;
}

// A branch of one statement (`{ n }`, `{ f(n - 1) + f(n - 2) }`) runs its statement as an operand,
// counted and checked as its block would be, without the general block's frames.
[[gnu::always_inline]] inline Flow Evaluator::branch(const Node& k, Dynamic& out) {
  if (k.kind != NodeKind::Block || k.kids.size() != 1 || k.kids[0]->kind == NodeKind::Import) return operand(k, out);
  if (guard_.exhausted()) return fail(EvalErrorKind::StackOverflow, "", k.pos);
  if (Flow f = tick(k.pos); f != Flow::Normal) return f;
  const size_t scope_size = scope_.entries_.size();
  const size_t imports_size = imports_.size();
  Flow result = operand(*k.kids[0], out);
  // Only `eval` leaves variables or imports behind in an expression; the block drops them.
  if (scope_.entries_.size() != scope_size) [[unlikely]] scope_.rewind(scope_size);
  if (imports_.size() != imports_size) [[unlikely]] imports_.resize(imports_size);
  return result;
}

Flow Evaluator::eval_if(const Node& n, Dynamic& out) {
  bool cond = false;
  if (Flow f = condition(*n.kids[0], cond); f != Flow::Normal) return f;
  if (cond) return branch(*n.kids[1], out);
  if (n.kids.size() > 2) return branch(*n.kids[2], out);
  out = Dynamic();
  return Flow::Normal;
}

// ---- loops ---------------------------------------------------------------------------------

Flow Evaluator::eval_loop(const Node& n, Dynamic& out) {
  out = Dynamic();
  const Node& block = n.kind == NodeKind::While ? *n.kids[1] : *n.kids[0];
  const size_t scope_size = scope_.entries_.size();
  for (;;) {
    if (n.kind == NodeKind::While) {
      bool cond = false;
      if (Flow f = condition(*n.kids[0], cond); f != Flow::Normal) return f;
      if (!cond) return Flow::Normal;
    }
    Dynamic ignored;
    Flow f = body(block, ignored);
    if (scope_.entries_.size() != scope_size) scope_.rewind(scope_size);
    if (f == Flow::Break) {
      out = flow_value_;
      return Flow::Normal;
    }
    if (f != Flow::Normal && f != Flow::Continue) return f;
    if (n.kind == NodeKind::Do) {
      bool cond = false;
      if (Flow g = bool_of(*n.kids[1], cond); g != Flow::Normal) return g;
      if (cond == n.until) return Flow::Normal;  // `while` stops on false, `until` on true
    }
    if (n.kind == NodeKind::Loop) {
      if (Flow g = tick(n.pos); g != Flow::Normal) return g;
    }
  }
}

template <class F>
bool Evaluator::guard_host(F step, Position pos) {
  // Host code's exceptions end the script with an error, never the interpreter's caller.
  try {
    step();
    look_at_stop_flag();
    return true;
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
  return false;
}

Flow Evaluator::eval_for(const Node& n, Dynamic& out) {
  out = Dynamic();
  Dynamic source;
  if (Flow f = eval(*n.kids[0], source); f != Flow::Normal) return f;
  source = source.flatten();
  size_t base = scope_.entries_.size();
  scope_.entries_.push_back(n.names[0], Dynamic(), false);
  if (n.names.size() > 1) scope_.entries_.push_back(n.names[1], Dynamic(), false);
  std::vector<char32_t> chars;
  INT count = 0;
  Range range;
  HostIterator next;  // set for host values
  if (source.is_range()) {
    range = source.as_range();
    count = range.count();
  } else if (source.is_array()) {
    count = static_cast<INT>(source.as_array().size());
  } else if (source.is_string()) {
    chars = utf8_chars(source.as_str());
    count = static_cast<INT>(chars.size());
  } else if (source.is_blob()) {
    count = static_cast<INT>(source.as_blob().size());
  } else if (const HostIteratorFactory* make = source.is_custom() ? engine_.find_iterator(source.custom_ref().type_key()) : nullptr) {
    if (!guard_host([&] { next = (*make)(engine_, source); }, n.kids[0]->pos)) {
      scope_.rewind(base);
      return Flow::Error;
    }
  } else {
    scope_.rewind(base);
    return fail(EvalErrorKind::NotIterable, source.type_name(), n.kids[0]->pos);
  }
  const size_t vars = base + n.names.size();
  Scope::Entry& var = scope_.entries_[base];
  Scope::Entry* counter = n.names.size() > 1 ? &scope_.entries_[base + 1] : nullptr;
  const Node& block = *n.kids[1];
  // A body that is one method call (a map pass's `map.add_height(x, z, d)`): called from here,
  // without the body's dispatch, and through what the last pass read while that holds.
  const Node* lone_call = block.kind == NodeKind::MethodCall ? &block : nullptr;
  RepeatedCall repeated;
  Flow result = Flow::Normal;
  // One pass of the body, the loop variable set; false ends the loop. Inlined into both loops,
  // since a call per pass would cost as much as a small body.
  auto pass = [&](INT i) __attribute__((always_inline)) {
    if (counter != nullptr) (counter->value.is_shared() ? counter->value.shared_cell().value : counter->value).set_int(i);
    Dynamic ignored;
    Flow f = lone_call != nullptr ? repeated_call(*lone_call, repeated, ignored) : body(block, ignored);
    if (scope_.entries_.size() != vars) scope_.rewind(vars);
    if (f == Flow::Normal || f == Flow::Continue) return true;
    if (f == Flow::Break) out = flow_value_;
    else result = f;
    return false;
  };
  if (source.is_range()) {
    // The common loop, with nothing to decide per pass.
    for (INT i = 0; i < count; ++i) {
      // A loop variable a closure captured is one shared variable for every pass, as any other
      // captured variable is: each pass sets it, and every closure sees its last value.
      if (var.value.is_shared()) [[unlikely]] var.value.shared_cell().value.set_int(range.at(i));
      else var.value.set_int(range.at(i));
      if (!pass(i)) break;
    }
  } else {
    for (INT i = 0; next || i < count; ++i) {
      Dynamic item;
      if (next) {
        std::optional<Dynamic> got;
        if (!guard_host([&] { got = next(); }, n.kids[0]->pos)) {
          result = Flow::Error;
          break;
        }
        if (!got) break;
        item = std::move(*got);
      } else if (source.is_array()) item = source.as_array()[static_cast<size_t>(i)];
      else if (source.is_string()) item = Dynamic(chars[static_cast<size_t>(i)]);
      else item = Dynamic(INT{source.as_blob()[static_cast<size_t>(i)]});
      (var.value.is_shared() ? var.value.shared_cell().value : var.value) = std::move(item);
      // Each item may be of another type than the last, which a call reading the loop variable
      // must check again.
      repeated.ready = false;
      if (!pass(i)) break;
    }
  }
  scope_.rewind(base);
  return result;
}

// ---- switch and try ------------------------------------------------------------------------

Flow Evaluator::eval_switch(const Node& n, Dynamic& out) {
  Dynamic v;
  if (Flow f = eval(*n.kids[0], v); f != Flow::Normal) return f;
  v = v.flatten();
  for (const SwitchCase& c : n.cases) {
    bool match = c.values.empty();
    for (const NodePtr& cv : c.values) {
      Dynamic candidate;
      if (Flow f = eval(*cv, candidate); f != Flow::Normal) return f;
      // An integer range takes integers and floating-point numbers between its ends.
      if (candidate.is_range() && v.is_int()) match = candidate.as_range().contains(v.as_int());
      else if (candidate.is_range() && v.is_float()) match = range_holds(candidate.as_range(), v.as_float());
      else match = values_equal(candidate, v) && (candidate.is_int() == v.is_int() || candidate.is_range());
      if (match) break;
    }
    if (match && c.guard) {
      bool ok = false;
      if (Flow f = bool_of(*c.guard, ok); f != Flow::Normal) return f;
      match = ok;
    }
    if (match) return eval(*c.body, out);
  }
  out = Dynamic();
  return Flow::Normal;
}

Flow Evaluator::eval_try(const Node& n, Dynamic& out) {
  size_t base = scope_.entries_.size();
  size_t saved_fn_base = fn_base_;
  size_t saved_frame = frame_base_;
  size_t saved_level = call_level_;
  Dynamic* saved_this = this_ptr_;
  const FnLib* saved_lib = lib_;
  Flow f = eval(*n.kids[0], out);
  if (f != Flow::Error || !error_.is_catchable()) return f;
  scope_.rewind(base);
  fn_base_ = saved_fn_base;
  frame_base_ = saved_frame;
  call_level_ = saved_level;
  this_ptr_ = saved_this;
  lib_ = saved_lib;
  const EvalError& root = error_.root();
  if (!n.name.empty()) scope_.entries_.push_back(n.name, caught_value(root), false);
  // `throw;` in the catch block raises this error again, as it was.
  catching_.push_back(std::move(error_));
  Flow g = eval(*n.kids[1], out);
  catching_.pop_back();
  scope_.rewind(base);
  return g;
}

// A thrown value is caught as itself; an error the system raised as a map describing it.
Dynamic Evaluator::caught_value(const EvalError& root) {
  if (root.kind == EvalErrorKind::Runtime) return root.value;
  Map m;
  m.emplace("message", Dynamic(root.text()));
  m.emplace("type", Dynamic(std::string(kind_name(root.kind))));
  if (!root.position.is_none()) {
    m.emplace("line", Dynamic(static_cast<INT>(root.position.line)));
    m.emplace("position", Dynamic(static_cast<INT>(root.position.column)));
  }
  return Dynamic(std::move(m));
}

// ---- closures and modules ------------------------------------------------------------------

Flow Evaluator::eval_closure(const Node& n, Dynamic& out) {
  FnPtr fp{n.fn->name, {}, n.fn};
  for (size_t i = 0; i < n.names.size(); ++i) {
    Scope::Entry* e = find_var(n.names[i]);
    if (e == nullptr) {
      // A script function's name, where no variable has it, is captured as a pointer to it.
      if (function_pointer(n.names[i], fp.curry.emplace_back())) continue;
      fp.curry.pop_back();
      if (n.soft[i] != 0) {
        fp.curry.emplace_back();
        continue;
      }
      return fail(EvalErrorKind::VariableNotFound, n.names[i].str(), n.pos);
    }
    // A captured variable becomes shared: the closure and the scope see one value.
    if (!e->value.is_shared()) e->value = Dynamic::shared(make_container(SharedCell{std::move(e->value)}));
    fp.curry.push_back(e->value);
  }
  out = Dynamic(std::move(fp));
  return Flow::Normal;
}

Flow Evaluator::eval_import(const Node& n) {
  Dynamic path;
  if (Flow f = eval(*n.kids[0], path); f != Flow::Normal) return f;
  path = path.flatten();
  if (!path.is_string()) return fail(EvalErrorKind::MismatchDataType, "expecting string, found " + path.type_name(), n.kids[0]->pos);
  if (!engine_.resolver_) return fail(EvalErrorKind::ModuleNotFound, path.as_str(), n.pos);
  Expected<std::string, ResolveError> source = engine_.resolver_(path.as_str());
  if (!source) return fail(EvalErrorKind::ModuleNotFound, path.as_str() + ": " + source.error().message, n.pos);
  Expected<AST, ParseError> ast = engine_.compile(source.value());
  if (!ast) return fail(EvalErrorKind::Parsing, "module " + path.as_str() + ": " + ast.error().to_string(), n.pos);
  auto module = std::make_shared<Module>();
  module->ast = std::make_shared<const AST>(std::move(ast).value());
  // The module's top level runs in a scope of its own; what it exports is all that remains.
  size_t saved_base = fn_base_;
  size_t base = scope_.entries_.size();
  Map* saved_exports = exports_;
  fn_base_ = base;
  exports_ = &module->variables;
  Dynamic ignored;
  Flow f = run_statements(module->ast->statements(), module->ast->lib(), ignored);
  exports_ = saved_exports;
  scope_.rewind(base);
  fn_base_ = saved_base;
  if (f != Flow::Normal) return f;
  if (!n.name.empty()) imports_.emplace_back(n.name, std::move(module));
  return Flow::Normal;
}

// ---- the engine's entry points that evaluate -----------------------------------------------

namespace {

// A run stopped by `exit` ends with the value given to it; any other error stays an error.
Expected<Dynamic, EvalError> ended(EvalError e) {
  if (e.kind == EvalErrorKind::Exit) return std::move(e.value);
  return e;
}

}  // namespace

Expected<Dynamic, EvalError> Engine::eval_ast_with_scope(Scope& scope, const AST& ast) {
  try {
    Evaluator ev(*this, scope);
    ev.set_source(ast.source());
    Dynamic out;
    Flow f = ev.run_statements(ast.statements(), ast.lib(), out);
    if (f == Flow::Error) return ended(ev.take_error());
    return out.flatten();
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

Expected<Dynamic, EvalError> Engine::call_fn_with_options(const CallFnOptions& options, Scope& scope, const AST& ast,
                                                          std::string_view name, std::vector<Dynamic> args) {
  size_t size = scope.size();
  auto result = call_fn(scope, ast, name, std::move(args), options.eval_ast);
  if (options.rewind_scope) scope.rewind(size);
  return result;
}

Expected<Dynamic, EvalError> Engine::call_fn(Scope& scope, const AST& ast, std::string_view name,
                                             std::vector<Dynamic> args, bool eval_top_level) {
  try {
    Evaluator ev(*this, scope);
    ev.set_source(ast.source());
    if (eval_top_level) {
      Dynamic ignored;
      if (ev.run_statements(ast.statements(), ast.lib(), ignored) == Flow::Error) return ended(ev.take_error());
    }
    const FnDef* fn = ast.lib().find(name, args.size());
    if (fn == nullptr) {
      std::string sig = std::string(name) + " (";
      for (size_t i = 0; i < args.size(); ++i) sig += (i > 0 ? ", " : "") + args[i].type_name();
      EvalError e;
      e.kind = EvalErrorKind::FunctionNotFound;
      e.message = sig + ")";
      return e;
    }
    Dynamic out;
    if (ev.call_script(*fn, args, nullptr, Position{}, out) == Flow::Error) return ended(ev.take_error());
    return out.flatten();
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}

}  // namespace quarrend::scripting::rhai
