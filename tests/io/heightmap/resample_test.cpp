/*
 * Checks how a decoded heightmap turns into block heights and how those enter a terrain project.
 * Resampling maps grey values linearly onto a height range, smooths coarse grey steps beforehand
 * when they would show, and samples bilinearly if the target has another size. The result then
 * either replaces the project's terrain or is pasted into part of it. The pictures are tiny and
 * mostly have quantum 1, which keeps debanding out of the way so the expected heights can be
 * worked out by hand.
 */
#include "io/heightmap/resample.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "support/result_matchers.hpp"

namespace quarrend::io::heightmap {
namespace {

using test::HasMessage;
using test::IsOk;

// Here lo and hi are the heights of the darkest and the brightest grey, while -64 and 320 are the
// bounds handed on with the result. With resize_project set the output takes the picture's size,
// so each height comes from exactly one sample.
ResampleOptions own_size(int16_t lo, int16_t hi) {
  ResampleOptions o;
  o.pixel_min_height = lo;
  o.pixel_max_height = hi;
  o.min_height = -64;
  o.max_height = 320;
  o.resize_project = true;
  return o;
}

// Columns of one grey level each, 8-bit levels widened: quantum 257, spanning 0..65535.
DecodedHeightmap widened_gradient() {
  std::vector<uint16_t> s(256 * 2);
  // The index modulo 256 is the column, so both rows hold the same ramp.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>((i % 256) * 257);
  return DecodedHeightmap::from_raw(std::move(s), 256, 2, "ramp");
}

TEST(ResampleHeightmap, RefusesAnEmptyRangeAndAnEmptyPicture) {
  const DecodedHeightmap d = DecodedHeightmap::from_raw({0, 100}, 2, 1, "d");
  // Equal ends are refused just like reversed ones, and a null progress pointer is accepted.
  EXPECT_THAT(resample_heightmap(d, own_size(10, 10), nullptr),
              HasMessage("pixel_max_height must be above pixel_min_height"));
  EXPECT_THAT(resample_heightmap(d, own_size(10, 9), nullptr), HasMessage("pixel_max_height"));
  // An empty picture can be built; it is the resampling that refuses it, here with a valid height
  // range so that nothing else can be the cause.
  const DecodedHeightmap empty = DecodedHeightmap::from_raw({}, 0, 0, "e");
  EXPECT_THAT(resample_heightmap(empty, own_size(0, 10), nullptr), HasMessage("heightmap image is empty"));
}

TEST(ResampleHeightmap, MapsTheGreyRangeOntoTheHeights) {
  // Quantum 1 (steps 1, 1, 3998), so nothing is debanded.
  const DecodedHeightmap d = DecodedHeightmap::from_raw({1000, 1001, 1002, 5000}, 4, 1, "d");
  struct Case {
    const char* what;
    DecodedHeightmap picture;
    ResampleOptions options;
    std::vector<float> heights;
  };
  ResampleOptions full = own_size(-10, 100);
  full.full_range = true;
  const DecodedHeightmap extremes = DecodedHeightmap::from_raw({0, 65535, 1, 2}, 4, 1, "x");
  // In the first case the greys span 5000 - 1000 = 4000 and the heights 80 blocks, so grey 1001
  // lands at -10 + 80 / 4000 = -9.98. A picture of one grey has span 0 and takes the lowest height
  // instead of dividing by zero. The full range divides by 65535.
  const std::vector<Case> cases = {
      {"darkest and brightest exact", d, own_size(-10, 70), {-10, -10 + 80 / 4000.0f, -10 + 160 / 4000.0f, 70}},
      {"one block", d, own_size(5, 6), {5, 5 + 1 / 4000.0f, 5 + 2 / 4000.0f, 6}},
      {"span 0", DecodedHeightmap::from_raw({7, 7, 7}, 3, 1, "f"), own_size(12, 80), {12, 12, 12}},
      {"full range", extremes, full, {-10, 100, -10 + 110 / 65535.0f, -10 + 220 / 65535.0f}},
  };
  for (const Case& c : cases) {
    auto r = resample_heightmap(c.picture, c.options, nullptr);
    ASSERT_THAT(r, IsOk()) << c.what;
    ASSERT_EQ(r->heights.size(), c.heights.size()) << c.what;
    for (size_t i = 0; i < c.heights.size(); ++i) EXPECT_FLOAT_EQ(r->heights[i], c.heights[i]) << c.what << " " << i;
  }
}

TEST(ResampleHeightmap, FullRangeIgnoresThePicturesOwnBounds) {
  const DecodedHeightmap d = DecodedHeightmap::from_raw({16384, 16385, 16386, 49152}, 4, 1, "d");
  ResampleOptions o = own_size(0, 100);
  o.full_range = true;
  auto r = resample_heightmap(d, o, nullptr);
  ASSERT_THAT(r, IsOk());
  // 16384 / 65535 × 100 is just over 25. Stretched between the picture's own bounds, the first and
  // last sample would give 0 and 100 instead.
  EXPECT_NEAR(r->heights[0], 25.0f, 0.01f);
  EXPECT_NEAR(r->heights[3], 75.0f, 0.01f);
}

TEST(ResampleHeightmap, DebandsOnlyWhenAGreyStepIsTallerThanAnEighthOfABlock) {
  const DecodedHeightmap d = widened_gradient();
  ASSERT_EQ(d.quantum, 257);
  // True if the heights equal the plain linear mapping bit for bit. The expression must keep its
  // order of operations, since another order may round differently and look like debanding.
  const auto is_pure_remap = [&](int16_t blocks) {
    auto r = resample_heightmap(d, own_size(0, blocks), nullptr);
    EXPECT_THAT(r, IsOk());
    for (size_t i = 0; i < d.samples.size(); ++i) {
      if (r->heights[i] != d.samples[i] / 65535.0f * blocks) return false;
    }
    return true;
  };
  // A grey step is blocks × 257 / 65535 blocks tall: about 0.1216 at 31 blocks and 0.1255 at 32,
  // on either side of the limit of 0.125.
  EXPECT_FALSE(is_pure_remap(256));  // 65535 < 256 × 8 × 257
  EXPECT_TRUE(is_pure_remap(31));    // 65535 ≥ 31 × 8 × 257 = 63,736
  EXPECT_FALSE(is_pure_remap(32));   // 65535 < 32 × 8 × 257 = 65,792
}

TEST(ResampleHeightmap, NeverDebandsAtQuantumOne) {
  std::vector<uint16_t> s(64);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>(i);
  const DecodedHeightmap d = DecodedHeightmap::from_raw(s, 64, 1, "fine");
  ASSERT_EQ(d.quantum, 1);
  auto r = resample_heightmap(d, own_size(0, 1000), nullptr);
  ASSERT_THAT(r, IsOk());
  // A step is about 16 blocks tall here, far above an eighth, yet the heights stay a plain mapping
  // because the quantum is 1.
  for (size_t i = 0; i < s.size(); ++i) EXPECT_FLOAT_EQ(r->heights[i], i / 63.0f * 1000);
}

TEST(ResampleHeightmap, SamplesBilinearlyOntoTheTargetGrid) {
  const DecodedHeightmap d = DecodedHeightmap::from_raw({0, 1, 2, 3}, 2, 2, "q");  // quantum 1: no debanding
  ResampleOptions o = own_size(0, 300);
  o.resize_project = false;
  o.width = 3;
  o.height = 3;
  std::atomic<uint64_t> progress{0};
  auto r = resample_heightmap(d, o, &progress);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->width, 3u);
  EXPECT_EQ(r->height, 3u);
  // The counter ends at 3, the side of the target grid, not at its 9 cells.
  EXPECT_EQ(progress.load(), 3u);
  // Corners map onto corners, so the middle target cell lies halfway between source cells. The top
  // middle is (0 + 1) / 2 = 0.5 of a span of 3, which is 50 of 300; the centre averages all four
  // samples to 1.5, which is 150.
  const std::vector<float> expected = {0, 50, 100, 100, 150, 200, 200, 250, 300};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(r->heights[i], expected[i]) << i;
  EXPECT_EQ(r->name, "q");
  EXPECT_EQ(r->min_height, -64);
  EXPECT_EQ(r->max_height, 320);

