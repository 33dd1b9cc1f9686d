// Threads kept for work that waits on the disk rather than on a core: syncing many files at once,
// making files one after another beside the thread that hands them over. A sync sleeps until the
// disk answers, so such work wants more threads than cores, and not the task pool's (one per core,
// whose idle workers spin while one waits). Starting fresh threads for each batch of a few
// milliseconds cost more than the batch: each new thread maps a stack and a signal stack, faults
// them in, and unmaps them at its end, which interrupts every core the process runs on.
//
// The threads (at most kThreads) start as work first needs them and are kept for the process's
// life, parked while there is none. They never join a task pool, so they may still be parked when
// the process ends; work handed to them must not run a parallel loop.
//
// Work handed over never depends on a kept thread being free: `side_by_side` runs jobs on the
// calling thread too, and `Errand::wait` runs a body nobody has taken yet itself. So a caller
// that is itself on a kept thread, or one that finds every kept thread busy, or a process that
// can start no thread, still gets its work done, only on fewer threads.
//
// Concurrency: every function may be called from any thread, a kept one included.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace quarrend::core::disk_threads {

inline constexpr size_t kThreads = 16;

// Runs job(0) .. job(count - 1), each once, on up to `width` threads at once (the calling thread
// among them, the rest kept ones that are free), and returns once all have ended. A job must not
// throw.
void side_by_side(size_t count, size_t width, const std::function<void(size_t)>& job);

// A body handed to a kept thread, which runs it while the caller goes on.
class Errand {
 public:
  explicit Errand(std::function<void()> body);
  // Waits, as `wait` does.
  ~Errand();
  Errand(const Errand&) = delete;
  Errand& operator=(const Errand&) = delete;

  // Returns once the body has run: runs it on this thread if no kept thread has taken it yet,
  // otherwise waits for the one that did. The body must not throw.
  void wait();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quarrend::core::disk_threads
