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
// - A job dropped unjoined (replaced in its slot, or at exit) hands its thread over to the
//   process's end (core::threads::hand_over): the interface never waits for it. The work function
//   must therefore own, or hold by shared reference, everything it touches; the shared state below
//   outlives whichever side ends last.
// - A job started with a stop flag is one that can be asked to stop: the process's end raises the
//   flags of every such job still alive before it waits for the workers (kit/jobs/jobs_end.hpp).
// Interface thread only, apart from the work function, which runs on the worker.
#pragma once

#include <tbb/task_arena.h>

#include <atomic>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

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

namespace job_detail {
inline std::atomic<size_t> workers_running{0};

// One count of the running workers: taken when made, handed on when moved, given back when the
// owner goes.
class WorkerMark {
 public:
  WorkerMark() { workers_running.fetch_add(1, std::memory_order_relaxed); }
  WorkerMark(WorkerMark&& other) noexcept : owns_(std::exchange(other.owns_, false)) {}
  WorkerMark(const WorkerMark&) = delete;
  WorkerMark& operator=(const WorkerMark&) = delete;
  WorkerMark& operator=(WorkerMark&&) = delete;
  ~WorkerMark() {
    if (owns_) workers_running.fetch_sub(1, std::memory_order_release);
  }

 private:
  bool owns_ = true;
};

// The stop flags of the jobs started with one, held weakly: a flag goes with the last job record
// that holds it.
struct StopFlags {
  std::mutex lock;
  std::vector<std::weak_ptr<std::atomic<bool>>> flags;
};
inline StopFlags& stop_flags() {
  static StopFlags flags;
  return flags;
}

inline void note_stop_flag(std::shared_ptr<std::atomic<bool>> flag) {
  StopFlags& all = stop_flags();
  const std::lock_guard<std::mutex> hold(all.lock);
  std::erase_if(all.flags, [](const std::weak_ptr<std::atomic<bool>>& f) { return f.expired(); });
  all.flags.push_back(std::move(flag));
}
}  // namespace job_detail

// Raises the stop flag of every job started with one whose flag still lives; how many it raised.
inline size_t ask_jobs_to_stop() {
  job_detail::StopFlags& all = job_detail::stop_flags();
  const std::lock_guard<std::mutex> hold(all.lock);
  size_t raised = 0;
  for (const std::weak_ptr<std::atomic<bool>>& weak : all.flags) {
    if (const std::shared_ptr<std::atomic<bool>> flag = weak.lock()) {
      flag->store(true, std::memory_order_release);
      ++raised;
    }
  }
  return raised;
}

// How many job workers are still running, those of jobs dropped unjoined included.
inline size_t job_workers_running() { return job_detail::workers_running.load(std::memory_order_acquire); }

// Waits until no job worker runs or `timeout` has passed; whether none runs. A process about to end
// calls it so that no detached worker is still inside its work while the statics are torn down.
inline bool wait_for_job_workers(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (job_workers_running() != 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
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

  // Starts the worker. A thread that cannot be started ends the job at once as a failure. `stop`,
  // when given, is the flag the work reads to give up early (see the contract above).
  static Job start(Work work, std::shared_ptr<std::atomic<bool>> stop = nullptr) {
    if (stop) job_detail::note_stop_flag(std::move(stop));
    Job job;
    job.shared_ = std::make_shared<Shared>();
    try {
      job.thread_ = core::threads::start(Worker{{}, job.shared_, std::move(work)});
    } catch (...) {
      job.shared_->outcome = Error::other("cannot start a worker thread");
      job.shared_->finished.store(true, std::memory_order_release);
    }
    return job;
  }

  bool running() const { return shared_ != nullptr; }
  // Whether the worker has ended; never blocks.
  bool finished() const { return shared_ && shared_->finished.load(std::memory_order_acquire); }
  // Waits at most `most` for the worker to end; whether it has (true for an empty job too).
  bool wait_for(std::chrono::milliseconds most) const {
    const auto until = std::chrono::steady_clock::now() + most;
    while (running() && !finished()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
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

  // The worker's thread body. The mark is declared first, so it is destroyed last: the worker
  // stops counting as running only once what its work captured is gone.
  struct Worker {
    job_detail::WorkerMark mark;
    std::shared_ptr<Shared> shared;
    Work work;
    void operator()() { run(*shared, work); }
  };

  static void run(Shared& shared, Work& work) {
    try {
      // The work's parallel loops run in an arena of their own: the interface thread, waiting in
      // a parallel loop of its own that is not isolated, would otherwise take a share of them and
      // hold its frame until that share is done (a count of a paged map reads tiles that wait
      // while the interface reads).
      tbb::task_arena own;
      Result<T> result = own.execute([&] { return work(shared.progress); });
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
        // Not detached: the process's end joins it (thread_start.hpp says why).
        core::threads::hand_over(std::move(thread_), std::shared_ptr<const std::atomic<bool>>(shared_, &shared_->finished));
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

// A job asked to give up when it is let go (dropped, or replaced by another): its stop flag,
// made with it and handed to `Job::start`, is raised then. For work nobody waits for once the
// window that asked for it has closed.
template <class T>
struct StopOnDropJob {
  Job<T> job;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);

  StopOnDropJob() = default;
  StopOnDropJob(StopOnDropJob&&) noexcept = default;
  StopOnDropJob& operator=(StopOnDropJob&& other) noexcept {
    if (this != &other) {
      raise();
      job = std::move(other.job);
      stop = std::move(other.stop);
    }
    return *this;
  }
  ~StopOnDropJob() { raise(); }

 private:
  void raise() {
    if (stop) stop->store(true, std::memory_order_relaxed);
  }
};

}  // namespace quarrend::app
