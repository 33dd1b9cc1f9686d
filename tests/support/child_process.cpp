#include "support/child_process.hpp"

#include <spawn.h>
#include <sys/wait.h>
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

std::optional<int> run_child(const char* name, const std::vector<std::string>& env) {
  // The added entries go first: a name this environment has too is then read as added.
  std::vector<std::string> entries = env;
  entries.push_back(std::string(kChildVariable) + "=" + name);
  std::vector<char*> child_env;
  for (std::string& e : entries) child_env.push_back(e.data());
  for (char** e = environ; *e != nullptr; ++e) child_env.push_back(*e);
  child_env.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, child_env.data()) != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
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
