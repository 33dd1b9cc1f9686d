// The tools' plain parts the views already use. The editing tools themselves are not here yet:
// the views' timing and dispatch run against the application's tool entry points, which take
// their input and change nothing until the tools arrive in this folder.
#pragma once

#include <cstddef>
#include <vector>

#include "core/edit/brushes/brush.hpp"

namespace quarrend::app::tools {

// The brush at the group and index, or the first group's second brush when out of range (its
// first brush when it has only one; none when the group is empty).
const core::brush::Brush* current_brush(const std::vector<core::brush::BrushGroup>& groups, size_t group,
                                        size_t index);

}  // namespace quarrend::app::tools
