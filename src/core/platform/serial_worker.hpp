// Work done on a thread of its own, one task at a time in the order the tasks were handed over:
// removals of files set aside, writes of settings files. The thread starts with the first task and
// ends with the worker, after the last one.
//
// Concurrency: `add` and `finish` may be called from any thread but the worker's own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quarrend::core {

class SerialWorker {
 public:
  SerialWorker() = default;
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;
  // Runs what is still waiting, then ends the thread.
  ~SerialWorker();

  // Queues `task` after every task handed over before it. A task still waiting under the same
  // `key` is dropped for this one (it is queued last): only the newest of them is worth running.
  void add(std::function<void()> task, std::optional<std::string> key = std::nullopt);
  // Waits until every task handed over so far has run.
  void finish();

 private:
  struct Entry {
    std::function<void()> task;
    std::optional<std::string> key;
  };
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Entry> queue_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quarrend::core
