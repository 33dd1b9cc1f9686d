#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "render/gpu/gpu_state_fixture.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/gpu_device.hpp"
#include "render/block_textures.hpp"
#include "support/result_matchers.hpp"
#include "support/small_map.hpp"
#include "support/terrain_frames.hpp"

namespace quarrend::render {
namespace {

using terrain3d::PaintPass;
using terrain3d::PaintStep;
using terrain3d::TerrainGpu;

class TerrainGpuPaint : public GpuErrorTest {};

TEST_F(TerrainGpuPaint, DrawModesPickTheirPassesInOrder) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  // A view with every bind group: pages, covers and objects (empty meshes still have textures),
  // and one billboard.
  Shared shared = test::one_page();
  test::add_frame(shared, kViewOrbit, false, test::whole_map(64, 64), {BillboardInstance{}}, {1, 0, 0}, {0, 1, 0});
  TerrainGpu t = TerrainGpu::make(*device, gpu::TextureFormat::Rgba8Unorm);
  gpu::Queue queue = device->queue();
  t.prepare(*device, queue, shared, kViewOrbit);
  terrain3d::ViewGpu& v = t.views.at(kViewOrbit);
  ASSERT_TRUE(v.terrain_group && v.cover_group && v.ghost_group && v.billboard_group);
  t.cover_meshes.draws = {{0, 0, 1}};
  t.ghost_instances.count = 1;

  const PaintStep sky{PaintPass::Sky}, covers{PaintPass::Covers}, objects{PaintPass::Objects};
  const PaintStep billboards{PaintPass::Billboards, 0, 1};
  // The water pass's patches follow the ground's (water_first = patches).
  struct Case {
    const char* name;
    uint32_t mode, patches, near, water;
    std::vector<PaintStep> want;
  };
  const Case cases[] = {
      {"no patches: sky, models and billboards only", 0, 0, 0, 0, {sky, covers, objects, billboards}},
      {"smooth patches, the sky behind them, then water", 0, 5, 2, 5,
       {{PaintPass::Terrain, 0, 5}, sky, {PaintPass::Water, 5, 10}, covers, objects, billboards}},
      {"water over the wet patches only", 0, 5, 2, 2,
       {{PaintPass::Terrain, 0, 5}, sky, {PaintPass::Water, 5, 7}, covers, objects, billboards}},
      {"no wet patch: no water pass", 0, 5, 2, 0, {{PaintPass::Terrain, 0, 5}, sky, covers, objects, billboards}},
      {"near patches blocky, the rest smooth, water over all", 2, 5, 2, 5,
       {{PaintPass::Blocky, 0, 2}, {PaintPass::Terrain, 2, 5}, sky, {PaintPass::Water, 5, 10}, covers, objects,
        billboards}},
      {"a near count past the patches: all blocky", 2, 3, 7, 3,
       {{PaintPass::Blocky, 0, 3}, sky, {PaintPass::Water, 3, 6}, covers, objects, billboards}},
      {"blocky mode without near patches", 2, 4, 0, 4,
       {{PaintPass::Terrain, 0, 4}, sky, {PaintPass::Water, 4, 8}, covers, objects, billboards}},
      {"the map: no sky, water, covers or objects", 1, 5, 2, 5, {{PaintPass::Map}, billboards}},
  };
  v.parts = terrain3d::kAllParts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v.draw_mode = c.mode;
    v.patch_count = c.patches;
    v.near_count = c.near;
    v.water_first = c.patches;
    v.water_count = c.water;
    EXPECT_EQ(t.paint_steps(kViewOrbit), c.want);
  }

  // The smooth patches go in runs: those clear of the map's border without its walls. Each pass
  // names the parts it reads as the frame needs them and keeps the others.
  {
    using namespace terrain3d;
    v.draw_mode = 2;
    v.patch_count = 6;
    v.near_count = 1;
    v.water_count = 0;
    v.parts = kPartMapEdge | kPartTextures;
    v.edge_runs = {{2, true}, {4, false}, {5, true}};  // patches 0-1, 2-3, 4; patch 5 has no run
    const uint32_t shading = kAllParts & ~(kPartSelection | kPartSubmersion | kPartOverlay | kPartMixes);
    const std::vector<PaintStep> want = {{PaintPass::Blocky, 0, 1, shading},
                                         {PaintPass::Terrain, 1, 2, shading},
                                         {PaintPass::Terrain, 2, 4, shading & ~kPartMapEdge},
                                         {PaintPass::Terrain, 4, 5, shading},
                                         {PaintPass::Terrain, 5, 6, shading},
                                         {PaintPass::Sky, 0, 0, kAllParts & ~kPartSubmersion},
                                         covers,
                                         objects,
                                         billboards};
    EXPECT_EQ(t.paint_steps(kViewOrbit), want);
    v.edge_runs.clear();
    v.parts = kAllParts;
  }

