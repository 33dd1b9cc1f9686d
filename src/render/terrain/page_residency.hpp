// Which pages own one of the few fine slots (`PageResidency`): pages a frame needs get a free slot
// or the least recently used one not touched this frame; a page with a fresh slot stays pending
// until every upload of its planes has been drained, and only then enters the page table the
// shader reads, so a page is never shown half-written.
//
// Invariants: a slot is named at most once in the page table and `pending` together; a page is
// never both pending and in the table; a pending page got whole-page entries in both dirty maps
// when it took its slot.
//
// User-interface thread only; the GPU side sees the page table through the renderer's copy.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "render/terrain/page_layout.hpp"
#include "render/terrain/terrain3d.hpp"

namespace quarrend::render {

struct PageResidency {
  // The slot base: no budget is derived from video memory.
  static constexpr uint64_t kSlotBase = 64;

  std::vector<uint32_t> page_table;         // per logical page: its slot or PAGE_ABSENT
  std::vector<std::optional<PageKey>> slots;  // the page each slot holds
  std::vector<uint64_t> last_used;          // per slot: `frame` of its last touch
  PageMap<uint32_t> pending;                // pages whose slot is still being written
  uint64_t pages_x = 1;
  uint64_t frame = 0;
  uint64_t page_table_generation = 1;

  // pages_x × pages_z absent pages (at least one) and max(1, min(slots, pages)) free slots.
  static PageResidency make(uint64_t pages_x, uint64_t pages_z, uint64_t slots);
  // max(1, min(kSlotBase, slot_cap, pages)): the slot count of a grid.
  static uint64_t slot_count(uint64_t pages, uint64_t slot_cap);

  // A page a frame needs at a fine level; any number of times per frame. A page outside the table
  // is ignored; a pending or resident page is marked used; another page takes the first free
  // slot or the least recently used slot not touched this frame (lowest index on ties), evicting
  // its page, and is entered whole into both dirty maps. When every slot was touched this frame
  // the page stays on the coarse pyramid.
  void touch(uint32_t px, uint32_t pz, DirtyPages& dirty_pages, DirtyPages& selection_dirty_pages);
  // Publishes every pending page that is in neither dirty map: its slot enters the page table.
  void resolve_pending(const DirtyPages& dirty_pages, const DirtyPages& selection_dirty_pages);
  // Every page absent, every slot free, nothing pending; `last_used` and `frame` stay.
  void clear();

  // The page's pending slot, else its page-table slot, else none.
  std::optional<uint32_t> slot_of(PageKey page) const;
  uint64_t index_of(PageKey page) const { return uint64_t{page.pz} * pages_x + page.px; }
};

}  // namespace quarrend::render
