// Display texts of the interpreter's errors.
#include "scripting/rhai/error.hpp"

namespace quarrend::scripting::rhai {

std::string Position::to_string() const {
  if (is_none()) return "none";
  return "line " + std::to_string(line) + ", position " + std::to_string(column);
}

namespace {
std::string with_position(std::string text, const Position& p) {
  if (p.is_none()) return text;
  return text + " (" + p.to_string() + ")";
}
}  // namespace

std::string ParseError::to_string() const { return with_position("Syntax error: " + message, position); }

bool EvalError::is_catchable() const {
  switch (kind) {
    case EvalErrorKind::TooManyOperations:
    case EvalErrorKind::StackOverflow:
    case EvalErrorKind::ExprTooDeep:
    case EvalErrorKind::DataTooLarge:
    case EvalErrorKind::Terminated:
    case EvalErrorKind::Exit: return false;
    case EvalErrorKind::InFunctionCall: return !inner || inner->is_catchable();
    default: return true;
  }
}

std::string EvalError::to_string() const {
  if (kind == EvalErrorKind::InFunctionCall) {
    return with_position("Error in call to function '" + fn_name + "'", position) + ": " +
           (inner ? inner->to_string() : message);
  }
  return with_position(text(), position);
}

std::string EvalError::text() const {
  std::string text;
  switch (kind) {
    case EvalErrorKind::Parsing: text = message; break;
    case EvalErrorKind::FunctionNotFound: text = "Function not found: " + message; break;
    case EvalErrorKind::VariableNotFound: text = "Variable not found: " + message; break;
    case EvalErrorKind::PropertyNotFound: text = "Property not found: " + message; break;
    case EvalErrorKind::ModuleNotFound: text = "Module not found: " + message; break;
    case EvalErrorKind::InFunctionCall: text = "Error in call to function '" + fn_name + "'"; break;
    case EvalErrorKind::MismatchOutputType: text = "Output type incorrect: " + message; break;
    case EvalErrorKind::MismatchDataType: text = "Data type incorrect: " + message; break;
    case EvalErrorKind::IndexingType: text = "Indexing type incorrect: " + message; break;
    case EvalErrorKind::ArrayBounds: text = "Array index out of bounds: " + message; break;
    case EvalErrorKind::StringBounds: text = "String index out of bounds: " + message; break;
    case EvalErrorKind::BitFieldBounds: text = "Bit-field index out of bounds: " + message; break;
    case EvalErrorKind::IndexNotFound: text = "Invalid index: " + message; break;
    case EvalErrorKind::Arithmetic: text = message; break;
    case EvalErrorKind::AssignmentToConstant: text = "Cannot modify constant: " + message; break;
    case EvalErrorKind::NotIterable: text = "Not iterable: " + message; break;
    case EvalErrorKind::Runtime:
      text = value.is_unit() ? std::string("Runtime error") : "Runtime error: " + value.to_display();
      break;
    case EvalErrorKind::TooManyOperations: text = "Too many operations"; break;
    case EvalErrorKind::StackOverflow: text = "Stack overflow"; break;
    case EvalErrorKind::ExprTooDeep: text = "Expression exceeds maximum complexity"; break;
    case EvalErrorKind::DataTooLarge: text = message + " exceeds maximum limit"; break;
    case EvalErrorKind::Terminated: text = "Script terminated"; break;
    case EvalErrorKind::Exit: text = "Exit: " + value.to_display(); break;
    case EvalErrorKind::DataRace: text = "Data race detected when accessing variable: " + message; break;
  }
  return text;
}

const char* kind_name(ParseErrorKind kind) {
  static const char* names[] = {"UnexpectedEof", "BadInput", "MalformedNumber", "MalformedString",
                                "MalformedChar", "MissingToken", "Reserved", "VariableExpected",
                                "PropertyExpected", "FnMissingName", "FnMissingParams",
                                "FnDuplicatedParam", "FnDuplicatedDefinition", "WrongFnDefinition",
                                "DuplicatedProperty", "DuplicatedVariable", "WrongSwitchCase",
                                "DuplicatedSwitchCase", "AssignmentToInvalidLHS",
                                "AssignmentToConstant", "LoopBreak", "WrongExport", "ExprTooDeep",
                                "LiteralTooLarge"};
  return names[static_cast<int>(kind)];
}

const char* kind_name(EvalErrorKind kind) {
  static const char* names[] = {"Parsing", "FunctionNotFound", "VariableNotFound", "PropertyNotFound",
                                "ModuleNotFound", "InFunctionCall", "MismatchOutputType",
                                "MismatchDataType", "IndexingType", "ArrayBounds", "StringBounds",
                                "BitFieldBounds", "IndexNotFound", "Arithmetic",
                                "AssignmentToConstant", "NotIterable", "Runtime",
                                "TooManyOperations", "StackOverflow", "ExprTooDeep", "DataTooLarge",
                                "Terminated", "Exit", "DataRace"};
  return names[static_cast<int>(kind)];
}

}  // namespace quarrend::scripting::rhai
