// Compiles and runs arbitrary text under an operation limit, a call limit, depth limits and
// size limits. Every run must end with a value or an error; nothing may crash, hang or grow
// without bound.
#include <cstdint>
#include <string_view>

#include "scripting/rhai/engine.hpp"

using namespace quarrend::scripting::rhai;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Engine engine;
  engine.set_max_operations(20000);
  engine.set_max_call_levels(32);
  engine.set_max_expr_depths(64, 32);
  engine.set_max_string_size(1 << 16);
  engine.set_max_array_size(1 << 12);
  engine.set_max_map_size(1 << 12);
  auto result = engine.eval(text);
  if (result) (void)result.value().to_debug();
  else (void)result.error().to_string();
  return 0;
}
