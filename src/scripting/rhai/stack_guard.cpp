// Measuring the thread's stack with the POSIX thread attributes.
#include "scripting/rhai/stack_guard.hpp"

#include <pthread.h>

#include <algorithm>

namespace quarrend::scripting::rhai {

StackGuard::StackGuard() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr != nullptr) {
    // A quarter of the stack, at least 48 KiB and at most 512 KiB, stays free for the frames
    // between two checks and for unwinding.
    size_t reserve = std::clamp<size_t>(size / 4, 48 * 1024, 512 * 1024);
    limit_ = reinterpret_cast<uintptr_t>(addr) + std::min(reserve, size);
  }
  pthread_attr_destroy(&attr);
}

}  // namespace quarrend::scripting::rhai
