// Starting the program's own threads so that a fault on them is reported like one on the main
// thread. A stack overflow raises SIGSEGV on a thread whose stack is used up: the crash handler can
// only run if the thread has an alternate signal stack, and Linux gives none to a new thread. So
// every thread the program starts (`threads::start`) and every worker of the task pools
// (`threads::watch_pools`) gets one of its own, freed when the thread ends.
//
// Concurrency: every function here may be called from any thread; each acts on the calling thread
// (and, for `watch_pools`, on the pool workers that join its task arena).
#pragma once

#include <cstddef>
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace quarrend::core::threads {

// The room a signal handler has on a thread's alternate stack: the crash handler formats its
// report, walks the stack and starts its helper there.
inline constexpr size_t kSignalStackBytes = 256 * 1024;

// Gives the calling thread an alternate signal stack unless it already has one (the main thread's
// from the panic hook, or a sanitizer's); the stack is released when the thread ends.
void ensure_signal_stack();

// Whether the calling thread has an alternate signal stack.
bool has_signal_stack();

// Gives every task-pool worker that joins the calling thread's task arena a signal stack as it
// joins (workers keep theirs for life). Called by `start` on each new thread and once by the
// panic hook on the main thread, so the pools used by any of the program's threads are covered.
void watch_pools();

// std::thread running `body` after `ensure_signal_stack` and `watch_pools`: the one way the program
// starts a thread of its own.
template <class F>
std::thread start(F&& body) {
  return std::thread([body = std::forward<F>(body)]() mutable {
    ensure_signal_stack();
    watch_pools();
    std::move(body)();
  });
}

// A result made on a thread of its own, started as `start` starts one: what std::async gives,
// with the signal stack. `get` waits for the result and takes it (once); a worker whose result is
// never taken is waited for when it is destroyed or replaced, as std::async's future is.
template <class T>
class Worker {
 public:
  Worker() = default;
  template <class F>
  explicit Worker(F&& body) {
    std::packaged_task<T()> task(std::forward<F>(body));
    result_ = task.get_future();
    thread_ = start(std::move(task));
  }
  Worker(Worker&&) noexcept = default;
  Worker& operator=(Worker&& other) noexcept {
    if (this != &other) {
      join();
      result_ = std::move(other.result_);
      thread_ = std::move(other.thread_);
    }
    return *this;
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { join(); }

  // Whether there is a result to take.
  bool valid() const { return result_.valid(); }
  // Waits for the thread and gives its result (or throws what the body threw).
  T get() {
    join();
    return result_.get();
  }

 private:
  void join() {
    if (thread_.joinable()) thread_.join();
  }

  std::future<T> result_;
  std::thread thread_;
};

// The worker running `body`.
template <class F>
Worker<std::invoke_result_t<std::decay_t<F>>> async(F&& body) {
  return Worker<std::invoke_result_t<std::decay_t<F>>>(std::forward<F>(body));
}

}  // namespace quarrend::core::threads
