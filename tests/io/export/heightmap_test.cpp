#include "io/export/heightmap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/platform/file.hpp"
#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"
#include "core/store/tile.hpp"
#include "io/image/decode.hpp"
#include "io/image/png_parallel.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::heightmap {
namespace {

using test::HasMessage;
using test::IsOk;

core::TerrainProject flat(uint64_t w, uint64_t d, float height) {
  Result<core::TerrainProject> p = core::TerrainProject::new_flat(w, d);
  EXPECT_TRUE(p.has_value());
  core::TerrainProject project = std::move(*p);
  for (uint64_t i = 0; i < w * d; ++i) project.set_height_at(i, height);
  return project;
}

std::vector<uint16_t> grey(const core::TerrainProject& project, HeightmapOptions options) {
  Result<HeightmapSamples> s = project_heightmap_samples(project, options);
  EXPECT_THAT(s, IsOk());
  return s ? s->image.pixels : std::vector<uint16_t>{};
}

TEST(ProjectHeightmap, FlatProjectMapsItsPlaceBetweenTheBoundsOrZeroWhenNormalized) {
  core::TerrainProject p = flat(3, 2, 128.0f);  // bounds -64..320: exactly half way
  EXPECT_EQ(grey(p, {}), std::vector<uint16_t>(6, 32768));
  Result<HeightmapSamples> norm = project_heightmap_samples(p, {.normalize = true});
  ASSERT_THAT(norm, IsOk());
  EXPECT_EQ(norm->image.pixels, std::vector<uint16_t>(6, 0));
  EXPECT_EQ(norm->lo, 128.0f);
  EXPECT_EQ(norm->hi, 128.0f);
}

TEST(ProjectHeightmap, BoundsMapToTheEndsAndHeightsBeyondThemClamp) {
  core::TerrainProject p = flat(4, 1, 0.0f);
  p.set_height_at(0, -64.0f);
  p.set_height_at(1, 320.0f);
  p.set_height_at(2, -500.0f);
  p.set_height_at(3, 1000.0f);
  EXPECT_EQ(grey(p, {}), (std::vector<uint16_t>{0, 65535, 0, 65535}));
}

TEST(ProjectHeightmap, NormalizeSpansTheLowestAndHighestCellAndReportsThem) {
  core::TerrainProject p = flat(3, 1, 10.0f);
  p.set_height_at(0, 5.5f);
  p.set_height_at(2, 20.0f);
  p.set_height_at(1, std::numeric_limits<float>::quiet_NaN());  // skipped by the range
  Result<HeightmapSamples> s = project_heightmap_samples(p, {.normalize = true});
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->lo, 5.5f);
  EXPECT_EQ(s->hi, 20.0f);
  EXPECT_EQ(s->image.pixels[0], 0);
  EXPECT_EQ(s->image.pixels[2], 65535);
}

TEST(ProjectHeightmap, RowsRunSouthFromTheNorthernEdge) {
  core::TerrainProject p = flat(2, 3, -64.0f);
  p.set_height_at(1 + 2 * 2, 320.0f);  // cell (1, 2)
  const std::vector<uint16_t> g = grey(p, {});
  EXPECT_EQ(g[1 + 2 * 2], 65535);
  EXPECT_EQ(std::count(g.begin(), g.end(), 0), 5);
}

// Sea level 62, bounds -64..320.
TEST(ProjectHeightmap, WaterAsElevationFollowsTheLocalWaterRule) {
  struct Case {
    float terrain;
    int16_t water;
    float expected;
  };
  const Case cases[] = {
      {50.0f, core::kNoLocalWater, 62.0f},  // under the sea
      {80.0f, core::kNoLocalWater, 80.0f},  // above the sea
      {50.0f, 70, 70.0f},                   // local water above the sea
      {30.0f, 40, 62.0f},                   // local water below the sea: the sea wins
      {30.0f, -20062, 30.0f},               // drained at 62 (not below the sea): its terrain
      {30.0f, -20100, 30.0f},               // drained at 100, above the sea: dry
      {30.0f, -20000 + 70, 62.0f},          // drained mark -70 below the sea: the sea
      {-10.0f, -5, -5.0f},                  // a non-positive level other than the marks
  };
  core::TerrainProject p = flat(std::size(cases), 1, 0.0f);
  for (size_t i = 0; i < std::size(cases); ++i) {
    p.set_height_at(i, cases[i].terrain);
    p.set_tile_water_at(i, cases[i].water);
  }
  Result<HeightmapSamples> s = project_heightmap_samples(p, {.water_as_elevation = true, .normalize = false});
  ASSERT_THAT(s, IsOk());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const float back = -64.0f + 384.0f * static_cast<float>(s->image.pixels[i]) / 65535.0f;
    EXPECT_NEAR(back, cases[i].expected, 0.01f) << "case " << i;
  }
}

