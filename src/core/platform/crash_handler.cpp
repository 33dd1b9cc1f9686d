/*
 * Records a failure as a report file and a log entry in the data folder, then hands its texts to
 * run_helper when handle() is used and no crash was reported before. prepare() must run
 * beforehand: it caches the UTC offset, the image ranges and the main thread's name, which the
 * later code only reads. handle_failure gathers the reason, thread, backtrace and time, then
 * writes the report before the log entry, because the entry names the report's path. Text is
 * assembled in fixed-size stack buffers and written with direct system calls instead of heap
 * strings. The telemetry function at the end reuses the same compact backtrace.
 */
#include "core/platform/crash_handler.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "core/platform/crash_notice.hpp"
#include "core/platform/log.hpp"
#include "core/platform/telemetry.hpp"
#include "core/platform/version.hpp"

namespace quarrend::core::crash {
namespace {

// --- state cached by prepare() -----------------------------------------------------------------

struct Range {
  uintptr_t begin, end;
};

constexpr int kMaxRanges = 16;
std::atomic<bool> g_prepared{false};
// The image's load address. Subtracting it turns a code address into an offset that stays the same
// from run to run, even when the system loads the program elsewhere.
uintptr_t g_image_base = 0;
Range g_image_ranges[kMaxRanges];
int g_image_range_count = 0;
long g_utc_offset = 0;       // seconds east of UTC, as of prepare()
char g_main_name[16] = {};   // the main thread's name, which unnamed threads inherit

// --- fixed-capacity text, truncating silently --------------------------------------------------

template <size_t N>
struct FixedText {
  // buf[n] is the terminator after every add, so n stays at most N - 1 and buf can be passed
  // directly to system calls.
  char buf[N];
  size_t n = 0;

