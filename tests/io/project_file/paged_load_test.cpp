#include "io/project_file/paged_load.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/layers/combined.hpp"
#include "core/project/paging.hpp"
#include "core/store/dense_planes.hpp"
#include "core/store/layer_inst.hpp"
#include "core/store/tile_store.hpp"
#include "io/project_file/incremental_save.hpp"
#include "io/project_file/project_save.hpp"
#include "support/project_compare.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io {
namespace {

namespace fs = std::filesystem;
using test::HasMessage;
using test::IsOk;

// Three tiles' worth: a 3000 × 2000 map (24 tiles) must page.
constexpr uint64_t kSmallBudget = 3 * core::TileStore::kTileBytes;

core::TerrainProject varied(uint64_t w, uint64_t d) {
  core::TerrainProject p = core::TerrainProject::new_flat(w, d).value();
  core::DensePlanes& planes = *p.planes.dense();
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const uint64_t i = z * w + x;
      planes.heights[i] = 40.0f + 30.0f * std::sin(static_cast<float>(x) * 0.01f) + static_cast<float>(z % 13);
      planes.surface[i] = static_cast<uint8_t>((x / 5 + z / 3) % 4);
      planes.fluid[i] = static_cast<uint8_t>((x + z) % 2);
    }
  }
  return p;
}

// The paged project with dense planes, for comparing cell by cell.
core::TerrainProject densified(core::TerrainProject p) {
  p.planes = p.planes.clone().value();
  return p;
}

TEST(PagedLoad, ALargeMapOpensPagedEqualToTheDenseOpenAndSavesItsEditsIncrementally) {
  test::TempDir dir;
  const fs::path path = dir / "big.quarrend";
  core::TerrainProject original = varied(3000, 2000);
  ASSERT_THAT(save_project_atomic_with_progress(path, original, nullptr, std::nullopt), IsOk());

  Result<LoadedProject> dense = load_project(path, nullptr);
  ASSERT_THAT(dense, IsOk());
  Progress progress;
  Result<LoadedProject> paged = load_project_paged(path, &progress, kSmallBudget);
  ASSERT_THAT(paged, IsOk());
  ASSERT_TRUE(paged->project.planes.is_paged());
  EXPECT_EQ(progress.done.load(), progress.total.load());
  EXPECT_EQ(progress.total.load(), 1 + 24 * kPlanesPerRegion);
  EXPECT_EQ(paged->index, dense->index);
  test::expect_same_project(densified(std::move(paged->project)), dense->project);

  // Edit two regions of a fresh paged open and save incrementally: the file reopens with the edits.
  Result<LoadedProject> edited = load_project_paged(path, nullptr, kSmallBudget);
  ASSERT_THAT(edited, IsOk());
  edited->project.set_height_at(10, 250.0f);                   // region (0, 0)
  edited->project.set_height_at(1999 * 3000 + 2999, -20.0f);   // region (5, 3)
  ASSERT_THAT(save_project_incremental_atomic_with_progress(path, edited->project, nullptr, std::nullopt,
                                                            edited->index, {{0, 0}, {5, 3}}),
              IsOk());
  Result<LoadedProject> reopened = load_project_paged(path, nullptr, kSmallBudget);
  ASSERT_THAT(reopened, IsOk());
  EXPECT_EQ(reopened->project.height_at(10), 250.0f);
  EXPECT_EQ(reopened->project.height_at(1999 * 3000 + 2999), -20.0f);
  test::expect_same_project(densified(std::move(reopened->project)), densified(std::move(edited->project)));
}

