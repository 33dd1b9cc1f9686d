/*
 * Checks when a project keeps its cell planes in memory and when it moves them to a tile store
 * backed by a scratch file. A budget is derived from the memory figures and compared with the
 * bytes the planes need; dense or paged, the project must then hold the same cells and height
 * range. Failure is forced by occupying the scratch name that is about to be used, after which the
 * project stays dense and hands back a warning. Tests of that path set TMPDIR first, then take the
 * name, then ask for paging.
 */
#include "core/project/paging.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/project/terrain_project.hpp"
#include "core/store/slot_file.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

using planes::MemFigures;

// Takes the next scratch name of this process in `dir` (the temporary folder), so that the next
// paged store cannot be made.
void take_next_scratch_name(const test::TempDir& dir) {
  // The probe uses up one number of the counter at the end of scratch names, so the next store
  // asks for the number after it. If the probe ends in _7.scratch, the stem runs up to and
  // including the underscore and the blocking file ends in _8.scratch. Making another scratch path
  // between this call and the attempt under test would use up the blocked name.
  const std::string probe = planes::fresh_scratch_path().filename().string();
  const std::string stem = probe.substr(0, probe.rfind('_') + 1);
  const uint64_t next = std::stoull(probe.substr(stem.size())) + 1;
  test::write_file(dir / (stem + std::to_string(next) + ".scratch"), "taken");
}

TEST(PagingBudget, FollowsTheMemoryFiguresButNeverGoesBelowOneGibibyte) {
  struct Case {
    std::optional<MemFigures> figures;
    uint64_t budget;
  };
  // The rows fit half of the smaller figure, raised to 1 GiB where needed, and 2 GiB when there
  // are no figures: 64 and 40 give 20, while 3 and 5/2 give 5/4 and not 3/2.
  const Case cases[] = {
      {std::nullopt, 2 * kGiB},
      {MemFigures{64 * kGiB, 3 * kGiB / 2}, kGiB},
      {MemFigures{64 * kGiB, 40 * kGiB}, 20 * kGiB},
      {MemFigures{64 * kGiB, 3 * kGiB}, 3 * kGiB / 2},
      {MemFigures{3 * kGiB, 5 * kGiB / 2}, 5 * kGiB / 4},
      {MemFigures{3 * kGiB / 2, 3 * kGiB}, kGiB},  // half the total is below 1 GiB: 1 GiB
      {MemFigures{0, 0}, kGiB},
  };
  for (const Case& c : cases) EXPECT_EQ(paging_budget_for(c.figures), c.budget);
  EXPECT_GE(paging_budget(), kGiB);
}

TEST(NewFlatAuto, PagesOnlyAboveTheBudget) {
  // 100 × 100 cells need 90000 bytes.
  EXPECT_FALSE(TerrainProject::new_flat_auto(100, 100, 90000).value().project.is_paged());
  // A cell takes 9 bytes over all planes: 4 for the height, 2 for the water and 1 each for
  // surface, fluid and biome. A need equal to the budget stays dense; one byte less of budget
  // pages.
  EXPECT_TRUE(TerrainProject::new_flat_auto(100, 100, 89999).value().project.is_paged());
  EXPECT_FALSE(TerrainProject::new_flat_auto(64, 64).value().project.is_paged());
}

TEST(NewFlatAuto, APagedProjectIsANewProjectOfBlankCells) {
  const uint64_t budget = 1100 * 600 * 9 - 1;
  TerrainProject p = TerrainProject::new_flat_auto(1100, 600, budget).value().project;
  ASSERT_TRUE(p.is_paged());
  EXPECT_EQ(p.width, 1100u);
  EXPECT_EQ(p.depth, 600u);
  EXPECT_EQ(p.spawn_x, 550u);
  EXPECT_EQ(p.spawn_z, 300u);
  EXPECT_EQ(p.planes.store()->budget(), budget);
  EXPECT_EQ(p.materials.size(), 6u);
  EXPECT_TRUE(p.range_dirty);
  EXPECT_THAT(p.validate(), test::IsOk());
  // Each step of 6007 cells moves on by 5 rows and 507 columns, so about 110 samples reach all six
  // tiles.
  for (uint64_t i = 0; i < 1100 * 600; i += 6007) {
    EXPECT_EQ(p.height_at(i), 64.0f);
    EXPECT_EQ(p.surface_at(i), 0);
    EXPECT_EQ(p.tile_water_at(i), Tile::kNoWater);
    EXPECT_EQ(p.fluid_at(i), 0);
    EXPECT_EQ(p.biome_at(i), 0);
    EXPECT_TRUE(p.stack_at(LayerKind::Object, static_cast<uint32_t>(i)).empty());
  }
  EXPECT_EQ(p.min_max(), (std::pair<int16_t, int16_t>{64, 64}));
}

