#include "io/export/heightmap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/project/water_level.hpp"
#include "io/image/decode.hpp"
#include "support/result_matchers.hpp"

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

}  // namespace
}  // namespace quarrend::io::heightmap
