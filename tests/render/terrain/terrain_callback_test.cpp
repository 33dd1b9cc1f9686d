/*
 * Drives TerrainCallback through a PaintQueue as a window's frames would and checks both the
 * pixels left in a ViewTarget and whether a paint was queued at all. A frame runs in a fixed
 * order: begin_frame, prepare_map, push, then run. CallbackResources is the link to the GPU side:
 * a test either inserts a TerrainGpu there or leaves it out to see the callback without one. One
 * helper pushes a paint every frame, the other pushes what unless_shown gives and reports whether
 * the queue took it.
 */
#include "render/terrain/terrain_callback.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "render/terrain/terrain_gpu.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"
#include "support/small_map.hpp"

namespace quarrend::render {
namespace {

using terrain3d::TerrainGpu;

// Streams the 2D map view of `p` through the paint queue into `target` until nothing more is owed
// (at most 4,096 frames), the way the window's frames do.
void paint_frames(TerrainRenderer& r, const core::TerrainProject& p, const gpu::Device& device,
                  CallbackResources& resources, const ViewTarget& target) {
  gpu::Queue queue = device.queue();
  MapFrameRequest req;
  req.view = kViewMap;
  req.view_proj = test::whole_map(static_cast<float>(p.width), static_cast<float>(p.depth));
  PaintQueue paints;
  for (int i = 0; i < 4096; ++i) {
    r.begin_frame();
    const bool more = r.prepare_map(p, req);
    paints.push(target, TerrainCallback::of(r, kViewMap), {0, 0, 1, 1});
    paints.run(device, queue, resources);
    // Checked after the push and the run, so the frame that reports nothing more owed is painted
    // too.
    if (!more) break;
  }
}

TEST(TerrainCallback, PaintsTheViewIntoItsTargetAsTheOffscreenPassDoes) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = test::small_map();
  TerrainRenderer r = TerrainRenderer::make(p);
  CallbackResources resources;
  const TerrainGpu& gpu = resources.insert(TerrainGpu::make(*device, kViewFormat));
  ViewTarget target;
  ASSERT_TRUE(target.ensure(*device, 64, 32));
  paint_frames(r, p, *device, resources, target);

  const std::vector<uint8_t> painted = test::read_texture(*device, target.color(), 0, {}, {64, 32, 1});
  gpu::Queue queue = device->queue();
  // No prepare_map runs between the paints and this draw, so both pictures come from the same view
  // state in the same record.
  auto offscreen = r.render_offscreen(gpu, *device, queue, kViewMap, 64, 32, kViewFormat);
  ASSERT_THAT(offscreen, test::IsOk());
  EXPECT_EQ(painted, *offscreen);
  // The target has one pixel per map cell, 64 by 32, so row 3 lies in the upper material and row
  // 28 in the lower one.
  const auto top = test::pixel(painted, 64, 10, 3), bottom = test::pixel(painted, 64, 10, 28);
  EXPECT_NE(top, bottom) << "both materials reached the GPU through the prepare step";
  EXPECT_NE(test::pixel(painted, 64, 60, 2), top) << "the lone cell near the top right, row 0 on top";
  EXPECT_TRUE(gpu.views.contains(kViewMap));
}

TEST(TerrainCallback, WithoutTheTerrainsGpuRecordBothStepsDoNothing) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = test::small_map();
  TerrainRenderer r = TerrainRenderer::make(p);
  CallbackResources resources;
  ViewTarget target;
  ASSERT_TRUE(target.ensure(*device, 8, 4));
  paint_frames(r, p, *device, resources, target);
  const std::vector<uint8_t> painted = test::read_texture(*device, target.color(), 0, {}, {8, 4, 1});
  std::vector<uint8_t> cleared;
  // Four bytes for each of the 32 pixels, 128 in all: opaque blue.
  for (int i = 0; i < 8 * 4; ++i) cleared.insert(cleared.end(), {0, 0, 255, 255});
  EXPECT_EQ(painted, cleared) << "the target shows what it was cleared to";
  std::lock_guard lock(r.shared->mutex);
  EXPECT_FALSE(r.shared->shared.uploads.empty()) << "no step took the uploads";
}


