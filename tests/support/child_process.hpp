// Test code that needs a fresh process of its test binary, for what a forked copy cannot do (use a
// work-stealing pool, whose workers a fork leaves behind): a static `ChildBody` registers it under
// a name, and `exec_child(name)`, typically a death test's statement, replaces the calling process
// with this binary running only that body, in the same environment; `run_child(name, env)` starts
// that process beside the caller instead and waits for it. The body's process exits 0 when the
// body returns.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarrend::test {

struct ChildBody {
  ChildBody(const char* name, void (*body)());
};

[[noreturn]] void exec_child(const char* name);

// Starts this binary running only the body `name`, with this process's environment and the
// "NAME=value" entries of `env` added, and waits for it: its exit status, or none when it could
// not start or did not exit normally (killed by a signal). Safe in a process with many threads:
// the child is spawned, never a forked copy that runs code of this one.
std::optional<int> run_child(const char* name, const std::vector<std::string>& env);

// For main, before it changes the environment: runs the body this process was started for and
// exits; returns when it was started as a plain test binary.
void run_child_if_asked();

}  // namespace quarrend::test
