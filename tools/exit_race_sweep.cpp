// Ends processes that leave update checks nobody takes the answer of, as an application dropped
// before its check answered does, and counts those that abort after their work was done. A thread
// still starting or ending while the process tears its statics down enters or leaves a task
// scheduler that is already gone ("pure virtual method called"); joining the threads handed over
// to the end (core::threads::join_unjoined) before returning from main must leave none.
//
// Every end runs in a child process of its own (this program started again with --child): it runs
// a parallel loop, as the interface thread does, starts the checks against an unreachable host and
// returns from main, after joining the unjoined threads or not. The parent runs each way in turn.
//
// Usage: exit_race_sweep [ends per way, default 300] [checks per end, default 2]
// Prints one row per way; exits 1 when an end that joined its threads did not end cleanly.
#include <sys/wait.h>
#include <unistd.h>

#include <tbb/parallel_for.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/platform/thread_start.hpp"
#include "core/update/check.hpp"

namespace {

int child(int checks, bool join) {
  setenv("QUARREND_WEB_HOST", "https://127.0.0.1:9", 1);
  tbb::parallel_for(0, 1000, [](int) {});
  for (int i = 0; i < checks; ++i) (void)quarrend::core::update::spawn_check();
  if (join && !quarrend::core::threads::join_unjoined(std::chrono::seconds(20))) return 3;
  return 0;
}

// How many of `ends` children ended otherwise than by returning 0 (an abort, a fault).
int broken_ends(const char* self, int ends, int checks, bool join) {
  const std::string count = std::to_string(checks);
  int broken = 0;
  for (int i = 0; i < ends; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      execl(self, self, "--child", count.c_str(), join ? "join" : "leave", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++broken;
  }
  return broken;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child(std::atoi(argv[2]), std::strcmp(argv[3], "join") == 0);
  const int ends = argc > 1 ? std::atoi(argv[1]) : 300;
  const int checks = argc > 2 ? std::atoi(argv[2]) : 2;
  const int left = broken_ends(argv[0], ends, checks, false);
  const int joined = broken_ends(argv[0], ends, checks, true);
  std::printf("threads left running at the end: %d of %d ends broken\n", left, ends);
  std::printf("threads joined before the end:   %d of %d ends broken\n", joined, ends);
  return joined == 0 ? 0 : 1;
}
