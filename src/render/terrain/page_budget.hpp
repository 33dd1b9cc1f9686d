// How much memory the terrain views' page textures may take, and how a page grid spends it.
//
// On a software rasteriser textures live in the process's own memory, and on any device they
// compete with the map's resident tiles, so the page textures follow the memory budget the map's
// planes are paged by (core::paging_budget_for): they take a fixed share of it, a quarter. A grid
// spends that share on its coarse pyramid first (every page, at the finest levels that fit) and on
// fine slots with what is left; a map whose coarsest pyramid and fewest slots do not fit cannot be
// shown, and the ways a map is made in the window refuse such a size before anything is built
// (`view_fits`).
//
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "core/store/plane_storage.hpp"
#include "render/terrain/page_layout.hpp"

namespace quarrend::render::terrain3d {

// Bytes of one texel over the six page channels: heights 2, surface 1, tile water 2, fluid 1,
// overlay 16, selection 1.
inline constexpr uint64_t kPageTexelBytes = 23;
// The share of the memory budget the page textures may take: one part in kBudgetShare.
inline constexpr uint64_t kBudgetShare = 4;
// The fewest fine slots a map of several pages is shown with: a view of up to 1024 × 1024 pixels at
// one cell a pixel meets at most 2 × 2 pages.
inline constexpr uint64_t kMinFineSlots = 4;

// The texture bytes of one fine slot: levels 0 … FINE_MIPS − 1 of one page, every channel.
constexpr uint64_t fine_slot_bytes() {
  uint64_t texels = 0;
  for (uint32_t level = 0; level < FINE_MIPS; ++level) texels += uint64_t{level_side(level)} * level_side(level);
  return texels * kPageTexelBytes;
}

// A fine set of more bytes than this is made beside the frames (a software rasteriser clears
// every byte of a new texture, a second or more for a big map's set); a smaller one, a small
// map's, which that takes a few tens of milliseconds, in the frame that first needs it.
inline constexpr uint64_t kFineSetBesideBytes = uint64_t{64} << 20;
constexpr bool fine_set_beside(uint64_t slots) { return slots * fine_slot_bytes() > kFineSetBesideBytes; }

// The texture bytes of one page's coarse pyramid with `drop` of its finest levels left out.
constexpr uint64_t coarse_page_bytes(uint32_t drop) {
  uint64_t texels = 0;
  for (uint32_t level = COARSE_LOD + drop; level < kLevels; ++level) {
    texels += uint64_t{level_side(level)} * level_side(level);
  }
  return texels * kPageTexelBytes;
}

// The page textures' share of the memory budget for these memory figures: a quarter of the paging
// budget, so at least 256 MiB, which holds the largest square map (65536², 4,096 pages) with its
// coarsest pyramid and the fewest slots.
uint64_t page_texture_budget(const std::optional<core::planes::MemFigures>& figures);

// How a page grid is stored: the coarse levels left out, the fine slots, and the bytes of every
// page texture and the page table together.
struct PagePlan {
  uint32_t coarse_drop = 0;
  uint64_t fine_slots = 1;
  uint64_t bytes = 0;
  friend bool operator==(const PagePlan&, const PagePlan&) = default;
};

// The plan of `pages` pages (at least one counts) within `budget` bytes: the finest coarse pyramid
// from `min_drop` (the quality governor's drop) to kMaxCoarseDrop that leaves room for the fewest
// fine slots (kMinFineSlots, or every page of a smaller grid, or `max_slots` when lower), then as
// many fine slots as the rest holds, at most `max_slots` and the page count. None when even the
// coarsest pyramid with the fewest slots is beyond the budget.
std::optional<PagePlan> plan_pages(uint64_t pages, uint64_t budget, uint32_t min_drop, uint64_t max_slots);

// Whether a map of width × depth cells can be shown within the page-texture share of the budget
// these figures give, at the governor's current coarse drop or coarser. Unknown figures take the
// paging budget's fixed value, like the paging itself.
bool view_fits(uint64_t width, uint64_t depth, const std::optional<core::planes::MemFigures>& figures);

}  // namespace quarrend::render::terrain3d
