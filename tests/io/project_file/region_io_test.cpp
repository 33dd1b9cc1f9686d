/*
 * Drives a tile store with room for one resident tile over a saved two-region project, so each
 * switch of tile goes through the file. Data runs from a saved ramp through faulted tiles, is
 * edited in memory, and returns to disk on eviction. A fresh load then checks the edits and the
 * file's recorded end.
 */
#include "io/project_file/region_io.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/store/dense_planes.hpp"
#include "core/store/tile_store.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io {
namespace {

namespace fs = std::filesystem;
using test::HasMessage;
using test::IsOk;

TEST(RegionIo, AStoreOverAProjectFileFaultsTilesInAndWritesThemBack) {
  test::TempDir dir;
  const fs::path path = dir / "p.quarrend";
  core::TerrainProject p = core::TerrainProject::new_flat(1024, 300).value();
  for (uint64_t i = 0; i < 1024 * 300; ++i) p.set_height_at(i, 50.0f + static_cast<float>(i % 1024) * 0.01f);
  ASSERT_THAT(save_project_atomic_with_progress(path, p, nullptr, std::nullopt), IsOk());
  const uint64_t before = fs::file_size(path);

  {
    Result<std::shared_ptr<QuarrendRegionIo>> io = QuarrendRegionIo::open(path);
    ASSERT_THAT(io, IsOk());
    Result<std::vector<Bytes>> blobs = (*io)->read_region_blobs(1);
    ASSERT_THAT(blobs, IsOk());
    EXPECT_EQ(blobs->size(), kPlanesPerRegion);
    // One resident tile: touching the other tile evicts and writes back the first.
    auto store = core::TileStore::with_backing(1024, 300, core::Backing::project(QuarrendRegionIo::hooks(*io)),
                                               core::TileStore::kTileBytes, false);
    // Tile 1 starts at x = 512, so its heights[3] is map cell 515 in row 0.
    Result<float> faulted = store->with_tile_read(1, 0, [](const core::Tile& t) { return t.heights[3]; });
    ASSERT_THAT(faulted, IsOk());
    EXPECT_FLOAT_EQ(*faulted, 50.0f + 515 * 0.01f);
    // A small change fits its slot's room; noisy heights outgrow it and are appended.
    ASSERT_THAT(store->with_tile_write(0, 0, [](core::Tile& t) { t.heights[5] = 123.0f; }), IsOk());
    ASSERT_THAT(store->with_tile_write(1, 0,
                                       [](core::Tile& t) {
                                         uint32_t s = 1;
                                         for (float& h : t.heights) {
                                           // Unsigned arithmetic wraps, so the sequence is
                                           // repeatable; the shift leaves 24 bits, which a float
                                           // holds exactly before scaling.
                                           s = s * 1664525u + 1013904223u;
                                           h = static_cast<float>(s >> 8) * 1e-3f;
                                         }
                                       }),
                IsOk());
    // Going back to tile 0 evicts the noisy tile 1, forcing its write-back while failures can
    // still be seen here.
    ASSERT_THAT(store->with_tile_read(0, 0, [](const core::Tile& t) { return t.heights[5]; }), IsOk());
    EXPECT_EQ(store->load_failures(), 0u);
    EXPECT_THAT(QuarrendRegionIo::open(dir / "missing.quarrend"), HasMessage("opening "));
    // 1024 x 300 cells make regions 0 and 1 only.
    EXPECT_FALSE((*io)->read_region_blobs(2));
  }
  EXPECT_GT(fs::file_size(path), before);
  // The store and its handle went out of scope above, so this load sees only what reached the
  // file.
  Result<LoadedProject> reopened = load_project(path, nullptr);
  ASSERT_THAT(reopened, IsOk());
  EXPECT_EQ(reopened->project.height_at(5), 123.0f);
  // Repeats the generator's first step for tile 1's heights[0], map cell 512: 1015568748 >> 8 is
  // 3967065, giving about 3967.065.
  uint32_t s = 1;
  s = s * 1664525u + 1013904223u;
  EXPECT_EQ(reopened->project.height_at(512), static_cast<float>(s >> 8) * 1e-3f);
  EXPECT_EQ(reopened->index.eof, fs::file_size(path));
}

}  // namespace
}  // namespace quarrend::io
