#include "render/terrain/project_map.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "io/image/decode.hpp"
#include "io/image/png.hpp"
#include "render/terrain/project_region.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "support/map_model.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::render {
namespace {

// Mesa writes its shader cache into the home folder unless told not to; no display is needed.
class ProjectMap : public testing::Test {
 protected:
  test::ScopedEnv cache_{"MESA_SHADER_CACHE_DISABLE", "true"};
  test::ScopedEnv display_{"DISPLAY", std::nullopt};
};

std::array<uint8_t, 3> rgb(const core::image::Rgb8Image& img, uint32_t x, uint32_t y) {
  const size_t i = (size_t{y} * img.width + x) * 3;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2]};
}

// A 24 × 16 map of gentle slopes (heights 55 … 75 around sea level 62) over three materials, with
// per-cell biomes, and what each case adds.
core::TerrainProject model_map(const std::function<void(core::TerrainProject&, uint64_t x, uint64_t z)>& extra) {
  core::TerrainProject p = core::TerrainProject::new_flat(24, 16).value();
  p.water_level = 62;
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      const uint64_t i = z * p.width + x;
      p.set_height_at(i, static_cast<float>(55 + (x * 3 + z * 5) % 21));
      p.set_surface_at(i, static_cast<uint8_t>((x / 3 + z / 4) % 3));
      p.set_biome_at(i, static_cast<uint8_t>((x + 2 * z) % 5));
      if (extra) extra(p, x, z);
    }
  }
  return p;
}

TEST_F(ProjectMap, EveryPixelMatchesTheMapPassComputedOnTheCpu) {
  using Extra = std::function<void(core::TerrainProject&, uint64_t, uint64_t)>;
  struct Case {
    const char* name;
    ProjectMapOptions options;
    Extra extra;
  };
  const Extra tints = [](core::TerrainProject& p, uint64_t x, uint64_t z) {
    const auto i = static_cast<uint32_t>(z * p.width + x);
    if ((x + z) % 3 == 0) p.stack_grid_mut(core::LayerKind::Resource).add_layer(i, 1, static_cast<uint8_t>(40 + 9 * x));
    if (x % 4 == 1) p.stack_grid_mut(core::LayerKind::Resource).add_layer(i, 2, 255);
    if (z == 5) p.stack_grid_mut(core::LayerKind::Annotation).add_layer(i, 3, static_cast<uint8_t>(20 * x));
  };
  const Extra water = [](core::TerrainProject& p, uint64_t x, uint64_t z) {
    const uint64_t i = z * p.width + x;
    if (x >= 18) p.set_tile_water_at(i, 80);                  // a raised lake, up to 25 deep
    if (z >= 12 && x < 6) {                                    // lava
      p.set_tile_water_at(i, 74);
      p.set_fluid_at(i, 1);
    }
    if (z < 3 && x < 8) p.set_tile_water_at(i, static_cast<int16_t>(-20000 - 70));  // drained at 70
    if (z == 8 && x < 4) p.set_tile_water_at(i, static_cast<int16_t>(-20000 - 40));  // drained below the sea
  };
  const Case cases[] = {
      {"materials", {}, nullptr},
      {"contours 10", {10.0f, false, false, true}, nullptr},
      {"layer tints", {}, tints},
      {"annotations hidden", {0.0f, false, false, false}, tints},
      {"water, lava, drained", {}, water},
      {"water with contours", {10.0f, false, false, true}, water},
      {"biomes", {0.0f, false, true, true}, tints},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const core::TerrainProject p = model_map(c.extra);
    auto img = render_project_map(p, c.options);
    ASSERT_THAT(img, test::IsOk());
    const Uniforms u = test::map_uniforms(p, c.options);
    const test::MapDifference d = test::compare_with_model({p, u}, img->pixels, 3);
    EXPECT_EQ(d.beyond, 0u) << "worst " << d.worst << ", first " << d.first;
    const std::set<std::array<uint8_t, 3>> distinct = [&] {
      std::set<std::array<uint8_t, 3>> seen;
      for (uint32_t z = 0; z < p.depth; ++z) {
        for (uint32_t x = 0; x < p.width; ++x) seen.insert(rgb(*img, x, z));
      }
      return seen;
    }();
    EXPECT_GT(distinct.size(), 10u) << "a varied picture";
  }
}

