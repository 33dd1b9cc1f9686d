// The crash helper: the program started again by its own crash handler (QUARREND_CRASH_HELPER
// set), which sends the crash event and shows the crash box in the user's language, the two
// things the failing process cannot do from a signal handler. It reads the notice of
// crash_notice.hpp from its standard input.
#pragma once

#include <istream>
#include <string>

#include "core/platform/crash_notice.hpp"

namespace quarrend::app::crash_box {

struct BoxText {
  std::string title;
  std::string body;
};

// The box: "crash.intro", a blank line, the reason, location and thread lines, and, when a report
// was saved, a blank line and "crash.saved_to"; in the notice's language, else the system's.
BoxText box_text(const core::crash::Notice& notice);

// Runs the helper on a notice stream: the crash event (when reports are allowed), then the box
// (when there is a display; it waits until dismissed). Returns the process status.
int run_helper(std::istream& in);

}  // namespace quarrend::app::crash_box
