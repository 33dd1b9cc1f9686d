// The page textures' memory budget and the plan a page grid is stored with.
#include "render/terrain/page_budget.hpp"

#include <algorithm>

#include "core/project/paging.hpp"
#include "render/terrain/page_residency.hpp"
#include "render/terrain/terrain3d.hpp"

namespace quarrend::render::terrain3d {

uint64_t page_texture_budget(const std::optional<core::planes::MemFigures>& figures) {
  return core::paging_budget_for(figures) / kBudgetShare;
}

std::optional<PagePlan> plan_pages(uint64_t pages, uint64_t budget, uint32_t min_drop, uint64_t max_slots) {
  pages = std::max<uint64_t>(pages, 1);
  // Beyond this no budget a machine has holds even the page table; below it no product overflows.
  if (pages > (uint64_t{1} << 40)) return std::nullopt;
  const uint64_t most_slots = std::max<uint64_t>(std::min(max_slots, pages), 1);
  const uint64_t fewest_slots = std::min(kMinFineSlots, most_slots);
  const uint64_t table = 4 * pages;
  for (uint32_t drop = std::min(min_drop, kMaxCoarseDrop); drop <= kMaxCoarseDrop; ++drop) {
    const uint64_t fixed = pages * coarse_page_bytes(drop) + table;
    if (fixed > budget || budget - fixed < fewest_slots * fine_slot_bytes()) continue;
    const uint64_t slots = std::min(most_slots, (budget - fixed) / fine_slot_bytes());
    return PagePlan{drop, slots, fixed + slots * fine_slot_bytes()};
  }
  return std::nullopt;
}

bool view_fits(uint64_t width, uint64_t depth, const std::optional<core::planes::MemFigures>& figures) {
  // pages_along's rounding wraps within 1023 of the largest u64; no map comes near.
  auto along = [](uint64_t cells) {
    return std::max<uint64_t>((cells >> kPageShift) + ((cells & (kPageSide - 1)) != 0), 1);
  };
  const uint64_t across = along(width), down = along(depth);
  const uint64_t pages = across > UINT64_MAX / down ? UINT64_MAX : across * down;
  return plan_pages(pages, page_texture_budget(figures), coarse_drop(),
                    std::min<uint64_t>(PageResidency::kSlotBase, slot_cap()))
      .has_value();
}

}  // namespace quarrend::render::terrain3d
