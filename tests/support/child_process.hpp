// Test code that needs a fresh process of its test binary, for what a forked copy cannot do (use a
// work-stealing pool, whose workers a fork leaves behind): a static `ChildBody` registers it under
// a name, and `exec_child(name)`, typically a death test's statement, replaces the calling process
// with this binary running only that body, in the same environment. The body's process exits 0
// when the body returns.
#pragma once

namespace quarrend::test {

struct ChildBody {
  ChildBody(const char* name, void (*body)());
};

[[noreturn]] void exec_child(const char* name);

// For main, before it changes the environment: runs the body this process was started for and
// exits; returns when it was started as a plain test binary.
void run_child_if_asked();

}  // namespace quarrend::test
