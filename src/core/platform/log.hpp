// The application log: one plain-text file, app.log, in the data folder.
#pragma once

#include <string_view>

namespace quarrend::core::log {

// Appends "[%H:%M %d-%m-%Y] message\n" to app.log, first moving a log of 1 MiB or more aside to
// app.log.1. Never fails towards the caller: without a data folder, or when the file cannot be
// written, the entry is lost. Callable from any thread; takes no lock (each call is one open,
// append and close). Log per operation or job, never per cell or frame.
void info(std::string_view message);

// Size at which app.log is moved aside before the next entry.
inline constexpr unsigned long kRotateBytes = 1048576;

}  // namespace quarrend::core::log