// Read in place, the store takes its tiles from the project file itself and shows the same cells;
// once the file is rewritten in place, a tile not yet read fails instead of mixing two saves.
TEST(PagedLoad, InPlaceOpenReadsTheFilesOwnSlotsUntilTheFileChanges) {
  test::TempDir dir;
  const fs::path path = dir / "big.quarrend";
  ASSERT_THAT(save_project_atomic_with_progress(path, varied(3000, 2000), nullptr, std::nullopt), IsOk());
  Result<LoadedProject> dense = load_project(path, nullptr);
  ASSERT_THAT(dense, IsOk());
  Progress progress;
  Result<LoadedProject> in_place = load_project_paged_in_place(path, &progress, kSmallBudget);
  ASSERT_THAT(in_place, IsOk());
  const core::TileStore* store = in_place->project.planes.store();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->backing().scratch_file(), nullptr);
  EXPECT_EQ(progress.done.load(), progress.total.load());
  EXPECT_EQ(in_place->index, dense->index);
  EXPECT_FALSE(store->folded_min_max().has_value()) << "no plane slot is read by the load";
  // Reading every tile gives the map's height range.
  ASSERT_THAT(in_place->project.planes.clone(), IsOk());
  const auto& heights = dense->project.planes.dense()->heights;
  const auto [lo, hi] = std::minmax_element(heights.begin(), heights.end());
  EXPECT_EQ(store->folded_min_max(), (core::MinMax{*lo, *hi}));
  test::expect_same_project(densified(std::move(in_place->project)), dense->project);

  Result<LoadedProject> opened = load_project_paged_in_place(path, nullptr, kSmallBudget);
  ASSERT_THAT(opened, IsOk());
  const core::TerrainProject& p = opened->project;
  EXPECT_EQ(p.height_at(5), dense->project.height_at(5));
  {
    core::File f = core::File::open(path, core::File::Mode::ReadWrite).value();
    ASSERT_THAT(f.write_at(f.size().value(), Bytes{0}), IsOk());
  }
  const uint64_t far = 1999 * 3000 + 2999;  // region (5, 3), never read
  EXPECT_EQ(p.height_at(far), core::Tile::kBlankHeight);
  EXPECT_EQ(p.paging_faults(), 1u);
  const Result<core::TileHandle> faulted = p.planes.store()->get_or_fault(5, 3);
  EXPECT_THAT(faulted, HasMessage(path.string() + " changed since it was opened; open it again"));
}

// The reader's open pages in place, but through a scratch copy when combined layers will be folded
// into the planes; within the budget it loads whole.
TEST(PagedLoad, TheReadersOpenPagesInPlaceUnlessCombinedLayersWriteThePlanes) {
  test::TempDir dir;
  const fs::path plain = dir / "plain.quarrend";
  const fs::path combined = dir / "combined.quarrend";
  ASSERT_THAT(save_project_atomic_with_progress(plain, varied(3000, 2000), nullptr, std::nullopt), IsOk());
  core::TerrainProject mixed = varied(3000, 2000);
  mixed.combined_layers.push_back(core::CombinedLayer{"Mix", {1, 1, 1}, {core::combined_ref::Material{1}}});
  mixed.stack_grid_mut(core::LayerKind::Combined).add_layer(7, 1, 255);
  ASSERT_THAT(save_project_atomic_with_progress(combined, mixed, nullptr, std::nullopt), IsOk());

  Result<LoadedProject> a = open_project_to_read(plain, nullptr, kSmallBudget);
  ASSERT_THAT(a, IsOk());
  ASSERT_TRUE(a->project.is_paged());
  EXPECT_EQ(a->project.planes.store()->backing().scratch_file(), nullptr);
  Result<LoadedProject> b = open_project_to_read(combined, nullptr, kSmallBudget);
  ASSERT_THAT(b, IsOk());
  ASSERT_TRUE(b->project.is_paged());
  EXPECT_NE(b->project.planes.store()->backing().scratch_file(), nullptr);
  EXPECT_EQ(b->project.stacks[core::index_of(core::LayerKind::Combined)].entries(), 1u);
  Result<LoadedProject> whole = open_project_to_read(plain, nullptr, uint64_t{24} * core::TileStore::kTileBytes);
  ASSERT_THAT(whole, IsOk());
  EXPECT_FALSE(whole->project.is_paged());
}

TEST(PagedLoad, TheBudgetDecidesBetweenDenseAndPaged) {
  test::TempDir dir;
  const fs::path path = dir / "p.quarrend";
  ASSERT_THAT(save_project_atomic_with_progress(path, varied(600, 100), nullptr, std::nullopt), IsOk());
  // Two regions: an estimate of 2 × 512 × 512 × 9 bytes.
  EXPECT_EQ(dense_estimate(path), uint64_t{2} * 512 * 512 * 9);
  EXPECT_EQ(core::paging_budget_for(std::nullopt), core::kGiB * 2);
  Result<LoadedProject> opened = open_project_within(path, nullptr, std::nullopt);
  ASSERT_THAT(opened, IsOk());
  EXPECT_FALSE(opened->project.planes.is_paged());
  // A broken header takes the dense way, which reports it.
  test::write_file(dir / "bad.quarrend", "QRNPROX");
  EXPECT_THAT(open_project_within(dir / "bad.quarrend", nullptr, std::nullopt), HasMessage("file ends at 7, before 64"));
}