TEST(ProjectHeightmap, NormalizeWithWaterIncludesTheWaterSurfaces) {
  core::TerrainProject p = flat(2, 1, 10.0f);
  p.set_tile_water_at(1, 90);
  Result<HeightmapSamples> s = project_heightmap_samples(p, {.water_as_elevation = true, .normalize = true});
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->lo, 62.0f);  // the sea covers the cell at 10
  EXPECT_EQ(s->hi, 90.0f);
}

TEST(ProjectHeightmap, AProjectWithoutCellsIsRefused) {
  core::TerrainProject p = flat(1, 1, 0.0f);
  p.width = 0;
  EXPECT_THAT(encode_project_heightmap(p, {}), HasMessage("project is empty"));
}

TEST(ProjectHeightmap, AMapWhoseSamplesExceedTheMemoryLeftIsRefusedBeforeAllocating) {
  const core::TerrainProject p = flat(5, 3, 0.0f);
  EXPECT_THAT(project_heightmap_samples(p, {}, 15 * kBytesPerCell), IsOk());
  EXPECT_THAT(encode_project_heightmap(p, {}, 15 * kBytesPerCell - 1),
              HasMessage("heightmap of 5 x 3 cells needs 90 bytes, more than the 89 available"));
  // A 65536² map asks 24 GiB, more than this limit of 1 GiB (and more than a 3 GiB memory group).
  core::TerrainProject big = flat(1, 1, 0.0f);
  big.width = 65536;
  big.depth = 65536;
  EXPECT_THAT(project_heightmap_samples(big, {}, uint64_t{1} << 30), HasMessage("more than the"));
}

TEST(ProjectHeightmap, EncodesASixteenBitGreyPngThatDecodesToTheSamples) {
  core::TerrainProject p = flat(5, 3, 0.0f);
  for (uint64_t i = 0; i < 15; ++i) p.set_height_at(i, -64.0f + 20.0f * static_cast<float>(i));
  Result<EncodedHeightmap> e = encode_project_heightmap(p, {});
  ASSERT_THAT(e, IsOk());
  EXPECT_EQ(e->lo, -64.0f);
  EXPECT_EQ(e->hi, 320.0f);
  Result<core::image::Grey16Image> back = image::decode_grey16(e->png);
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(back->width, 5u);
  EXPECT_EQ(back->height, 3u);
  EXPECT_EQ(back->pixels, grey(p, {}));
}

// ---- written in bands ----

// Heights that fill every grey value (fractions, a few beyond the bounds, a NaN) and local water
// of every kind the water rule tells apart, the same for the same sides.
core::TerrainProject varied(uint64_t w, uint64_t d) {
  core::TerrainProject p = flat(w, d, 0.0f);
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const uint64_t i = x + z * w;
      const uint64_t hash = (i * 2654435761u) >> 7;
      p.set_height_at(i, -80.0f + static_cast<float>(hash % 420000) / 1000.0f + static_cast<float>(x % 97));
      const int16_t kinds[] = {core::kNoLocalWater, 90, 40, -20062, -20100, -19930, -5};
      p.set_tile_water_at(i, kinds[hash % std::size(kinds)]);
    }
  }
  p.set_height_at(w * d / 2, std::numeric_limits<float>::quiet_NaN());
  return p;
}

Bytes file_bytes(const std::filesystem::path& path) {
  Result<Bytes> bytes = core::read_whole_file(path, uint64_t{1} << 30);
  EXPECT_THAT(bytes, IsOk());
  return bytes ? std::move(*bytes) : Bytes{};
}