  FixedText() { buf[0] = '\0'; }
  void add(std::string_view s) {
    const size_t room = N - 1 - n;
    const size_t take = s.size() < room ? s.size() : room;
    std::memcpy(buf + n, s.data(), take);
    n += take;
    buf[n] = '\0';
  }
  void add(const char* s) { add(std::string_view(s ? s : "")); }
  // Digits are produced lowest first, padded with zeros up to width, then added in reverse: 7 with
  // width 2 is stored as '7', '0' and comes out as "07". The width must not exceed the 24 slots of
  // digits.
  void add_uint(uint64_t v, int width = 0) {
    char digits[24];
    int k = 0;
    do {
      digits[k++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (k < width) digits[k++] = '0';
    while (k > 0) add(std::string_view(&digits[--k], 1));
  }
  std::string_view view() const { return {buf, n}; }
};

// --- time, without the C library's time-zone lock ---------------------------------------------

struct Clock {
  int year, month, day, hour, minute, second;
};

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(long z, int& y, int& m, int& d) {
  // Shifts the origin to 1 March of year 0. Years that begin in March put the leap day last, which
  // keeps the month arithmetic regular.
  z += 719468;
  // An era is 400 years, or 146097 days. The adjustment for negative z rounds the division down
  // instead of towards zero.
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March = 0. Day 0 (1970-01-01) gives doy 306 and mp 10, hence d = 1 and m
  // = 1; the year then gains 1, since January and February belong to the March-based year before.
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

Clock local_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const long t = static_cast<long>(ts.tv_sec) + g_utc_offset;
  long days = t / 86400, secs = t % 86400;
  // Division truncates towards zero, so times before 1970 need a borrow: t = -1 becomes day -1
  // with 86399 seconds, which is 23:59:59 on 31 December 1969.
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  Clock c{};
  civil_from_days(days, c.year, c.month, c.day);
  c.hour = static_cast<int>(secs / 3600);
  c.minute = static_cast<int>(secs / 60 % 60);
  c.second = static_cast<int>(secs % 60);
  return c;
}

// --- files ------------------------------------------------------------------------------------

void write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t put = ::write(fd, s.data(), s.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    s.remove_prefix(static_cast<size_t>(put));
  }
}

// Creates a folder and its missing parents (like create_directories), ignoring failures.
void make_folders(const char* path) {
  char buf[PATH_MAX];
  const size_t len = std::strlen(path);
  // A path that does not fit with its terminator is skipped, since a truncated one would create
  // the wrong folder.
  if (len == 0 || len >= sizeof buf) return;
  std::memcpy(buf, path, len + 1);
  // Starting at 1 skips a leading slash, and running to len includes the terminator, so the last
  // folder is created too: "/a/b" makes "/a", then "/a/b".
  for (size_t i = 1; i <= len; ++i) {
    if (buf[i] == '/' || buf[i] == '\0') {
      const char saved = buf[i];
      buf[i] = '\0';
      ::mkdir(buf, 0777);
      buf[i] = saved;
    }
  }
}

// The data folder, computed as app_dirs::app_data_dir does; false when there is none.
bool data_folder(FixedText<PATH_MAX>& out) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) {
    // An empty variable must not add the slash, or the result would be "/Quarrend" at the root
    // instead of the relative "Quarrend" that app_data_dir gives.
    if (*xdg) {
      out.add(xdg);
      out.add("/");
    }
    out.add("Quarrend");
    return true;
  }
  if (const char* home = std::getenv("HOME")) {
    out.add(home);
    out.add("/.local/share/Quarrend");
    return true;
  }
  return false;
}

// Appends one entry of the form "[14:05 03-02-2024] head reason tail". Failures are ignored, and
// the caller gets no result.
void append_log_line(const FixedText<PATH_MAX>& dir, std::string_view message_head, std::string_view reason,
                     std::string_view tail) {
  make_folders(dir.buf);
  FixedText<PATH_MAX> log_path, old_path;
  log_path.add(dir.view());
  log_path.add("/app.log");
  old_path.add(log_path.view());
  old_path.add(".1");
  struct stat st {};
  // Rotation happens before the file is opened, so this entry starts the new log. The rename
  // replaces an earlier app.log.1, which leaves one old log at most.
  if (::stat(log_path.buf, &st) == 0 && static_cast<unsigned long>(st.st_size) >= log::kRotateBytes) {
    ::rename(log_path.buf, old_path.buf);
  }
  const Clock c = local_now();
  FixedText<40> stamp;
  stamp.add("[");
  stamp.add_uint(static_cast<uint64_t>(c.hour), 2);
  stamp.add(":");
  stamp.add_uint(static_cast<uint64_t>(c.minute), 2);
  stamp.add(" ");
  stamp.add_uint(static_cast<uint64_t>(c.day), 2);
  stamp.add("-");
  stamp.add_uint(static_cast<uint64_t>(c.month), 2);
  stamp.add("-");
  stamp.add_uint(static_cast<uint64_t>(c.year), 4);
  stamp.add("] ");
  const int fd = ::open(log_path.buf, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // One writev keeps the entry whole against other threads appending at the same time.
  iovec parts[5] = {{stamp.buf, stamp.n},
                    {const_cast<char*>(message_head.data()), message_head.size()},
                    {const_cast<char*>(reason.data()), reason.size()},
                    {const_cast<char*>(tail.data()), tail.size()},
                    {const_cast<char*>("\n"), 1}};
  ssize_t total = 0;
  for (const iovec& p : parts) total += static_cast<ssize_t>(p.iov_len);
  const ssize_t put = ::writev(fd, parts, 5);
  if (put >= 0 && put < total) {
    // A short write: finish the entry piece by piece.
    ssize_t skip = put;
    // skip counts the bytes already written. With a 19-byte stamp and 25 bytes put, the stamp is
    // passed over, 6 remain, and writing resumes at byte 6 of message_head.
    for (const iovec& p : parts) {
      const auto len = static_cast<ssize_t>(p.iov_len);
      if (skip >= len) {
        skip -= len;
        continue;
      }
      write_all(fd, std::string_view(static_cast<const char*>(p.iov_base) + skip, static_cast<size_t>(len - skip)));
      skip = 0;
    }
  }
  ::close(fd);
}

// --- program image ----------------------------------------------------------------------------

int find_own_image(dl_phdr_info* info, size_t, void* data) {
  const auto self = reinterpret_cast<uintptr_t>(data);
  bool mine = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    if (self >= begin && self < begin + ph.p_memsz) mine = true;
  }
  // The globals are filled in a second pass, once the image is known to match, so segments of
  // other images never get into the ranges.
  if (!mine) return 0;
  g_image_base = info->dlpi_addr;
  g_image_range_count = 0;
  for (int i = 0; i < info->dlpi_phnum && g_image_range_count < kMaxRanges; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    g_image_ranges[g_image_range_count++] = {begin, begin + ph.p_memsz};
  }
  return 1;
}

bool in_own_image(uintptr_t address) {
  for (int i = 0; i < g_image_range_count; ++i) {
    if (address >= g_image_ranges[i].begin && address < g_image_ranges[i].end) return true;
  }
  return false;
}

}  // namespace