  // Missing pieces leave out their draws; a view without an entry or terrain group draws nothing.
  v.draw_mode = 0;
  v.patch_count = 0;
  v.water_count = 0;
  t.cover_meshes.draws.clear();
  t.ghost_instances.count = 0;
  v.billboard_count = 0;
  EXPECT_EQ(t.paint_steps(kViewOrbit), std::vector<PaintStep>{sky});
  EXPECT_TRUE(t.paint_steps(kViewMap).empty());
  v.terrain_group = {};
  EXPECT_TRUE(t.paint_steps(kViewOrbit).empty());
}

// A placed object marker: drawn in its own colour, unshaded and untextured.
VoxelInstance marker(float x, uint32_t model, std::array<float, 3> rgb) {
  VoxelInstance v;
  v.ipos[0] = x;
  v.range = model;
  v.tint[0] = rgb[0];
  v.tint[1] = rgb[1];
  v.tint[2] = rgb[2];
  v.tint[3] = 2.0f;
  return v;
}

TEST_F(TerrainGpuPaint, ADrawItemPastTheUploadedMeshesIsSkippedAndTheOthersStillDraw) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  Shared shared = test::one_page();
  // Looking along z at world x 0 … 4 and y 0 … 1: each block is 8 × 8 pixels of a 32 × 8 image.
  const math::Mat4 front = {0.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -1, -1, 0.5f, 1};
  test::add_frame(shared, kViewOrbit, false, front, {}, {1, 0, 0}, {0, 1, 0});
  // One model, a unit square facing the view; the middle object names model 1, one past it.
  PaletteMesh& mesh = shared.placed_mesh.mesh;
  mesh.vertices.resize(4);
  for (uint32_t k = 0; k < 4; ++k) {
    mesh.vertices[k].pos[0] = static_cast<float>(k % 2);
    mesh.vertices[k].pos[1] = static_cast<float>(k / 2);
    mesh.vertices[k].normal[2] = 1.0f;
  }
  mesh.indices = {0, 1, 2, 2, 1, 3};
  mesh.ranges = {{0, 6}};
  mesh.cells = {block_textures::solid_cell({200, 200, 200})};
  shared.placed_mesh.generation = 1;
  shared.placed_instances.items = {marker(0, 0, {1, 0, 0}), marker(1, 1, {0, 1, 0}), marker(2, 0, {0, 0, 1})};
  shared.placed_instances.generation = 1;
  TerrainGpu t = TerrainGpu::make(*device, gpu::TextureFormat::Rgba8Unorm);
  gpu::Queue queue = device->queue();
  t.prepare(*device, queue, shared, kViewOrbit);
  ASSERT_EQ(t.object_meshes.ranges.size(), 1u);
  ASSERT_EQ(t.object_meshes.draws, (std::vector<std::array<uint32_t, 3>>{{0, 0, 1}, {1, 1, 2}, {0, 2, 3}}));
  // Not the first-person view: the sky's program leaves the camera's submersion out.
  const PaintStep sky{PaintPass::Sky, 0, 0, terrain3d::kAllParts & ~terrain3d::kPartSubmersion};
  ASSERT_EQ(t.paint_steps(kViewOrbit), (std::vector<PaintStep>{sky, {PaintPass::Objects}}));

  TerrainRenderer r = TerrainRenderer::make(core::TerrainProject::new_flat(64, 64).value());
  auto rgba = r.render_offscreen(t, *device, queue, kViewOrbit, 32, 8, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_THAT(rgba, test::IsOk());
  using Px = std::array<uint8_t, 4>;
  const Px background = test::pixel(*rgba, 32, 28, 4);
  EXPECT_EQ(test::pixel(*rgba, 32, 4, 4), (Px{255, 0, 0, 255})) << "the item before";
  EXPECT_EQ(test::pixel(*rgba, 32, 12, 4), background) << "nothing drawn for the item past the meshes";
  EXPECT_EQ(test::pixel(*rgba, 32, 20, 4), (Px{0, 0, 255, 255})) << "the item after";
  EXPECT_NE(background, (Px{0, 255, 0, 255}));
}

}  // namespace
}  // namespace quarrend::render
