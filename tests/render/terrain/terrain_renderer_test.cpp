/*
 * Tests the renderer's bookkeeping without a GPU device: which pages are dirty, which are drained
 * first, and what is published in the shared state. Marks and residency touches fill the dirty
 * maps, drain_keys picks pages from them, and prepare_map drains some and publishes the page
 * table. The shared state is read and written under its mutex, in scopes that end before the next
 * call on the renderer. The slot cap, the coarse drop and RESET_PENDING are global, so tests that
 * change them put them back.
 */
#include "render/terrain/terrain_renderer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace quarrend::render {
namespace {

core::TerrainProject flat(uint64_t w, uint64_t d) { return core::TerrainProject::new_flat(w, d).value(); }

// A renderer whose page maps start empty, so a test sees only its own marks.
TerrainRenderer clean(const core::TerrainProject& p) {
  // A new renderer owes each page in both maps and has the whole map as its dirty rectangle, which
  // would hide a test's own marks. Residency and the page table stay as make left them.
  TerrainRenderer r = TerrainRenderer::make(p);
  r.dirty_pages.clear();
  r.selection_dirty_pages.clear();
  r.dirty_rect.reset();
  r.covers_dirty = false;
  return r;
}

TEST(TerrainRenderer, PageGridFollowsTheMapSize) {
  struct Case {
    uint64_t w, d, pages_x, pages_z;
  };
  // A page is 1024 cells a side and a partial page counts as one: 1025 columns need two pages,
  // 1024 need one. A width of 0 still gets one page.
  for (const Case& c : {Case{1, 1, 1, 1}, Case{1025, 10, 2, 1}, Case{1024, 2048, 1, 2}, Case{0, 5, 1, 1}}) {
    const TerrainRenderer r = TerrainRenderer::make(flat(c.w, c.d));
    EXPECT_EQ(r.pages_x, c.pages_x) << c.w;
    EXPECT_EQ(r.pages_z, c.pages_z) << c.d;
    EXPECT_EQ(r.dirty_pages.size(), c.pages_x * c.pages_z);
    EXPECT_EQ(r.selection_dirty_pages.size(), c.pages_x * c.pages_z);
    EXPECT_EQ(r.dirty_rect, CellRect::whole_map());
    std::lock_guard lock(r.shared->mutex);
    EXPECT_EQ(r.shared->shared.pages_x, c.pages_x);
    EXPECT_EQ(r.shared->shared.page_table.size(), c.pages_x * c.pages_z);
    EXPECT_EQ(r.shared->shared.generation, 1u);
  }
  const TerrainRenderer r = TerrainRenderer::make(flat(1025, 10));
  // Rectangles include both ends, so a single column has equal x bounds and ten rows end at 9.
  EXPECT_EQ(r.page_rect(PageKey{1, 0}), (CellRect{1024, 0, 1024, 9})) << "the second page holds one column";
}

TEST(TerrainRenderer, MarkDirtyRectClipsAndUnitesPerPage) {
  TerrainRenderer r = clean(flat(3000, 1500));
  // Columns 1000 to 1100 cross the page border at 1024, so the mark is split into 1000 to 1023 and
  // 1024 to 1100.
  r.mark_dirty_rect(1000, 10, 1100, 20);
  EXPECT_EQ(r.dirty_rect, (CellRect{1000, 10, 1100, 20}));
  EXPECT_TRUE(r.covers_dirty);
  ASSERT_EQ(r.dirty_pages.size(), 2u);
  EXPECT_EQ(r.dirty_pages.at(PageKey{0, 0}), (CellRect{1000, 10, 1023, 20}));
  EXPECT_EQ(r.dirty_pages.at(PageKey{1, 0}), (CellRect{1024, 10, 1100, 20}));
  r.mark_dirty_rect(1050, 5, 1060, 6);
  EXPECT_EQ(r.dirty_pages.at(PageKey{1, 0}), (CellRect{1024, 5, 1100, 20})) << "one entry, the union";
  EXPECT_EQ(r.dirty_rect, (CellRect{1000, 5, 1100, 20}));
  // An entry without a rectangle stands for the whole page; uniting it with a smaller one must not
  // shrink it.
  r.dirty_pages[PageKey{2, 1}] = std::nullopt;
  r.mark_dirty_rect(2900, 1400, 99999, 99999);
  EXPECT_EQ(r.dirty_pages.at(PageKey{2, 1}), std::nullopt) << "a whole page stays whole";
  // Only the page entries are clipped to the map; dirty_rect keeps the bounds as they were passed.
  EXPECT_EQ(r.dirty_rect, (CellRect{1000, 5, 99999, 99999}));
  // Outside the map: dirty_rect and covers_dirty change, no page is entered.
  r.covers_dirty = false;
  const size_t pages = r.dirty_pages.size();
  // Column 5000 is past the 3000 columns, but row 0 still lowers the rectangle's first row from 5
  // to 0.
  r.mark_dirty_rect(5000, 0, 6000, 10);
  EXPECT_EQ(r.dirty_pages.size(), pages);
  EXPECT_TRUE(r.covers_dirty);
  EXPECT_EQ(r.dirty_rect, (CellRect{1000, 0, 99999, 99999}));
}

TEST(TerrainRenderer, SelectionMarksTouchOnlyTheSelectionMap) {
  TerrainRenderer r = clean(flat(2048, 1024));
  // Columns 1020 to 1030 lie on both sides of the border at 1024, hence two entries.
  r.mark_selection_dirty_rect(1020, 0, 1030, 3);
  EXPECT_EQ(r.selection_dirty_pages.size(), 2u);
  EXPECT_TRUE(r.dirty_pages.empty());
  EXPECT_FALSE(r.dirty_rect.has_value());
  EXPECT_FALSE(r.covers_dirty);
}

TEST(TerrainRenderer, MarkAllDirtyClearsResidencyAndDrainsArbitraryPages) {
  TerrainRenderer r = clean(flat(4096, 1024));
  r.residency.frame = 1;
  r.residency.touch(1, 0, r.dirty_pages, r.selection_dirty_pages);
  // Emptied after the touch, which is also given this map, so that the check below sees only what
  // mark_all_dirty does.
  r.selection_dirty_pages.clear();
  const uint64_t gen = r.residency.page_table_generation;
  r.mark_all_dirty();
  EXPECT_TRUE(r.residency.pending.empty());
  EXPECT_EQ(r.residency.page_table_generation, gen + 1);
  EXPECT_EQ(r.dirty_pages.size(), 4u);
  EXPECT_TRUE(r.selection_dirty_pages.empty()) << "the selection map does not change";
  // With nothing pending, the drain still takes two of the four dirty pages, in no promised order;
  // the test only asks that they differ.
  const std::vector<PageKey> keys = TerrainRenderer::drain_keys(r.dirty_pages, r.residency);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_TRUE(TerrainRenderer::drain_keys(DirtyPages{}, r.residency).empty());
}

TEST(TerrainRenderer, DrainKeysTakePendingPagesFirst) {
  TerrainRenderer r = TerrainRenderer::make(flat(8192, 1024));
  r.residency.frame = 1;
  // All eight pages are dirty, but only these two are wanted by a view, so they must be picked
  // ahead of the other six. Their order between themselves is left open.
  r.residency.touch(6, 0, r.dirty_pages, r.selection_dirty_pages);
  r.residency.touch(3, 0, r.dirty_pages, r.selection_dirty_pages);
  const std::vector<PageKey> keys = TerrainRenderer::drain_keys(r.dirty_pages, r.residency);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_TRUE(r.residency.pending.contains(keys[0]) && r.residency.pending.contains(keys[1]));
}

TEST(TerrainRenderer, BeginFrameDropsViewsButTheSnapshotAndForgetViewDropsOne) {
  TerrainRenderer r = TerrainRenderer::make(flat(64, 64));
  {
    std::lock_guard lock(r.shared->mutex);
    r.shared->shared.views[kViewColorMap] = ViewFrame{};
    r.shared->shared.views[kViewSnapshot] = ViewFrame{};
  }
  r.forget_view(kViewMap);  // no frame: nothing happens
  r.forget_view(kViewColorMap);
  {
    std::lock_guard lock(r.shared->mutex);
    EXPECT_EQ(r.shared->shared.views.size(), 1u);
    EXPECT_TRUE(r.shared->shared.views.contains(kViewSnapshot));
  }
  // The counter is compared with its value before begin_frame, so the test does not depend on
  // where it starts.
  const uint64_t frame = r.residency.frame;
  {
    std::lock_guard lock(r.shared->mutex);
    r.shared->shared.views[kViewMap] = ViewFrame{};
  }
  r.begin_frame();
  EXPECT_EQ(r.residency.frame, frame + 1);
  {
    std::lock_guard lock(r.shared->mutex);
    EXPECT_EQ(r.shared->shared.views.size(), 1u) << "a picture drawn over several frames keeps its frame";
    EXPECT_TRUE(r.shared->shared.views.contains(kViewSnapshot));
  }
  // The snapshot outlives begin_frame, so only an explicit call removes it.
  r.forget_view(kViewSnapshot);
  std::lock_guard lock(r.shared->mutex);
  EXPECT_TRUE(r.shared->shared.views.empty());
}

TEST(TerrainRenderer, ResetDropsQueuedUploadsAndCopiesThePageTable) {
  test::TempDir dir;  // the setter logs
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  // Must come before make, which sizes the slots: 5000 columns are five pages, and the cap leaves
  // three slots.
  terrain3d::set_slot_cap(3);
  TerrainRenderer r = TerrainRenderer::make(flat(5000, 1024));
  EXPECT_EQ(r.residency.slots.size(), 3u);
  {
    std::lock_guard lock(r.shared->mutex);
    // A queued upload belongs to the old map's pages; after a reset it would write them into the
    // new one.
    r.shared->shared.uploads.push_back(terrain3d::Upload{});
  }
  r.reset(flat(1024, 1024));
  EXPECT_EQ(r.generation, 2u);
  EXPECT_EQ(r.residency.slots.size(), 1u) << "a single page gets one slot";
  std::lock_guard lock(r.shared->mutex);
  EXPECT_TRUE(r.shared->shared.uploads.empty());
  EXPECT_EQ(r.shared->shared.generation, 2u);
  EXPECT_EQ(r.shared->shared.pages_x, 1u);
  // The cap is global and changing it raises the reset flag, so the flag is lowered after the cap
  // is restored.
  terrain3d::set_slot_cap(terrain3d::kUnlimitedSlots);
  terrain3d::RESET_PENDING = false;
}

class Setters : public ::testing::Test {
 protected:
  // Gives each test the same start, a cap of 64 and no drop. The setters may raise the flag and
  // write to the log, so both are cleared after them.
  void SetUp() override {
    terrain3d::set_slot_cap(64);
    terrain3d::set_coarse_drop(0);
    terrain3d::RESET_PENDING = false;
    std::filesystem::remove(dir_ / "Quarrend" / "app.log");  // the lines of the resets above
  }
  // Runs before the members are destroyed, so what these setters log still goes to the temporary
  // directory.
  void TearDown() override {
    terrain3d::set_slot_cap(terrain3d::kUnlimitedSlots);
    terrain3d::set_coarse_drop(0);
    terrain3d::RESET_PENDING = false;
  }
  std::string log_text() const { return test::read_file(dir_ / "Quarrend" / "app.log"); }