void prepare() {
  // Only the first call does the work, so repeated calls are cheap.
  if (g_prepared.exchange(true)) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) g_utc_offset = local.tm_gmtoff;
  // The address of compact_backtrace serves as a marker: the image containing it is the one whose
  // frames get offsets.
  dl_iterate_phdr(find_own_image, reinterpret_cast<void*>(&compact_backtrace));
  // The first backtrace() call loads the unwinder (and allocates); do it now, not in a handler.
  void* frames[4];
  (void)backtrace(frames, 4);
  // This reads the calling thread's name, so current_thread_name recognises unnamed threads only
  // if the first call comes from the main thread.
  prctl(PR_GET_NAME, g_main_name, 0, 0, 0);
  g_main_name[sizeof g_main_name - 1] = '\0';
}

void current_thread_name(char* out, size_t capacity) {
  if (capacity == 0) return;
  FixedText<32> name;
  // On Linux the main thread's id equals the process id, so it is called "main" whatever name it
  // carries.
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) {
    name.add("main");
  } else {
    // The kernel writes at most 16 bytes, so the zeroed 17th always ends the string.
    char own[17] = {};
    prctl(PR_GET_NAME, own, 0, 0, 0);
    // Linux threads start with their creator's name; an unchanged one means "never named".
    if (own[0] == '\0' || std::strncmp(own, g_main_name, sizeof g_main_name) == 0) {
      name.add("<unknown>");
    } else {
      name.add(own);
    }
  }
  const size_t take = name.n < capacity - 1 ? name.n : capacity - 1;
  std::memcpy(out, name.buf, take);
  out[take] = '\0';
}

// Writes the frames as hexadecimal offsets joined by "|", with each run of frames outside the
// image shortened to one "~": own 1a, two foreign frames, own 2b gives "1a|~|2b". The result is
// empty until prepare() has found the image ranges.
void compact_backtrace(void* const* frames, int count, char* out, size_t capacity) {
  if (capacity == 0) return;
  out[0] = '\0';
  if (g_image_range_count == 0) return;
  FixedText<512> text;
  bool last_foreign = false;
  // Frame 0 is the caller's own frame.
  for (int i = 1; i < count; ++i) {
    const auto address = reinterpret_cast<uintptr_t>(frames[i]);
    FixedText<24> token;
    if (in_own_image(address)) {
      static constexpr char kHex[] = "0123456789abcdef";
      uintptr_t off = address - g_image_base;
      char digits[20];
      int k = 0;
      do {
        // Lowest digit first, reversed below: address 0x51a3 with base 0x5000 gives the offset
        // "1a3".
        digits[k++] = kHex[off & 0xF];
        off >>= 4;
      } while (off != 0);
      while (k > 0) token.add(std::string_view(&digits[--k], 1));
      last_foreign = false;
    } else {
      if (last_foreign) continue;
      token.add("~");
      last_foreign = true;
    }
    // Stops before a token that would not fit, so the text ends with a complete offset. With the
    // separator it holds at most 500 characters, which fits the 512-byte buffers of both callers.
    if (text.n + token.n > 499) break;
    if (text.n > 0) text.add("|");
    text.add(token.view());
  }
  const size_t take = text.n < capacity - 1 ? text.n : capacity - 1;
  std::memcpy(out, text.buf, take);
  out[take] = '\0';
}

