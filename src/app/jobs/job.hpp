// One background job: a worker thread that computes a Result<T>, the progress pair it shares with
// the interface, and the finished test the interface polls once per frame.
//
//   Job<io::QuarrendIndex> job = Job<io::QuarrendIndex>::start([path, project](io::Progress& p) {
//     return io::save_project_atomic_with_progress(path, *project, &p, std::nullopt);
//   });
//   ...every frame: if (job.finished()) { JobOutcome<io::QuarrendIndex> out = job.join(); ... }
//
// Contract:
// - `finished` never blocks; `join` is called only after it answered true, so it returns at once.
// - Anything the worker throws (std::bad_alloc included) ends the job as panicked: the payload
//   is dropped and never reaches the interface thread.
// - A job dropped unjoined (replaced in its slot, or at exit) detaches its thread: the interface
//   never waits for it. The work function must therefore own, or hold by shared reference,
//   everything it touches; the shared state below outlives whichever side ends last.
// Interface thread only, apart from the work function, which runs on the worker.
#pragma once

#include <atomic>
#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "core/platform/thread_start.hpp"
#include "core/result.hpp"
#include "io/project_file/progress.hpp"

namespace quarrend::app {

// The worker ended by an internal failure instead of returning.
struct JobPanicked {};

template <class T>
using JobOutcome = std::variant<T, Error, JobPanicked>;

// The message of a finished job's failure: the whole context chain, or "worker panicked".
template <class T>
std::string outcome_error_text(const JobOutcome<T>& outcome) {
  if (const Error* e = std::get_if<Error>(&outcome)) return e->to_string();
  if (std::holds_alternative<JobPanicked>(outcome)) return "worker panicked";
  return {};
}

template <class T>
class Job {
 public:
  using Work = std::function<Result<T>(io::Progress&)>;

  Job() = default;
  Job(Job&&) noexcept = default;
  Job& operator=(Job&& other) noexcept {
    release();
    thread_ = std::move(other.thread_);
    shared_ = std::move(other.shared_);
    return *this;
  }
  ~Job() { release(); }

  // Starts the worker. A thread that cannot be started ends the job at once as a failure.
  static Job start(Work work) {
    Job job;
    job.shared_ = std::make_shared<Shared>();
    try {
      job.thread_ = core::threads::start([shared = job.shared_, work = std::move(work)]() mutable { run(*shared, work); });
    } catch (...) {
      job.shared_->outcome = Error::other("cannot start a worker thread");
      job.shared_->finished.store(true, std::memory_order_release);
    }
    return job;
  }

  bool running() const { return shared_ != nullptr; }
  // Whether the worker has ended; never blocks.
  bool finished() const { return shared_ && shared_->finished.load(std::memory_order_acquire); }
  io::Progress& progress() const {
    assert(shared_ && "progress of an empty job");
    return shared_->progress;
  }

  // The outcome; the job becomes empty. Only after finished() said true.
  JobOutcome<T> join() {
    assert(finished() && "join before the finished test");
    if (thread_.joinable()) thread_.join();
    JobOutcome<T> out = std::move(shared_->outcome);
    shared_.reset();
    return out;
  }

 private:
  struct Shared {
    std::atomic<bool> finished{false};
    io::Progress progress;
    JobOutcome<T> outcome{JobPanicked{}};
  };

  static void run(Shared& shared, Work& work) {
    try {
      Result<T> result = work(shared.progress);
      if (result) {
        shared.outcome.template emplace<0>(std::move(result).value());
      } else {
        shared.outcome = std::move(result).error();
      }
    } catch (...) {
      shared.outcome = JobPanicked{};
    }
    work = nullptr;  // what the work held goes with the worker, not with whoever joins
    shared.finished.store(true, std::memory_order_release);
  }

  void release() {
    if (thread_.joinable()) {
      if (finished()) {
        thread_.join();
      } else {
        thread_.detach();
      }
    }
    shared_.reset();
  }

  std::thread thread_;
  std::shared_ptr<Shared> shared_;
};

// The progress to show for a shared pair: the total at least 1.
inline std::pair<uint64_t, uint64_t> shown_progress(const io::Progress& p) {
  const uint64_t total = p.total.load();
  return {p.done.load(), total == 0 ? 1 : total};
}

}  // namespace quarrend::app
