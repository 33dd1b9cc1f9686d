#include "render/terrain/page_uploads.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>

#include "core/store/residency.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "support/scratch_file.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::render {
namespace {

using terrain3d::PagePlane;
using terrain3d::Upload;

core::TerrainProject flat(uint64_t w, uint64_t d) { return core::TerrainProject::new_flat(w, d).value(); }

// Every upload holds exactly its rectangle at its plane's texel size.
void expect_sizes(const std::vector<Upload>& uploads) {
  for (const Upload& u : uploads) {
    const auto plane = static_cast<PagePlane>(u.texture & 7);
    EXPECT_EQ(u.data.size(), size_t{u.width} * u.height * terrain3d::bytes_per_texel(plane)) << "texture " << u.texture;
    EXPECT_GT(u.width, 0u);
    EXPECT_GT(u.height, 0u);
  }
}

class CoarseDrop : public ::testing::Test {
 protected:
  void TearDown() override {
    terrain3d::COARSE_DROP = 0;
    terrain3d::RESET_PENDING = false;
  }
};

TEST_F(CoarseDrop, UploadCountsFollowTheSlotAndTheDrop) {
  const core::TerrainProject p = flat(1024, 1024);
  const CellRect page{0, 0, 1023, 1023};
  struct Case {
    bool slot;
    uint32_t drop;
    size_t terrain, selection;
  };
  for (const Case& c : {Case{false, 0, 40, 8}, Case{true, 0, 55, 11}, Case{true, 2, 45, 9}, Case{false, 1, 35, 7}}) {
    terrain3d::COARSE_DROP = c.drop;
    const PageTarget t{0, 0, c.slot ? std::optional<uint32_t>(4) : std::nullopt, 0};
    std::vector<Upload> terrain, selection;
    build_page_uploads(p, t, page, terrain);
    build_selection_uploads(1024, 1024, t, page, {}, selection);
    ASSERT_EQ(terrain.size(), c.terrain);
    ASSERT_EQ(selection.size(), c.selection);
    expect_sizes(terrain);
    expect_sizes(selection);
    const size_t first_coarse = c.slot ? 15 : 0;
    EXPECT_EQ(terrain[first_coarse].texture, 8u);
    EXPECT_EQ(terrain[first_coarse].level, 0u);
    EXPECT_EQ(terrain[first_coarse].width, 128u >> c.drop) << "coarse mip 0 stands for level 3 + drop";
    for (size_t i = 0; i < terrain.size(); ++i) {
      EXPECT_EQ(terrain[i].texture % 8, uint32_t(terrain3d::kTerrainPlanes[i % 5])) << i;
    }
    if (c.slot) {
      EXPECT_EQ(terrain[0].layer, 4u);
      EXPECT_EQ(selection[0].texture, 7u);
      EXPECT_EQ(selection[3].texture, 15u);
    }
  }
}

TEST(PageUploads, AOneCellEditUploadsOneTexelPerLevel) {
  const core::TerrainProject p = flat(2048, 1024);
  std::vector<Upload> out;
  build_page_uploads(p, PageTarget{1, 0, 2, 1}, CellRect{1500, 10, 1500, 10}, out);
  ASSERT_EQ(out.size(), 55u);
  EXPECT_EQ(std::tuple(out[0].x, out[0].z, out[0].width, out[0].height, out[0].layer), std::tuple(476u, 10u, 1u, 1u, 2u));
  EXPECT_EQ(std::tuple(out[15].x, out[15].z, out[15].level, out[15].layer), std::tuple(59u, 1u, 0u, 1u));
  EXPECT_EQ(std::tuple(out[50].x, out[50].z, out[50].level, out[50].width), std::tuple(0u, 0u, 7u, 1u));
  expect_sizes(out);
}

TEST(PageUploads, TheColumnPastAFullPageIsOneTexelWideAtEveryLevel) {
  TerrainRenderer r = TerrainRenderer::make(flat(1025, 40));
  r.dirty_pages.erase(PageKey{0, 0});
  r.residency.frame = 1;
  r.residency.touch(1, 0, r.dirty_pages, r.selection_dirty_pages);
  const std::vector<Upload> out = r.drain_dirty_uploads(flat(1025, 40));
  ASSERT_EQ(out.size(), 55u);
  for (const Upload& u : out) {
    EXPECT_EQ(u.x, 0u);
    EXPECT_EQ(u.width, 1u);
  }
  EXPECT_EQ(out[0].height, 40u);
  EXPECT_EQ(out[15].height, 5u);
  EXPECT_TRUE(r.dirty_pages.empty());
}

TEST(PageUploads, HeightTexels) {
  struct Case {
    float h;
    std::optional<uint32_t> steps;
    int16_t texel;
  };
  const Case cases[] = {{64.49f, {}, 1024},     {64.5f, {}, 1040},  {-0.5f, {}, -16},    {64.3f, 8, 1022},
                        {64.0f, 8, 1018},        {1e9f, {}, 32767},  {-1e9f, {}, -32768}, {std::nanf(""), {}, 0},
                        {std::nanf(""), 8, -14}, {3e38f, 8, 32767}};
  for (const Case& c : cases) EXPECT_EQ(height_texel(c.h, c.steps), c.texel) << c.h;
}

TEST(PageUploads, SmoothMaterialsNeedAVisibleSmoothBlock) {
  std::vector<core::Material> m(3, core::Material::solid("m", {1, 2, 3}, "minecraft:stone"));
  m[1].smooth = true;
  m[1].smooth_steps = 0;
  m[2].smooth = true;
  m[2].smooth_blocks = {"minecraft:air"};
  EXPECT_EQ(smooth_materials(m), (std::vector<std::optional<uint32_t>>{std::nullopt, 1u, std::nullopt}));
}

TEST(PageUploads, CellPlanesAndOverlayTexels) {
  core::TerrainProject p = flat(64, 64);
  p.materials.resize(2, core::Material::solid("m", {1, 2, 3}, "minecraft:stone"));
  p.materials[1].smooth = true;
  const uint64_t c = 3 + 2 * 64;
  p.set_height_at(c, 64.3f);
  p.set_surface_at(c, 1);
  p.set_tile_water_at(c, -20000);
  p.set_fluid_at(c, 1);
  p.set_biome_at(c, 9);
  // Nine visible instances over three kinds, one with alpha 0.
  for (uint8_t id = 1; id <= 4; ++id) p.stack_grid_mut(core::LayerKind::Annotation).add_layer(c, id, 255);
  p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(c, 7, 8);
  p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(c, 2, 0);
  for (uint8_t id = 1; id <= 4; ++id) p.stack_grid_mut(core::LayerKind::Resource).add_layer(c, id, 128);
  std::vector<Upload> out;
  build_page_uploads(p, PageTarget{0, 0, 0, 0}, CellRect{3, 2, 3, 2}, out);
  ASSERT_GE(out.size(), 5u);
  EXPECT_EQ(out[0].data, (core::UninitBytes{0xFE, 0x03})) << "1022 little-endian";
  EXPECT_EQ(out[1].data, (core::UninitBytes{1}));
  EXPECT_EQ(out[2].data, (core::UninitBytes{0xE0, 0xB1})) << "-20000";
  EXPECT_EQ(out[4].data, (core::UninitBytes{1}));
  auto half = [&](int k) { return uint16_t(out[3].data[2 * k] | out[3].data[2 * k + 1] << 8); };
  EXPECT_EQ(half(0), 0 | 7 << 3 | 1 << 11) << "alpha 8 quantizes to 1";
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(half(k), 2 | k << 3 | 8 << 11) << k;
  EXPECT_EQ(half(5), 5 | 1 << 3 | 15 << 11);
  EXPECT_EQ(half(6), 5 | 2 << 3 | 15 << 11) << "the seventh slot is the last";
  EXPECT_EQ(out[3].data[14], 9);
  EXPECT_EQ(out[3].data[15], 0);
  // A cell without local water.
  out.clear();
  build_page_uploads(p, PageTarget{0, 0, 0, 0}, CellRect{0, 0, 0, 0}, out);
  EXPECT_EQ(out[2].data, (core::UninitBytes{0x00, 0x80}));
}

TEST(PageUploads, SelectionTexelsSampleTheTopLeftCellOfEachBlock) {
  const auto sel = SelectionCells::from_indices(100, 100, {5 + 3 * 100, 8 + 8 * 100});
  std::vector<Upload> out;
  build_selection_uploads(100, 100, PageTarget{0, 0, 0, 0}, CellRect{0, 0, 99, 99}, sel, out);
  ASSERT_EQ(out.size(), 11u);
  EXPECT_EQ(out[0].data[5 + 3 * 100], 1);
  EXPECT_EQ(out[0].data[6 + 3 * 100], 0);
  size_t ones = 0;
  for (uint8_t v : out[0].data) ones += v;
  EXPECT_EQ(ones, 2u);
  EXPECT_EQ(out[3].width, 13u);
  EXPECT_EQ(out[3].data[1 + 1 * 13], 1) << "level 3 texel (1, 1) samples cell (8, 8)";
  EXPECT_EQ(out[2].data[1 + 0 * 25], 0) << "level 2 texel (1, 0) samples cell (4, 0), not (5, 3)";
}

// A project with varied planes and stacks, dense or paged below one tile's budget.
core::TerrainProject varied(uint64_t w, uint64_t d, bool paged) {
  core::TerrainProject p = flat(w, d);
  p.materials.resize(3, core::Material::solid("m", {1, 2, 3}, "minecraft:stone"));
  p.materials[2].smooth = true;
  for (uint64_t i = 0; i < w * d; ++i) {
    p.set_height_at(i, static_cast<float>(i % 977) * 0.37f - 60.0f);
    p.set_surface_at(i, static_cast<uint8_t>(i % 3));
    p.set_biome_at(i, static_cast<uint8_t>(i % 11));
    if (i % 5 == 0) p.set_tile_water_at(i, static_cast<int16_t>(i % 300));
    p.set_fluid_at(i, static_cast<uint8_t>(i % 7 == 0));
    if (i % 13 == 0) p.stack_grid_mut(core::LayerKind::Object).add_layer(static_cast<uint32_t>(i), 3, 200);
  }
  if (paged) {
    EXPECT_EQ(p.maybe_enable_paging(1), std::nullopt);
    EXPECT_TRUE(p.is_paged());
  }
  return p;
}

// A whole page's rows are read side by side: every texel of the full-detail level is still its
// own cell's, in its own row.
TEST(PageUploads, AWholePageGivesEachCellItsOwnTexel) {
  const uint64_t w = 1024, d = 300;
  const core::TerrainProject p = varied(w, d, false);
  std::vector<Upload> out;
  build_page_uploads(p, PageTarget{0, 0, 0, 0}, CellRect{0, 0, w - 1, d - 1}, out);
  ASSERT_GE(out.size(), 5u);
  ASSERT_EQ(out[0].level, 0u);
  ASSERT_EQ(out[0].width, w);
  ASSERT_EQ(out[0].height, d);
  const auto steps = smooth_materials(p.materials);
  uint64_t wrong = 0;
  for (uint64_t i = 0; i < w * d; ++i) {
    const uint8_t s = static_cast<uint8_t>(i % 3);
    const auto h = static_cast<uint16_t>(height_texel(p.height_at(i), steps[s]));
    const auto water = static_cast<uint16_t>(p.tile_water_at(i));
    wrong += out[0].data[2 * i] != (h & 0xFF) || out[0].data[2 * i + 1] != (h >> 8);
    wrong += out[1].data[i] != s;
    wrong += out[2].data[2 * i] != (water & 0xFF) || out[2].data[2 * i + 1] != (water >> 8);
    wrong += out[3].data[16 * i + 14] != i % 11;
    wrong += out[4].data[i] != static_cast<uint8_t>(i % 7 == 0);
  }
  EXPECT_EQ(wrong, 0u);
}

// Heights where rounding, the step correction or the 16-bit range turn: halves either side of
// zero, the float just inside and outside each half, the texture range's ends (±2048 blocks),
// the clamp beyond them, huge values, infinities, NaN, zeros and a subnormal.
std::vector<float> edge_heights() {
  std::vector<float> hs = {0.0f,     -0.0f,    0.5f,       -0.5f,     1.5f,          -1.5f,       2.5f,
                           -2.5f,    64.0f,    64.3f,      -64.3f,    319.999f,      2047.4f,     2047.5f,
                           2047.96f, 2048.0f,  2048.5f,    2049.0f,   -2047.5f,      -2048.0f,    -2048.5f,
                           -2049.0f, 4095.5f,  4096.0f,    4096.5f,   -4096.5f,      8388607.5f,  16777216.0f,
                           1e9f,     -1e9f,    3e38f,      -3e38f,    1e-40f,        -1e-40f,     INFINITY,
                           -INFINITY, NAN,     -NAN};
  for (float half : {0.5f, 1.5f, 100.5f, 2047.5f}) {
    for (float sign : {1.0f, -1.0f}) {
      hs.push_back(std::nextafter(sign * half, 0.0f));
      hs.push_back(std::nextafter(sign * half, sign * INFINITY));
    }
  }
  // Fractions of every sixteenth and a few in between, around zero and near the top.
  for (int k = -40; k <= 40; ++k) {
    hs.push_back(static_cast<float>(k) / 16.0f + 0.003f);
    hs.push_back(2040.0f + static_cast<float>(k) / 10.0f);
  }
  // Any bit pattern at all.
  uint32_t x = 12345;
  for (int k = 0; k < 200; ++k) {
    x = x * 1664525u + 1013904223u;
    hs.push_back(std::bit_cast<float>(x));
    hs.push_back(static_cast<float>(static_cast<int32_t>(x)) / 1.0e6f);
  }
  return hs;
}

// The texel bytes of every upload restated cell by cell: the sampled cell of each texel, the
// height through height_texel, the other planes as stored and the overlay's slots in category and
// stack order.
uint64_t wrong_texels(const core::TerrainProject& p, const PageTarget& t, const std::vector<Upload>& uploads) {
  const auto steps = smooth_materials(p.materials);
  uint64_t wrong = 0;
  for (const Upload& u : uploads) {
    const bool coarse = (u.texture & terrain3d::kCoarsePlane) != 0;
    const uint32_t level = coarse ? u.level + terrain3d::COARSE_LOD + t.coarse_drop : u.level;
    const auto plane = static_cast<PagePlane>(u.texture & 7);
    const size_t bytes = terrain3d::bytes_per_texel(plane);
    for (uint32_t j = 0; j < u.height; ++j) {
      for (uint32_t i = 0; i < u.width; ++i) {
        const uint64_t x = std::min(p.width - 1, (uint64_t{t.px} << terrain3d::kPageShift) + (uint64_t{u.x + i} << level));
        const uint64_t z = std::min(p.depth - 1, (uint64_t{t.pz} << terrain3d::kPageShift) + (uint64_t{u.z + j} << level));
        const uint64_t cell = x + z * p.width;
        std::array<uint8_t, 16> want{};
        const auto le16 = [&](size_t at, uint16_t v) {
          want[at] = static_cast<uint8_t>(v);
          want[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        const uint8_t s = p.surface_at(cell);
        switch (plane) {
          case PagePlane::Heights:
            le16(0, static_cast<uint16_t>(height_texel(p.height_at(cell), s < steps.size() ? steps[s] : std::nullopt)));
            break;
          case PagePlane::Surface: want[0] = s; break;
          case PagePlane::TileWater: le16(0, static_cast<uint16_t>(p.tile_water_at(cell))); break;
          case PagePlane::Fluid: want[0] = p.fluid_at(cell); break;
          case PagePlane::Overlay: {
            uint32_t used = 0;
            for (uint32_t cat = 0; cat < terrain3d::OVERLAY_CATS.size() && used < terrain3d::kOverlaySlots; ++cat) {
              for (const core::LayerInst& inst : p.stack_at(terrain3d::OVERLAY_CATS[cat], static_cast<uint32_t>(cell))) {
                if (inst.id == 0 || inst.alpha == 0) continue;
                le16(2 * used, terrain3d::overlay_slot(cat, inst.id, inst.alpha));
                if (++used == terrain3d::kOverlaySlots) break;
              }
            }
            want[terrain3d::kOverlayBiomeByte] = p.biome_at(cell);
            break;
          }
          default: ADD_FAILURE() << "plane " << int(plane); return 1;
        }
        wrong += std::memcmp(&u.data[(size_t{j} * u.width + i) * bytes], want.data(), bytes) != 0;
      }
    }
  }
  return wrong;
}

// A map of every edge at once: edge heights over materials of every kind of smoothing (none,
// one step, the default eight, odd counts, the most a byte holds, smoothing into air that raises
// nothing) and surface values past the palette, water at its extremes, every fluid and biome, and
// overlay stacks when asked. Two pages wide, the second a partial one of an odd width.
core::TerrainProject edge_map(bool paged, bool layers) {
  const uint64_t w = 1024 + 77, d = 67;
  core::TerrainProject p = flat(w, d);
  p.materials.assign(11, core::Material::solid("m", {1, 2, 3}, "minecraft:stone"));
  const uint8_t steps[] = {0, 1, 2, 3, 7, 8, 16, 100, 255};
  for (size_t m = 0; m < std::size(steps); ++m) {
    p.materials[m + 1].smooth = true;
    p.materials[m + 1].smooth_steps = steps[m];
  }
  p.materials[10].smooth = true;
  p.materials[10].smooth_blocks = {"minecraft:air"};
  const std::vector<float> hs = edge_heights();
  const int16_t waters[] = {-32768, -1, 0, 1, 319, 32767};
  for (uint64_t i = 0; i < w * d; ++i) {
    p.set_height_at(i, hs[(i * 7 + i / w) % hs.size()]);
    p.set_surface_at(i, static_cast<uint8_t>((i + i / w) % 13));
    p.set_tile_water_at(i, waters[i % std::size(waters)]);
    p.set_fluid_at(i, static_cast<uint8_t>(i % 3));
    p.set_biome_at(i, static_cast<uint8_t>(i % 251));
    if (layers && i % 3 == 0) {
      p.stack_grid_mut(core::LayerKind::Object).add_layer(static_cast<uint32_t>(i), static_cast<uint8_t>(1 + i % 9), 200);
    }
    if (layers && i % 5 == 0) {
      for (uint8_t id = 1; id <= 4; ++id) p.stack_grid_mut(core::LayerKind::Annotation).add_layer(static_cast<uint32_t>(i), id, 90);
    }
  }
  if (paged) {
    EXPECT_EQ(p.maybe_enable_paging(1), std::nullopt);
    EXPECT_TRUE(p.is_paged());
  }
  return p;
}

// The row work of the uploads (the rounding done block by block, the step correction by table,
// the planes written in one pass) gives the bytes the cell-by-cell reading gives, on every level
// of both pages, with and without a fine slot, dense and paged, with and without overlay stacks.
TEST(PageUploads, RowBuiltBytesMatchTheCellByCellReading) {
  struct Case {
    bool paged, layers;
  };
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    const core::TerrainProject p = edge_map(c.paged, c.layers);
    for (const PageTarget& t : {PageTarget{0, 0, 2, 0}, PageTarget{1, 0, 3, 1}, PageTarget{1, 0, std::nullopt, 1}}) {
      const uint64_t x0 = uint64_t{t.px} << terrain3d::kPageShift;
      std::vector<Upload> out;
      build_page_uploads(p, t, CellRect{x0, 0, std::min(p.width, x0 + terrain3d::kPageSide) - 1, p.depth - 1}, out);
      ASSERT_EQ(out.size(), t.slot ? 55u : 40u);
      expect_sizes(out);
      EXPECT_EQ(wrong_texels(p, t, out), 0u) << "paged " << c.paged << ", layers " << c.layers << ", page " << t.px
                                             << (t.slot ? " with" : " without") << " a slot";
    }
    // An edit's rectangle inside the page, away from its corner.
    const PageTarget t{0, 0, 2, 0};
    std::vector<Upload> out;
    build_page_uploads(p, t, CellRect{301, 5, 377, 41}, out);
    EXPECT_EQ(wrong_texels(p, t, out), 0u) << "edit, paged " << c.paged << ", layers " << c.layers;
  }
}

// The lowest texel of many cells at once is the lowest of their texels one by one, over runs
// that end inside, at and past the rounding's blocks, on edge heights and every kind of steps.
TEST(PageUploads, TheLowestHeightTexelOfManyCellsIsTheLowestOfTheirTexels) {
  const std::vector<std::optional<uint32_t>> steps = {std::nullopt, 1u, 2u, 3u, 8u, 100u, 255u};
  const std::vector<float> all = edge_heights();
  std::vector<uint8_t> surfaces(all.size());
  for (size_t i = 0; i < all.size(); ++i) surfaces[i] = static_cast<uint8_t>((i * 5 + i / 7) % 9);  // 7, 8: past the list
  EXPECT_EQ(lowest_height_texel({}, {}, steps), 32767);
  uint64_t wrong = 0, runs = 0;
  for (size_t length : {size_t{1}, size_t{2}, size_t{63}, size_t{64}, size_t{65}, size_t{200}, all.size()}) {
    for (size_t first = 0; first + length <= all.size(); first += std::max<size_t>(1, length / 3)) {
      int16_t want = 32767;
      for (size_t i = first; i < first + length; ++i) {
        want = std::min(want, height_texel(all[i], surfaces[i] < steps.size() ? steps[surfaces[i]] : std::nullopt));
      }
      const auto h = std::span(all).subspan(first, length);
      const auto s = std::span(surfaces).subspan(first, length);
      wrong += lowest_height_texel(h, s, steps) != want;
      ++runs;
    }
  }
  EXPECT_GT(runs, 1000u);
  EXPECT_EQ(wrong, 0u);
  // One texel at a time, every edge height with every kind of steps.
  for (const float h : all) {
    for (uint8_t m = 0; m < 9; ++m) {
      const std::optional<uint32_t> st = m < steps.size() ? steps[m] : std::nullopt;
      const float one[] = {h};
      const uint8_t surface[] = {m};
      wrong += lowest_height_texel(one, surface, steps) != height_texel(h, st);
    }
  }
  EXPECT_EQ(wrong, 0u) << "single cells";
}

// Freed blocks of the sizes the uploads of a small page take, written over first: the uploads'
// bytes are not zeroed where they are sized, and memory the heap hands out again holds whatever
// was there.
void dirty_the_heap(std::initializer_list<size_t> sizes) {
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t size : sizes) {
    for (int copy = 0; copy < 16; ++copy) blocks.emplace_back(size, uint8_t{0xAB});
  }
}

// What no cell writes is 0 all the same: the overlay's unused slots and its last byte, and the
// selection plane of an empty selection.
TEST(PageUploads, BytesNoCellWritesAreZeroEvenOnReusedMemory) {
  const uint64_t w = 8, d = 4;
  core::TerrainProject p = flat(w, d);
  for (uint64_t i = 0; i < w * d; ++i) p.set_biome_at(i, static_cast<uint8_t>(1 + i % 5));
  const size_t n = w * d;
  dirty_the_heap({n, 2 * n, 16 * n, 8 * w, n / 4, 2 * n / 4, 16 * n / 4, 16 * 2, 16});
  std::vector<Upload> out;
  build_page_uploads(p, PageTarget{0, 0, 0, 0}, CellRect{0, 0, w - 1, d - 1}, out);
  uint64_t overlays = 0, wrong = 0;
  for (const Upload& u : out) {
    if (static_cast<PagePlane>(u.texture & 7) != PagePlane::Overlay) continue;
    ++overlays;
    for (size_t t = 0; t < size_t{u.width} * u.height; ++t) {
      for (size_t b = 0; b < 16; ++b) wrong += b != terrain3d::kOverlayBiomeByte && u.data[16 * t + b] != 0;
      wrong += u.data[16 * t + terrain3d::kOverlayBiomeByte] == 0;
    }
  }
  EXPECT_GT(overlays, 0u);
  EXPECT_EQ(wrong, 0u) << "overlay bytes of no slot or biome";
  dirty_the_heap({n, n / 4, 2, 1});
  std::vector<Upload> selection;
  build_selection_uploads(w, d, PageTarget{0, 0, 0, 0}, CellRect{0, 0, w - 1, d - 1}, {}, selection);
  ASSERT_FALSE(selection.empty());
  for (const Upload& u : selection) {
    for (uint8_t v : u.data) EXPECT_EQ(v, 0) << "level " << u.level;
  }
}

std::vector<Upload> drain_all(TerrainRenderer& r, const core::TerrainProject& p) {
  std::vector<Upload> all;
  while (!r.dirty_pages.empty()) {
    std::vector<Upload> some = r.drain_dirty_uploads(p);
    all.insert(all.end(), std::make_move_iterator(some.begin()), std::make_move_iterator(some.end()));
  }
  return all;
}

class PagedUploads : public ::testing::Test {
 protected:
  void SetUp() override { core::residency::testing::reset(); }
  void TearDown() override { core::residency::testing::reset(); }
  std::string log_text() const { return test::read_file(dir_ / "Quarrend" / "app.log"); }