namespace {
std::atomic<ReasonSuffixHook> g_reason_suffix{nullptr};
}  // namespace

// The release store pairs with the acquire load in handle_failure, so a thread that sees the hook
// also sees what was set up before it. A null hook turns the suffix off.
void set_reason_suffix_hook(ReasonSuffixHook hook) { g_reason_suffix.store(hook, std::memory_order_release); }

namespace {

// Creates the report file exclusively under `name` + ".txt", else the first free of
// `name` + "-2.txt", "-3.txt", …; leaves the chosen path in `name`.
int create_report(FixedText<PATH_MAX>& name) {
  const size_t stem = name.n;
  for (uint64_t attempt = 1; attempt <= 1000; ++attempt) {
    // Each attempt cuts the name back to its stem, otherwise the suffixes would pile up as
    // "-2.txt-3.txt".
    name.n = stem;
    name.buf[stem] = '\0';
    if (attempt > 1) {
      name.add("-");
      name.add_uint(attempt);
    }
    name.add(".txt");
    // O_EXCL makes the check and the creation one step, so two crashes in the same second get
    // separate files, the second ending in "-2.txt".
    const int fd = ::open(name.buf, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only an existing file is worth another name. Errors such as a missing folder or a full disk
    // would repeat, so they end the search.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Declared ahead because both public entry points below call it. Null texts mean that no notice is
// wanted.
bool handle_failure(const Failure& failure, NoticeTexts* texts, char* report_out, size_t report_capacity);

}  // namespace

// Writes the report and the log entry without starting the notice, and leaves CRASH_REPORTED
// untouched.
bool handle_failure(const Failure& failure) { return handle_failure(failure, nullptr, nullptr, 0); }

void handle(const Failure& failure) {
  char report[PATH_MAX];
  NoticeTexts texts{};
  // The first failure's helper runs inside, while the texts it is handed still live.
  (void)handle_failure(failure, &texts, report, sizeof report);
}

namespace {

bool handle_failure(const Failure& failure, NoticeTexts* texts, char* report_out, size_t report_capacity) {
  // The reason and the hook's suffix share this buffer, so a very long reason leaves less room for
  // the suffix, or none.
  FixedText<4096> full_reason;
  full_reason.add(failure.reason ? failure.reason : "<panic sans message>");
  if (const ReasonSuffixHook hook = g_reason_suffix.load(std::memory_order_acquire)) {
    char suffix[1024];
    // Emptied first, so a hook that writes nothing adds nothing.
    suffix[0] = '\0';
    hook(suffix, sizeof suffix);
    full_reason.add(suffix);
  }
  const char* reason = full_reason.buf;
  const char* location = failure.location ? failure.location : "<unknown>";
  char thread[32];
  current_thread_name(thread, sizeof thread);
  void* frames[64];
  // Taken in this function so that frame 0, which compact_backtrace skips, is the handler itself.
  const int count = backtrace(frames, 64);
  char offsets[512];
  compact_backtrace(frames, count, offsets, sizeof offsets);
  const Clock c = local_now();

  FixedText<PATH_MAX> dir;
  // Without a data folder both the report and the log entry are skipped, but the notice further
  // down can still run.
  const bool have_dir = data_folder(dir);
  FixedText<PATH_MAX> report;
  bool saved = false;
  if (have_dir) {
    report.add(dir.view());
    report.add("/crash-reports");
    make_folders(report.buf);
    report.add("/crash-");
    report.add_uint(static_cast<uint64_t>(c.year), 4);
    report.add("-");
    report.add_uint(static_cast<uint64_t>(c.month), 2);
    report.add("-");
    report.add_uint(static_cast<uint64_t>(c.day), 2);
    report.add("_");
    report.add_uint(static_cast<uint64_t>(c.hour), 2);
    report.add(".");
    report.add_uint(static_cast<uint64_t>(c.minute), 2);
    report.add(".");
    report.add_uint(static_cast<uint64_t>(c.second), 2);
    // On success report holds the final path, including any "-2" and the ".txt"; the log entry and
    // the notice both use it.
    const int fd = create_report(report);
    if (fd >= 0) {
      FixedText<256> head;
      head.add(kProductName);
      head.add(" v");
      head.add(kVersion);
      head.add(" — crash report\nDate: ");
      head.add_uint(static_cast<uint64_t>(c.year), 4);
      head.add("-");
      head.add_uint(static_cast<uint64_t>(c.month), 2);
      head.add("-");
      head.add_uint(static_cast<uint64_t>(c.day), 2);
      head.add(" ");
      head.add_uint(static_cast<uint64_t>(c.hour), 2);
      head.add(":");
      head.add_uint(static_cast<uint64_t>(c.minute), 2);
      head.add(":");
      head.add_uint(static_cast<uint64_t>(c.second), 2);
      head.add("\nOS: linux\nThread: ");
      head.add(thread);
      write_all(fd, head.view());
      // Location, reason and offsets go straight to the file rather than through head, whose 256
      // bytes could cut them short.
      write_all(fd, "\nLocation: ");
      write_all(fd, location);
      write_all(fd, "\nReason: ");
      write_all(fd, reason);
      write_all(fd, "\nOffsets: ");
      write_all(fd, offsets);
      write_all(fd, "\n\nBacktrace:\n");
      // Writes the symbols directly to the descriptor; backtrace_symbols would allocate memory,
      // which may fail or hang after a crash.
      backtrace_symbols_fd(frames, count, fd);
      saved = ::close(fd) == 0;
    }
  }

  if (have_dir) {
    FixedText<160> head;
    head.add("[PANIC] thread '");
    head.add(thread);
    head.add("' à ");
    FixedText<PATH_MAX> tail;
    // The report is named only when it was saved, so the log does not point to a file that could
    // not be created.
    if (saved) {
      tail.add(" (rapport : ");
      tail.add(report.view());
      tail.add(")");
    }
    // The location is part of the head; keep it whole even when long.
    FixedText<PATH_MAX> head_with_location;
    head_with_location.add(head.view());
    head_with_location.add(location);
    head_with_location.add(" : ");
    append_log_line(dir, head_with_location.view(), reason, tail.view());
  }
  // texts is tested first, so a call without a notice does not use up the flag. The exchange lets
  // one caller through even when several threads fail at once.
  if (texts != nullptr && !CRASH_REPORTED.exchange(true)) {
    if (report_out != nullptr && report_capacity > 0) {
      // Without a saved report the path is left empty, although report.buf may still hold a name
      // that was tried.
      const size_t take = saved ? std::min(report.n, report_capacity - 1) : 0;
      std::memcpy(report_out, report.buf, take);
      report_out[take] = '\0';
    }
    *texts = {reason, location, thread, offsets, report_out != nullptr ? report_out : ""};
    run_helper(*texts);
  }
  return saved;
}

}  // namespace

}  // namespace quarrend::core::crash

namespace quarrend::core::telemetry {

// The usage reports' compact backtrace is the crash handler's, over this thread's frames.
std::string raw_backtrace() {
  // Needed first: without the image ranges compact_backtrace returns an empty text. Later calls
  // return at once.
  crash::prepare();
  void* frames[64];
  const int count = backtrace(frames, 64);
  char text[512];
  crash::compact_backtrace(frames, count, text, sizeof text);
  return text;
}

}  // namespace quarrend::core::telemetry
