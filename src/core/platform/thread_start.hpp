// Starting the program's own threads so that a fault on them is reported like one on the main
// thread. A stack overflow raises SIGSEGV on a thread whose stack is used up: the crash handler can
// only run if the thread has an alternate signal stack, and Linux gives none to a new thread. So
// every thread the program starts (`threads::start`) and every worker of the task pools
// (`threads::watch_pools`) gets one of its own, freed when the thread ends.
//
// Threads nobody joins while the program runs (a network call whose answer may never be taken, a
// job dropped unjoined, a preview nobody waits for) are never detached: a detached thread still
// starting, or still ending, while the process tears its statics down enters or leaves a task
// scheduler that is already gone (joining the pools at its start and leaving them at its end both
// go through the scheduler's globals), and the process aborts ("pure virtual method called") after
// everything it had to do was done. Such a thread is handed to the process's list of unjoined
// threads instead, and the program's end joins them (`join_unjoined`) before it tears anything down.
//
// Concurrency: every function here may be called from any thread; each acts on the calling thread
// (and, for `watch_pools`, on the pool workers that join its task arena), apart from the list of
// unjoined threads, which is the process's own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <future>
#include <memory>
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

// A thread with a signal stack that never joins a task pool: for a thread that only waits (a child
// process's reaper) and may block for as long as the child lives, so that it can be detached. At
// its end it touches nothing the process's exit tears down; it must never run a parallel loop.
template <class F>
std::thread start_outside_pools(F&& body) {
  return std::thread([body = std::forward<F>(body)]() mutable {
    ensure_signal_stack();
    std::move(body)();
  });
}

// Hands over a thread started with `start` whose body sets `ended` as its last step: the process's
// end joins it (`join_unjoined`); one handed over later joins it once it has ended.
void hand_over(std::thread thread, std::shared_ptr<const std::atomic<bool>> ended);

// Starts `body` as `start` does, on a thread handed over at once: the caller never waits for it,
// the process's end does. Throws std::system_error when no thread can be started, as `start` does.
template <class F>
void start_unjoined(F&& body) {
  auto ended = std::make_shared<std::atomic<bool>>(false);
  std::thread thread = start([body = std::forward<F>(body), ended]() mutable {
    std::move(body)();
    ended->store(true, std::memory_order_release);
  });
  hand_over(std::move(thread), std::move(ended));
}

// How many handed-over threads have not ended their body yet.
size_t unjoined_running();

// Waits at most `bound` for the body of every handed-over thread to end and joins each that did:
// once it returns true, every thread handed over before the call has finished, its thread-locals
// and its place in the task pools included. False when one still runs after the bound (the
// caller then ends the process without tearing its statics down).
bool join_unjoined(std::chrono::milliseconds bound);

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
