// The crash helper's hand-over: the notice stream and the helper's start.
#include "core/platform/crash_notice.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "core/platform/localization.hpp"
#include "core/platform/telemetry.hpp"

extern char** environ;

namespace quarrend::core::crash {

std::atomic<bool> CRASH_REPORTED{false};

namespace {

void put(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void put_field(int fd, const char* name, const char* value) {
  const size_t length = std::strlen(value);
  char head[64];
  size_t n = 0;
  for (const char* p = name; *p && n < 40; ++p) head[n++] = *p;
  head[n++] = ' ';
  char digits[24];
  int k = 0;
  size_t v = length;
  do {
    digits[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (k > 0) head[n++] = digits[--k];
  head[n++] = '\n';
  put(fd, head, n);
  put(fd, value, length);
  put(fd, "\n", 1);
}

void put_number(int fd, const char* name, uint64_t value) {
  char digits[24];
  char text[24];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  int n = 0;
  while (k > 0) text[n++] = digits[--k];
  text[n] = '\0';
  put_field(fd, name, text);
}

// The helper's environment: this process's, with the helper variable set. Built in the child,
// whose memory is its own copy, so no other thread can see it half made.
constexpr size_t kMaxEnv = 4096;
char* g_env[kMaxEnv + 2];
char g_helper_entry[] = "QUARREND_CRASH_HELPER=1";
char g_self[] = "/proc/self/exe";

}  // namespace

void write_notice(int fd, const NoticeTexts& t) {
  put_field(fd, "reason", t.reason);
  put_field(fd, "location", t.location);
  put_field(fd, "thread", t.thread);
  put_field(fd, "offsets", t.offsets);
  put_field(fd, "report", t.report);
  put_field(fd, "opt_in", telemetry::OPT_IN.load() ? "1" : "0");
  put_field(fd, "lang", localization::active_lang_text());
  put_field(fd, "gpu", telemetry::adapter_text());
  const telemetry::GpuNumbers gpu = telemetry::gpu_numbers();
  put_number(fd, "vram", gpu.vram_bytes);
  put_number(fd, "slot_cap", gpu.slot_cap);
  put_number(fd, "coarse_drop", gpu.coarse_drop);
  put_number(fd, "tier", gpu.max_tier);
}

std::optional<Notice> parse_notice(std::string_view s) {
  Notice notice;
  auto number = [](std::string_view text) {
    uint64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
  };
  while (!s.empty()) {
    const size_t space = s.find(' ');
    const size_t newline = s.find('\n');
    if (space == std::string_view::npos || newline == std::string_view::npos || space > newline) return std::nullopt;
    const std::string_view name = s.substr(0, space);
    size_t length = 0;
    const auto [end, ec] = std::from_chars(s.data() + space + 1, s.data() + newline, length);
    if (ec != std::errc() || end != s.data() + newline) return std::nullopt;
    s.remove_prefix(newline + 1);
    if (s.size() < length + 1 || s[length] != '\n') return std::nullopt;
    const std::string_view value = s.substr(0, length);
    s.remove_prefix(length + 1);
    if (name == "reason") notice.reason = value;
    else if (name == "location") notice.location = value;
    else if (name == "thread") notice.thread = value;
    else if (name == "offsets") notice.offsets = value;
    else if (name == "report") notice.report = value;
    else if (name == "opt_in") notice.opt_in = value == "1";
    else if (name == "lang") notice.lang = value;
    else if (name == "gpu") notice.gpu = value;
    else if (name == "vram") notice.vram_bytes = number(value);
    else if (name == "slot_cap") notice.slot_cap = number(value);
    else if (name == "coarse_drop") notice.coarse_drop = static_cast<uint32_t>(number(value));
    else if (name == "tier") notice.max_tier = static_cast<uint8_t>(std::min<uint64_t>(number(value), 255));
  }
  return notice;
}

void run_helper(const NoticeTexts& texts) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    telemetry::remove_marker_after_crash();
    return;
  }
  // A raw clone, not fork(): fork runs the process's fork handlers, which take locks a crashed
  // thread may hold.
  const long pid = ::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::dup2(fds[0], 0);  // dup2 clears close-on-exec on the copy
    size_t n = 0;
    for (char** e = environ; e && *e && n < kMaxEnv; ++e) {
      if (std::strncmp(*e, "QUARREND_CRASH_HELPER=", 22) != 0) g_env[n++] = *e;
    }
    g_env[n++] = g_helper_entry;
    g_env[n] = nullptr;
    char* argv[] = {g_self, nullptr};
    ::execve(g_self, argv, g_env);
    ::_exit(127);
  }
  ::close(fds[0]);
  if (pid > 0) {
    // A helper that already ended must not kill this process with SIGPIPE.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    write_notice(fds[1], texts);
    ::close(fds[1]);
    ::sigaction(SIGPIPE, &old, nullptr);
  } else {
    ::close(fds[1]);
  }
  telemetry::remove_marker_after_crash();
  if (pid > 0) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace quarrend::core::crash
