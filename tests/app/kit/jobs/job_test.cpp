#include "app/kit/jobs/job.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>

namespace quarrend::app {
namespace {

template <class T>
JobOutcome<T> wait_and_join(Job<T>& job) {
  while (!job.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return job.join();
}

TEST(Job, FinishedNeverBlocksAndJoinGivesTheValue) {
  std::atomic<bool> release{false};
  Job<int> job = Job<int>::start([&](io::Progress& p) -> Result<int> {
    p.start(4);
    p.step();
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 7;
  });
  EXPECT_FALSE(job.finished());
  release = true;
  JobOutcome<int> out = wait_and_join(job);
  ASSERT_TRUE(std::holds_alternative<int>(out));
  EXPECT_EQ(std::get<int>(out), 7);
  EXPECT_FALSE(job.running());
}

TEST(Job, WaitForGivesUpAfterItsBoundAndReturnsOnceTheWorkerEnds) {
  using std::chrono::milliseconds;
  std::atomic<bool> release{false};
  Job<int> job = Job<int>::start([&](io::Progress&) -> Result<int> {
    while (!release) std::this_thread::sleep_for(milliseconds(1));
    return 3;
  });
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(job.wait_for(milliseconds(30)));
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, milliseconds(30));
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_FALSE(job.finished());
  release = true;
  EXPECT_TRUE(job.wait_for(std::chrono::seconds(10)));
  EXPECT_TRUE(job.finished()) << "the worker's end is seen, not only the wait's";
  JobOutcome<int> out = job.join();
  ASSERT_TRUE(std::holds_alternative<int>(out));
  EXPECT_EQ(std::get<int>(out), 3);
  EXPECT_TRUE(job.wait_for(milliseconds(0))) << "an empty job has nothing to wait for";
}

TEST(Job, FailureKeepsTheWholeChain) {
  Job<int> job = Job<int>::start([](io::Progress&) -> Result<int> {
    return Error::other("disk gone").context("writing slot 3");
  });
  JobOutcome<int> out = wait_and_join(job);
  EXPECT_EQ(outcome_error_text(out), "writing slot 3: disk gone");
}

TEST(Job, EscapingExceptionsBecomePanics) {
  Job<int> alloc = Job<int>::start([](io::Progress&) -> Result<int> { throw std::bad_alloc(); });
  Job<int> other = Job<int>::start([](io::Progress&) -> Result<int> { throw 42; });
  EXPECT_TRUE(std::holds_alternative<JobPanicked>(wait_and_join(alloc)));
  JobOutcome<int> out = wait_and_join(other);
  EXPECT_TRUE(std::holds_alternative<JobPanicked>(out));
  EXPECT_EQ(outcome_error_text(out), "worker panicked");
}

TEST(Job, ReplacedJobIsDetachedAndKeepsWhatItHolds) {
  auto held = std::make_shared<int>(5);
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto seen = std::make_shared<std::atomic<int>>(0);
  std::optional<Job<int>> slot = Job<int>::start([held, release, seen](io::Progress&) -> Result<int> {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    *seen = *held;
    return 1;
  });
  held.reset();
  slot = Job<int>::start([](io::Progress&) -> Result<int> { return 2; });  // the old worker detaches
  *release = true;
  EXPECT_EQ(std::get<int>(wait_and_join(*slot)), 2);
  for (int i = 0; i < 2000 && *seen == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(*seen, 5);
}

TEST(Job, ShownProgressHasATotalOfAtLeastOne) {
  io::Progress p;
  EXPECT_EQ(shown_progress(p), (std::pair<uint64_t, uint64_t>{0, 1}));
  p.start(10);
  p.step();
  EXPECT_EQ(shown_progress(p), (std::pair<uint64_t, uint64_t>{1, 10}));
}

}  // namespace
}  // namespace quarrend::app
