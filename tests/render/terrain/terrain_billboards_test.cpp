#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/objects/project_scatter.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

using core::LayerKind;

// A box of sx × sy × sz blocks, solid where `solid(x, y, z)` says, anchored at its foot centre.
template <class Solid>
std::shared_ptr<const core::Schematic> box(uint16_t sx, uint16_t sy, uint16_t sz, Solid solid) {
  auto s = std::make_shared<core::Schematic>();
  s->palette = {"minecraft:air", "minecraft:stone"};
  s->air_mask = core::schematic::compute_air_mask(s->palette);
  s->size = {sx, sy, sz};
  s->origin = {sx / 2, 0, sz / 2};
  s->blocks.assign(size_t{sx} * sy * sz, 0);
  for (uint16_t y = 0; y < sy; ++y) {
    for (uint16_t z = 0; z < sz; ++z) {
      for (uint16_t x = 0; x < sx; ++x) s->blocks[s->index(x, y, z)] = solid(x, y, z) ? 1 : 0;
    }
  }
  return s;
}
std::shared_ptr<const core::Schematic> full_box(uint16_t sx, uint16_t sy, uint16_t sz) {
  return box(sx, sy, sz, [](auto...) { return true; });
}

core::ObjectLayer layer(std::shared_ptr<const core::Schematic> s, core::Rgb colour, bool trunks = false) {
  core::ObjectLayer l;
  l.name = "objects";
  l.color = colour;
  l.density = 1.0f;
  core::SchematicEntry e;
  e.name = "e";
  e.schematic = std::move(s);
  e.trunk_variation = {trunks, 3};
  l.schematics = {e};
  return l;
}

// A 256 × 256 flat map at height 64 with object layer 1 (a 5 × 9 × 5 box) painted over the
// square x, z in 16 … 47.
struct Fixture {
  core::TerrainProject project = core::TerrainProject::new_flat(256, 256).value();
  TerrainRenderer renderer = TerrainRenderer::make(project);
  LayerVisibility visibility;

  Fixture() {
    for (uint64_t i = 0; i < project.cells(); ++i) project.set_height_at(i, 64.0f);
    project.object_layers = {layer(full_box(5, 9, 5), {200, 10, 20})};
    paint(1, 16, 16, 48, 48);
    renderer = TerrainRenderer::make(project);
  }
  void paint(uint8_t id, uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
    core::StackGrid& g = project.stack_grid_mut(LayerKind::Object);
    for (uint32_t z = z0; z < z1; ++z) {
      for (uint32_t x = x0; x < x1; ++x) g.add_layer(static_cast<uint32_t>(x + z * project.width), id, 255);
    }
  }
  uint64_t atlas_generation() {
    std::lock_guard lock(renderer.shared->mutex);
    return renderer.shared->shared.billboard_atlas.generation;
  }
  BillboardAtlas atlas() {
    std::lock_guard lock(renderer.shared->mutex);
    return renderer.shared->shared.billboard_atlas.atlas;
  }
};