// One frame of the 2D map view of `p` through unless_shown: whether it queued a paint.
bool still_frame(TerrainRenderer& r, const core::TerrainProject& p, const MapFrameRequest& req, const gpu::Device& device,
                 CallbackResources& resources, const ViewTarget& target) {
  gpu::Queue queue = device.queue();
  // The request reaches the renderer only through prepare_map, so a change to it can count in this
  // frame only if this comes before unless_shown is asked.
  r.begin_frame();
  (void)r.prepare_map(p, req);
  PaintQueue paints;
  paints.push(target, TerrainCallback::unless_shown(r, req.view, target), {0, 0, 1, 1});
  // Read before run, so it counts what push left in the queue: 0 when the view is already shown in
  // this target.
  const bool queued = paints.size() == 1;
  paints.run(device, queue, resources);
  return queued;
}

TEST(TerrainCallback, AStillViewIsPaintedOnceAndThenKeepsItsPicture) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  core::TerrainProject p = test::small_map();
  TerrainRenderer r = TerrainRenderer::make(p);
  CallbackResources resources;
  const TerrainGpu& gpu = resources.insert(TerrainGpu::make(*device, kViewFormat));
  ViewTarget target;
  ASSERT_TRUE(target.ensure(*device, 64, 32));
  paint_frames(r, p, *device, resources, target);
  MapFrameRequest req;
  req.view = kViewMap;
  req.view_proj = test::whole_map(static_cast<float>(p.width), static_cast<float>(p.depth));

  EXPECT_TRUE(still_frame(r, p, req, *device, resources, target)) << "painted by other callbacks: not yet shown";
  EXPECT_FALSE(still_frame(r, p, req, *device, resources, target)) << "nothing changed";
  EXPECT_FALSE(still_frame(r, p, req, *device, resources, target));
  // Read after two frames that queued nothing, so a match shows that the picture survives
  // unpainted frames.
  const std::vector<uint8_t> kept = test::read_texture(*device, target.color(), 0, {}, {64, 32, 1});
  gpu::Queue queue = device->queue();
  auto offscreen = r.render_offscreen(gpu, *device, queue, kViewMap, 64, 32, kViewFormat);
  ASSERT_THAT(offscreen, test::IsOk());
  EXPECT_EQ(kept, *offscreen) << "the kept picture is the view's frame";

  // Each change paints once more, then the view is still again.
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The cases build on each other: the lambdas change the same request, map and target by
  // reference, so the contour step is tested with the view already moved. An ASSERT inside a
  // lambda leaves only that lambda, not the test.
  const Case cases[] = {
      {"the view moved", [&] { req.view_proj = test::whole_map(static_cast<float>(p.width) * 2, static_cast<float>(p.depth)); }},
      {"a setting of the frame", [&] { req.contour_step = 4.0f; }},
      {"terrain uploaded", [&] {
         p.set_height_at(0, p.height_at(0) + 9.0f);
         r.mark_dirty_rect(0, 0, 0, 0);
       }},
      {"the target resized", [&] { ASSERT_TRUE(target.ensure(*device, 48, 32)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_TRUE(still_frame(r, p, req, *device, resources, target));
    // Allows up to four further painted frames and stops at the first still one. With the check
    // above, a change may thus queue at most five paints before the next frame has to queue none.
    for (int i = 0; i < 4 && still_frame(r, p, req, *device, resources, target); ++i) {
    }
    EXPECT_FALSE(still_frame(r, p, req, *device, resources, target));
  }

  // A map draws no ground-cover models: a 3D view (or the save's picture) publishing new ones
  // leaves it as it is, where painting it again costs a software rasteriser a long frame.
  {
    // The inner block releases the lock before still_frame works on the shared state again.
    std::lock_guard lock(r.shared->mutex);
    r.shared->shared.cover_instances.items.push_back(VoxelInstance{});
    // New data is recognised by its generation, so the pushed instance alone would not count as a
    // publication and the check below would prove little.
    ++r.shared->shared.cover_instances.generation;
    ++r.shared->shared.cover_mesh.generation;
  }
  EXPECT_FALSE(still_frame(r, p, req, *device, resources, target)) << "the 3D views' covers changed";
}

TEST(TerrainCallback, AViewTheGpuSideCannotDrawIsNeverTakenAsShown) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const core::TerrainProject p = test::small_map();
  TerrainRenderer r = TerrainRenderer::make(p);
  CallbackResources resources;  // no terrain GPU record
  ViewTarget target;
  ASSERT_TRUE(target.ensure(*device, 8, 4));
  MapFrameRequest req;
  req.view = kViewMap;
  req.view_proj = test::whole_map(static_cast<float>(p.width), static_cast<float>(p.depth));
  // One queued paint would look like any view's first frame; the second and third show that a run
  // without the record does not mark the view as shown.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(still_frame(r, p, req, *device, resources, target)) << i;
}

}  // namespace
}  // namespace quarrend::render
