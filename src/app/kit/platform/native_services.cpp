// The services of the running system.
#include "app/kit/platform/native_services.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "app/kit/platform/window.hpp"
#include "core/platform/thread_start.hpp"

extern char** environ;

namespace quarrend::app::platform {

std::optional<std::filesystem::path> SystemServices::pick_open_file(const std::string& title,
                                                                    const std::vector<FileFilter>& filters) {
  return app::native_dialog::pick_open_file(title, filters);
}
std::vector<std::filesystem::path> SystemServices::pick_open_files(const std::string& title,
                                                                   const std::vector<FileFilter>& filters) {
  return app::native_dialog::pick_open_files(title, filters);
}
std::optional<std::filesystem::path> SystemServices::pick_save_file(const std::string& title,
                                                                    const std::vector<FileFilter>& filters,
                                                                    const std::string& proposed_name,
                                                                    const std::filesystem::path& start_folder) {
  return app::native_dialog::pick_save_file(title, filters, proposed_name, start_folder);
}
std::optional<std::filesystem::path> SystemServices::pick_folder(const std::string& title,
                                                                 const std::filesystem::path& start_folder) {
  return app::native_dialog::pick_folder(title, start_folder);
}
bool SystemServices::boxes_available() const {
  if (!app::native_dialog::display_available()) return false;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    if (!dir.empty() && ::access((std::string(dir) + "/zenity").c_str(), X_OK) == 0) return true;
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  return false;
}

void SystemServices::message_box(const std::string& title, const std::string& body) {
  (void)app::native_dialog::ask(title, body, {"OK"}, BoxLevel::Info);
}
std::optional<size_t> SystemServices::ask(const std::string& title, const std::string& body,
                                          const std::vector<std::string>& buttons, BoxLevel level) {
  return app::native_dialog::ask(title, body, buttons, level);
}

namespace {

// The first chosen path, none when cancelled.
app::native_dialog::BoxRunner::PathsAnswer first_path(NativeServices::PathAnswer then) {
  return [then = std::move(then)](std::vector<std::filesystem::path> paths) {
    then(paths.empty() ? std::nullopt : std::optional<std::filesystem::path>(std::move(paths.front())));
  };
}

}  // namespace

SystemServices::SystemServices() : boxes_([] { Window::wake(); }) {}

bool SystemServices::pick_open_file_later(const std::string& title, const std::vector<FileFilter>& filters,
                                          PathAnswer then) {
  return boxes_.pick_paths(app::native_dialog::open_args(title, filters, false), first_path(std::move(then)));
}
bool SystemServices::pick_open_files_later(const std::string& title, const std::vector<FileFilter>& filters,
                                           PathsAnswer then) {
  return boxes_.pick_paths(app::native_dialog::open_args(title, filters, true), std::move(then));
}
bool SystemServices::pick_save_file_later(const std::string& title, const std::vector<FileFilter>& filters,
                                          const std::string& proposed_name, const std::filesystem::path& start_folder,
                                          PathAnswer then) {
  return boxes_.pick_paths(app::native_dialog::save_args(title, filters, proposed_name, start_folder),
                           first_path(std::move(then)));
}
bool SystemServices::pick_folder_later(const std::string& title, const std::filesystem::path& start_folder,
                                       PathAnswer then) {
  return boxes_.pick_paths(app::native_dialog::folder_args(title, start_folder), first_path(std::move(then)));
}
bool SystemServices::ask_later(const std::string& title, const std::string& body,
                               const std::vector<std::string>& buttons, BoxLevel level, ButtonAnswer then) {
  return boxes_.ask(title, body, buttons, level, std::move(then));
}

bool SystemServices::open_with_desktop(const std::string& target) { return spawn({"xdg-open", target}); }

bool SystemServices::spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // Reaped by a thread of its own so that no zombie stays behind and the caller never waits. The
  // child may outlive the program (a browser started by xdg-open), so the thread is detached: it
  // stays out of the task pools, and its end then touches nothing the process's exit tears down.
  core::threads::start_outside_pools([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

Result<void> SystemServices::run_with_input(const std::vector<std::string>& argv, const Bytes& input) {
  if (argv.empty()) return Error::other("no program to run");
  int fds[2];
  if (pipe(fds) != 0) return Error::from_errno(errno, "pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (started != 0) {
    close(fds[1]);
    return Error::from_errno(started, argv[0]);
  }
  // A program that stops reading early must not end this process with SIGPIPE: the signal is
  // blocked on this thread while writing, and a pending one taken away afterwards.
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  size_t done = 0;
  int write_error = 0;
  while (done < input.size()) {
    const ssize_t n = write(fds[1], input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      write_error = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fds[1]);
  const timespec zero{0, 0};
  while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (write_error != 0) return Error::from_errno(write_error, argv[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Error::other(argv[0] + " ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
  }
  return {};
}

std::optional<uint64_t> SystemServices::unix_seconds() const {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return std::nullopt;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

std::optional<unsigned __int128> SystemServices::unix_nanos() const {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return std::nullopt;
  return static_cast<unsigned __int128>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

std::optional<core::planes::MemFigures> SystemServices::ram_status() const { return core::planes::ram_status(); }

void SystemServices::exit(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quarrend::app::platform