// The file is the in-memory encoding's bytes for every option, whatever the band, on maps whose
// picture libpng encodes and on ones the encoder cuts into bands, dense or paged.
TEST(ProjectHeightmapFile, IsTheInMemoryEncodingWhateverTheBand) {
  // Bands of 7 rows cut the small map into several; bands of 300 rows cut the encoder's bands
  // (349 rows of 1500 samples) and the tiles (512 rows); 0 is the band the export picks.
  struct Map {
    uint64_t w, d;
    bool paged;
    std::vector<uint64_t> bands;
  };
  // 1500 × 1450 samples are 4.1 MiB, past the banded encoding's threshold; the paged one spans
  // 3 × 3 tiles.
  static_assert(1500 * 1450 * 2 >= image::detail::kParallelPngBytes);
  const Map maps[] = {{37, 23, false, {7, 0}}, {1500, 1450, false, {300, 0}}, {1500, 1450, true, {300, 0}}};
  const HeightmapOptions options[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  test::TempDir tmp;
  for (const Map& m : maps) {
    core::TerrainProject p = varied(m.w, m.d);
    if (m.paged) ASSERT_EQ(p.maybe_enable_paging(core::Tile::kPlaneBytes * 2), std::nullopt);
    ASSERT_EQ(p.is_paged(), m.paged);
    for (const HeightmapOptions& o : options) {
      Result<EncodedHeightmap> whole = encode_project_heightmap(p, o);
      ASSERT_THAT(whole, IsOk());
      for (const uint64_t band : m.bands) {
        const std::string what = std::to_string(m.w) + "x" + std::to_string(m.d) + (m.paged ? " paged" : "") +
                                 " water " + std::to_string(o.water_as_elevation) + " normalize " +
                                 std::to_string(o.normalize) + " band " + std::to_string(band);
        const std::filesystem::path path = tmp / "h.png";
        Result<HeightmapRange> written = write_project_heightmap(p, o, path, {.band_rows = band});
        ASSERT_THAT(written, IsOk()) << what;
        EXPECT_EQ(written->lo, whole->lo) << what;
        EXPECT_EQ(written->hi, whole->hi) << what;
        EXPECT_TRUE(file_bytes(path) == whole->png) << what;
      }
    }
  }
}

// 1024² samples take 6 MiB in memory; a band of them a small part of that.
TEST(ProjectHeightmapFile, CountsABandAgainstTheMemoryLeftNotThePicture) {
  const core::TerrainProject p = varied(1024, 1024);
  const uint64_t budget = uint64_t{3} << 20;
  EXPECT_THAT(encode_project_heightmap(p, {}, budget), HasMessage("more than the 3145728 available"));
  test::TempDir tmp;
  Result<HeightmapRange> banded = write_project_heightmap(p, {}, tmp / "a.png", {.max_bytes = budget, .band_rows = 64});
  ASSERT_THAT(banded, IsOk());
  // The band the export picks fits the same memory.
  EXPECT_GT(heightmap_band_rows(p, budget), 0u);
  EXPECT_LE(heightmap_band_bytes(1024, 1024, heightmap_band_rows(p, budget)), budget);
  ASSERT_THAT(write_project_heightmap(p, {}, tmp / "b.png", {.max_bytes = budget}), IsOk());
  Result<EncodedHeightmap> whole = encode_project_heightmap(p, {});
  ASSERT_THAT(whole, IsOk());
  EXPECT_TRUE(file_bytes(tmp / "a.png") == whole->png);
  EXPECT_TRUE(file_bytes(tmp / "b.png") == whole->png);
  // A 65536² map's band fits where its 24 GiB picture never would.
  core::TerrainProject big = flat(1, 1, 0.0f);
  big.width = 65536;
  big.depth = 65536;
  EXPECT_LE(heightmap_band_bytes(65536, 65536, heightmap_band_rows(big, uint64_t{1} << 30)), uint64_t{1} << 30);
}

// Refused before the file is begun: what was at the target stays, and nothing is left beside it.
TEST(ProjectHeightmapFile, ARefusalLeavesTheTargetAsItWas) {
  const core::TerrainProject p = flat(5, 3, 0.0f);
  test::TempDir tmp;
  const std::filesystem::path path = tmp / "h.png";
  ASSERT_THAT(core::write_file_atomic(path, Bytes{'o', 'l', 'd'}), IsOk());
  bool told = false;
  const HeightmapWriteSettings tight{.max_bytes = 40, .on_range = [&](const HeightmapRange&) { told = true; }};
  EXPECT_THAT(write_project_heightmap(p, {}, path, tight),
              HasMessage("heightmap of 5 x 3 cells needs " + std::to_string(heightmap_band_bytes(5, 3, 1)) +
                         " bytes, more than the 40 available"));
  EXPECT_FALSE(told);
  core::TerrainProject empty = flat(1, 1, 0.0f);
  empty.width = 0;
  EXPECT_THAT(write_project_heightmap(empty, {}, path), HasMessage("project is empty"));
  EXPECT_EQ(file_bytes(path), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), std::filesystem::directory_iterator{}), 1);
}

// The range is told before the file is begun, so a caller can report it before a write failure;
// a write that fails (here the target is a folder) leaves the folder and no temporary file.
TEST(ProjectHeightmapFile, TellsTheRangeBeforeWritingAndAFailedWriteLeavesNothing) {
  core::TerrainProject p = flat(4, 2, 10.0f);
  p.set_height_at(3, 30.0f);
  test::TempDir tmp;
  std::vector<HeightmapRange> told;
  const HeightmapWriteSettings tell{.on_range = [&](const HeightmapRange& r) { told.push_back(r); }};
  EXPECT_FALSE(write_project_heightmap(p, {.normalize = true}, tmp / "missing" / "h.png", tell).has_value());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].lo, 10.0f);
  EXPECT_EQ(told[0].hi, 30.0f);
  std::filesystem::create_directory(tmp / "folder");
  EXPECT_FALSE(write_project_heightmap(p, {}, tmp / "folder", tell).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "folder"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), std::filesystem::directory_iterator{}), 1);
  EXPECT_FALSE(std::filesystem::exists(tmp / "missing"));
}

}  // namespace
}  // namespace quarrend::io::heightmap
