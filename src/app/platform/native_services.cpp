// The services of the running system.
#include "app/platform/native_services.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace quarrend::platform {

std::optional<std::filesystem::path> SystemServices::pick_open_file(const std::string&, const std::vector<FileFilter>&) {
  return std::nullopt;
}
std::vector<std::filesystem::path> SystemServices::pick_open_files(const std::string&, const std::vector<FileFilter>&) {
  return {};
}
std::optional<std::filesystem::path> SystemServices::pick_save_file(const std::string&, const std::vector<FileFilter>&,
                                                                    const std::string&) {
  return std::nullopt;
}
std::optional<std::filesystem::path> SystemServices::pick_folder(const std::string&) { return std::nullopt; }
void SystemServices::message_box(const std::string&, const std::string&) {}

bool SystemServices::open_with_desktop(const std::string& target) { return spawn({"xdg-open", target}); }

bool SystemServices::spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // Reaped by a thread of its own so that no zombie stays behind and the caller never waits.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

std::optional<uint64_t> SystemServices::unix_seconds() const {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return std::nullopt;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

std::optional<core::planes::MemFigures> SystemServices::ram_status() const { return core::planes::ram_status(); }

void SystemServices::exit(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quarrend::platform