TEST(ProjectMapTile, TheDeviceLimitWithinOneTo2048) {
  EXPECT_EQ(project_map_tile(16384), 2048u);
  EXPECT_EQ(project_map_tile(2048), 2048u);
  EXPECT_EQ(project_map_tile(100), 100u);
  EXPECT_EQ(project_map_tile(0), 1u);
}

TEST(ProjectMapTile, TilesAreFullButInTheLastColumnAndBandAndLandInPlace) {
  const MapTile last = map_tile_at(5000, 3000, 2048, 4096, 2048);
  EXPECT_EQ(last.width, 904u);
  EXPECT_EQ(last.height, 952u);
  const MapTile first = map_tile_at(5000, 3000, 2048, 0, 0);
  EXPECT_EQ(first.width, 2048u);
  EXPECT_EQ(first.height, 2048u);
  // The matrix takes the tile's corners to the target's corners.
  const MapTile t{10, 20, 4, 2};
  const math::Mat4 m = map_tile_matrix(t);
  const auto clip = [&](float x, float z) {
    return std::pair(m[0] * x + m[8] * z + m[12], m[1] * x + m[9] * z + m[13]);
  };
  EXPECT_EQ(clip(10, 20), std::pair(-1.0f, 1.0f));
  EXPECT_EQ(clip(14, 22), std::pair(1.0f, -1.0f));

  // A 2 × 1 tile at (1, 1) of a 3 × 2 image: its two pixels' colours, alpha dropped.
  std::vector<uint8_t> image(3 * 2 * 3, 0);
  const std::vector<uint8_t> rgba = {1, 2, 3, 9, 4, 5, 6, 9};
  place_map_tile(rgba, {1, 1, 2, 1}, 3, image);
  const std::vector<uint8_t> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6};
  EXPECT_EQ(image, want);
}

TEST(ProjectMapBudget, FourFifthsOfTheAvailableMemoryOrUnboundedWithoutFigures) {
  EXPECT_EQ(project_map_budget(core::planes::MemFigures{1000, 500}), 400u);
  EXPECT_EQ(project_map_budget(core::planes::MemFigures{1000, 0}), 0u);
  EXPECT_EQ(project_map_budget(std::nullopt), UINT64_MAX);
}

TEST_F(ProjectMap, PixelsShowTheirOwnCells) {
  core::TerrainProject p = core::TerrainProject::new_flat(40, 24).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, 1);
  p.set_surface_at(37 + 3 * 40, 2);  // off every axis of symmetry
  auto img = render_project_map(p, {});
  ASSERT_THAT(img, test::IsOk());
  ASSERT_EQ(img->width, 40u);
  ASSERT_EQ(img->height, 24u);
  ASSERT_EQ(img->pixels.size(), 40u * 24 * 3);
  if (const char* dir = std::getenv("QUARREND_SNAPSHOT_DIR")) {
    (void)io::image::write_png_rgb8(std::filesystem::path(dir) / "project_map.png", img->width, img->height, img->pixels);
  }
  const auto base = rgb(*img, 0, 0);
  EXPECT_NE(base, (std::array<uint8_t, 3>{0, 0, 0}));
  for (uint32_t y = 0; y < 24; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      if (x == 37 && y == 3) {
        EXPECT_NE(rgb(*img, x, y), base);
      } else {
        ASSERT_EQ(rgb(*img, x, y), base) << x << "," << y;
      }
    }
  }
}

