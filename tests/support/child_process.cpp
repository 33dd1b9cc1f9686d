#include "support/child_process.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

extern char** environ;

namespace quarrend::test {
namespace {

constexpr const char* kChildVariable = "QUARREND_TEST_CHILD";

std::map<std::string, void (*)()>& child_bodies() {
  static std::map<std::string, void (*)()> bodies;
  return bodies;
}

}  // namespace

ChildBody::ChildBody(const char* name, void (*body)()) { child_bodies()[name] = body; }

void exec_child(const char* name) {
  setenv(kChildVariable, name, 1);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  execve(self, argv, environ);
  _exit(127);
}

void run_child_if_asked() {
  const char* name = std::getenv(kChildVariable);
  if (name == nullptr) return;
  const auto found = child_bodies().find(name);
  if (found == child_bodies().end()) _exit(126);
  unsetenv(kChildVariable);
  found->second();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace quarrend::test
