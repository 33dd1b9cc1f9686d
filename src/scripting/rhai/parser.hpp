// The parser: tokens into an `AST`. Nesting is bounded by the configured expression depths and,
// always, by the stack left on the calling thread, so no input can overflow the native stack.
#pragma once

#include <string_view>

#include "scripting/rhai/ast.hpp"
#include "scripting/rhai/error.hpp"

namespace quarrend::scripting::rhai {

struct ParseLimits {
  size_t max_expr_depth = 0;     // at top level; 0: no limit
  size_t max_fn_expr_depth = 0;  // inside function bodies; 0: no limit
  // Literals larger than the run-time size limits can never be used, so they are refused here,
  // before anything runs; 0: no limit.
  size_t max_string_size = 0;    // bytes of a string literal
  size_t max_array_size = 0;     // items of an array literal
  size_t max_map_size = 0;       // properties of an object map literal
};

[[nodiscard]] Expected<AST, ParseError> parse_script(std::string_view source, const ParseLimits& limits);

}  // namespace quarrend::scripting::rhai
