// SIGTERM and SIGHUP as the window's close request (close_signals.hpp).
#include "app/kit/platform/close_signals.hpp"

#include <semaphore.h>
#include <signal.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "core/platform/thread_start.hpp"

namespace quarrend::app::platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// What the handler reaches: lock-free atomics and a semaphore, both safe to touch from a handler.
// The semaphore is made once and never destroyed: a handler still running on another thread as
// the handlers are put back may post it after its watcher is gone (a later watcher then wakes the
// window once for nothing).
std::atomic<bool> g_pending{false};
sem_t g_wake_sem;
std::once_flag g_wake_sem_made;
std::atomic<bool> g_installed{false};

void on_close_signal(int) {
  const int saved = errno;
  g_pending.store(true, std::memory_order_release);
  sem_post(&g_wake_sem);
  errno = saved;
}

}  // namespace

struct CloseSignals::State {
  std::function<void()> wake;
  struct sigaction before[std::size(kSignals)] = {};
  std::atomic<bool> stopping{false};
  std::thread watcher;
};

CloseSignals::CloseSignals(std::function<void()> wake) : state_(std::make_unique<State>()) {
  [[maybe_unused]] const bool was = g_installed.exchange(true);
  assert(!was && "one CloseSignals at a time");
  state_->wake = std::move(wake);
  g_pending.store(false);
  std::call_once(g_wake_sem_made, [] { sem_init(&g_wake_sem, 0, 0); });
  // The watcher stays out of the task pools: it only waits, and wakes the window.
  state_->watcher = core::threads::start_outside_pools([s = state_.get()] {
    for (;;) {
      while (sem_wait(&g_wake_sem) != 0 && errno == EINTR) {
      }
      if (s->stopping.load(std::memory_order_acquire)) return;
      if (s->wake) s->wake();
    }
  });
  struct sigaction action {};
  action.sa_handler = on_close_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &state_->before[i]);
}

CloseSignals::~CloseSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &state_->before[i], nullptr);
  state_->stopping.store(true, std::memory_order_release);
  sem_post(&g_wake_sem);
  state_->watcher.join();
  g_installed.store(false);
}

bool CloseSignals::take() { return g_pending.exchange(false, std::memory_order_acq_rel); }

}  // namespace quarrend::app::platform
