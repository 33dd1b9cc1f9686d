#include "render/terrain/project_map.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "io/image/png.hpp"
#include "render/terrain/terrain_renderer.hpp"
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


// ---- a CPU model of the map pass at one pixel per cell ---------------------------------------------
//
// What the top-down pass computes for the fragment at the centre of cell (x, z), from the cell
// planes and the view's uniform block: relief shading, material colour with the layer and biome
// tints, water and lava over submerged ground, contour lines; then sRGB-encoded as the colour
// map's target stores it. Written from the pass's description, not from the shader.

using D3 = std::array<double, 3>;

D3 lerp(const D3& a, const D3& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
D3 scale(const D3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
D3 rgb_of(const Vec4f& v) { return {v[0], v[1], v[2]}; }

struct MapModel {
  const core::TerrainProject& p;
  const Uniforms& u;

  uint64_t at(int64_t x, int64_t z) const {
    x = std::clamp<int64_t>(x, 0, static_cast<int64_t>(p.width) - 1);
    z = std::clamp<int64_t>(z, 0, static_cast<int64_t>(p.depth) - 1);
    return static_cast<uint64_t>(z) * p.width + static_cast<uint64_t>(x);
  }
  // Heights are stored in sixteenths; the tests use whole blocks.
  double h(int64_t x, int64_t z) const { return std::round(p.height_at(at(x, z))); }

  struct Water {
    double level, reference;
  };
  Water water(int64_t x, int64_t z) const {
    const uint64_t i = at(x, z);
    const double tw = p.tile_water_at(i);
    const double global = u.d[2] >= 0.5 ? u.b[0] : -10000.0;
    if (tw == -32768) return {global, global};
    if (tw >= -25000 && tw <= -15000) {
      if (u.b[0] > -20000 - tw) return {global, global};
      return {h(x, z), global};  // drained: no water over the cell
    }
    if (p.fluid_at(i) == 1) {
      const double level = u.f[0] >= 0.5 ? tw : global;
      return {level, level};
    }
    if (u.d[2] < 0.5) return {-10000, -10000};
    if (tw > 0) return {std::max<double>(u.b[0], tw), std::max<double>(u.b[0], tw)};
    return {tw, tw};
  }

  D3 material(int64_t x, int64_t z) const {
    const uint64_t i = at(x, z);
    const Vec4f& pal = u.palette[p.surface_at(i)];
    D3 colour = pal[3] > 0.5 ? rgb_of(pal) : D3{0, 0, 0};
    std::array<D3, 5> sum{};
    std::array<double, 5> weight{}, peak{};
    const std::array<const ColorTable*, 6> tables = {&u.covers, &u.objects, &u.resources,
                                                    &u.features, &u.combined, &u.annotations};
    int used = 0;
    for (uint32_t cat = 0; cat < 6 && used < 7; ++cat) {
      for (const core::LayerInst& inst : p.stack_at(terrain3d::OVERLAY_CATS[cat], static_cast<uint32_t>(i))) {
        if (inst.id == 0 || inst.alpha == 0 || used == 7) continue;
        ++used;
        if ((cat == 1 && u.c[3] <= 0.5) || (cat == 0 && u.f[1] <= 0.5)) continue;
        const Vec4f& o = (*tables[cat])[inst.id - 1];
        if (o[3] <= 0.5) continue;
        const uint32_t group = cat <= 1 ? 0 : std::min<uint32_t>(cat - 1, 4);
        const double a = terrain3d::overlay_alpha4(inst.alpha) / 15.0;
        for (int c = 0; c < 3; ++c) sum[group][c] += o[c] * a;
        weight[group] += a;
        peak[group] = std::max(peak[group], a);
      }
    }
    const Vec4f& b = u.biomes[p.biome_at(i)];
    if (b[3] > 0.5) {
      for (int c = 0; c < 3; ++c) sum[0][c] += b[c];
      weight[0] += 1;
      peak[0] = 1;
    }
    for (uint32_t g = 0; g < 5; ++g) {
      if (weight[g] > 0) colour = lerp(colour, scale(sum[g], 1 / weight[g]), g < 4 ? 0.8 * peak[g] : peak[g]);
    }
    return colour;
  }

  double shade(const D3& n) const {
    const double len = std::sqrt(u.c[0] * u.c[0] + u.c[1] * u.c[1] + u.c[2] * u.c[2]);
    D3 s = {u.c[0] / len, u.c[1] / len, u.c[2] / len};
    if (s[1] < 0) s = scale(s, -1);
    const double t = std::clamp(std::abs(u.c[1] / len) / 0.15, 0.0, 1.0);
    const double strength = t * t * (3 - 2 * t);
    const double lit = std::max(n[0] * s[0] + n[1] * s[1] + n[2] * s[2], 0.0);
    return 0.6 + 0.4 * (0.3 + (lit - 0.3) * strength);
  }

  std::array<uint8_t, 3> pixel(int64_t x, int64_t z) const {
    const double hc = h(x, z), hl = h(x - 1, z), hr = h(x + 1, z), hd = h(x, z - 1), hu = h(x, z + 1);
    const Water w = water(x, z);
    const double nrm = std::sqrt(std::clamp((hc - w.reference) / 160, 0.0, 1.0));
    D3 base = scale(material(x, z), 1 + 0.2 * nrm);
    const double len = std::sqrt((hl - hr) * (hl - hr) + 4 + (hd - hu) * (hd - hu));
    base = scale(base, shade({(hl - hr) / len, 2 / len, (hd - hu) / len}));
    const bool under = hc < w.level;
    if (under) {
      const double depth = w.level - hc;
      if (p.fluid_at(at(x, z)) == 1) {
        base = lerp(base, lerp({0.833, 0.353, 0.071}, {0.55, 0.19, 0.03}, std::clamp(depth / 12, 0.0, 1.0)), 0.96);
      } else {
        const double alpha = std::min(1 - std::exp(-0.15 * depth), 0.8);
        base = lerp(base, lerp({0.18, 0.40, 0.62}, {0.06, 0.18, 0.38}, std::clamp(depth / 30, 0.0, 1.0)), alpha);
      }
    }
    const double step = u.b[3];
    if (step > 0 && !under) {
      const double band = std::floor(hc / step);
      for (double n : {hl, hr, hd, hu}) {
        if (std::floor(n / step) != band) {
          base = scale(base, 0.55);
          break;
        }
      }
    }
    std::array<uint8_t, 3> out{};
    for (int c = 0; c < 3; ++c) {
      const double v = std::clamp(base[c], 0.0, 1.0);
      const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
      out[c] = static_cast<uint8_t>(std::lround(e * 255));
    }
    return out;
  }
};

// The uniforms the colour map draws `p` with under `options`.
Uniforms map_uniforms(const core::TerrainProject& p, const ProjectMapOptions& options) {
  TerrainRenderer r = TerrainRenderer::make(p);
  MapFrameRequest request;
  request.view = kViewColorMap;
  request.visibility.liquids = {true, true};
  request.visibility.show_kinds.fill(true);
  request.visibility.show_kinds[core::index_of(core::LayerKind::Annotation)] = options.annotations;
  request.visibility.show_materials = !options.biomes;
  request.visibility.show_biomes = options.biomes;
  request.sun = {0.45f, 0.8f, 0.55f};
  request.contour_step = options.contour_step;
  r.begin_frame();
  r.prepare_map(p, request);
  std::lock_guard lock(r.shared->mutex);
  return r.shared->shared.views.at(kViewColorMap).uniforms;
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
    const Uniforms u = map_uniforms(p, c.options);
    const MapModel model{p, u};
    int worst = 0;
    std::set<std::array<uint8_t, 3>> distinct;
    for (uint32_t z = 0; z < p.depth; ++z) {
      for (uint32_t x = 0; x < p.width; ++x) {
        const auto got = rgb(*img, x, z), want = model.pixel(x, z);
        distinct.insert(got);
        for (int k = 0; k < 3; ++k) {
          const int diff = std::abs(int{got[k]} - int{want[k]});
          worst = std::max(worst, diff);
          ASSERT_LE(diff, 2) << "cell " << x << "," << z << " channel " << k << ": " << int{got[k]} << " against "
                             << int{want[k]};
        }
      }
    }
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
