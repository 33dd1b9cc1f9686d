// Feeds arbitrary text to the script compiler, with and without depth limits. It must answer an
// AST or a parse error with a position inside the text; nothing may crash or exhaust the stack.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scripting/rhai/engine.hpp"

using namespace quarrend::scripting::rhai;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Engine unlimited;
  Engine limited;
  limited.set_max_expr_depths(64, 32);
  for (Engine* engine : {&unlimited, &limited}) {
    auto ast = engine->compile(text);
    if (ast) continue;
    const Position p = ast.error().position;
    if (p.line < 0 || p.column < 0 || static_cast<size_t>(p.line) > size + 1) std::abort();
  }
  return 0;
}
