// Process-wide state of paging faults: the latches that make the first failed tile load and the
// first failed write-back of the process be logged, sent as a usage warning and shown once, the
// fault waiting for the interface, and the blank tile that stands in for tiles that cannot be
// loaded.
//
// A fault never aborts a cell read or write: reads of a tile that cannot be loaded answer the
// blank values, writes to it are dropped (the store counts them), and the first such fault of the
// process is reported here. The stand-in tile is never written, so nothing of one failed tile can
// show up in another.
//
// Concurrency: every function may be called from any thread. The latches are atomic flags that
// are only ever set; the waiting fault sits behind its own mutex, taken briefly and never while
// waiting for anything else.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/store/tile.hpp"

namespace quarrend::core {

enum class FaultKind : uint8_t {
  WriteBack = 0,  // writing a changed tile to its backing failed
  Read = 1,       // loading a tile failed
};

namespace residency {

// Logs "[paging] <message>", sends the usage warning and makes `kind` the waiting fault: a Read
// replaces a waiting WriteBack, a WriteBack never replaces a waiting Read.
void record(std::string_view message, FaultKind kind);

// Reports a failed tile load under the name of the operation that met it ("lecture de cellule",
// "carve", ...). Only the first call of the process records anything ("<operation>: <error with
// its causes>", kind Read); later calls pass silently. The error stays the caller's.
void report_fault(std::string_view operation, const Error& error);

// Records a failed eviction write-back ("write-back d'eviction: <error with its causes>", kind
// WriteBack) when it is the first of the process; returns whether it recorded.
bool report_write_back_fault(const Error& error);

// Takes the waiting fault and clears it; the interface calls it once per frame.
std::optional<FaultKind> take_fault();

// The blank 512 × 512 tile (heights 64.0, water "none", byte planes 0) that whole-tile readers may
// show in place of a tile that cannot be loaded. Built on first use, immutable, never freed, so
// any thread may read it without a lock.
const Tile& fallback();

// The usage warning a recorded fault sends. The usage-report code installs the sender at
// start-up; until it does, nothing is sent. The sender must not fail towards its caller and may
// be called from any thread.
struct WarningReport {
  std::string_view event_name;  // "app-warning"
  std::string_view event_path;  // "/warning"
  std::string_view thread;      // "paging"
  std::string_view location;    // "store::report_fault"
  std::string_view reason;      // "non-fatal paging error: " + the recorded message
  std::string_view backtrace;   // empty
};
using WarningSender = void (*)(const WarningReport& report);
void set_warning_sender(WarningSender sender);
// The sender the interactive program installs: the warning as a usage report (sent only when
// reports are allowed).
void send_usage_warning(const WarningReport& report);

namespace testing {
// Clears both latches and the waiting fault, so that a test sees the "first fault of the process"
// again. Tests only: nothing in the program clears a latch.
void reset();
}  // namespace testing

}  // namespace residency
}  // namespace quarrend::core
