// SIGTERM and SIGHUP taken as a close request while the handlers are installed, and the handlers
// there were put back when they go.
#include "app/kit/platform/close_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quarrend::app::platform {
namespace {

struct Wakes {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  void wake() {
    std::lock_guard lock(mutex);
    ++count;
    changed.notify_all();
  }
  // Whether a wake came, waiting for it at most a minute (the watcher may be slow to run under load).
  bool wait_for(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::minutes(1), [&] { return count >= n; });
  }
};

TEST(CloseSignals, TermAndHangUpWakeTheWindowOnceAndAreTakenOnce) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Wakes wakes;
    CloseSignals signals([&wakes] { wakes.wake(); });
    EXPECT_FALSE(signals.take()) << "nothing came yet";
    ASSERT_EQ(raise(sig), 0);
    ASSERT_TRUE(wakes.wait_for(1));
    EXPECT_TRUE(signals.take());
    EXPECT_FALSE(signals.take()) << "taken once";
  }
}

TEST(CloseSignals, TheHandlersThereWereComeBackWhenTheyGo) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction term_before {}, hup_before {};
  ASSERT_EQ(sigaction(SIGTERM, &ignore, &term_before), 0);
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &hup_before), 0);
  { CloseSignals signals([] {}); }
  struct sigaction term_after {}, hup_after {};
  sigaction(SIGTERM, &term_before, &term_after);
  sigaction(SIGHUP, &hup_before, &hup_after);
  EXPECT_EQ(term_after.sa_handler, SIG_IGN);
  EXPECT_EQ(hup_after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace quarrend::app::platform
