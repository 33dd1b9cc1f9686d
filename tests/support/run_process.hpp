// Running outside programs from tests (independent decoders written in Python), and test code in
// a process of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarrend::test {

// The program built beside the tests: `quarrend` in the build folder that holds this test binary's
// folder. Found at run time, so that the tests' objects name no build folder and compile the same
// for every build.
std::filesystem::path program_path();

// Whether this test binary runs with AddressSanitizer's runtime (the sanitizer build), which
// reserves its shadow memory up front and slows every access of the program's code.
bool address_sanitizer();

// Runs argv (argv[0] looked up on PATH) with stdout into out_path and stderr into out_path
// + ".err"; the exit status, or none when it could not start or did not exit normally.
std::optional<int> run_process(const std::vector<std::string>& argv, const std::filesystem::path& out_path);

// A Python interpreter that can import `module`: Debian's own first (its python3-* packages
// install there), then whatever python3 is on PATH. `scratch` holds the probe's output.
std::optional<std::string> python_with(const std::string& module, const std::filesystem::path& scratch);

// Runs `body` in a forked copy of this process and returns the status it returns, or none when
// the child did not exit normally. The child ends with _exit, running no destructor or exit
// handler, as a killed process would; only the calling thread exists in it, so `body` should keep
// to file-system calls (no work-stealing pool, no test assertions).
std::optional<int> in_child(const std::function<int()>& body);

// A program started in the background (argv[0] is its path), sharing this process's environment
// and terminal; killed and reaped when the object goes, if it still runs then.
class BackgroundProgram {
 public:
  explicit BackgroundProgram(const std::vector<std::string>& argv);
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  bool started() const { return pid_ > 0; }
  // Whether it still runs; reaps it once it has ended.
  bool running();
  // The exit status once it ended by itself before `limit`; none when it still runs then, or
  // ended by a signal.
  std::optional<int> exit_status(std::chrono::steady_clock::time_point limit);
  // Stops it (SIGSTOP) without ending it: it keeps its files and locks and draws nothing more.
  bool pause();
  // Sends it `sig` (SIGTERM, as a logout does); whether it ran and the signal went.
  bool signal(int sig);

 private:
  pid_t pid_ = -1;
  std::optional<int> ended_;
};

}  // namespace quarrend::test
