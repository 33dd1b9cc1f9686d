// What a crashed process hands to its crash helper: the failure's texts, the report file, the
// usage-report switch, the interface language and the GPU record. The crashed side writes it from
// inside the crash handler (async-signal-safe, no allocation), the helper (the same program
// started again with QUARREND_CRASH_HELPER set) reads it from its standard input, sends the crash
// event and shows the crash box. A signal handler can do neither of those itself.
//
// The stream is a sequence of fields "<name> <byte count>\n<bytes>\n"; unknown names are skipped.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarrend::core::crash {

// The environment variable that makes main run the crash helper instead of the command line.
inline constexpr const char* kHelperVariable = "QUARREND_CRASH_HELPER";

// Set by the first failure of the process: only that one sends an event and shows a box.
extern std::atomic<bool> CRASH_REPORTED;

struct Notice {
  std::string reason, location, thread, offsets;
  std::string report;  // the report file's full path; empty when none was saved
  bool opt_in = false;
  std::string lang;  // the interface's language code; empty: the system's
  std::string gpu;   // the adapter's description; empty: none recorded
  uint64_t vram_bytes = 0;
  uint64_t slot_cap = 64;
  uint32_t coarse_drop = 0;
  uint8_t max_tier = 0;
};

// The texts the crash handler built for one failure, NUL-terminated.
struct NoticeTexts {
  const char* reason;
  const char* location;
  const char* thread;
  const char* offsets;
  const char* report;  // "" when no report was saved
};

// Writes the notice of this process's state and the failure's texts to `fd`. Async-signal-safe.
void write_notice(int fd, const NoticeTexts& texts);
// Reads a notice; none when a field is cut short.
std::optional<Notice> parse_notice(std::string_view stream);

// Starts the helper (this very program), hands it the notice, deletes this run's marker and waits
// for the helper to end. Async-signal-safe: no allocation, no lock; the child only execs.
void run_helper(const NoticeTexts& texts);

}  // namespace quarrend::core::crash
