// The map's border seen from outside, where a lake reaches it. The water's wall stands on the
// border's plane from the ground up to the water; beside the lake, where the ground rises above
// the water, its quad turns over and reaches down over the ground's own wall on the same plane,
// where the two fought pixel by pixel. The ground's wall must look the same with the water as
// without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/file.hpp"
#include "core/project/generated_project.hpp"
#include "io/image/decode.hpp"
#include "render/gpu/gpu_error.hpp"
#include "render/terrain/camera.hpp"
#include "support/app_fixture.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

constexpr uint64_t kShoreSide = 128;
constexpr uint32_t kShorePicture = 384;

// Flat ground at 70 with a lake bed at 50 on the cells x < 8, 10 ≤ z < 20: the lake meets the
// border x = 0 there, and the ground beside it stands above the sea at `sea`.
std::shared_ptr<core::TerrainProject> lake_at_the_border(int16_t sea) {
  Result<core::NewProject> made = core::new_flat_level(kShoreSide, kShoreSide, -64, 320, 70);
  if (!made) return nullptr;
  auto p = std::make_shared<core::TerrainProject>(std::move(made->project));
  p->water_level = sea;
  for (uint64_t z = 10; z < 20; ++z) {
    for (uint64_t x = 0; x < 8; ++x) p->set_height_at(x + z * kShoreSide, 50);
  }
  return p;
}

// The picture of the lake's map with the sea at `sea`, from `camera`.
Result<core::image::Rgba8Image> shore_picture(QuarrendApp& app, int16_t sea, const render::Camera3D& camera,
                                              const std::string& kept) {
  std::shared_ptr<core::TerrainProject> lake = lake_at_the_border(sea);
  if (!lake) return Error::other("no project");
  app.adopt_new_project(lake);
  Result<Bytes> png = app.render_3d_png(camera, kShorePicture, kShorePicture, false);
  if (!png) return std::move(png).error();
  (void)core::write_file_atomic(test::kept_output_dir() / kept, *png);
  return io::image::decode_rgba8(*png);
}

// The ground's wall: the dark grey of its strata (the sky is blue, the grass green).
bool wall_grey(const uint8_t* px) {
  return px[0] < 120 && std::abs(px[0] - px[1]) <= 6 && std::abs(px[1] - px[2]) <= 6;
}

TEST(WaterEdgeWall, TheGroundsWallLooksTheSameWithTheWaterAsWithout) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  struct Case {
    const char* name;
    float distance;
  };
  // From outside the border x = 0 (yaw π), a little below the ground's top, facing the lake.
  const Case cases[] = {{"near, every cell a vertex", 14.0f}, {"farther, coarser patches", 60.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    render::gpu_error::reset_for_tests();
    test::AppFixture f(std::vector<std::string>{"quarrend"}, render::render_state_of(*device));
    f.app->splash.show = false;
    const render::Camera3D camera{3.14159265f, 0.08f, c.distance, {0.0f, 60.0f, 19.0f}};
    const std::string tag = std::to_string(int(c.distance));
    Result<core::image::Rgba8Image> wet = shore_picture(*f.app, 62, camera, "water_edge_wall_" + tag + ".png");
    Result<core::image::Rgba8Image> dry = shore_picture(*f.app, -64, camera, "water_edge_wall_" + tag + "_dry.png");
    ASSERT_THAT(wet, test::IsOk());
    ASSERT_THAT(dry, test::IsOk());
    ASSERT_EQ(wet->pixels.size(), dry->pixels.size());
    uint64_t wall = 0, changed = 0;
    for (size_t i = 0; i + 3 < dry->pixels.size(); i += 4) {
      if (!wall_grey(&dry->pixels[i])) continue;
      ++wall;
      for (int k = 0; k < 3; ++k) {
        if (std::abs(int(wet->pixels[i + k]) - int(dry->pixels[i + k])) > 12) {
          ++changed;
          break;
        }
      }
    }
    EXPECT_GT(wall, uint64_t{kShorePicture} * kShorePicture / 4) << "the camera sees the wall";
    EXPECT_EQ(changed, 0u) << "of " << wall << " pixels of the ground's wall";
  }
  render::gpu_error::reset_for_tests();
}

}  // namespace
}  // namespace quarrend::app
