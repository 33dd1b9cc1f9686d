// Usage reports: the marks a run leaves for the next one. Only the clean-exit mark exists so far,
// and it records nothing yet; the window's start-up and shutdown already call it where it belongs.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace quarrend::core::telemetry {

// Whether the user lets usage reports go out; the preferences set it the moment its box changes,
// and the report senders read it from any thread.
inline std::atomic<bool> OPT_IN{true};

// One usage report of a non-fatal event (a warning). An empty backtrace means the report carries
// no backtrace field.
struct Report {
  std::string event;     // "app-warning"
  std::string path;      // "/warning"
  std::string thread;    // the thread it happened on, e.g. "render"
  std::string location;  // where in the program
  std::string reason;
  std::string backtrace;
};

// Sends a report through the current sender. Nothing is sent yet: the default sender does
// nothing until the usage-report service exists. Callable from any thread; never fails.
void send_report(const Report& report);
// Replaces the sender (an empty function restores the one that does nothing); for tests.
void set_report_sender(std::function<void(const Report&)> sender);

// Marks this run's exit as clean. Never fails; callable more than once.
void mark_clean_exit();
// Reports an unclean previous exit and marks this run as in progress. Nothing is recorded yet.
void check_unclean_exit();
// Notes the GPU quality level for the next report; kept in memory until the run's state file
// exists. Callable from any thread.
void note_state(unsigned level);
// The level last noted (0 before any).
unsigned noted_quality_tier();

}  // namespace quarrend::core::telemetry
