// Fine-slot residency of the terrain pages.
#include "render/terrain/page_residency.hpp"

#include <algorithm>

namespace quarrend::render {

uint64_t PageResidency::slot_count(uint64_t pages, uint64_t slot_cap) {
  return std::max<uint64_t>(1, std::min({kSlotBase, slot_cap, pages}));
}

PageResidency PageResidency::make(uint64_t pages_x, uint64_t pages_z, uint64_t slots) {
  PageResidency r;
  const uint64_t pages = std::max<uint64_t>(1, pages_x * pages_z);
  const uint64_t n = std::max<uint64_t>(1, std::min(slots, pages));
  r.page_table.assign(pages, terrain3d::PAGE_ABSENT);
  r.slots.assign(n, std::nullopt);
  r.last_used.assign(n, 0);
  r.pages_x = std::max<uint64_t>(1, pages_x);
  return r;
}

void PageResidency::touch(uint32_t px, uint32_t pz, DirtyPages& dirty_pages, DirtyPages& selection_dirty_pages) {
  const PageKey page{px, pz};
  if (px >= pages_x) return;  // would alias a page of the next row
  const uint64_t index = index_of(page);
  if (index >= page_table.size()) return;
  if (auto it = pending.find(page); it != pending.end()) {
    last_used[it->second] = frame;
    return;
  }
  if (const uint32_t slot = page_table[index]; slot != terrain3d::PAGE_ABSENT) {
    last_used[slot] = frame;
    return;
  }
  std::optional<size_t> chosen;
  for (size_t s = 0; s < slots.size() && !chosen; ++s) {
    if (!slots[s]) chosen = s;
  }
  if (!chosen) {
    for (size_t s = 0; s < slots.size(); ++s) {
      if (last_used[s] < frame && (!chosen || last_used[s] < last_used[*chosen])) chosen = s;
    }
  }
  if (!chosen) return;  // every slot serves this frame: stay coarse
  const uint32_t slot = static_cast<uint32_t>(*chosen);
  if (const std::optional<PageKey> old = slots[slot]) {
    uint32_t& entry = page_table[index_of(*old)];
    if (entry != terrain3d::PAGE_ABSENT) {
      entry = terrain3d::PAGE_ABSENT;
      ++page_table_generation;
    }
    pending.erase(*old);
  }
  slots[slot] = page;
  last_used[slot] = frame;
  pending[page] = slot;
  dirty_pages[page] = std::nullopt;
  selection_dirty_pages[page] = std::nullopt;
}

void PageResidency::resolve_pending(const DirtyPages& dirty_pages, const DirtyPages& selection_dirty_pages) {
  for (auto it = pending.begin(); it != pending.end();) {
    if (dirty_pages.contains(it->first) || selection_dirty_pages.contains(it->first)) {
      ++it;
      continue;
    }
    page_table[index_of(it->first)] = it->second;
    ++page_table_generation;
    it = pending.erase(it);
  }
}

void PageResidency::clear() {
  std::fill(page_table.begin(), page_table.end(), terrain3d::PAGE_ABSENT);
  std::fill(slots.begin(), slots.end(), std::nullopt);
  pending.clear();
  ++page_table_generation;
}

std::optional<uint32_t> PageResidency::slot_of(PageKey page) const {
  if (auto it = pending.find(page); it != pending.end()) return it->second;
  if (page.px >= pages_x) return std::nullopt;
  const uint64_t index = index_of(page);
  if (index >= page_table.size() || page_table[index] == terrain3d::PAGE_ABSENT) return std::nullopt;
  return page_table[index];
}

}  // namespace quarrend::render
