// A child process run beside the caller: started without waiting for it, its standard output read
// by a thread of its own, its end told to the caller (the desktop's boxes are such children).
// One owner thread; the reader thread touches only the child's own state and calls `ended`.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quarrend::app::native_dialog {

// What a child process gave back.
struct ChildOutput {
  int status = -1;  // exit status; -1 when it ended by a signal
  std::string out;  // all it wrote to its standard output (up to a generous bound)
};

// A child process not waited for: started in a process group of its own (so that ending it ends
// whatever it started, which may hold its output open), its standard output read by a thread of
// its own.
class RunningChild {
 public:
  // Starts argv (argv[0] looked up on PATH) with standard input empty and standard error
  // discarded; none when it could not be started. `ended` (may be empty) runs on the reader's
  // thread once the output is complete and the child reaped.
  static std::unique_ptr<RunningChild> start(const std::vector<std::string>& argv, std::function<void()> ended);
  // Ends a child still running (SIGTERM, then SIGKILL after a second) and waits for the reader.
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  // The child's output once it has ended; none while it runs, and none after it was taken.
  std::optional<ChildOutput> take();
  // Waits for the child to end and takes its output (none when it was taken before).
  std::optional<ChildOutput> wait();
  bool ended() const { return done_.load(std::memory_order_acquire); }
  // Asks the child and its process group to end (SIGTERM); its output then arrives as usual.
  void end();
  pid_t pid() const { return pid_; }

 private:
  RunningChild(pid_t pid, int fd, std::function<void()> ended);
  void read_all(std::function<void()> ended);
  void signal(int sig);

  pid_t pid_;
  int fd_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool reaped_ = false;  // under mutex_: the pid (and its group id) may have been reused after it
  std::optional<ChildOutput> output_;  // under mutex_
  std::atomic<bool> done_{false};
  std::thread reader_;
};

}  // namespace quarrend::app::native_dialog
