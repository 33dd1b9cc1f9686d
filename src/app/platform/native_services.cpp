// The services of the running system.
#include "app/platform/native_services.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

// POSIX has the program declare this itself; spawn hands it on so that the child gets this
// process's environment.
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
// Needs both a display and an executable zenity in a PATH folder. PATH is split by hand, and an
// unset one counts as empty, so the loop does not run and the answer is false.
bool SystemServices::boxes_available() const {
  if (!app::native_dialog::display_available()) return false;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    // An empty PATH entry, which a shell takes as the current folder, is skipped.
    if (!dir.empty() && ::access((std::string(dir) + "/zenity").c_str(), X_OK) == 0) return true;
    // For "/usr/bin:/bin" the first pass leaves "/bin"; the second finds no colon, tests all that
    // is left and empties the view, which ends the loop.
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

bool SystemServices::open_with_desktop(const std::string& target) { return spawn({"xdg-open", target}); }

// True means the child was started, not that it succeeded: its exit status is collected and
// dropped. The program is looked up along PATH when its name has no slash.
bool SystemServices::spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the strings of `argv`, which outlive the call; the array must end in a
  // null pointer.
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
  // A clock set before 1970 gives a negative count, which the cast below would turn into a huge
  // time.
  if (since.count() < 0) return std::nullopt;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

std::optional<core::planes::MemFigures> SystemServices::ram_status() const { return core::planes::ram_status(); }

void SystemServices::exit(int status) {
  // _Exit runs no destructors or atexit handlers and need not flush stdio, so buffered output is
  // written first.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quarrend::app::platform
