// SIGTERM and SIGHUP as the window's close request. A desktop logout, a session manager or `kill`
// ends the program with SIGTERM (SIGHUP when its terminal goes); by default either ends the
// process where it stands, leaving the project's lock beside it and the session's paging scratch
// files behind. While the window's loop runs, a signal is taken as the window manager's close
// button is: the frame then goes through the unsaved-changes question and the quit's clean-up.
//
// One `CloseSignals` at a time. The handler only raises a flag and posts a semaphore; a thread of
// its own wakes the window (whose wait does not end on a signal) from outside the handler.
// Construction, `take` and destruction: the window's (main) thread.
#pragma once

#include <functional>
#include <memory>

namespace quarrend::app::platform {

class CloseSignals {
 public:
  // Installs the handlers; `wake` (called from the watcher's thread) ends the window's wait.
  explicit CloseSignals(std::function<void()> wake);
  // Puts back the handlers there were before, and ends the watcher.
  ~CloseSignals();
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

  // Whether a signal came since the last call.
  bool take();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quarrend::app::platform
