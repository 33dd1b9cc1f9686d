// System libraries the program loads when it first needs them rather than at its start, and their
// functions found by name. May be called from any thread.
#pragma once

#include <dlfcn.h>

#include <string>
#include <utility>

#include "core/result.hpp"

namespace quarrend::core::loaded_library {

// `soname` loaded for the rest of the process, its symbols kept to itself; the loader's message
// when it cannot be loaded.
[[nodiscard]] inline Result<void*> open(const char* soname) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library) return library;
  const char* why = dlerror();
  return Error::other(why ? std::string(why) : std::string(soname) + ": cannot be loaded");
}

// Points `to` at the function `name` of `library`; false when the library has none of that name.
template <typename F>
[[nodiscard]] bool bind(void* library, const char* name, F& to) {
  to = reinterpret_cast<F>(dlsym(library, name));
  return to != nullptr;
}

// Each pair of a name and a function pointer bound as `bind` does; false at the first name missing.
[[nodiscard]] inline bool bind_all(void*) { return true; }
template <typename F, typename... Rest>
[[nodiscard]] bool bind_all(void* library, const char* name, F& to, Rest&&... rest) {
  return bind(library, name, to) && bind_all(library, std::forward<Rest>(rest)...);
}

}  // namespace quarrend::core::loaded_library
