#include <gtest/gtest.h>

#include "render/gpu/gpu_state_fixture.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/gpu_device.hpp"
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
  struct Case {
    const char* name;
    uint32_t mode, patches, near;
    std::vector<PaintStep> want;
  };
  const Case cases[] = {
      {"no patches: sky, models and billboards only", 0, 0, 0, {sky, covers, objects, billboards}},
      {"smooth patches then water", 0, 5, 2,
       {sky, {PaintPass::Terrain, 0, 5}, {PaintPass::Water, 0, 5}, covers, objects, billboards}},
      {"near patches blocky, the rest smooth, water over all", 2, 5, 2,
       {sky, {PaintPass::Blocky, 0, 2}, {PaintPass::Terrain, 2, 5}, {PaintPass::Water, 0, 5}, covers, objects,
        billboards}},
      {"a near count past the patches: all blocky", 2, 3, 7,
       {sky, {PaintPass::Blocky, 0, 3}, {PaintPass::Water, 0, 3}, covers, objects, billboards}},
      {"blocky mode without near patches", 2, 4, 0,
       {sky, {PaintPass::Terrain, 0, 4}, {PaintPass::Water, 0, 4}, covers, objects, billboards}},
      {"the map: no sky, water, covers or objects", 1, 5, 2, {{PaintPass::Map}, billboards}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v.draw_mode = c.mode;
    v.patch_count = c.patches;
    v.near_count = c.near;
    EXPECT_EQ(t.paint_steps(kViewOrbit), c.want);
  }

  // Missing pieces leave out their draws; a view without an entry or terrain group draws nothing.
  v.draw_mode = 0;
  v.patch_count = 0;
  t.cover_meshes.draws.clear();
  t.ghost_instances.count = 0;
  v.billboard_count = 0;
  EXPECT_EQ(t.paint_steps(kViewOrbit), std::vector<PaintStep>{sky});
  EXPECT_TRUE(t.paint_steps(kViewMap).empty());
  v.terrain_group = {};
  EXPECT_TRUE(t.paint_steps(kViewOrbit).empty());
}

}  // namespace
}  // namespace quarrend::render
