// Measuring the thread's stack with the POSIX thread attributes, once per thread.
#include "scripting/rhai/stack_guard.hpp"

#include <pthread.h>

#include <algorithm>

namespace quarrend::scripting::rhai {
namespace {

uintptr_t measure_limit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  uintptr_t limit = 0;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr != nullptr) {
    // A quarter of the stack, at least 48 KiB and at most 512 KiB, stays free for the frames
    // between two checks and for unwinding.
    size_t reserve = std::clamp<size_t>(size / 4, 48 * 1024, 512 * 1024);
    limit = reinterpret_cast<uintptr_t>(addr) + std::min(reserve, size);
  }
  pthread_attr_destroy(&attr);
  return limit;
}

}  // namespace

// The main thread's figures come from reading the process's memory map, so they are taken once.
StackGuard::StackGuard() {
  thread_local const uintptr_t limit = measure_limit();
  limit_ = limit;
}

}  // namespace quarrend::scripting::rhai
