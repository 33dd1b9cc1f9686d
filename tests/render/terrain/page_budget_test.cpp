#include "render/terrain/page_budget.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/project/paging.hpp"
#include "render/gpu/gpu_state_fixture.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/gpu_device.hpp"
#include "support/resident_memory.hpp"
#include "support/result_matchers.hpp"
#include "support/run_process.hpp"
#include "support/small_map.hpp"

namespace quarrend::render::terrain3d {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The bytes the page textures of a plan hold, counted as the device counts them.
uint64_t plan_bytes(uint64_t pages, uint32_t drop, uint64_t slots) {
  return pages * coarse_page_bytes(drop) + 4 * pages + slots * fine_slot_bytes();
}

TEST(PageBudget, ASlotAndAPagePyramidHoldTheTexelsOfEveryChannel) {
  // Levels 0 … 2 of a page, and levels 3 … 10, 5 … 10: 23 bytes a texel.
  EXPECT_EQ(fine_slot_bytes(), (1024u * 1024 + 512 * 512 + 256 * 256) * 23u);
  EXPECT_EQ(coarse_page_bytes(0), 21845u * 23);
  EXPECT_EQ(coarse_page_bytes(2), 1365u * 23);
}

TEST(PageBudget, AGridTakesTheFinestPyramidThatLeavesRoomForItsSlots) {
  struct Case {
    const char* name;
    uint64_t pages, budget;
    uint32_t min_drop;
    uint64_t max_slots;
    std::optional<PagePlan> plan;
  };
  const Case cases[] = {
      {"one page", 1, 256 * kMiB, 0, 64, PagePlan{0, 1, plan_bytes(1, 0, 1)}},
      {"4096² with room for all its pages", 16, 1024 * kMiB, 0, 64, PagePlan{0, 16, plan_bytes(16, 0, 16)}},
      {"4096² in the smallest share", 16, 256 * kMiB, 0, 64, PagePlan{0, 8, plan_bytes(16, 0, 8)}},
      {"the governor's drop stands", 16, 1024 * kMiB, 1, 64, PagePlan{1, 16, plan_bytes(16, 1, 16)}},
      {"the slot cap stands", 16, 1024 * kMiB, 0, 2, PagePlan{0, 2, plan_bytes(16, 0, 2)}},
      {"65536² in a quarter of 5 GiB", 4096, 1280 * kMiB, 0, 64, PagePlan{1, 26, plan_bytes(4096, 1, 26)}},
      {"65536² in the smallest share", 4096, 256 * kMiB, 0, 64, PagePlan{2, 4, plan_bytes(4096, 2, 4)}},
      {"65536² beyond 200 MiB", 4096, 200 * kMiB, 0, 64, std::nullopt},
      {"a grid no budget holds", uint64_t{1} << 50, UINT64_MAX, 0, 64, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PagePlan> plan = plan_pages(c.pages, c.budget, c.min_drop, c.max_slots);
    EXPECT_EQ(plan, c.plan);
    if (plan) {
      EXPECT_LE(plan->bytes, c.budget);
    }
  }
}

TEST(PageBudget, TheShareIsAQuarterOfThePagingBudget) {
  constexpr uint64_t kGiB = core::kGiB;
  using core::planes::MemFigures;
  // Half of what is available pages the planes; a quarter of that holds the textures.
  EXPECT_EQ(page_texture_budget(MemFigures{64 * kGiB, 40 * kGiB}), 5 * kGiB);
  // Below 2 GiB available the paging budget is its floor of 1 GiB.
  EXPECT_EQ(page_texture_budget(MemFigures{1 * kGiB, 500 * kMiB}), 256 * kMiB);
  EXPECT_EQ(page_texture_budget(std::nullopt), core::paging_budget_for(std::nullopt) / 4);
}

TEST(PageBudget, ASizeIsShownOnlyWhereItsPagesFit) {
  constexpr uint64_t kGiB = core::kGiB;
  using core::planes::MemFigures;
  const MemFigures roomy{16 * kGiB, 8 * kGiB}, tight{1 * kGiB, 500 * kMiB};
  struct Case {
    uint64_t width, depth;
    bool roomy, tight;
  };
  const Case cases[] = {
      {65536, 65536, true, true},  // the largest square map fits even the smallest share
      {4096, 4096, true, true},
      // As many cells as the largest map, in one row of 4,194,304 pages: no share holds them.
      {uint64_t{1} << 32, 1, false, false},
      // 8,192 pages (2^32 cells as well): a quarter of 4 GiB holds their coarsest pyramid, 256 MiB
      // does not.
      {uint64_t{1} << 23, 512, true, false},
      {UINT64_MAX, UINT64_MAX, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(view_fits(c.width, c.depth, roomy), c.roomy) << c.width << " x " << c.depth;
    EXPECT_EQ(view_fits(c.width, c.depth, tight), c.tight) << c.width << " x " << c.depth;
  }
}

// ---- the renderer on the software rasteriser -------------------------------------------------------

class PageBudgetGpu : public GpuErrorTest {
 protected:
  PageBudgetGpu() { reset_caps(); }
  ~PageBudgetGpu() override { reset_caps(); }
  static void reset_caps() {
    set_slot_cap(kUnlimitedSlots);
    set_coarse_drop(0);
    RESET_PENDING = false;
  }
};

// The largest map, paged, drawn whole in the map view, then up close at one cell a pixel and in the
// orbit view: the page textures the device holds never pass the renderer's page budget, and the
// process's memory grows by no more than the textures, the resident tiles and the frames.
TEST_F(PageBudgetGpu, A65536MapStaysInsideItsTextureBudget) {
  constexpr uint64_t kSide = 65536, kPages = 64 * 64;
  constexpr uint64_t kBudget = 256 * kMiB, kTileBudget = 64 * kMiB;
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  auto made = core::TerrainProject::new_flat_auto(kSide, kSide, kTileBudget);
  ASSERT_THAT(made, test::IsOk());
  const core::TerrainProject& p = made->project;
  ASSERT_TRUE(p.is_paged());

  TerrainRenderer r = TerrainRenderer::make(p);
  r.page_budget = [] { return kBudget; };
  r.reset(p);
  ASSERT_TRUE(r.plan.has_value());
  EXPECT_EQ(r.plan->coarse_drop, 2u);
  TerrainGpu t = TerrainGpu::make(*device, gpu::TextureFormat::Rgba8Unorm);
  gpu::Queue queue = device->queue();
  const uint64_t base = device->allocated_bytes();
  // What the device, the pipelines and an empty map cost whatever the map's size.
  const test::Resident before = test::resident_memory();
  auto stage = [&](const char* name) {
    std::printf("%s: rss %llu MiB, peak %llu MiB, textures %llu MiB\n", name,
                (unsigned long long)(test::resident_memory().now / kMiB),
                (unsigned long long)(test::resident_memory().peak / kMiB),
                (unsigned long long)((device->allocated_bytes() - base) / kMiB));
  };
  uint64_t most = 0;
  auto pump = [&](uint32_t view) {
    r.pump_gpu(t, *device, queue, view);
    most = std::max(most, device->allocated_bytes() - base);
  };

  // Every page's coarse pyramid streams in through the whole-map view, two pages a round.
  MapFrameRequest whole;
  whole.view = kViewColorMap;
  whole.view_proj = test::whole_map(static_cast<float>(kSide), static_cast<float>(kSide));
  whole.lod_2d = 7.0f;
  int rounds = 0;
  for (bool more = true; more && rounds < 4 * static_cast<int>(kPages); ++rounds) {
    r.begin_frame();
    more = r.prepare_map(p, whole);
    pump(kViewColorMap);
  }
  EXPECT_LT(rounds, 4 * static_cast<int>(kPages)) << "the coarse pyramid streamed in";
  stage("coarse");

  // Up close: 1024 cells across the middle of the map at one cell a pixel want fine slots.
  MapFrameRequest close = whole;
  const float c = kSide / 2.0f;
  close.view_proj = {2 / 1024.0f,         0,    0, 0, 0, 0, 0, 0, 0, -2 / 1024.0f, 0, 0, -1 - c * 2 / 1024.0f,
                     1 + c * 2 / 1024.0f, 0.5f, 1};
  close.lod_2d = 0.0f;
  for (int i = 0; i < 16; ++i) {
    r.begin_frame();
    r.prepare_map(p, close);
    pump(kViewColorMap);
  }
  stage("close");
  EXPECT_FALSE(r.residency.page_table.empty());
  size_t resident_pages = 0;
  for (uint32_t slot : r.residency.page_table) resident_pages += slot != PAGE_ABSENT;
  EXPECT_GT(resident_pages, 0u) << "the pages under the close view took fine slots";

  // The orbit camera over the whole map.
  const Camera3D camera = Camera3D::framing(kSide, kSide, 64.0f);
  for (int i = 0; i < 8; ++i) {
    r.begin_frame();
    FrameRequest orbit;
    orbit.view = kViewOrbit;
    orbit.view_proj = camera.view_proj(1.0f);
    orbit.eye = camera.eye();
    r.prepare(p, orbit);
    pump(kViewOrbit);
  }

  stage("orbit");
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, kBudget) << "page textures and page table against the renderer's page budget";
  const test::Resident after = test::resident_memory();
  // The textures, the resident tiles, and room for the driver's own working memory and the
  // renderer's maps; without the budget the textures alone took gigabytes. Under the address
  // sanitizer the process also holds the freed blocks it keeps aside and their shadow, which no
  // budget of ours governs: there the textures' own count above is the check.
  if (!test::address_sanitizer()) {
    EXPECT_LE(after.peak - before.now, kBudget + kTileBudget + 256 * kMiB)
        << "peak " << after.peak / kMiB << " MiB, before " << before.now / kMiB << " MiB";
  }
  RecordProperty("peak_mib", std::to_string(after.peak / kMiB));
  RecordProperty("textures_mib", std::to_string(most / kMiB));
}

}  // namespace
}  // namespace quarrend::render::terrain3d
