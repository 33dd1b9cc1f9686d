// The compiled form of a script: a tree of `Node`s (statements and expressions are both nodes,
// since blocks, `if`, `switch` and loops are expressions), script function definitions, and
// `AST`, what `Engine::compile` returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scripting/rhai/error.hpp"
#include "scripting/rhai/value.hpp"

namespace quarrend::scripting::rhai {

enum class NodeKind : uint8_t {
  // expressions
  Constant,      // value
  Interpolated,  // kids: the pieces, joined as text
  Variable,      // name
  This,
  ArrayLit,      // kids
  MapLit,        // names: keys, kids: values
  Index,         // kids[0][kids[1]]; optional: `?[`
  Property,      // kids[0].name; optional: `?.`
  MethodCall,    // kids[0].name(kids[1..]); optional: `?.`; language_call
  FnCall,        // name(kids); module: the alias of `alias::name(...)`; language_call
  ModuleVar,     // module::name, or `global::name` (global)
  Unary,         // op, kids[0]
  Binary,        // op, kids[0], kids[1]
  Range,         // kids[0] .. kids[1]; inclusive: `..=`
  Block,         // kids: statements
  If,            // kids: condition, then, optional else
  Switch,        // kids[0]: the value; cases
  While,         // kids: condition, body
  Loop,          // kids: body
  Do,            // kids: body, condition; until: `do ... until` rather than `while`
  For,           // names: variable, optional counter; kids: iterable, body
  Closure,       // fn; names: captured variables
  // statements
  Let,           // name, optional kids[0]; constant: `const`; exported: `export`
  Assign,        // op (None for `=`), kids: target, value
  Break,         // optional kids[0]
  Continue,
  Return,        // optional kids[0]
  Throw,         // optional kids[0]
  Try,           // kids: body, catch block; name: the catch variable (may be empty)
  Import,        // kids[0]: path; name: alias (may be empty)
  Export,        // name; export_as: the name it is exported under
  Noop,
};

enum class Op : uint8_t {
  None,
  Add, Sub, Mul, Div, Mod, Pow, Shl, Shr, BitAnd, BitOr, BitXor,
  Eq, Ne, Lt, Le, Gt, Ge,
  And, Or, Coalesce, In, NotIn,
  Neg, Not, Plus,
};

// The script name of an operator: "+", "==", ...
const char* op_text(Op op);

// Whether a call of `name` (a FnCall or a MethodCall) is one the language itself handles.
bool is_language_call(NodeKind kind, std::string_view name);

struct Node;
using NodePtr = std::unique_ptr<Node>;
struct FnDef;
struct FnLib;

struct SwitchCase {
  std::vector<NodePtr> values;  // empty for `_`
  NodePtr guard;                // optional `if` condition
  NodePtr body;
};

// A value's exact type as a call site remembers it: the tag, and a host value's type key.
struct ValueType {
  Tag tag = Tag::Unit;
  const void* key = nullptr;
  static ValueType of(const Dynamic& v) {
    const Dynamic& d = v.is_shared() ? v.shared_cell().value : v;
    return {d.tag(), d.is_custom() ? d.custom_ref().type_key() : nullptr};
  }
  friend bool operator==(const ValueType&, const ValueType&) = default;
};

// Where a method call site reads its receiver and arguments when each is a plain variable or a
// constant, with the type the site's native function was found for: the place and the type are
// then checked in one pass over a small array. Made on a run that read them so, dropped when the
// site finds another native function.
struct ArgPlace {
  const Dynamic* constant = nullptr;  // a constant's value; null for a variable
  const void* name = nullptr;         // the variable's name storage, as `ImmutableString::storage`
  uint32_t slot = 0;                  // the variable's slot (see `Node::slot`)
  ValueType type;
};
struct CallPlan {
  size_t count = 0;
  ArgPlace places[8];
  // The scope entries the variables' slots named in the evaluation `evaluation` (see
  // `Evaluator`) when the running frame began at `base`, and the scope size they need: an
  // evaluation's entries stay in place while its scope grows and shrinks, so later runs of the
  // same frame read them without working their addresses out again.
  uint64_t evaluation = 0;
  size_t base = 0;
  size_t needs = 0;
  void* entries[8] = {};
};

struct Node {
  NodeKind kind = NodeKind::Noop;
  Op op = Op::None;
  // What the syntax said, by node kind (see NodeKind).
  bool optional = false;       // Index, Property, MethodCall: `?[` / `?.` answer () on a () receiver
  bool global = false;         // ModuleVar: `global::NAME`
  bool inclusive = false;      // Range: `..=`
  bool until = false;          // Do: the loop ends when the condition is true
  bool constant = false;       // Let: `const`
  bool exported = false;       // Let: `export let` / `export const`
  // FnCall, MethodCall: the name is one of the calls the language itself handles (`print`,
  // `type_of`, `Fn`, `eval`, ...; for a method `call`, `curry` and `type_of`), decided from the
  // name when the script is compiled; a script or native function of that name still wins where
  // the handler declines.
  bool language_call = false;
  // FnCall: no argument calls `eval`, the one call that leaves variables in its caller's scope,
  // so the arguments may be evaluated straight into the parameters of the function called.
  bool plain_args = false;
  Position pos;
  Dynamic value;
  ImmutableString name;
  ImmutableString module;      // FnCall, ModuleVar: the alias in `alias::name`; empty otherwise
  ImmutableString export_as;   // Export: the exported name (`export x as y`)
  std::vector<NodePtr> kids;
  std::vector<ImmutableString> names;
  std::vector<uint8_t> soft;  // Closure: per captured name, 1 when it is only called
  std::vector<SwitchCase> cases;
  std::shared_ptr<FnDef> fn;