TEST_F(ProjectMap, ALargeProjectIsTiledWithoutASeam) {
  constexpr uint32_t w = 5000, d = 3000;
  // Three columns and two rows of 2,048-cell tiles on a device whose textures reach 2,048 or more.
  ASSERT_EQ((w + project_map_tile(16384) - 1) / 2048, 3u);
  ASSERT_EQ((d + project_map_tile(16384) - 1) / 2048, 2u);
  core::TerrainProject p = core::TerrainProject::new_flat(w, d).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, 1);
  // Lone cells on both sides of every tile edge and in the far corners.
  const std::pair<uint32_t, uint32_t> marks[] = {{2047, 5},    {2048, 5},    {4095, 2047}, {4096, 2048},
                                                 {100, 2047},  {100, 2048},  {4999, 2999}, {0, 2999},
                                                 {4999, 0},    {2047, 2047}, {2048, 2048}};
  for (const auto& [x, z] : marks) p.set_surface_at(uint64_t{z} * w + x, 2);
  auto img = render_project_map(p, {});
  ASSERT_THAT(img, test::IsOk());
  ASSERT_EQ(img->width, w);
  ASSERT_EQ(img->height, d);
  const auto base = rgb(*img, 1, 1), mark = rgb(*img, 2047, 5);
  ASSERT_NE(base, mark);
  std::set<std::pair<uint32_t, uint32_t>> marked(std::begin(marks), std::end(marks));
  size_t wrong = 0;
  for (uint32_t y = 0; y < d; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const auto want = marked.contains({x, y}) ? mark : base;
      if (rgb(*img, x, y) != want && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// The model map with a resource tint on scattered cells, so that neighbouring pixels differ.
core::TerrainProject speckled_map() {
  return model_map([](core::TerrainProject& q, uint64_t x, uint64_t z) {
    if ((x * 7 + z * 3) % 11 == 0) q.stack_grid_mut(core::LayerKind::Resource).add_layer(static_cast<uint32_t>(z * q.width + x), 1, 200);
  });
}

// A rectangle is drawn as the whole map shows it, pixel for pixel, across tile edges as well; it
// needs the budget of its own image only, and one off the map is refused.
TEST_F(ProjectMap, ARegionIsTheWholeMapsPixelsAndFitsWhereTheWholeDoesNot) {
  const core::TerrainProject p = speckled_map();
  const ProjectMapOptions contours{10.0f, false, false, true};
  auto whole = render_project_map(p, contours);
  ASSERT_THAT(whole, test::IsOk());
  struct Rect {
    uint64_t x0, z0, w, h;
  };
  for (const Rect r : {Rect{0, 0, 24, 16}, Rect{5, 3, 10, 9}, Rect{23, 15, 1, 1}, Rect{0, 7, 24, 2}}) {
    // The whole map's image is 24 × 16 × 3 bytes: the rectangle's alone must fit below it.
    auto part = render_project_region(p, contours, r.x0, r.z0, r.w, r.h, [] { return gpu::Instance::surfaceless(); },
                                      r.w * r.h * 3);
    ASSERT_THAT(part, test::IsOk()) << r.x0 << "," << r.z0;
    ASSERT_EQ(part->width, r.w);
    ASSERT_EQ(part->height, r.h);
    for (uint32_t y = 0; y < r.h; ++y) {
      for (uint32_t x = 0; x < r.w; ++x) {
        ASSERT_EQ(rgb(*part, x, y), rgb(*whole, static_cast<uint32_t>(r.x0 + x), static_cast<uint32_t>(r.z0 + y)))
            << "cell " << r.x0 + x << "," << r.z0 + y;
      }
    }
  }
  EXPECT_FALSE(render_project_map(p, contours, [] { return gpu::Instance::surfaceless(); }, 24 * 16 * 3 - 1).has_value());
  for (const Rect r : {Rect{24, 0, 1, 1}, Rect{0, 0, 25, 16}, Rect{3, 3, 0, 4}, Rect{0, 10, 24, 7}}) {
    EXPECT_FALSE(render_project_region(p, contours, r.x0, r.z0, r.w, r.h).has_value()) << r.x0 << "," << r.w;
  }
}

// The tiles of a region start at its corner: lone cells on both sides of the device's tile edges
// inside a rectangle that starts off the tile grid keep their places.
TEST_F(ProjectMap, ARegionAcrossTileEdgesHasNoSeam) {
  constexpr uint32_t w = 4200, d = 2200;
  core::TerrainProject p = core::TerrainProject::new_flat(w, d).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, 1);
  const std::pair<uint32_t, uint32_t> marks[] = {{2047, 40}, {2048, 40}, {2150, 2047}, {2150, 2048}, {4150, 2150}, {101, 41}};
  for (const auto& [x, z] : marks) p.set_surface_at(uint64_t{z} * w + x, 2);
  constexpr uint64_t x0 = 101, z0 = 41, rw = 4050, rh = 2110;
  auto img = render_project_region(p, {}, x0, z0, rw, rh);
  ASSERT_THAT(img, test::IsOk());
  const auto mark = rgb(*img, 0, 0), base = rgb(*img, 1, 1);
  ASSERT_NE(base, mark);
  std::set<std::pair<uint32_t, uint32_t>> marked(std::begin(marks), std::end(marks));
  size_t wrong = 0;
  for (uint32_t y = 0; y < rh; ++y) {
    for (uint32_t x = 0; x < rw; ++x) {
      const auto want = marked.contains({static_cast<uint32_t>(x + x0), static_cast<uint32_t>(y + z0)}) ? mark : base;
      if (rgb(*img, x, y) != want && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// ---- bands ----

// The band's rows: whole tile rows when one fits, else single rows, never past the map, at most
// kMapBandBytes whatever the budget; none when not one row fits.
TEST(ProjectMapBands, ABandIsTheWholeTileRowsOrTheRowsThatFit) {
  struct Case {
    uint64_t width, depth;
    uint32_t tile;
    uint64_t max_bytes, rows;
  };
  const Case cases[] = {
      {24, 16, 2048, 24 * 3 * 5, 5},          // under a tile: the rows that fit
      {24, 16, 2048, 24 * 3 * 5 + 71, 5},     // a part row does not count
      {24, 16, 4, 24 * 3 * 9, 8},             // two whole tile rows of 4
      {24, 16, 2048, UINT64_MAX, 16},         // never past the map
      {24, 16, 2048, 24 * 3 - 1, 0},          // not one row
      {65536, 65536, 2048, UINT64_MAX, kMapBandBytes / (65536 * 3)},  // the cap, under a tile row
      {4096, 4096, 2048, UINT64_MAX, 4096},   // a 4096² map in one band
  };
  for (const Case& c : cases) {
    EXPECT_EQ(project_map_band_rows(c.width, c.depth, c.tile, c.max_bytes), c.rows)
        << c.width << "x" << c.depth << " tile " << c.tile << " budget " << c.max_bytes;
  }
}

// Drawn in bands of 5 rows, 1 row or all 16 and written as one PNG stream, the map is the whole
// image's file byte for byte (the same encoder sees the same rows) and pixel for pixel.
TEST_F(ProjectMap, ABandedPngIsTheWholeImagesPng) {
  const core::TerrainProject p = speckled_map();
  const ProjectMapOptions contours{10.0f, false, false, true};
  auto whole = render_project_map(p, contours);
  ASSERT_THAT(whole, test::IsOk());
  Result<Bytes> whole_png = io::image::encode_png_rgb8(whole->width, whole->height, ByteSpan(whole->pixels));
  ASSERT_THAT(whole_png, test::IsOk());
  test::TempDir tmp;
  for (const uint64_t rows : {5u, 1u, 16u}) {
    SCOPED_TRACE(rows);
    const std::filesystem::path path = tmp / ("bands" + std::to_string(rows) + ".png");
    Result<io::image::PngRgbStream> png = io::image::PngRgbStream::create(path, 24, 16);
    ASSERT_THAT(png, test::IsOk());
    std::vector<uint64_t> starts;
    const Status drawn = render_project_bands(
        p, contours,
        [&](uint64_t z0, const core::image::Rgb8Image& band) {
          starts.push_back(z0);
          EXPECT_EQ(band.width, 24u);
          return png->write_rows(ByteSpan(band.pixels));
        },
        [] { return gpu::Instance::surfaceless(); }, 24 * 3 * rows);
    ASSERT_THAT(drawn, test::IsOk());
    ASSERT_THAT(png->finish(), test::IsOk());
    EXPECT_EQ(starts.size(), (16 + rows - 1) / rows);
    EXPECT_EQ(starts.back(), (16 - 1) / rows * rows);
    EXPECT_EQ(test::read_file(path), std::string(whole_png->begin(), whole_png->end()));
    Result<core::image::Rgba8Image> back = io::image::decode_rgba8_file(path);
    ASSERT_THAT(back, test::IsOk());
    for (uint32_t i = 0; i < 24 * 16; ++i) {
      ASSERT_TRUE(std::equal(whole->pixels.begin() + i * 3, whole->pixels.begin() + i * 3 + 3, back->pixels.begin() + i * 4))
          << "pixel " << i;
    }
  }
}

// A map whose whole image is beyond the budget is refused whole but drawn in bands within it,
// every band's image inside the budget; below one row the bands are refused too, by the row's size.
TEST_F(ProjectMap, AMapBeyondTheBudgetIsDrawnInBandsWithinIt) {
  const core::TerrainProject p = model_map(nullptr);
  const uint64_t budget = 24 * 16 * 3 / 3;
  const auto surfaceless = [] { return gpu::Instance::surfaceless(); };
  ASSERT_FALSE(render_project_map(p, {}, surfaceless, budget).has_value());
  uint64_t rows = 0, largest = 0;
  std::vector<uint8_t> pixels;
  const Status drawn = render_project_bands(
      p, {},
      [&](uint64_t z0, const core::image::Rgb8Image& band) -> Status {
        EXPECT_EQ(z0, rows);
        rows += band.height;
        largest = std::max<uint64_t>(largest, band.pixels.size());
        pixels.insert(pixels.end(), band.pixels.begin(), band.pixels.end());
        return ok();
      },
      surfaceless, budget);
  ASSERT_THAT(drawn, test::IsOk());
  EXPECT_EQ(rows, 16u);
  EXPECT_LE(largest, budget);
  auto whole = render_project_map(p, {});
  ASSERT_THAT(whole, test::IsOk());
  EXPECT_EQ(pixels, whole->pixels);

  const Status no_row = render_project_bands(p, {}, [](uint64_t, const core::image::Rgb8Image&) { return Status(ok()); },
                                             surfaceless, 24 * 3 - 1);
  ASSERT_FALSE(no_row.has_value());
  EXPECT_THAT(no_row.error().to_string(), testing::HasSubstr("une rangee demande 72 octets"));
  // The sink's error ends the drawing and is its error.
  int bands = 0;
  const Status stopped = render_project_bands(
      p, {}, [&](uint64_t, const core::image::Rgb8Image&) -> Status { return ++bands == 2 ? Status(Error::other("disque plein")) : ok(); },
      surfaceless, budget);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_THAT(stopped.error().to_string(), testing::HasSubstr("disque plein"));
  EXPECT_EQ(bands, 2);
}

TEST_F(ProjectMap, OneCellGivesOnePixel) {
  const core::TerrainProject p = core::TerrainProject::new_flat(1, 1).value();
  auto img = render_project_map(p, {});
  ASSERT_THAT(img, test::IsOk());
  EXPECT_EQ(img->width, 1u);
  EXPECT_EQ(img->height, 1u);
  EXPECT_NE(rgb(*img, 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST_F(ProjectMap, RefusalsSayWhy) {
  const core::TerrainProject empty = core::TerrainProject::new_flat(0, 8).value();
  auto none = render_project_map(empty, {});
  ASSERT_FALSE(none.has_value());
  EXPECT_THAT(none.error().to_string(), testing::HasSubstr("le projet est vide"));

  const core::TerrainProject p = core::TerrainProject::new_flat(8, 8).value();
  auto no_gpu = render_project_map(p, {}, [] { return Result<gpu::Instance>(Error::other("pas d'EGL")); });
  ASSERT_FALSE(no_gpu.has_value());
  EXPECT_THAT(no_gpu.error().to_string(), testing::HasSubstr("aucun adaptateur GPU disponible"));
  EXPECT_THAT(no_gpu.error().to_string(), testing::HasSubstr("pas d'EGL"));

  auto too_big = render_project_map(p, {}, [] { return gpu::Instance::surfaceless(); }, 8 * 8 * 3 - 1);
  ASSERT_FALSE(too_big.has_value());
  EXPECT_THAT(too_big.error().to_string(), testing::HasSubstr("192 octets"));
}

}  // namespace
}  // namespace quarrend::render
