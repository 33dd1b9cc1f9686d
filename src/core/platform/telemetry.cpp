// Usage-report marks.
#include "core/platform/telemetry.hpp"

namespace quarrend::telemetry {

// No run marker is written yet, so there is nothing to close.
void mark_clean_exit() {}
void check_unclean_exit() {}
void note_state(unsigned) {}

}  // namespace quarrend::telemetry
