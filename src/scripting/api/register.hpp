// Installs the map API into an interpreter: the type names "Map" (`MapHandle`) and "Map2d", then
// the 78 registrations of the native functions scripts call on them (map2d_fns.cpp, lookup_fns.cpp,
// cell_fns.cpp, stack_fns.cpp, mask_fns.cpp). Called once on every new interpreter, by the script
// engine and by each run for its own.
//
// No function raises a script error of its own. A C++ exception escaping a map function is a
// fault of the program, not of the script: it ends the run with a termination that `try` cannot
// catch, and `take_panic` hands its text to the run, which reports it as a panic.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "scripting/api/map_types.hpp"
#include "scripting/rhai/engine.hpp"

namespace quarrend::scripting::api {

void register_api(rhai::Engine& engine, MemoryFigures memory = core::planes::ram_status);

// The text of the fault that ended the last map call on this thread, if any; clears it.
std::optional<std::string> take_panic();

}  // namespace quarrend::scripting::api
