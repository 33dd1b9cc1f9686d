// The standard library of a default engine, as the language's book lists its packages: core
// (function pointers, conversions), logic, arithmetic and bit fields, math, strings and
// characters, arrays, object maps, BLOBs, ranges and time. `Engine`'s constructor installs it;
// each package registers its native functions in its own file.
#pragma once

namespace quarrend::scripting::rhai {

class Engine;

void register_standard_library(Engine& engine);

// The packages, in the order the library installs them.
void register_math_package(Engine& engine);       // stdlib_math.cpp: arithmetic, bits, math, time
void register_string_package(Engine& engine);     // stdlib_string.cpp: strings and characters
void register_array_package(Engine& engine);      // stdlib_array.cpp: arrays and ranges
void register_map_package(Engine& engine);        // stdlib_map.cpp: object maps and BLOBs
void register_blob_bytes(Engine& engine);         // stdlib_blob_bytes.cpp: numbers and text in BLOB bytes

}  // namespace quarrend::scripting::rhai
