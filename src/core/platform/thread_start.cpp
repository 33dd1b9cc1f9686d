// Alternate signal stacks for the program's threads and the task pools' workers (thread_start.hpp).
#include "core/platform/thread_start.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <tbb/task_scheduler_observer.h>

namespace quarrend::core::threads {
namespace {

// One thread's alternate stack: mapped with an inaccessible page below it, so a handler that
// outgrows it faults instead of writing over whatever lies beneath.
class SignalStack {
 public:
  SignalStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // someone's already
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = kSignalStackBytes + page;
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) return;
    mprotect(base, page, PROT_NONE);
    stack_t alt{};
    alt.ss_sp = static_cast<char*>(base) + page;
    alt.ss_size = kSignalStackBytes;
    if (sigaltstack(&alt, nullptr) != 0) {
      munmap(base, size);
      return;
    }
    base_ = base;
    size_ = size;
  }
  ~SignalStack() {
    if (base_ == nullptr) return;
    // Unhook before unmapping: a signal between the two must not land on freed memory.
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(base_, size_);
  }
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  void* base_ = nullptr;
  size_t size_ = 0;
};

// Runs on each worker as it enters the observed arena (and on the observing thread itself).
class PoolWatch final : public tbb::task_scheduler_observer {
 public:
  PoolWatch() { observe(true); }
  ~PoolWatch() override { observe(false); }
  void on_scheduler_entry(bool) override { ensure_signal_stack(); }
};

struct Unjoined {
  std::thread thread;
  std::shared_ptr<const std::atomic<bool>> ended;
};

// Never destroyed: a thread may be handed over, and the list joined, while the exit runs.
struct UnjoinedList {
  std::mutex mutex;
  std::vector<Unjoined> threads;
};
UnjoinedList& unjoined() {
  static UnjoinedList* list = new UnjoinedList;
  return *list;
}

// Takes the threads whose body has ended out of the list, to be joined outside its lock (their
// ends may take a moment: the pools' observers wait for callbacks in flight); how many remain.
size_t take_ended(std::vector<Unjoined>& out) {
  UnjoinedList& list = unjoined();
  std::lock_guard lock(list.mutex);
  const auto ended = [](const Unjoined& u) { return u.ended->load(std::memory_order_acquire); };
  for (Unjoined& u : list.threads) {
    if (ended(u)) out.push_back(std::move(u));
  }
  std::erase_if(list.threads, [](const Unjoined& u) { return !u.thread.joinable(); });
  return list.threads.size();
}

void join_all(std::vector<Unjoined>& threads) {
  for (Unjoined& u : threads) u.thread.join();
  threads.clear();
}

}  // namespace

void hand_over(std::thread thread, std::shared_ptr<const std::atomic<bool>> ended) {
  std::vector<Unjoined> done;
  (void)take_ended(done);
  join_all(done);
  UnjoinedList& list = unjoined();
  std::lock_guard lock(list.mutex);
  list.threads.push_back(Unjoined{std::move(thread), std::move(ended)});
}

size_t unjoined_running() {
  UnjoinedList& list = unjoined();
  std::lock_guard lock(list.mutex);
  size_t running = 0;
  for (const Unjoined& u : list.threads) running += u.ended->load(std::memory_order_acquire) ? 0 : 1;
  return running;
}

bool join_unjoined(std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    std::vector<Unjoined> done;
    const size_t left = take_ended(done);
    join_all(done);
    if (left == 0) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ensure_signal_stack() { thread_local SignalStack stack; }

bool has_signal_stack() {
  stack_t current{};
  return sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
}

void watch_pools() {
  // One watch per thread, for the arena that thread's parallel loops use; it stops with the thread.
  thread_local std::unique_ptr<PoolWatch> watch = std::make_unique<PoolWatch>();
}

}  // namespace quarrend::core::threads
