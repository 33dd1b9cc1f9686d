#include "app/cli/window_main.hpp"

namespace quarrend::cli {

// This build has no window: the event loop cannot start, which ends the process with the
// loop's failure message and status 1.
int run_window(const Args&, std::ostream& err) {
  err << "Error: the window is not available in this build; use --export <project.quarrend> <output>\n";
  return 1;
}

}  // namespace quarrend::cli
