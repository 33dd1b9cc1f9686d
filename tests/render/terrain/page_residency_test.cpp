#include "render/terrain/page_residency.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace quarrend::render {
namespace {

using terrain3d::PAGE_ABSENT;

TEST(PageResidency, SlotCountFollowsTheBaseTheCapAndThePages) {
  struct Case {
    uint64_t pages, cap, slots;
  };
  for (const Case& c : {Case{1, 64, 1}, Case{100, 32, 32}, Case{100, 10, 10}, Case{100, 500, 64}, Case{3, 0, 1},
                        Case{0, 64, 1}}) {
    EXPECT_EQ(PageResidency::slot_count(c.pages, c.cap), c.slots) << c.pages << " pages, cap " << c.cap;
  }
  const PageResidency r = PageResidency::make(10, 10, PageResidency::slot_count(100, 10));
  EXPECT_EQ(r.slots.size(), 10u);
  EXPECT_EQ(r.page_table, std::vector<uint32_t>(100, PAGE_ABSENT));
  EXPECT_EQ(r.page_table_generation, 1u);
  EXPECT_EQ(PageResidency::make(0, 0, 5).page_table.size(), 1u);
}

TEST(PageResidency, TouchTakesASlotPendsAndResolvesOnceBothMapsAreDrained) {
  PageResidency r = PageResidency::make(4, 4, 2);
  DirtyPages dirty, selection;
  dirty[PageKey{1, 1}] = CellRect{1030, 1030, 1040, 1040};
  r.touch(1, 1, dirty, selection);
  EXPECT_EQ(r.pending.at(PageKey{1, 1}), 0u);
  EXPECT_EQ(dirty.at(PageKey{1, 1}), std::nullopt) << "a partial rectangle becomes the whole page";
  EXPECT_TRUE(selection.contains(PageKey{1, 1}));
  dirty.clear();
  r.resolve_pending(dirty, selection);
  EXPECT_TRUE(r.pending.contains(PageKey{1, 1})) << "still owes its selection plane";
  selection.clear();
  r.resolve_pending(dirty, selection);
  EXPECT_FALSE(r.pending.contains(PageKey{1, 1}));
  EXPECT_EQ(r.page_table[5], 0u);
  EXPECT_EQ(r.page_table_generation, 2u);
  // Out-of-grid pages are ignored, also those whose index would alias another row.
  r.touch(9, 9, dirty, selection);
  r.touch(4, 0, dirty, selection);
  EXPECT_TRUE(dirty.empty());
}

TEST(PageResidency, EvictionSparesPagesTouchedThisFrame) {
  PageResidency r = PageResidency::make(11, 1, 10);
  DirtyPages dirty, selection;
  r.frame = 1;
  for (uint32_t p = 0; p < 11; ++p) r.touch(p, 0, dirty, selection);
  EXPECT_FALSE(r.pending.contains(PageKey{10, 0})) << "every slot serves this frame";
  EXPECT_EQ(r.pending.size(), 10u);
  // Next frame pages 1..9 are touched again first; page 10 takes page 0's slot, the only one left.
  r.frame = 2;
  for (uint32_t p = 1; p < 10; ++p) r.touch(p, 0, dirty, selection);
  r.touch(10, 0, dirty, selection);
  EXPECT_EQ(r.pending.at(PageKey{10, 0}), 0u);
  EXPECT_FALSE(r.pending.contains(PageKey{0, 0})) << "an evicted pending page loses its pending entry";
  EXPECT_TRUE(dirty.contains(PageKey{0, 0})) << "but keeps its dirty entry, drained later coarse-only";
}

TEST(PageResidency, EvictingAResidentPageClearsItsEntry) {
  PageResidency r = PageResidency::make(2, 1, 1);
  DirtyPages dirty, selection;
  r.frame = 1;
  r.touch(0, 0, dirty, selection);
  dirty.clear();
  selection.clear();
  r.resolve_pending(dirty, selection);
  ASSERT_EQ(r.page_table[0], 0u);
  const uint64_t gen = r.page_table_generation;
  r.frame = 2;
  r.touch(1, 0, dirty, selection);
  EXPECT_EQ(r.page_table[0], PAGE_ABSENT);
  EXPECT_EQ(r.page_table_generation, gen + 1);
  EXPECT_EQ(r.slot_of(PageKey{1, 0}), 0u);
  EXPECT_EQ(r.slot_of(PageKey{0, 0}), std::nullopt);
  r.clear();
  EXPECT_EQ(r.slot_of(PageKey{1, 0}), std::nullopt);
  EXPECT_EQ(r.page_table_generation, gen + 2);
  EXPECT_EQ(r.frame, 2u);
}

// Random frames of touches and drains against the invariants.
TEST(PageResidency, RandomFramesKeepTheInvariants) {
  std::mt19937 rng(12345);
  const uint32_t px_n = 9, pz_n = 7;
  PageResidency r = PageResidency::make(px_n, pz_n, 12);
  DirtyPages dirty, selection;
  for (uint64_t frame = 1; frame <= 400; ++frame) {
    r.frame = frame;
    std::set<uint32_t> touched_slots;
    const int touches = static_cast<int>(rng() % 20);
    for (int t = 0; t < touches; ++t) {
      const uint32_t px = rng() % px_n, pz = rng() % pz_n;
      const auto before = r.slots;
      r.touch(px, pz, dirty, selection);
      for (size_t s = 0; s < r.slots.size(); ++s) {
        if (before[s] != r.slots[s]) {
          EXPECT_FALSE(touched_slots.contains(static_cast<uint32_t>(s))) << "evicted a slot touched this frame";
        }
      }
      if (auto slot = r.slot_of(PageKey{px, pz})) touched_slots.insert(*slot);
    }
    // Drain a random part of each map.
    for (DirtyPages* m : {&dirty, &selection}) {
      for (auto it = m->begin(); it != m->end();) it = rng() % 2 ? m->erase(it) : std::next(it);
    }
    r.resolve_pending(dirty, selection);
    std::set<uint32_t> named;
    for (size_t i = 0; i < r.page_table.size(); ++i) {
      if (r.page_table[i] == PAGE_ABSENT) continue;
      EXPECT_TRUE(named.insert(r.page_table[i]).second) << "slot named twice";
      const PageKey k{static_cast<uint32_t>(i % px_n), static_cast<uint32_t>(i / px_n)};
      EXPECT_FALSE(r.pending.contains(k)) << "page both pending and in the table";
      // Nothing here marks a resident page dirty, so a dirty resident page was published early.
      EXPECT_FALSE(dirty.contains(k) || selection.contains(k)) << "published before its drains were done";
      EXPECT_EQ(r.slots[r.page_table[i]], k);
    }
    for (const auto& [k, s] : r.pending) {
      EXPECT_TRUE(named.insert(s).second) << "slot named twice";
      EXPECT_EQ(r.slots[s], k);
    }
  }
}

}  // namespace
}  // namespace quarrend::render