TEST(NewFlatAuto, BuildsDenseWhenNoScratchFileCanBeMade) {
  test::TempDir dir;
  // The folder is declared before the setting that points to it, so it is destroyed after it.
  test::ScopedEnv tmp("TMPDIR", dir.path().string());
  take_next_scratch_name(dir);
  ::testing::internal::CaptureStderr();
  Result<NewProject> made = TerrainProject::new_flat_auto(100, 100, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the warning is the caller's to log";
  ASSERT_THAT(made, test::IsOk());
  EXPECT_FALSE(made->project.is_paged());
  EXPECT_EQ(made->project.planes.dense()->cells(), 10000u);
  ASSERT_TRUE(made->paging_warning.has_value());
  const std::string& warning = *made->paging_warning;
  EXPECT_EQ(warning.rfind("scratch de pagination impossible (creating scratch ", 0), 0u) << warning;
  EXPECT_TRUE(warning.ends_with(") : creation dense")) << warning;
}

TEST(MaybeEnablePaging, StaysDenseAndSaysWhyWhenNoScratchFileCanBeMade) {
  test::TempDir dir;
  test::ScopedEnv tmp("TMPDIR", dir.path().string());
  take_next_scratch_name(dir);
  TerrainProject p = TerrainProject::new_flat(100, 100).value();
  // A value other than the 64 of a new project shows that the failed attempt left the planes as
  // they were.
  p.set_height_at(7, 3.0f);
  const std::optional<std::string> warning = p.maybe_enable_paging(1);
  ASSERT_TRUE(warning.has_value());
  EXPECT_EQ(warning->rfind("pagination des plans impossible (creating scratch ", 0), 0u) << *warning;
  EXPECT_TRUE(warning->ends_with(") : stockage dense conservé")) << *warning;
  EXPECT_FALSE(p.is_paged());
  EXPECT_EQ(p.height_at(7), 3.0f);
}

TEST(MaybeEnablePaging, LeavesPagedAndSmallProjectsAlone) {
  TerrainProject small = TerrainProject::new_flat(100, 100).value();
  EXPECT_EQ(small.maybe_enable_paging(90000), std::nullopt);
  EXPECT_FALSE(small.is_paged());
  EXPECT_EQ(small.maybe_enable_paging(), std::nullopt);
  EXPECT_FALSE(small.is_paged());

  TerrainProject p = TerrainProject::new_flat_auto(600, 600, 1).value().project;
  TileStore* before = p.planes.store();
  EXPECT_EQ(p.maybe_enable_paging(1), std::nullopt);
  EXPECT_EQ(p.planes.store(), before);
}

TEST(MaybeEnablePaging, KeepsEveryCellAndTheHeightRange) {
  TerrainProject p = TerrainProject::new_flat(1030, 520).value();
  for (uint64_t i = 0; i < 1030 * 520; i += 13) {
    p.set_height_at(i, static_cast<float>(i % 500) - 100.0f);
    p.set_biome_at(i, static_cast<uint8_t>(i));
  }
  // Single-cell writes do not mark the cached range as stale, so without this min_max() would
  // still answer 64 to 64 instead of -100 to 399.
  p.range_dirty = true;
  const auto range = p.min_max();
  Result<TerrainProject> before = p.clone();
  ASSERT_THAT(before, test::IsOk());

  EXPECT_EQ(p.maybe_enable_paging(1), std::nullopt);
  ASSERT_TRUE(p.is_paged());
  EXPECT_EQ(p.planes.store()->resident_count(), 0u);
  EXPECT_EQ(p.min_max(), range);
  // The check above can be answered from the cache; marking it stale forces the range to be worked
  // out again from the paged store.
  p.range_dirty = true;
  EXPECT_EQ(p.min_max(), range) << "the store's ranges are exact";
  Result<TerrainProject> after = p.clone();
  ASSERT_THAT(after, test::IsOk());
  EXPECT_TRUE(*after->planes.dense() == *before->planes.dense());
}

}  // namespace
}  // namespace quarrend::core
