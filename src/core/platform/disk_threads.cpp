// The kept threads for work that waits on the disk (disk_threads.hpp).
#include "core/platform/disk_threads.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/platform/thread_start.hpp"

namespace quarrend::core::disk_threads {
namespace {

// The kept threads and the work waiting for them. Never destroyed: its threads are still parked
// on it when the process ends, and nothing at the exit may wake them into freed memory.
class Keeper {
 public:
  static Keeper& get() {
    static Keeper* keeper = new Keeper;
    return *keeper;
  }

  // Queues `task` for a free thread, starting one when none is free and fewer than kThreads run.
  // A task no thread can take yet waits in the queue: whoever handed it over does not rely on it.
  void post(std::function<void()> task) {
    std::lock_guard held(lock_);
    queue_.push_back(std::move(task));
    if (idle_ < queue_.size() && threads_.size() < kThreads) {
      try {
        threads_.push_back(threads::start_outside_pools([this] { serve(); }));
      } catch (const std::system_error&) {
        // No thread now: the ones running, or a later post, take the task.
      }
    }
    wake_.notify_one();
  }

 private:
  Keeper() = default;

  void serve() {
    std::unique_lock held(lock_);
    for (;;) {
      ++idle_;
      wake_.wait(held, [this] { return !queue_.empty(); });
      --idle_;
      std::function<void()> task = std::move(queue_.front());
      queue_.pop_front();
      held.unlock();
      task();
      task = nullptr;  // what it holds is let go outside the lock
      held.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;  // never joined: they serve until the process ends
  size_t idle_ = 0;
};

// The jobs of one `side_by_side` call. A helper that comes late finds every job taken and leaves
// without touching `job`, which lives only as long as the call.
struct Jobs {
  size_t count = 0;
  const std::function<void(size_t)>* job = nullptr;
  std::atomic<size_t> next{0};
  std::mutex lock;
  std::condition_variable all_done;
  size_t done = 0;

  void work() {
    for (size_t i; (i = next.fetch_add(1)) < count;) {
      (*job)(i);
      std::lock_guard held(lock);
      if (++done == count) all_done.notify_all();
    }
  }
};

}  // namespace

void side_by_side(size_t count, size_t width, const std::function<void(size_t)>& job) {
  if (count == 0) return;
  auto jobs = std::make_shared<Jobs>();
  jobs->count = count;
  jobs->job = &job;
  const size_t helpers = std::min(count, std::max<size_t>(width, 1)) - 1;
  for (size_t k = 0; k < helpers; ++k) Keeper::get().post([jobs] { jobs->work(); });
  jobs->work();
  std::unique_lock held(jobs->lock);
  jobs->all_done.wait(held, [&] { return jobs->done == count; });
}

struct Errand::State {
  std::function<void()> body;
  std::atomic<bool> taken{false};
  std::mutex lock;
  std::condition_variable ended_signal;
  bool ended = false;

  // Runs the body unless someone took it first; whether this call ran it.
  bool take_and_run() {
    if (taken.exchange(true)) return false;
    body();
    body = nullptr;
    std::lock_guard held(lock);
    ended = true;
    ended_signal.notify_all();
    return true;
  }
};

Errand::Errand(std::function<void()> body) : state_(std::make_shared<State>()) {
  state_->body = std::move(body);
  Keeper::get().post([state = state_] { state->take_and_run(); });
}

Errand::~Errand() { wait(); }

void Errand::wait() {
  if (state_->take_and_run()) return;
  std::unique_lock held(state_->lock);
  state_->ended_signal.wait(held, [&] { return state_->ended; });
}

}  // namespace quarrend::core::disk_threads