TEST(Billboards, InstancesFollowThePlacementsAndTheKindTables) {
  Fixture f;
  f.renderer.ensure_billboards(f.project, f.visibility);
  const auto placements = core::objects::placements_with_slots(f.project).placements;
  ASSERT_FALSE(placements.empty());
  ASSERT_EQ(f.renderer.billboards_3d.size(), placements.size());
  ASSERT_EQ(f.renderer.top_billboards->size(), placements.size());
  // 5 wide, 9 high, 5 long: a minimum corner at (10, 64, 20) gives (12.5, 68.5, 22.5), side √131.
  EXPECT_EQ(f.renderer.kind_sizes, (std::vector<std::array<float, 2>>{{std::sqrt(131.0f), 4.5f}}));
  EXPECT_NEAR(f.renderer.kind_sizes[0][0], 11.45f, 0.01f);
  EXPECT_EQ(f.renderer.kind_footprints, (std::vector<std::array<float, 2>>{{5.0f, 5.0f}}));
  for (size_t i = 0; i < placements.size(); ++i) {
    const auto& p = placements[i];
    const float x = static_cast<float>(p.x) + 2.5f, z = static_cast<float>(p.z) + 2.5f;
    const BillboardInstance b3{{x, static_cast<float>(p.y) + 4.5f, z}, 0, {std::sqrt(131.0f), std::sqrt(131.0f)}};
    const BillboardInstance top{{x, static_cast<float>(p.y), z}, 0, {5.0f, 5.0f}};
    EXPECT_EQ(f.renderer.billboards_3d[i], b3);
    EXPECT_EQ((*f.renderer.top_billboards)[i], top);
  }
  const BillboardAtlas atlas = f.atlas();
  ASSERT_EQ(atlas.snapshot_jobs.size(), 1u);
  EXPECT_FLOAT_EQ(atlas.snapshot_jobs[0].radius, std::sqrt(131.0f) / 2.0f);
  EXPECT_EQ(atlas.snapshot_jobs[0].center, (std::array<float, 3>{2.5f, 4.5f, 2.5f}));
  EXPECT_TRUE(atlas.marker_image.has_value());
  // The spawn marker stands on the spawn cell after the one kind.
  ASSERT_TRUE(f.renderer.spawn_marker);
  EXPECT_EQ(f.renderer.spawn_marker->layer, 40u | BILLBOARD_FIXED);
  EXPECT_EQ(f.renderer.spawn_marker->anchor[1], 64.0f);
  EXPECT_EQ(f.renderer.spawn_marker->size[1], 1.8f);
}

TEST(Billboards, WithoutObjectsOnlyTheFirstPersonViewGetsTheMarker) {
  Fixture f;
  f.project.object_layers.clear();
  f.renderer.ensure_billboards(f.project, f.visibility);
  EXPECT_TRUE(f.renderer.billboards_3d.empty());
  EXPECT_TRUE(f.renderer.top_billboards->empty());
  EXPECT_TRUE(f.atlas().snapshot_jobs.empty());
  EXPECT_EQ(f.renderer.spawn_marker->layer, BILLBOARD_FIXED);
  const Vec3 eye{128, 70, 128};
  EXPECT_TRUE(f.renderer.cull_billboards(kViewOrbit, eye, 100.0f, true, true).first->empty());
  const auto [list, version] = f.renderer.cull_billboards(kViewFirstPerson, eye, 100.0f, true, true);
  EXPECT_EQ(*list, (std::vector<BillboardInstance>{*f.renderer.spawn_marker}));
  EXPECT_GT(version, 0u);
  EXPECT_TRUE(f.renderer.cull_billboards(kViewFirstPerson, eye, 100.0f, true, false).first->empty());
  const auto off = f.renderer.cull_billboards(kViewFirstPerson, eye, 100.0f, false, true);
  EXPECT_TRUE(off.first->empty());
  EXPECT_EQ(off.second, 0u);
}

TEST(Billboards, HiddenLayersLoseTheirBillboardsButKeepTheBounds) {
  Fixture f;
  f.renderer.ensure_billboards(f.project, f.visibility);
  const std::optional<CellRect> bounds = f.renderer.billboard_bounds;
  ASSERT_TRUE(bounds);
  EXPECT_LE(bounds->x0, 16u - 5u) << "grown by the widest footprint";
  f.visibility.kinds[core::index_of(LayerKind::Object)] = {false};
  f.renderer.ensure_billboards(f.project, f.visibility);
  EXPECT_TRUE(f.renderer.billboards_3d.empty());
  EXPECT_TRUE(f.renderer.kinds.empty());
  ASSERT_TRUE(f.renderer.billboard_bounds) << "hidden placements still count";
  EXPECT_EQ(f.renderer.billboard_bounds->x0, bounds->x0 + 5) << "without kinds there is no margin";
  EXPECT_EQ(f.renderer.billboard_bounds->x1, bounds->x1 - 5);
}

