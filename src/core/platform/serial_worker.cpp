/*
 * Runs queued tasks one by one on a lazily started thread, with one mutex guarding the queue and
 * both flags, and released while a task runs so that others can keep adding.
 */
#include "core/platform/serial_worker.hpp"

#include <utility>

#include "core/platform/thread_start.hpp"

namespace quarrend::core {

SerialWorker::~SerialWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialWorker::add(std::function<void()> task, std::optional<std::string> key) {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) thread_ = threads::start([this] { run(); });
  // A running task has already left the queue, so a newer one with its key does not cancel it.
  if (key) std::erase_if(queue_, [&](const Entry& e) { return e.key == key; });
  queue_.push_back(Entry{std::move(task), std::move(key)});
  wake_.notify_all();
}

void SerialWorker::finish() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the last task is popped before it runs.
  done_.wait(lock, [this] { return queue_.empty() && !running_; });
}

void SerialWorker::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, with nothing left to run
    const std::function<void()> task = std::move(queue_.front().task);
    queue_.pop_front();
    running_ = true;
    lock.unlock();
    task();
    lock.lock();
    running_ = false;
    done_.notify_all();
  }
}

}  // namespace quarrend::core
