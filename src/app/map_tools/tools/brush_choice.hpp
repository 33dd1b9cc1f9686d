// The brush the painting tools paint with: the brush groups and the chosen brush. The brushes
// panel, the wheel and the agent's brush tools change it. Interface thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "core/edit/brushes/brush.hpp"

namespace quarrend::app {

// The brush groups (never empty, group 0 "Built-in"), the selected group (always valid) and the
// selected brush in it (may run past the group's last brush).
struct BrushChoice {
  std::vector<core::brush::BrushGroup> brush_groups;
  size_t brush_group_index = 0;
  size_t brush_index = 1;
};

}  // namespace quarrend::app