TEST(Billboards, TrunkExtensionsMakeKindsOfTheirOwn) {
  Fixture f;
  // A one-block trunk under a 3 × 3 crown: trunk variation lengthens it.
  f.project.object_layers = {layer(box(3, 4, 3, [](int x, int y, int z) { return y >= 2 || (x == 1 && z == 1); }),
                                   {0, 200, 0}, true)};
  f.renderer.ensure_billboards(f.project, f.visibility);
  ASSERT_GT(f.renderer.kinds.size(), 1u);
  const BillboardAtlas atlas = f.atlas();
  ASSERT_EQ(atlas.snapshot_jobs.size(), f.renderer.kinds.size());
  for (size_t k = 0; k < f.renderer.kinds.size(); ++k) {
    EXPECT_EQ(f.renderer.kinds[k].trunk == 0, k == 0);
    EXPECT_EQ(f.renderer.kind_sizes[k][1], (4.0f + f.renderer.kinds[k].trunk) / 2.0f) << k;
  }
  for (const BillboardInstance& b : f.renderer.billboards_3d) EXPECT_EQ(b.layer % 40, 0u);
}

TEST(Billboards, EditsRebuildOnlyNearBillboardsOrObjectCells) {
  struct Case {
    const char* what;
    CellRect rect;
    bool paint;  // also paint object layer 1 over the rectangle
    bool rebuilds;
  };
  for (const Case& c : {Case{"terrain far away", {200, 200, 210, 210}, false, false},
                        Case{"terrain under billboards", {30, 30, 31, 31}, false, true},
                        Case{"object layer far away", {200, 200, 210, 210}, true, true},
                        Case{"terrain at the spawn", {128, 128, 128, 128}, false, true},
                        Case{"nothing", {}, false, false}}) {
    Fixture f;
    f.renderer.ensure_billboards(f.project, f.visibility);
    const uint64_t gen = f.renderer.billboard_generation, atlas = f.atlas_generation();
    if (c.rect != CellRect{}) {
      if (c.paint) f.paint(1, 200, 200, 211, 211);
      f.renderer.mark_dirty_rect(c.rect.x0, c.rect.z0, c.rect.x1, c.rect.z1);
    }
    f.renderer.ensure_billboards(f.project, f.visibility);
    EXPECT_EQ(f.renderer.billboard_generation, gen + (c.rebuilds ? 1 : 0)) << c.what;
    EXPECT_EQ(f.atlas_generation(), atlas) << c.what << ": the kinds did not change";
  }
}

TEST(Billboards, TheAlternativeSkinRebuildsTheAtlasAndSwapsTheMarker) {
  Fixture f;
  f.renderer.ensure_billboards(f.project, f.visibility);
  const uint64_t atlas = f.atlas_generation();
  f.renderer.spawn_skin_alt = true;
  f.renderer.ensure_billboards(f.project, f.visibility);
  EXPECT_EQ(f.atlas_generation(), atlas + 1);
  EXPECT_EQ(f.atlas().marker_image, f.renderer.spawn_skins[1]);
  EXPECT_NE(f.renderer.spawn_skins[0], f.renderer.spawn_skins[1]);
}

// A 3D frame without billboards clears them; the snapshot's one-shot picture without them leaves
// the views' billboards as they were, so that the next frame of the 2D view builds none again.
TEST(Billboards, OnlyAViewsFrameWithoutThemClearsThem) {
  for (const uint32_t view : {kViewSnapshot, kViewOrbit}) {
    Fixture f;
    f.renderer.ensure_billboards(f.project, f.visibility);
    ASSERT_FALSE(f.renderer.top_billboards->empty());
    const uint64_t gen = f.renderer.billboard_generation;
    FrameRequest request;
    request.view = view;
    request.billboards = false;
    request.eye = {128.0f, 200.0f, -100.0f};
    (void)f.renderer.prepare(f.project, request);
    const bool kept = view == kViewSnapshot;
    EXPECT_EQ(f.renderer.billboard_generation, gen + (kept ? 0 : 1)) << view;
    EXPECT_EQ(f.renderer.top_billboards->empty(), !kept) << view;
  }
}

