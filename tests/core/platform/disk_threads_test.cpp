#include "core/platform/disk_threads.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace quarrend::core::disk_threads {
namespace {

using namespace std::chrono_literals;

// Waits up to a few seconds for `flag`; whether it was set.
bool wait_for(const std::atomic<bool>& flag) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!flag.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  return flag.load();
}

TEST(DiskThreads, SideBySideRunsEveryJobOnce) {
  struct Case {
    size_t count, width;
  };
  for (const Case c : {Case{0, 4}, Case{1, 16}, Case{5, 1}, Case{5, 0}, Case{100, 4}, Case{300, 16}}) {
    std::vector<std::atomic<int>> runs(c.count);
    side_by_side(c.count, c.width, [&](size_t i) { runs[i].fetch_add(1); });
    for (size_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(runs[i].load(), 1) << "job " << i << " of " << c.count << " on " << c.width;
    }
  }
}

TEST(DiskThreads, SideBySideRunsItsJobsAtOnce) {
  // Each job waits until all four have started: run one after another, the first would never end.
  std::atomic<int> started{0};
  std::atomic<bool> gave_up{false};
  side_by_side(4, 4, [&](size_t) {
    started.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (started.load() < 4) {
      if (std::chrono::steady_clock::now() > until) {
        gave_up = true;
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  EXPECT_FALSE(gave_up.load());
}

TEST(DiskThreads, ThreadsAreKeptFromOneCallToTheNext) {
  // The system's thread ids, which a new thread does not take from an ended one as soon as the
  // library's may.
  std::mutex lock;
  std::set<pid_t> seen;
  for (int call = 0; call < 40; ++call) {
    side_by_side(kThreads, kThreads, [&](size_t) {
      std::this_thread::sleep_for(200us);
      std::lock_guard held(lock);
      seen.insert(gettid());
    });
  }
  seen.erase(gettid());
  EXPECT_LE(seen.size(), kThreads) << "each call started threads of its own";
}

TEST(DiskThreads, AJobOnAKeptThreadMaySpreadItsOwnJobs) {
  std::atomic<int> inner{0};
  side_by_side(8, 8, [&](size_t) { side_by_side(8, 8, [&](size_t) { inner.fetch_add(1); }); });
  EXPECT_EQ(inner.load(), 64);
}

TEST(DiskThreads, AnErrandRunsBesideItsCallerOnce) {
  std::atomic<bool> release{false}, started{false};
  std::atomic<int> runs{0};
  Errand errand([&] {
    runs.fetch_add(1);
    started = true;
    while (!release.load()) std::this_thread::sleep_for(1ms);
  });
  // The caller goes on while the body runs: it is the one that lets the body end.
  ASSERT_TRUE(wait_for(started));
  release = true;
  errand.wait();
  errand.wait();
  EXPECT_EQ(runs.load(), 1);
}

TEST(DiskThreads, AnErrandNoThreadIsFreeForRunsInItsWait) {
  // Every kept thread held by an errand until released: the next errand's wait runs it itself.
  std::atomic<bool> release{false};
  std::vector<std::unique_ptr<Errand>> holding;
  for (size_t i = 0; i < kThreads; ++i) {
    holding.push_back(std::make_unique<Errand>([&] {
      while (!release.load()) std::this_thread::sleep_for(1ms);
    }));
  }
  bool ran = false;
  Errand late([&] { ran = true; });
  late.wait();
  EXPECT_TRUE(ran);
  release = true;
  for (auto& errand : holding) errand->wait();
}

}  // namespace
}  // namespace quarrend::core::disk_threads
