// Run markers: "running-<pid>" in the data folder, locked while its run lives, holding the run's
// GPU quality tier; the next start reports the ones whose lock is free.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/platform/app_dirs.hpp"
#include "core/platform/log.hpp"
#include "core/platform/telemetry.hpp"
#include "core/platform/thread_start.hpp"
#include "core/text/trim.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::core::telemetry {
namespace {

namespace fs = std::filesystem;

struct Marker {
  int fd = -1;
  fs::path path;
};

// RUNNING: this run's marker, while there is one.
std::mutex g_running_mutex;
std::optional<Marker> g_running;  // guarded by g_running_mutex

// The marker's path for the crash handler, which may not lock: published after the bytes.
char g_crash_path[PATH_MAX];
std::atomic<bool> g_crash_path_set{false};

std::atomic<unsigned> g_noted_tier{0};

void publish_crash_path(const fs::path& path) {
  g_crash_path_set.store(false, std::memory_order_release);
  const std::string& text = path.native();
  if (text.size() >= sizeof g_crash_path) return;
  std::memcpy(g_crash_path, text.c_str(), text.size() + 1);
  g_crash_path_set.store(true, std::memory_order_release);
}

// Opens the marker without letting a started program (a restarted instance, a dialog) inherit it
// and its lock.
int open_marker(const fs::path& path, int flags) { return ::open(path.c_str(), flags | O_CLOEXEC, 0644); }

std::string read_all(int fd) {
  std::string text;
  char buf[256];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buf, static_cast<size_t>(got));
  }
  return text;
}

// Reports one marker whose run ended without a clean exit, if it is one.
void settle_marker(const fs::path& path) {
  const int fd = open_marker(path, O_RDWR);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);  // its run is alive
    return;
  }
  const std::string text = read_all(fd);
  ::close(fd);
  std::error_code ec;
  fs::remove(path, ec);
  const std::string content(trim_ascii(text));
  log::info("[telemetry] session precedente morte sans sortie propre (" + content + ")");
  try {
    threads::start_unjoined([content] {
      send_report({"app-crash", "/crash", "<unknown>", "unclean-exit",
                   "previous session ended without clean exit (" + content + ")", ""});
    });
  } catch (const std::system_error&) {
  }
}

}  // namespace

void check_unclean_exit() {
  const std::optional<fs::path> dir = app_dirs::app_data_dir();
  if (!dir) return;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("running-", 0) != 0 || !utf8::is_valid(name)) continue;
    settle_marker(it->path());
  }

  // An earlier record of this process (a second application object) would hold the very lock
  // taken below.
  mark_clean_exit();
  const fs::path own = *dir / ("running-" + std::to_string(::getpid()));
  const int fd = open_marker(own, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd >= 0) {
    int locked = -1;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      ::close(fd);
    } else {
      std::lock_guard lock(g_running_mutex);
      g_running = Marker{fd, own};
      publish_crash_path(own);
    }
  }
  note_state(0);
}

void note_state(uint8_t tier) {
  g_noted_tier.store(tier);
  std::lock_guard lock(g_running_mutex);
  if (!g_running) return;
  const std::string text = "quality_tier=" + std::to_string(tier);
  if (::ftruncate(g_running->fd, 0) != 0) return;
  if (::lseek(g_running->fd, 0, SEEK_SET) != 0) return;
  (void)!::write(g_running->fd, text.data(), text.size());
}

unsigned noted_quality_tier() { return g_noted_tier.load(); }

void mark_clean_exit() {
  std::optional<Marker> marker;
  {
    std::lock_guard lock(g_running_mutex);
    marker = std::exchange(g_running, std::nullopt);
    if (marker) g_crash_path_set.store(false, std::memory_order_release);
  }
  if (!marker) return;
  ::close(marker->fd);
  std::error_code ec;
  fs::remove(marker->path, ec);
}

void remove_marker_after_crash() {
  if (g_crash_path_set.exchange(false, std::memory_order_acq_rel)) ::unlink(g_crash_path);
}

}  // namespace quarrend::core::telemetry
