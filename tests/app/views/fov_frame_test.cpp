// The first-person view's frame request: the terrain's detail follows the view's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>

#include "app/kit/settings/options.hpp"
#include "app/views/fov/fov_physics.hpp"
#include "app/views/fov/fov_view.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app {
namespace {

TEST(FovFrame, TheFocalLengthFollowsThePixelHeightAndTheFieldOfView) {
  struct Case {
    uint32_t pixels;
    float fov;
  };
  const Options options;
  for (const Case c : {Case{496, 70.0f}, Case{992, 70.0f}, Case{496, 30.0f}, Case{1, 110.0f}}) {
    render::FpsCamera camera;
    camera.fov_deg = c.fov;
    const render::FrameRequest r = fov::frame_request(fov::FrameInputs{&options}, camera, 1.6f, c.pixels, 4000.0f);
    const float expected = 0.5f * static_cast<float>(c.pixels) / std::tan(c.fov * std::numbers::pi_v<float> / 360.0f);
    EXPECT_NEAR(r.focal_px, expected, expected * 1e-4f) << c.pixels << " px at " << c.fov << "°";
    EXPECT_EQ(r.view, render::kViewFirstPerson);
  }
}

// The patches a frame of the view draws on a 4096² map from an eye standing on the ground
// looking along it, `pixels` high, on a software rasteriser or not.
size_t patches_drawn(uint32_t pixels, bool software) {
  const core::TerrainProject map = core::TerrainProject::new_flat(4096, 4096).value();
  render::TerrainRenderer r = render::TerrainRenderer::make(map);
  r.reset(map);
  {
    std::lock_guard lock(r.shared->mutex);
    r.shared->shared.software_raster = software;
  }
  render::FpsCamera camera;
  camera.position = {1000.0f, static_cast<float>(map.height_at(0)) + 1.62f, 1000.0f};
  camera.yaw = 0.6f;
  Options options;
  options.lod_quality = core::LodQuality::Medium;
  render::FrameRequest request = fov::frame_request(fov::FrameInputs{&options}, camera, 1.6f, pixels, fov::pick_range(map));
  r.begin_frame();
  r.prepare(map, request);
  std::lock_guard lock(r.shared->mutex);
  return r.shared->shared.views.at(render::kViewFirstPerson).patches.size();
}

TEST(FovFrame, ATallerViewDrawsFinerTerrainAndASoftwareRasteriserCoarser) {
  const size_t usual = patches_drawn(500, false);
  EXPECT_GT(patches_drawn(1500, false), usual);
  // Far away a split by distance alone drew quads of a pixel or two: a software rasteriser draws
  // them wider, and far fewer patches.
  const size_t software = patches_drawn(500, true);
  EXPECT_LT(software, usual);
  EXPECT_GT(software, 0u);
}

}  // namespace
}  // namespace quarrend::app
