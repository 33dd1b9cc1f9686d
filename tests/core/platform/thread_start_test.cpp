/*
 * Checks that threads from `start` and `async` have a signal stack, that a `Worker` hands over its
 * body's result or exception, and that unjoined threads can be waited for to their real end.
 * Bodies write to locals captured by reference, and the wait in `join` or `get` orders those
 * writes before the test reads them. Where a thread may still run during the checks, atomics carry
 * the state instead. The last test depends on its order: a bounded join that fails, the release, a
 * full join, then a count of zero.
 */
#include "core/platform/thread_start.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include <tbb/parallel_for.h>

#include "support/run_process.hpp"

namespace quarrend::core::threads {
namespace {

TEST(ThreadStart, AStartedThreadHasASignalStackAndAPlainOneHasNone) {
  // AddressSanitizer gives every thread a signal stack of its own, plain ones included.
  if (test::address_sanitizer()) GTEST_SKIP() << "the sanitizer gives every thread a signal stack";
  bool plain = true, started = false;
  std::thread([&] { plain = has_signal_stack(); }).join();
  start([&] { started = has_signal_stack(); }).join();
  EXPECT_FALSE(plain) << "Linux gives a new thread no alternate stack of its own";
  EXPECT_TRUE(started);
}

TEST(ThreadStart, EveryPoolWorkerTheStartedThreadUsesHasASignalStack) {
  std::mutex mutex;
  std::set<std::thread::id> workers;
  bool all_have_one = true;
  start([&] {
    const std::thread::id caller = std::this_thread::get_id();
    tbb::parallel_for(0, 256, 1, [&](int) {
      // With a grain of 1 and a sleep for each index, the loop holds at least 256 ms of work, so
      // the pool's workers get a share before the caller could finish it alone.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (std::this_thread::get_id() == caller) return;
      const bool has = has_signal_stack();
      // Several workers reach this point at once, so the set and the flag share one lock.
      std::lock_guard lock(mutex);
      workers.insert(std::this_thread::get_id());
      all_have_one = all_have_one && has;
    });
  }).join();
  EXPECT_FALSE(workers.empty()) << "the pool's workers took part";
  EXPECT_TRUE(all_have_one);
}

TEST(ThreadStart, AWorkerGivesItsResultOnceFromAThreadWithASignalStack) {
  Worker<std::pair<int, bool>> worker = async([] { return std::pair(42, has_signal_stack()); });
  ASSERT_TRUE(worker.valid());
  const auto [value, stacked] = worker.get();
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(stacked);
  EXPECT_FALSE(worker.valid()) << "the result is taken once";
  // What the body throws comes out of `get`.
  Worker<int> failing = async([]() -> int { throw std::runtime_error("no result"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(ThreadStart, AWorkerWhoseResultIsNotTakenIsWaitedForWhenDestroyedOrReplaced) {
  std::atomic<int> ended{0};
  const auto slow = [&ended] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++ended;
  };
  { Worker<void> dropped = async(slow); }
  EXPECT_EQ(ended.load(), 1) << "the destructor waited for the body";
  Worker<void> replaced = async(slow);
  // The new body is empty and leaves `ended` alone, so the count can reach 2 only if the old body
  // finished inside this assignment.
  replaced = async([] {});
  EXPECT_EQ(ended.load(), 2) << "the assignment waited for the body it replaced";
  replaced.get();
  Worker<void> empty;
  EXPECT_FALSE(empty.valid());
}

// What a thread leaves for its very end: thread-locals are destroyed after its body returned.
struct LastAtEnd {
  std::atomic<bool>* gone = nullptr;
  ~LastAtEnd() {
    // The delay makes an early return visible: a join that waited for the body alone would find
    // `gone` still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (gone) gone->store(true);
  }
};

TEST(ThreadStart, AnUnjoinedThreadIsJoinedWholeOnceItsBodyEndedAndNotBefore) {
  std::atomic<bool> release{false}, gone{false};
  start_unjoined([&] {
    thread_local LastAtEnd last;
    last.gone = &gone;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_EQ(unjoined_running(), 1u);
  EXPECT_FALSE(join_unjoined(std::chrono::milliseconds(50))) << "the body still runs past the bound";
  EXPECT_FALSE(gone.load());
  release.store(true);
  EXPECT_TRUE(join_unjoined(std::chrono::seconds(20)));
  EXPECT_TRUE(gone.load()) << "joined means ended, thread-locals and all";
  EXPECT_EQ(unjoined_running(), 0u);
  EXPECT_TRUE(join_unjoined(std::chrono::milliseconds(0))) << "nothing left to join";
}

}  // namespace
}  // namespace quarrend::core::threads