TEST(Billboards, ClearingEmptiesTheListsOnceAndForcesARebuild) {
  Fixture f;
  f.renderer.ensure_billboards(f.project, f.visibility);
  const uint64_t gen = f.renderer.billboard_generation, atlas = f.atlas_generation();
  f.renderer.clear_billboards();
  f.renderer.clear_billboards();
  EXPECT_EQ(f.renderer.billboard_generation, gen + 1);
  EXPECT_TRUE(f.renderer.billboards_3d.empty() && f.renderer.top_billboards->empty());
  EXPECT_FALSE(f.renderer.billboard_bounds);
  f.renderer.ensure_billboards(f.project, f.visibility);
  EXPECT_FALSE(f.renderer.billboards_3d.empty());
  EXPECT_EQ(f.atlas_generation(), atlas) << "the kinds stayed";
}

TEST(Billboards, TheSelectionIsCachedPerViewUntilItsKeyChanges) {
  Fixture f;
  f.renderer.ensure_billboards(f.project, f.visibility);
  const auto first = f.renderer.cull_billboards(kViewOrbit, {30.2f, 70, 30.9f}, 10.0f, true, false);
  const auto same = f.renderer.cull_billboards(kViewOrbit, {31.9f, 90, 31.5f}, 10.0f, true, false);
  EXPECT_EQ(same.first, first.first);
  EXPECT_EQ(same.second, first.second);
  const auto moved = f.renderer.cull_billboards(kViewOrbit, {32.0f, 70, 30.9f}, 10.0f, true, false);
  EXPECT_GT(moved.second, first.second);
  const auto other_view = f.renderer.cull_billboards(kViewSnapshot, {30.2f, 70, 30.9f}, 10.0f, true, false);
  EXPECT_GT(other_view.second, moved.second);
  for (const BillboardInstance& b : *first.first) {
    EXPECT_LE(std::hypot(b.anchor[0] - 30.0f, b.anchor[2] - 30.0f), 10.0f);
  }
  EXPECT_LT(first.first->size(), f.renderer.billboards_3d.size());
}

