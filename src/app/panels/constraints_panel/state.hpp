// What the Tool constraints tab keeps from frame to frame.
#pragma once

#include <cstdint>
#include <string>

namespace quarrend::app::constraints_panel {

// The sets' part of the tab that outlives a frame.
struct ConstraintSetsState {
  // The current set's name (empty: none); also the text the save bar's name field edits.
  std::string constraint_set_name;
  // The save bar shows its name field (true) or its single button (false).
  bool constraint_naming = false;
  // Raised whenever the map of sets is replaced; part of the node preview's fingerprint.
  uint64_t constraints_revision = 0;
};

}  // namespace quarrend::app::constraints_panel