  // Width and height still say 3 but no longer count: the result has the picture's own 2 × 2.
  o.resize_project = true;
  auto own = resample_heightmap(d, o, nullptr);
  ASSERT_THAT(own, IsOk());
  EXPECT_EQ(own->width, 2u);
  EXPECT_EQ(own->height, 2u);
}

TEST(ResampleHeightmap, SingleCellAxesSampleTheFirstSourceCell) {
  const DecodedHeightmap wide = DecodedHeightmap::from_raw({0, 1, 2}, 3, 1, "w");
  ResampleOptions o = own_size(0, 200);
  o.resize_project = false;
  o.width = 1;
  o.height = 2;
  // One target column has no distance to spread over, so it takes source column 0, and both rows
  // read the only source row. Grey 1 and 2 never appear.
  auto one_column = resample_heightmap(wide, o, nullptr);
  ASSERT_THAT(one_column, IsOk());
  EXPECT_EQ(std::vector<float>(one_column->heights.begin(), one_column->heights.end()), (std::vector<float>{0, 0}));
  const DecodedHeightmap narrow = DecodedHeightmap::from_raw({0, 1}, 1, 2, "n");
  o.width = 3;
  o.height = 1;
  // The reverse case: three columns share the single source column, and the one target row takes
  // source row 0, not the row with grey 1.
  auto from_one = resample_heightmap(narrow, o, nullptr);
  ASSERT_THAT(from_one, IsOk());
  EXPECT_EQ(std::vector<float>(from_one->heights.begin(), from_one->heights.end()), (std::vector<float>{0, 0, 0}));
}

// Builds a resampled result directly, with one height throughout, so these tests do not depend on
// the resampling.
ImportedHeightmap imported(size_t w, size_t h, float height, int16_t lo, int16_t hi) {
  ImportedHeightmap m;
  m.heights.assign(w * h, height);
  m.name = "hills";
  m.width = w;
  m.height = h;
  m.min_height = lo;
  m.max_height = hi;
  return m;
}

// Gives all 12 cells a surface, biome, water level and fluid that differ from the cleared values,
// so a test can tell kept data from reset data.
core::TerrainProject painted_project() {
  auto p = core::TerrainProject::new_flat(4, 3);
  EXPECT_THAT(p, IsOk());
  for (uint64_t i = 0; i < 12; ++i) {
    p->set_surface_at(i, 3);
    p->set_biome_at(i, 5);
    p->set_tile_water_at(i, 70);
    p->set_fluid_at(i, 1);
  }
  // One layer in each of two stacks, so that emptied stacks can be told from untouched ones.
  p->stack_grid_mut(core::LayerKind::GroundCover).add_layer(5, 1, 200);
  p->stack_grid_mut(core::LayerKind::Annotation).add_layer(0, 2, 100);
  return std::move(*p);
}

TEST(ApplyImportedHeightmap, KeepsSurfaceAndBiomeOnlyAtTheSameSize) {
  struct Case {
    size_t w, h;
    uint8_t surface, biome;
  };
  // The same 4 × 3 size keeps surface 3 and biome 5; a 5 × 2 map resets both to 0. Water, fluid
  // and stacks are cleared in either case.
  for (const Case& c : {Case{4, 3, 3, 5}, Case{5, 2, 0, 0}}) {
    core::TerrainProject p = painted_project();
    apply_imported_heightmap(p, imported(c.w, c.h, 90, -64, 320));
    ASSERT_EQ(p.width, c.w);
    ASSERT_EQ(p.depth, c.h);
    EXPECT_EQ(p.name, "hills");
    EXPECT_FALSE(p.is_paged());
    for (uint64_t i = 0; i < c.w * c.h; ++i) {
      EXPECT_EQ(p.height_at(i), 90);
      EXPECT_EQ(p.surface_at(i), c.surface);
      EXPECT_EQ(p.biome_at(i), c.biome);
      EXPECT_EQ(p.tile_water_at(i), core::Tile::kNoWater);
      EXPECT_EQ(p.fluid_at(i), 0);
    }
    for (const core::StackGrid& grid : p.stacks) EXPECT_EQ(grid.entries(), 0u);
    EXPECT_THAT(p.validate(), IsOk());
  }
}

TEST(ApplyImportedHeightmap, WidensTheBoundsButNeverNarrowsThem) {
  struct Case {
    int16_t lo, hi, want_lo, want_hi;
  };
  // Each bound moves on its own and only outwards from -64..320: with -10..400 the lower one stays
  // and the upper one rises to 400.
  for (const Case& c : {Case{0, 100, -64, 320}, Case{-200, 500, -200, 500}, Case{-10, 400, -64, 400}}) {
    core::TerrainProject p = painted_project();
    apply_imported_heightmap(p, imported(4, 3, 50, c.lo, c.hi));
    EXPECT_EQ(p.min_height, c.want_lo);
    EXPECT_EQ(p.max_height, c.want_hi);
    core::TerrainProject q = painted_project();
    // Pasting follows the same rule, even for a single cell.
    paste_imported_heightmap(q, imported(1, 1, 50, c.lo, c.hi), 0, 0);
    EXPECT_EQ(q.min_height, c.want_lo);
    EXPECT_EQ(q.max_height, c.want_hi);
  }
}

TEST(PasteImportedHeightmap, WritesOnlyCellsInsideTheMap) {
  core::TerrainProject p = painted_project();
  const float before = p.height_at(0);
  ImportedHeightmap m = imported(3, 2, 0, -64, 320);
  for (size_t i = 0; i < 6; ++i) m.heights[i] = 100.0f + static_cast<float>(i);
  // Heightmap cell (x, z) goes to map cell (x - 1, z + 2). Column 0 falls off the west edge, and
  // row 1 would need z = 3 on a map 3 deep.
  paste_imported_heightmap(p, std::move(m), -1, 2);
  // Only heightmap cells (1, 0) and (2, 0) land, on map cells (0, 2) and (1, 2).
  for (uint64_t z = 0; z < 3; ++z) {
    for (uint64_t x = 0; x < 4; ++x) {
      const uint64_t i = x + z * 4;
      const bool written = z == 2 && x < 2;
      // Heightmap cell (1, 0) holds 101 and lands at x = 0, hence 101 + x. Cells outside the paste
      // keep both their height and their water.
      EXPECT_EQ(p.height_at(i), written ? 101.0f + static_cast<float>(x) : before) << x << "," << z;
      EXPECT_EQ(p.tile_water_at(i), written ? core::Tile::kNoWater : 70) << x << "," << z;
      EXPECT_EQ(p.surface_at(i), 3);
    }
  }
  // Unlike a full import, a paste leaves the layer stacks, the surface and the project's name
  // alone.
  EXPECT_EQ(p.stacks[0].entries(), 1u);
  EXPECT_EQ(p.name, "Untitled terrain");
}

}  // namespace
}  // namespace quarrend::io::heightmap
