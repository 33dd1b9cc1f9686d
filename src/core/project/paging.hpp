// The memory budget of paged tiles and the decision to page a project: a project is paged when
// its planes (9 bytes a cell) exceed the budget. The decisions themselves are
// `TerrainProject::new_flat_auto` and `TerrainProject::maybe_enable_paging` (terrain_project.hpp);
// they are defined in paging.cpp.
//
// Pure functions of the memory figures; callable from any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/store/plane_storage.hpp"

namespace quarrend::core {

inline constexpr uint64_t kGiB = uint64_t{1} << 30;

// The byte budget of resident tiles for given memory figures: 2 GiB when unknown; 1 GiB when less
// than 2 GiB is available; otherwise half of what is available, but at most half of the total
// unless that half is below 1 GiB. Never below 1 GiB.
uint64_t paging_budget_for(const std::optional<planes::MemFigures>& figures);
// The budget for the machine's figures, read afresh.
uint64_t paging_budget();

// Whether planes of width × depth cells exceed a budget.
bool needs_paging(uint64_t width, uint64_t depth, uint64_t budget);

// Whether a map rebuilt at a new size fits in memory: the dense copy of the old map and the new
// dense planes built beside it (9 bytes a cell each, saturating) within four fifths of the
// available memory (planes::dense_copy_fits_with). Unknown figures let every size fit. A resize or
// crop asks this before it starts, so a size that cannot be built is refused at once instead of
// failing, or exhausting memory, half-way.
bool rebuild_fits(uint64_t old_width, uint64_t old_depth, uint64_t width, uint64_t depth,
                  const std::optional<planes::MemFigures>& figures);

}  // namespace quarrend::core
