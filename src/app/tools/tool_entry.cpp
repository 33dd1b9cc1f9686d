#include "app/tools/tool_entry.hpp"

namespace quarrend::app::tools {

const core::brush::Brush* current_brush(const std::vector<core::brush::BrushGroup>& groups, size_t group,
                                        size_t index) {
  if (group < groups.size()) {
    const std::vector<core::brush::Brush>& brushes = groups[group].brushes;
    if (index < brushes.size()) return &brushes[index];
  }
  if (groups.empty() || groups.front().brushes.empty()) return nullptr;
  // The first group's second brush; a group of one offers its only brush.
  const std::vector<core::brush::Brush>& first = groups.front().brushes;
  return &first[first.size() > 1 ? 1 : 0];
}

}  // namespace quarrend::app::tools