  test::TempDir dir_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
};

TEST_F(PagedUploads, DenseAndPagedGiveIdenticalUploads) {
  const uint64_t w = 1300, d = 700;
  const core::TerrainProject dense = varied(w, d, false);
  const core::TerrainProject paged = varied(w, d, true);
  TerrainRenderer a = TerrainRenderer::make(dense), b = TerrainRenderer::make(paged);
  for (TerrainRenderer* r : {&a, &b}) {
    r->residency.frame = 1;
    r->residency.touch(1, 0, r->dirty_pages, r->selection_dirty_pages);
  }
  const std::vector<Upload> ua = drain_all(a, dense), ub = drain_all(b, paged);
  ASSERT_EQ(ua.size(), 40u + 55u);
  EXPECT_TRUE(ua == ub);
  expect_sizes(ua);
  // A partial edit across the page border, both forms again.
  for (TerrainRenderer* r : {&a, &b}) r->mark_dirty_rect(1000, 600, 1100, 699);
  EXPECT_TRUE(drain_all(a, dense) == drain_all(b, paged));
  EXPECT_EQ(paged.paging_faults(), 0u);
}

TEST_F(PagedUploads, ATruncatedScratchFileStillGivesCompletePagesAndReportsOnce) {
  core::TerrainProject p = varied(1100, 600, true);
  test::cut_scratch(p);
  TerrainRenderer r = TerrainRenderer::make(p);
  const std::vector<Upload> first = r.drain_dirty_uploads(p);
  ASSERT_EQ(first.size(), 80u);
  expect_sizes(first);
  // Blank cells: height 64 (1024 sixteenths), no water.
  EXPECT_EQ(first[0].data[0], 0x00);
  EXPECT_EQ(first[0].data[1], 0x04);
  EXPECT_EQ(first[2].data[1], 0x80);
  r.mark_all_dirty();
  (void)drain_all(r, p);
  const std::string log = log_text();
  EXPECT_EQ(log.find("[paging] lecture de cellule: "), log.rfind("[paging]")) << log;
  EXPECT_NE(log.find("[paging] lecture de cellule: "), std::string::npos) << log;
  EXPECT_GT(p.paging_faults(), 0u);
}

}  // namespace
}  // namespace quarrend::render
