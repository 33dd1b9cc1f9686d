// What happens when the process fails beyond recovery: a report file in the data folder's
// "crash-reports" folder and a "[PANIC]" line in the application log. Written so that it can run
// inside a fatal-signal handler: no allocation, no locks, only async-signal-safe system calls
// (the data folder and clock are read the same way app_dirs and the log read them).
#pragma once

#include <cstddef>

namespace quarrend::core::crash {

// One failure as the handler receives it. Texts are NUL-terminated and live for the call.
struct Failure {
  const char* reason;    // the failure's message, "<panic sans message>" when it has none
  const char* location;  // "file:line:column", or "<unknown>"
};

// Writes a text to append to every crash reason into `out` (NUL-terminated, at most
// `capacity - 1` bytes), or leaves it empty. Runs inside the crash handler, so it must be
// async-signal-safe: no allocation, no locks. The GPU layer installs one that names the GPU
// failure that came before the crash.
using ReasonSuffixHook = void (*)(char* out, size_t capacity);
// Installs the hook (nullptr removes it). Callable from any thread.
void set_reason_suffix_hook(ReasonSuffixHook hook);

// Caches what a signal handler cannot safely compute (the time-zone offset, the program image's
// address range for the backtrace offsets, the main thread's name) and loads the unwinder. Called
// once by the hook's installation, before any failure.
void prepare();

// Runs the crash handler's record-keeping for one failure on the failing thread: writes
// "crash-reports/crash-%Y-%m-%d_%H.%M.%S.txt" and logs "[PANIC] thread '{thread}' à {location} :
// {reason}", followed by " (rapport : {path})" when the report was written. A report file is
// never replaced: when that second's name is taken, "-2", "-3", … go before ".txt", so a second
// failure in the same second keeps the first one's report. Every step may fail without stopping
// the others. Returns whether the report file was written. May be called from several threads
// at once.
bool handle_failure(const Failure& failure);

// handle_failure, then, for the first failure of the process only, the crash event and the crash
// box through the crash helper (crash_notice.hpp), and this run's marker removed. What the panic
// hook runs.
void handle(const Failure& failure);

// The failing thread's name as reports show it: "main" for the process's first thread, the
// thread's own name, or "<unknown>" for a thread that was never named. Async-signal-safe.
void current_thread_name(char* out, size_t capacity);

// The compact backtrace: offsets of the return addresses inside the program's own image, in
// lower-case hexadecimal joined by "|", "~" for a run of frames outside it; at most 500
// characters; empty when the image is unknown. Async-signal-safe once prepare() has run.
void compact_backtrace(void* const* frames, int count, char* out, size_t capacity);

}  // namespace quarrend::core::crash