  // Run-time caches. They stay out of the compiled form because what they remember is known
  // only when the node runs: the program may run under several engines, libraries and scopes,
  // and each cache is checked against what it was found with before it is used, so a stale one
  // only costs the full look-up again.
  //
  // A call's script function, found on its first run in `cached_lib`: a call resolves against
  // the library that runs it (a module's, an `eval`'s, the program's), not the one it was
  // compiled in.
  mutable const FnDef* cached_fn = nullptr;
  mutable const FnLib* cached_lib = nullptr;
  // A call's native function (a method call's: with the receiver first), found on a run,
  // valid while the engine and its registrations (`cached_generation`, unique across engines),
  // the running library and the arguments' exact types (`cached_types`) are the ones it was
  // found with. Registrations belong to the engine and types to the values, so neither is known
  // when compiling. The types must match exactly, not merely be accepted: a catch-all overload
  // found for one type must not hide an exact overload of another.
  mutable const void* cached_native = nullptr;
  mutable const void* cached_engine = nullptr;
  mutable uint64_t cached_generation = 0;
  mutable std::vector<ValueType> cached_types;
  // A variable's place, found on its first run: the offset of its entry from the base of the
  // running function's (or top level's) own variables. Blocks nest, so every run of the node
  // sees the same entries above that base; only `eval` can add others (see `Evaluator`). Not
  // fixed at compile time: a top-level variable may be one the host's scope holds, whose place
  // differs per run, and the entry's name is checked before the slot is trusted.
  static constexpr uint32_t kNoSlot = UINT32_MAX;
  mutable uint32_t slot = kNoSlot;
  // A method call's: see `CallPlan`.
  mutable std::unique_ptr<CallPlan> plan;

  Node(NodeKind k, Position p) : kind(k), pos(p) {}
  // Frees children without recursing, so a very deep tree cannot exhaust the stack.
  ~Node();
};

struct FnDef {
  ImmutableString name;
  std::vector<ImmutableString> params;
  NodePtr body;
  bool is_private = false;
  bool is_closure = false;
  Position pos;
  const FnLib* lib = nullptr;  // the library holding the definition, where its calls look first
  // A closure may outlive its program (kept in a host's scope): it finds the library through
  // this, and calls only native functions once the program is gone.
  std::weak_ptr<const FnLib> lib_owner;
};

// The script functions of one compiled program, by name; overloads differ by parameter count.
struct FnLib {
  std::unordered_map<std::string, std::vector<std::shared_ptr<FnDef>>> by_name;
  const FnDef* find(std::string_view name, size_t arity) const;
  void add(std::shared_ptr<FnDef> fn);
};

// A compiled script: top-level statements and function definitions.
class AST {
 public:
  AST();
  const std::vector<NodePtr>& statements() const { return statements_; }
  const FnLib& lib() const { return *lib_; }
  const std::shared_ptr<FnLib>& shared_lib() const { return lib_; }
  // The script-defined functions as (name, parameter count), in definition order.
  std::vector<std::pair<std::string, size_t>> functions() const;
  // The name `debug` reports as the program's source (a file name, say); empty by default.
  const std::string& source() const { return source_; }
  void set_source(std::string name) { source_ = std::move(name); }

 private:
  friend class Parser;
  std::vector<NodePtr> statements_;
  std::shared_ptr<FnLib> lib_;
  std::vector<std::shared_ptr<FnDef>> order_;
  std::string source_;
};

}  // namespace quarrend::scripting::rhai