TEST(Billboards, AtMostTheLimitOfTheNearestAreDrawn) {
  Fixture f;
  f.renderer.billboards_3d.clear();
  for (int i = 0; i < 250'000; ++i) {
    BillboardInstance b;
    b.anchor[0] = static_cast<float>((i * 7919) % 250'000) / 1000.0f;
    f.renderer.billboards_3d.push_back(b);
  }
  const auto [list, version] = f.renderer.cull_billboards(kViewOrbit, {0, 0, 0}, 1000.0f, true, false);
  ASSERT_EQ(list->size(), MAX_BILLBOARDS);
  float farthest = 0;
  for (const BillboardInstance& b : *list) farthest = std::max(farthest, b.anchor[0]);
  EXPECT_EQ(farthest, 199'999 / 1000.0f);
}

// A provider that knows no block.
struct NoBlocks final : BlockProvider {
  std::optional<block_textures::Cell> cell_for_block(std::string_view) override { return std::nullopt; }
  std::optional<block_textures::Cell> cell_for_top(std::string_view) override { return std::nullopt; }
};

// A provider that knows one block, all of whose texels are blue except a transparent first row.
struct BlueStone final : BlockProvider {
  std::optional<block_textures::Cell> cell_for_block(std::string_view name) override {
    if (name != "minecraft:stone") return std::nullopt;
    block_textures::Cell cell(block_textures::kCellBytes, 0);
    for (size_t i = 16 * 4; i < cell.size(); i += 4) cell[i + 2] = cell[i + 3] = 255;
    return cell;
  }
  std::optional<block_textures::Cell> cell_for_top(std::string_view name) override { return cell_for_block(name); }
};

TEST(BillboardTopImage, SolidColumnsTakeTheBlockOrTheLayerColour) {
  // Columns solid on a chequerboard, 2 × 1 × 2: 128 × 128 pixels, 64 per cell.
  const auto s = box(2, 1, 2, [](int x, int, int z) { return (x + z) % 2 == 0; });
  NoBlocks none;
  const BillboardImage plain = top_image(*s, none, {9, 8, 7});
  ASSERT_EQ(plain.width, 128u);
  ASSERT_EQ(plain.height, 128u);
  auto pixel = [](const BillboardImage& img, uint32_t i, uint32_t j) {
    return std::array<uint8_t, 4>{img.rgba[(j * img.width + i) * 4], img.rgba[(j * img.width + i) * 4 + 1],
                                  img.rgba[(j * img.width + i) * 4 + 2], img.rgba[(j * img.width + i) * 4 + 3]};
  };
  EXPECT_EQ(pixel(plain, 10, 10), (std::array<uint8_t, 4>{9, 8, 7, 255}));
  EXPECT_EQ(pixel(plain, 70, 10), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(pixel(plain, 127, 127), (std::array<uint8_t, 4>{9, 8, 7, 255}));

  BlueStone one;
  const BillboardImage textured = top_image(*s, one, {9, 8, 7});
  EXPECT_EQ(pixel(textured, 10, 10), (std::array<uint8_t, 4>{0, 0, 255, 255})) << "texel of row 2";
  // Row 0 of a cell's texels is transparent there: the block's mean colour (alpha 240 × 255 / 256).
  EXPECT_EQ(pixel(textured, 10, 0), (std::array<uint8_t, 4>{0, 0, 255, 239}));
}

TEST(BillboardTopImage, AZeroWidthSchematicStillHasAPixelAndAFootprintOfOne) {
  auto s = std::make_shared<core::Schematic>();
  s->palette = {"minecraft:stone"};
  s->air_mask = {false};
  s->size = {0, 3, 4};
  NoBlocks none;
  const BillboardImage img = top_image(*s, none, {1, 2, 3});
  EXPECT_EQ(img.width, 32u);
  EXPECT_EQ(img.height, 128u);
  // Palette index 0 past the end of the blocks: stone, so every column is solid.
  EXPECT_EQ(img.rgba[3], 255);

  Fixture f;
  f.project.object_layers = {layer(s, {1, 2, 3})};
  f.renderer.ensure_billboards(f.project, f.visibility);
  ASSERT_EQ(f.renderer.kind_footprints.size(), 1u);
  EXPECT_EQ(f.renderer.kind_footprints[0], (std::array<float, 2>{1.0f, 4.0f}));
}

TEST(BillboardFrames, MapAndFirstPersonFramesCarryTheirLists) {
  Fixture f;
  MapFrameRequest map;
  map.billboards = true;
  f.renderer.prepare_map(f.project, map);
  FrameRequest fp;
  fp.view = kViewFirstPerson;
  fp.eye = {128, 70, 128};
  fp.view_proj = math::identity();
  fp.billboards = true;
  fp.billboard_distance = 400.0f;
  fp.spawn_marker = true;
  f.renderer.prepare(f.project, fp);
  std::lock_guard lock(f.renderer.shared->mutex);
  const ViewFrame& m = f.renderer.shared->shared.views.at(kViewMap);
  EXPECT_EQ(m.billboards, f.renderer.top_billboards);
  EXPECT_EQ(m.billboard_version, f.renderer.billboard_generation);
  const ViewFrame& v = f.renderer.shared->shared.views.at(kViewFirstPerson);
  ASSERT_EQ(v.billboards->size(), f.renderer.billboards_3d.size() + 1);
  EXPECT_EQ(v.billboards->back(), *f.renderer.spawn_marker);
}

TEST(BillboardFrames, BillboardsOffHandsEmptyListsAndClears) {
  Fixture f;
  f.renderer.ensure_billboards(f.project, f.visibility);
  MapFrameRequest map;
  f.renderer.prepare_map(f.project, map);
  EXPECT_TRUE(f.renderer.billboards_3d.empty());
  std::lock_guard lock(f.renderer.shared->mutex);
  const ViewFrame& m = f.renderer.shared->shared.views.at(kViewMap);
  EXPECT_TRUE(m.billboards->empty());
  EXPECT_EQ(m.billboard_version, 0u);
}

}  // namespace
}  // namespace quarrend::render