  // Must be declared before xdg_, whose initialiser reads its path; members are built in order of
  // declaration and destroyed in reverse.
  test::TempDir dir_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
};

TEST_F(Setters, SlotCapStoresAtLeastOneAndLogsChangesOnly) {
  terrain3d::set_slot_cap(0);
  EXPECT_EQ(terrain3d::slot_cap(), 1u);
  // exchange reads the flag and lowers it, so the next check sees only the calls made after this
  // one.
  EXPECT_TRUE(terrain3d::RESET_PENDING.exchange(false));
  terrain3d::set_slot_cap(500);
  EXPECT_EQ(terrain3d::slot_cap(), 500u);
  terrain3d::set_slot_cap(500);
  // Raised by the change from 1 to 500; the repeated 500 adds nothing.
  EXPECT_TRUE(terrain3d::RESET_PENDING.exchange(false));
  const std::string log = log_text();
  EXPECT_NE(log.find("] [terrain] plafond de slots fins : 1\n"), std::string::npos) << log;
  // The stored cap is 500, yet its log line reads 64; slot_cap() and the log are not the same
  // number.
  EXPECT_NE(log.find("] [terrain] plafond de slots fins : 64\n"), std::string::npos) << log;
  size_t lines = 0;
  for (size_t at = log.find("plafond"); at != std::string::npos; at = log.find("plafond", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << "the same value twice logs once";
  terrain3d::set_slot_cap(500);
  EXPECT_FALSE(terrain3d::RESET_PENDING.load());
}

TEST_F(Setters, CoarseDropStoresAtMostTwoAndLogsTheCoarseSide) {
  // Stored as 2, logged as a side of 32; a drop of 1 logs 64, so one more drop halves the side.
  terrain3d::set_coarse_drop(7);
  EXPECT_EQ(terrain3d::coarse_drop(), 2u);
  EXPECT_TRUE(terrain3d::RESET_PENDING.load());
  terrain3d::set_coarse_drop(1);
  const std::string log = log_text();
  EXPECT_NE(log.find("] [terrain] pyramide coarse : 32\xC2\xB2\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] [terrain] pyramide coarse : 64\xC2\xB2\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace quarrend::render

namespace quarrend::render {
namespace {

TEST(TerrainRenderer, PagesNotUploadedSinceTheResetAreShownAsUnloadedUntilTheirDrain) {
  const core::TerrainProject p = flat(4096, 1024);
  TerrainRenderer r = TerrainRenderer::make(p);
  // Even with no time left a call drains two pages, so the map always progresses and the counts
  // below are exact.
  r.drain_budget = std::chrono::nanoseconds{0};  // the fewest pages a call
  // Returns a copy taken under the lock, so the comparisons run without holding it.
  auto shown = [&] {
    std::lock_guard lock(r.shared->mutex);
    return r.shared->shared.page_table;
  };
  EXPECT_EQ(shown(), std::vector<uint32_t>(4, terrain3d::PAGE_UNLOADED)) << "fresh textures hold no page";
  const uint64_t gen = r.residency.page_table_generation;
  MapFrameRequest req;
  req.view_proj = math::identity();
  req.lod_2d = 5.0f;  // coarse only: no fine slot is claimed
  (void)r.prepare_map(p, req);
  EXPECT_GT(r.residency.page_table_generation, gen) << "the shown table changed";
  const std::vector<uint32_t> table = shown();
  for (uint32_t i = 0; i < 4; ++i) {
    // A page still in dirty_pages has no content in the textures yet. A drained one is absent
    // rather than unloaded: it has coarse data but no fine slot.
    const bool owed = r.dirty_pages.contains(PageKey{i, 0});
    EXPECT_EQ(table[i], owed ? terrain3d::PAGE_UNLOADED : terrain3d::PAGE_ABSENT) << i;
  }
  EXPECT_EQ(r.dirty_pages.size(), 2u) << "two pages a call";
  // Whole-map changes keep what the textures hold: the map as it was a moment ago.
  while (!r.dirty_pages.empty()) (void)r.prepare_map(p, req);
  // This marks four pages and the next call drains two. The two still owed stay absent, because
  // their older content is still in the textures and can be shown.
  r.mark_all_dirty();
  (void)r.prepare_map(p, req);
  EXPECT_EQ(shown(), std::vector<uint32_t>(4, terrain3d::PAGE_ABSENT));
  r.reset(p);
  EXPECT_EQ(shown(), std::vector<uint32_t>(4, terrain3d::PAGE_UNLOADED)) << "a reset makes the textures afresh";
}

}  // namespace
}  // namespace quarrend::render
