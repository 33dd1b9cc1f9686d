// The process-wide crash hook: every unrecovered failure of any thread (an uncaught exception,
// std::terminate, a fatal signal, or log::panic) goes through the crash handler before the
// failure's usual handling (the runtime's message, the signal's default action) runs.
#pragma once

#include <source_location>
#include <string_view>

namespace quarrend::core::log {

// Installs the hook for std::terminate and for SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL,
// keeping the previous handler of each to call after the crash handler. Call once, first thing
// in main; later calls do nothing. Also gives the calling thread an alternate signal stack, so a
// stack overflow there is still reported, and the task-pool workers that join its arena theirs
// (threads started with `threads::start` get their own).
void install_panic_hook();

// Fails the process at once with a message and the caller's source location: runs the crash
// handler, prints the failure on standard error and aborts. For states no input can cause.
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace quarrend::core::log
