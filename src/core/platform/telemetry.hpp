// Usage reports: the marks a run leaves for the next one. Only the clean-exit mark exists so far,
// and it records nothing yet; the window's start-up and shutdown already call it where it belongs.
#pragma once

#include <atomic>

namespace quarrend::telemetry {

// Whether the user lets usage reports go out; the preferences set it the moment its box changes,
// and the report senders read it from any thread.
inline std::atomic<bool> OPT_IN{true};

// Marks this run's exit as clean. Never fails; callable more than once.
void mark_clean_exit();
// Reports an unclean previous exit and marks this run as in progress. Nothing is recorded yet.
void check_unclean_exit();
// Notes the GPU quality level for the next report. Nothing is recorded yet.
void note_state(unsigned level);

}  // namespace quarrend::telemetry
