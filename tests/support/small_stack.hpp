// Runs a test body on a thread with a small stack, so deep recursion over outside data shows up
// as a crash in the test instead of passing on the main thread's large stack.
#pragma once

#include <pthread.h>

#include <functional>

#include <gtest/gtest.h>

namespace quarrend::test {

// Runs `fn` on a thread with a 256 KiB stack and waits for it.
inline void run_on_small_stack(std::function<void()> fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace quarrend::test
