// The child spawned in a group of its own and read by a thread until it ends.
#include "app/kit/native_dialog/running_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "core/platform/log.hpp"
#include "core/platform/thread_start.hpp"

extern char** environ;

namespace quarrend::app::native_dialog {
namespace {

// A picker answers with paths; anything past this bound is not an answer and is not kept.
constexpr size_t kOutputBound = size_t{1} << 20;
// How often the reader looks whether the child ended while something it started still holds the
// output open.
constexpr int kExitCheckMs = 100;
// How long a child asked to end is given before it is killed.
constexpr auto kEndGrace = std::chrono::seconds(1);

// True once the child has ended; it stays unreaped (WNOWAIT), so its pid stays its own.
bool child_exited(pid_t pid, bool wait) {
  siginfo_t info{};
  int flags = WEXITED | WNOWAIT | (wait ? 0 : WNOHANG);
  for (;;) {
    if (waitid(P_PID, static_cast<id_t>(pid), &info, flags) == 0) return info.si_pid == pid;
    if (errno != EINTR) return true;  // nothing left to wait for
  }
}

}  // namespace

std::unique_ptr<RunningChild> RunningChild::start(const std::vector<std::string>& argv,
                                                  std::function<void()> ended) {
  if (argv.empty()) return nullptr;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return nullptr;
  }
  return std::unique_ptr<RunningChild>(new RunningChild(pid, fds[0], std::move(ended)));
}

RunningChild::RunningChild(pid_t pid, int fd, std::function<void()> ended) : pid_(pid), fd_(fd) {
  // The reader only waits on the child, so it stays out of the task pools.
  reader_ = core::threads::start_outside_pools([this, ended = std::move(ended)]() mutable { read_all(std::move(ended)); });
}

RunningChild::~RunningChild() {
  if (!ended()) {
    signal(SIGTERM);
    std::unique_lock lock(mutex_);
    if (!finished_.wait_for(lock, kEndGrace, [this] { return reaped_; })) {
      lock.unlock();
      core::log::info("[dialog] the box's program did not end when asked; killed");
      signal(SIGKILL);
    }
  }
  if (reader_.joinable()) reader_.join();
}

void RunningChild::read_all(std::function<void()> ended) {
  ChildOutput got;
  char buf[4096];
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, kExitCheckMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n > 0) {
        if (got.out.size() < kOutputBound) got.out.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      break;  // end of output
    }
    // Ended, but a program it started still holds the output: what came is the answer.
    if (ready == 0 && child_exited(pid_, false)) break;
  }
  close(fd_);
  (void)child_exited(pid_, true);
  int status = 0;
  {
    std::lock_guard lock(mutex_);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    got.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    output_ = std::move(got);
    reaped_ = true;
  }
  done_.store(true, std::memory_order_release);
  finished_.notify_all();
  if (ended) ended();
}

void RunningChild::signal(int sig) {
  std::lock_guard lock(mutex_);
  // An unreaped child keeps its pid, and with it the group's id, from being reused.
  if (!reaped_) (void)kill(-pid_, sig);
}

void RunningChild::end() { signal(SIGTERM); }

std::optional<ChildOutput> RunningChild::wait() {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return reaped_; });
  return std::exchange(output_, std::nullopt);
}

std::optional<ChildOutput> RunningChild::take() {
  if (!ended()) return std::nullopt;
  std::lock_guard lock(mutex_);
  return std::exchange(output_, std::nullopt);
}

}  // namespace quarrend::app::native_dialog
