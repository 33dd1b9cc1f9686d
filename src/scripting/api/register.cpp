// The map API's installation and the record of a map function's fault.
#include "scripting/api/register.hpp"

#include "scripting/api/fns.hpp"

namespace quarrend::scripting::api {

namespace {
// Per thread: each run has its own thread and its own interpreter.
thread_local std::optional<std::string> t_panic;
}  // namespace

rhai::EvalError detail::panic_error(std::optional<std::string> text) {
  t_panic = text ? std::move(*text) : std::string();
  rhai::EvalError e;
  e.kind = rhai::EvalErrorKind::Terminated;
  return e;
}

rhai::EvalError detail::caught_panic() {
  try {
    throw;
  } catch (const std::exception& e) {
    return panic_error(std::string(e.what()));
  } catch (...) {
    return panic_error(std::nullopt);
  }
}

std::optional<std::string> take_panic() { return std::exchange(t_panic, std::nullopt); }

void register_api(rhai::Engine& engine, MemoryFigures memory) {
  engine.register_type_with_name<MapHandle>("Map");
  engine.register_type_with_name<Map2d>("Map2d");
  register_map2d_fns(engine, std::move(memory));
  register_lookup_fns(engine);
  register_cell_fns(engine);
  register_stack_fns(engine);
  register_mask_fns(engine);
}

}  // namespace quarrend::scripting::api
