// How much of the current thread's native stack is left: the parser and the evaluator ask
// before every level of recursion, so that deep input ends with an error instead of a crash,
// whatever the thread's stack size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarrend::scripting::rhai {

class StackGuard {
 public:
  // Measures the calling thread's stack; the guard is only valid on that thread.
  StackGuard();
  // True when less than the reserve is left below the caller's frame.
  bool exhausted() const {
    char probe = 0;
    return reinterpret_cast<uintptr_t>(&probe) < limit_;
  }

 private:
  uintptr_t limit_ = 0;
};

}  // namespace quarrend::scripting::rhai