// Paged when the planes exceed the paging budget, or the memory there is for them (four fifths
// of the available memory): the paging budget is 1 GiB whenever less than 2 GiB is available, so
// a map below it that memory cannot hold is paged too, under half of what is available.
TEST(PagedLoad, AMapTheDenseLoadCannotHoldIsPagedWithinTheMemoryThereIs) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  const uint64_t map_8192 = uint64_t{8192} * 8192 * 9;  // 576 MiB
  const uint64_t floor = kMinResidentTiles * core::TileStore::kTileBytes;
  struct Case {
    const char* what;
    std::optional<uint64_t> estimate;
    std::optional<core::planes::MemFigures> figures;
    std::optional<uint64_t> budget;
    OpenWay way;
  };
  const Case cases[] = {
      {"unknown memory, within 2 GiB", map_8192, std::nullopt, std::nullopt, {}},
      {"unknown memory, past 2 GiB", 3 * core::kGiB, std::nullopt, std::nullopt, {true, 2 * core::kGiB}},
      {"plenty of memory", map_8192, core::planes::MemFigures{16 * core::kGiB, 8 * core::kGiB}, std::nullopt, {}},
      {"past the budget of plenty", 5 * core::kGiB, core::planes::MemFigures{16 * core::kGiB, 8 * core::kGiB},
       std::nullopt, {true, 4 * core::kGiB}},
      {"within the budget, past the memory: 1.5 GiB limit", map_8192,
       core::planes::MemFigures{1536 * kMiB, 451 * kMiB}, std::nullopt, {true, 451 * kMiB / 2}},
      {"within the budget, past the memory: 1.2 GiB limit", map_8192,
       core::planes::MemFigures{1228 * kMiB, 144 * kMiB}, std::nullopt, {true, 72 * kMiB}},
      {"next to no memory left: a few tiles", map_8192, core::planes::MemFigures{1228 * kMiB, 4 * kMiB},
       std::nullopt, {true, floor}},
      {"a given budget", 9 * core::TileStore::kTileBytes, core::planes::MemFigures{16 * core::kGiB, 8 * core::kGiB},
       3 * core::TileStore::kTileBytes, {true, 3 * core::TileStore::kTileBytes}},
      {"an unreadable header loads densely (which reports it)", std::nullopt,
       core::planes::MemFigures{1228 * kMiB, 4 * kMiB}, std::nullopt, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(choose_open_way(c.estimate, c.figures, c.budget), c.way) << c.what;
}

// The window's open of a map within the paging budget but past the memory there is: paged, its
// cells as the file holds them.
TEST(PagedLoad, TheOpenPagesAMapTheMemoryCannotHoldWhole) {
  test::TempDir dir;
  const fs::path path = dir / "p.quarrend";
  ASSERT_THAT(save_project_atomic_with_progress(path, varied(1100, 600), nullptr, std::nullopt), IsOk());
  // 1 GiB of paging budget, 10 MiB available: the 6 regions' 13.5 MiB do not fit its four fifths.
  const core::planes::MemFigures small{uint64_t{1} << 30, uint64_t{10} << 20};
  Progress progress;
  Result<LoadedProject> opened = open_project_within(path, &progress, small);
  ASSERT_THAT(opened, IsOk());
  ASSERT_TRUE(opened->project.is_paged());
  EXPECT_EQ(opened->project.planes.store()->budget(), kMinResidentTiles * core::TileStore::kTileBytes);
  EXPECT_EQ(progress.done.load(), progress.total.load());
  test::expect_same_project(densified(std::move(opened->project)), load_project(path, nullptr).value().project);
}

// Regions the file holds blank (their slots a blank region's own encoding, or empty) are read as
// the store's shared blank, whichever way the store pages, and never loaded; a region with one
// painted plane is loaded as before. A write to a blank region faults it in as usual.
TEST(PagedLoad, RegionsTheFileHoldsBlankReadAsTheSharedBlank) {
  test::TempDir dir;
  const fs::path path = dir / "p.quarrend";
  // 3 × 2 regions of four extents: region 1 has painted heights, region 3 a painted surface only.
  core::TerrainProject p = core::TerrainProject::new_flat(1100, 600).value();
  for (uint64_t z = 0; z < 512; ++z) {
    for (uint64_t x = 512; x < 1024; ++x) p.set_height_at(z * 1100 + x, 70.0f + static_cast<float>(x % 7));
  }
  for (uint64_t z = 512; z < 600; ++z) {
    for (uint64_t x = 0; x < 512; ++x) p.set_surface_at(z * 1100 + x, static_cast<uint8_t>(1 + x % 2));
  }
  ASSERT_THAT(save_project_atomic_with_progress(path, p, nullptr, std::nullopt), IsOk());
  // Region 5 loses its height slot, which then reads blank too.
  {
    core::File f = core::File::open(path, core::File::Mode::ReadWrite).value();
    const ProjectHeader header = read_header(f).value();
    FileIndex index = read_file_index(f, header).value().index;
    index.regions[5 * kPlanesPerRegion].len = 0;
    ASSERT_THAT(f.write_at(header.index_offset, encode_file_index(index)), IsOk());
  }
  const Result<LoadedProject> dense = load_project(path, nullptr);
  ASSERT_THAT(dense, IsOk());
  const bool blank[] = {true, false, true, false, true, true};
  struct Way {
    const char* what;
    Result<LoadedProject> (*open)(const fs::path&, Progress*, uint64_t);
  };
  for (const Way& way : {Way{"scratch", load_project_paged}, Way{"in place", load_project_paged_in_place}}) {
    SCOPED_TRACE(way.what);
    Result<LoadedProject> paged = way.open(path, nullptr, kSmallBudget);
    ASSERT_THAT(paged, IsOk());
    core::TileStore& store = *paged->project.planes.store();
    ASSERT_EQ(store.tile_count(), 6u);
    for (uint64_t t = 0; t < 6; ++t) EXPECT_EQ(store.reads_as_blank(t % 3, t / 3), blank[t]) << "tile " << t;
    // Reading every cell loads the two painted tiles alone.
    Result<core::PlaneStorage> copy = paged->project.planes.clone();
    ASSERT_THAT(copy, IsOk());
    EXPECT_TRUE(*copy->dense() == *dense->project.planes.dense());
    EXPECT_EQ(store.clock(), 2u);
    for (uint64_t t = 0; t < 6; ++t) EXPECT_EQ(store.reads_as_blank(t % 3, t / 3), blank[t]) << "tile " << t;
    EXPECT_EQ(store.folded_min_max(), (core::MinMax{64.0f, 76.0f}));
    EXPECT_EQ(paged->project.paging_faults(), 0u);

    paged->project.set_height_at(599 * 1100 + 1099, 90.0f);  // region 5
    EXPECT_FALSE(store.reads_as_blank(2, 1));
    EXPECT_EQ(paged->project.height_at(599 * 1100 + 1099), 90.0f);
    EXPECT_EQ(paged->project.height_at(598 * 1100 + 1099), 64.0f);
  }
}

TEST(PagedLoad, BlankAndAllNanRegionsGetTheirRanges) {
  test::TempDir dir;
  const fs::path path = dir / "p.quarrend";
  core::TerrainProject p = varied(1024, 512);
  for (uint64_t z = 0; z < 512; ++z) {
    for (uint64_t x = 512; x < 1024; ++x) p.set_height_at(z * 1024 + x, std::numeric_limits<float>::quiet_NaN());
  }
  ASSERT_THAT(save_project_atomic_with_progress(path, p, nullptr, std::nullopt), IsOk());
  // Region (0, 0) loses its height slot.
  {
    core::File f = core::File::open(path, core::File::Mode::ReadWrite).value();
    const ProjectHeader header = read_header(f).value();
    FileIndex index = read_file_index(f, header).value().index;
    index.regions[0].len = 0;
    ASSERT_THAT(f.write_at(header.index_offset, encode_file_index(index)), IsOk());
  }
  Result<LoadedProject> paged = load_project_paged(path, nullptr, kSmallBudget);
  ASSERT_THAT(paged, IsOk());
  const core::TileStore& store = *paged->project.planes.store();
  ASSERT_EQ(store.tile_count(), 2u);
  EXPECT_EQ(store.sidecar(0).min, 64.0f);
  EXPECT_EQ(store.sidecar(0).max, 64.0f);
  EXPECT_EQ(store.sidecar(1).min, std::numeric_limits<float>::max());
  EXPECT_EQ(store.sidecar(1).max, -std::numeric_limits<float>::max());
}

TEST(PagedLoad, LayoutsThePagedLoadCannotTakeAreRefused) {
  test::TempDir dir;
  const fs::path path = dir / "p.quarrend";
  ASSERT_THAT(save_project_atomic_with_progress(path, varied(600, 100), nullptr, std::nullopt), IsOk());
  const std::string good = test::read_file(path);
  auto patched = [&](size_t at, uint32_t v) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  const Case cases[] = {
      {"region size", patched(12, 256), "region size 256 != 512, paged load unsupported"},
      {"planes", patched(24, 10), "slots per region 10 != 11, paged load unsupported"},
      {"grid", patched(16, 3), "region index has"},
  };
  for (const Case& c : cases) {
    test::write_file(dir / "bad.quarrend", c.bytes);
    EXPECT_THAT(load_project_paged(dir / "bad.quarrend", nullptr, kSmallBudget), HasMessage(c.message)) << c.what;
  }
}

}  // namespace
}  // namespace quarrend::io
