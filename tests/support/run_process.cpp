#include "support/run_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

extern char** environ;

// Defined by AddressSanitizer's runtime when the binary links it; null otherwise.
extern "C" void __asan_init() __attribute__((weak));

namespace quarrend::test {

std::filesystem::path program_path() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "quarrend";
}

bool address_sanitizer() { return &__asan_init != nullptr; }

std::optional<int> run_process(const std::vector<std::string>& argv, const std::filesystem::path& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string err_path = out_path.string() + ".err";
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::optional<int> in_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    const int status = body();
    std::fflush(nullptr);
    _exit(status);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::optional<std::string> python_with(const std::string& module, const std::filesystem::path& scratch) {
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    const auto status = run_process({candidate, "-c", "import " + module}, scratch / "probe.txt");
    if (status && *status == 0) return std::string(candidate);
  }
  return std::nullopt;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  if (argv.empty() || posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
}

BackgroundProgram::~BackgroundProgram() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

bool BackgroundProgram::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
  pid_ = -1;
  ended_ = status;
  return false;
}

std::optional<int> BackgroundProgram::exit_status(std::chrono::steady_clock::time_point limit) {
  while (running() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!ended_ || !WIFEXITED(*ended_)) return std::nullopt;
  return WEXITSTATUS(*ended_);
}

bool BackgroundProgram::pause() { return signal(SIGSTOP); }

bool BackgroundProgram::signal(int sig) { return running() && ::kill(pid_, sig) == 0; }

}  // namespace quarrend::test
