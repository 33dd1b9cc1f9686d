// Errors of the interpreter: `ParseError` (compiling) and `EvalError` (running), each with a
// kind, a message and the source position (1-based line and column; line 0 means unknown), and
// `Expected<T, E>`, the value-or-error the engine returns.
#pragma once

#include <cassert>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "scripting/rhai/value.hpp"

namespace quarrend::scripting::rhai {

struct Position {
  int line = 0;
  int column = 0;
  bool is_none() const { return line == 0; }
  // "line 3, position 7", or "none".
  std::string to_string() const;
  friend bool operator==(const Position&, const Position&) = default;
};

enum class ParseErrorKind {
  UnexpectedEof,
  BadInput,             // a character or token that cannot start or continue anything here
  MalformedNumber,
  MalformedString,
  MalformedChar,
  MissingToken,         // an expected token is absent: "expecting ')'"
  Reserved,             // a reserved keyword or symbol
  VariableExpected,
  PropertyExpected,
  FnMissingName,
  FnMissingParams,
  FnDuplicatedParam,
  FnDuplicatedDefinition,
  WrongFnDefinition,    // a function defined anywhere but at global level
  DuplicatedProperty,
  DuplicatedVariable,
  WrongSwitchCase,      // `_` not last, or a case that is not a constant
  DuplicatedSwitchCase,
  AssignmentToInvalidLHS,
  AssignmentToConstant,
  LoopBreak,            // `break` or `continue` outside a loop
  WrongExport,
  ExprTooDeep,
  LiteralTooLarge,
};

struct ParseError {
  ParseErrorKind kind = ParseErrorKind::BadInput;
  std::string message;
  Position position;
  // "Syntax error: <message> (line L, position C)"
  std::string to_string() const;
};

enum class EvalErrorKind {
  Parsing,              // a parse error met while running (modules, `eval`)
  FunctionNotFound,     // message: the call's signature
  VariableNotFound,
  PropertyNotFound,
  ModuleNotFound,
  InFunctionCall,       // fn_name: the called function; inner: what failed inside
  MismatchOutputType,
  MismatchDataType,
  IndexingType,         // a value that cannot be indexed, or a wrong index type
  ArrayBounds,
  StringBounds,
  BitFieldBounds,
  IndexNotFound,
  Arithmetic,           // overflow, division by zero, ...
  AssignmentToConstant,
  NotIterable,
  Runtime,              // a thrown value (`value`)
  TooManyOperations,
  StackOverflow,        // the call depth limit
  ExprTooDeep,
  DataTooLarge,
  Terminated,           // stopped by the host's progress callback (`value`: its answer)
  Exit,                 // `exit` ends the script at any call depth (`value`: its result)
  DataRace,             // a shared variable used while a method call borrows it (message: its name)
};

struct EvalError {
  EvalErrorKind kind = EvalErrorKind::Runtime;
  std::string message;
  Position position;
  Dynamic value;                      // the thrown value, or the termination token
  std::string fn_name;                // InFunctionCall
  std::shared_ptr<EvalError> inner;   // InFunctionCall
  // The book-like display text, ending with the position.
  std::string to_string() const;
  // The same text without the position.
  std::string text() const;
  // The error innermost in a chain of function calls.
  const EvalError& root() const { return inner ? inner->root() : *this; }
  // Limits and termination end the whole run; `try` does not catch them.
  bool is_catchable() const;
};

const char* kind_name(ParseErrorKind kind);
const char* kind_name(EvalErrorKind kind);

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Expected(E error) : v_(std::in_place_index<1>, std::move(error)) {}
  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { assert(has_value() && "value() of an error"); return std::get<0>(v_); }
  const T& value() const& { assert(has_value() && "value() of an error"); return std::get<0>(v_); }
  T&& value() && { assert(has_value() && "value() of an error"); return std::get<0>(std::move(v_)); }
  const E& error() const& { assert(!has_value() && "error() of a value"); return std::get<1>(v_); }
  E&& error() && { assert(!has_value() && "error() of a value"); return std::get<1>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, E> v_;
};

}  // namespace quarrend::scripting::rhai
