#include "app/views/fov/fov_physics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/math.hpp"

namespace quarrend::app::fov {
namespace {

constexpr double kDt = 1.0 / 60.0;

// A w × d map at `level`, with the cells x ≥ step_x at `step_level`.
core::TerrainProject terraced(uint64_t w, uint64_t d, float level, uint64_t step_x = UINT64_MAX,
                              float step_level = 0.0f) {
  auto made = core::TerrainProject::new_flat(w, d);
  EXPECT_TRUE(made);
  core::TerrainProject p = std::move(made).value();
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) p.set_height_at(x + z * w, x >= step_x ? step_level : level);
  }
  p.water_level = -64;
  return p;
}

render::FpsCamera standing(const core::TerrainProject& p, float x, float z) {
  render::FpsCamera c;
  c.position = {x, static_cast<float>(ground_at(p, x, z)) + kEyeHeight, z};
  return c;
}

Inputs ascend_input() {
  Inputs in;
  in.active = true;
  in.ascend_down = true;
  return in;
}

Inputs forward_input() {
  Inputs in;
  in.active = true;
  in.forward = 1.0f;
  return in;
}

TEST(FovPhysics, DoubleTapSwitchesToFlyingAndAThirdPressDoesNotSwitchBack) {
  const core::TerrainProject p = terraced(64, 64, 10.0f);
  render::FpsCamera c = standing(p, 32.5f, 32.5f);
  AscendState a;
  const Inputs down = ascend_input();
  const Inputs up{.active = true};
  double now = 5.0;
  step(c, a, down, now, kDt, 100.0f, p);
  EXPECT_FALSE(c.flying);
  EXPECT_GT(c.vertical_speed, 0.0f) << "the first press jumps";
  now += 0.1;
  step(c, a, up, now, kDt, 100.0f, p);
  now += 0.1;
  step(c, a, down, now, kDt, 100.0f, p);
  EXPECT_TRUE(c.flying) << "second press within 0.35 s";
  EXPECT_EQ(c.vertical_speed, 0.0f);
  EXPECT_TRUE(std::isinf(a.last_press) && a.last_press < 0.0);
  now += 0.1;
  step(c, a, up, now, kDt, 100.0f, p);
  now += 0.1;
  step(c, a, down, now, kDt, 100.0f, p);
  EXPECT_TRUE(c.flying) << "the third press does not switch back";
}

TEST(FovPhysics, HoldingAscendJumpsOnceAndOnlyFromRest) {
  const core::TerrainProject p = terraced(64, 64, 10.0f);
  render::FpsCamera c = standing(p, 32.5f, 32.5f);
  AscendState a;
  const Inputs down = ascend_input();
  double now = 1.0;
  int jumps = 0;
  float previous = 0.0f;
  for (int i = 0; i < 120; ++i, now += kDt) {
    step(c, a, down, now, kDt, 100.0f, p);
    if (previous <= 0.0f && c.vertical_speed > 0.0f) ++jumps;
    previous = c.vertical_speed;
  }
  EXPECT_EQ(jumps, 1);
  EXPECT_FLOAT_EQ(c.position[1], 11.62f) << "landed again";
  // A press while still rising starts no second jump.
  AscendState b;
  render::FpsCamera rising = standing(p, 32.5f, 32.5f);
  rising.vertical_speed = 3.0f;
  step(rising, b, down, 10.0, kDt, 100.0f, p);
  EXPECT_LT(rising.vertical_speed, 3.0f);
}

TEST(FovPhysics, CliffFallLandsExactlyAtEyeHeightWithinTerminalSpeed) {
  // Ground 200 for x < 32, 10 beyond: a 190-block drop.
  const core::TerrainProject p = terraced(64, 64, 200.0f, 32, 10.0f);
  render::FpsCamera c = standing(p, 31.5f, 10.5f);
  AscendState a;
  float slowest = 0.0f;
  double now = 0.0;
  for (int i = 0; i < 60; ++i, now += kDt) step(c, a, forward_input(), now, kDt, 100.0f, p);
  ASSERT_GT(c.position[0], 32.0f);
  for (int i = 0; i < 600; ++i, now += kDt) {
    step(c, a, Inputs{}, now, kDt, 100.0f, p);
    slowest = std::min(slowest, c.vertical_speed);
  }
  EXPECT_FLOAT_EQ(slowest, -kTerminalSpeed);
  EXPECT_EQ(c.position[1], 10.0f + kEyeHeight);
  EXPECT_EQ(c.vertical_speed, 0.0f);
}

TEST(FovPhysics, AStepUpEasesOrSnaps) {
  struct Case {
    float rise;
    bool snaps;
  };
  for (const Case k : {Case{1.0f, false}, Case{3.0f, true}}) {
    SCOPED_TRACE(k.rise);
    const core::TerrainProject p = terraced(64, 64, 10.0f, 32, 10.0f + k.rise);
    render::FpsCamera c = standing(p, 31.95f, 10.5f);
    AscendState a;
    step(c, a, forward_input(), 0.0, kDt, 100.0f, p);  // 0.072 cells: onto the step
    const float target = 10.0f + k.rise + kEyeHeight;
    if (k.snaps) {
      EXPECT_EQ(c.position[1], target);
      continue;
    }
    EXPECT_NEAR(c.position[1], 11.62f + 12.0f * kDt, 1e-4);
    for (int i = 0; i < 10; ++i) step(c, a, Inputs{}, 0.0, kDt, 100.0f, p);
    EXPECT_EQ(c.position[1], target);
  }
}

TEST(FovPhysics, FlyingDownStopsHalfABlockAboveTheGround) {
  const core::TerrainProject p = terraced(64, 64, 20.0f);
  render::FpsCamera c = standing(p, 32.5f, 32.5f);
  c.flying = true;
  c.position[1] = 60.0f;
  c.pitch = -1.5f;
  AscendState a;
  for (int i = 0; i < 600; ++i) step(c, a, forward_input(), 0.0, kDt, 100.0f, p);
  EXPECT_EQ(c.position[1], 20.5f);
  EXPECT_EQ(c.vertical_speed, 0.0f);
}

TEST(FovPhysics, PastTheMapEdgeTheWalkerStandsOnTheMinimumHeight) {
  core::TerrainProject p = terraced(16, 16, 40.0f);
  p.min_height = -10;
  render::FpsCamera c = standing(p, 15.5f, 8.5f);
  AscendState a;
  for (int i = 0; i < 60; ++i) step(c, a, forward_input(), 0.0, kDt, 100.0f, p);
  for (int i = 0; i < 300; ++i) step(c, a, Inputs{}, 0.0, kDt, 100.0f, p);
  EXPECT_GT(c.position[0], 16.0f);
  EXPECT_EQ(c.position[1], -10.0f + kEyeHeight);
}

TEST(FovPhysics, MoveSpeedScalesTheWalkAndTheStepIsCapped) {
  const core::TerrainProject p = terraced(4096, 64, 10.0f);
  render::FpsCamera c = standing(p, 10.0f, 32.5f);
  AscendState a;
  for (int i = 0; i < 10; ++i) step(c, a, forward_input(), 0.0, step_of(0.1), 1000.0f, p);
  EXPECT_NEAR(c.position[0] - 10.0f, 43.17f, 1e-3) << "one second at 1000 %";
  EXPECT_EQ(step_of(2.0), 0.1);
  EXPECT_EQ(step_of(0.02), 0.02);
  // Inactive views ignore their inputs.
  render::FpsCamera idle = standing(p, 10.0f, 32.5f);
  Inputs off = forward_input();
  off.active = false;
  EXPECT_FALSE(step(idle, a, off, 0.0, kDt, 100.0f, p));
  EXPECT_EQ(idle.position[0], 10.0f);
}

TEST(FovPhysics, OptionClamps) {
  EXPECT_EQ(clamp_move_speed(50.0f), 100.0f);
  EXPECT_EQ(clamp_move_speed(9000.0f), 5000.0f);
  EXPECT_EQ(clamp_move_speed(NAN), 100.0f);
  EXPECT_EQ(clamp_fov(150.0f), 110.0f);
  EXPECT_EQ(clamp_fov(10.0f), 40.0f);
  EXPECT_EQ(clamp_fov(70.0f), 70.0f);
}

// The screen point (u, v) in 0 … 1 where the projection puts a world point.
std::array<float, 2> projected(const render::FpsCamera& c, float aspect, float far, render::Vec3 w) {
  const render::math::Vec4 clip = render::math::transform(c.view_proj(aspect, far), {w[0], w[1], w[2], 1.0f});
  return {(clip[0] / clip[3] + 1.0f) / 2.0f, (1.0f - clip[1] / clip[3]) / 2.0f};
}

TEST(FovPhysics, TheTeleportRayMeetsTheCellTheProjectionShowsThere) {
  // Uneven ground, so a wrong ray lands on another cell.
  auto made = core::TerrainProject::new_flat(256, 256);
  ASSERT_TRUE(made);
  core::TerrainProject p = std::move(made).value();
  for (uint64_t z = 0; z < 256; ++z) {
    for (uint64_t x = 0; x < 256; ++x) p.set_height_at(x + z * 256, static_cast<float>((x * 7 + z * 3) % 5));
  }
  p.water_level = -64;
  render::FpsCamera c;
  c.position = {20.5f, 30.0f, 20.5f};
  c.yaw = 0.6f;
  c.pitch = -0.5f;
  c.fov_deg = 70.0f;
  const float aspect = 800.0f / 600.0f;
  const float range = pick_range(p);
  const struct {
    float u, v;
  } points[] = {{0.5f, 0.5f}, {0.02f, 0.98f}, {0.97f, 0.9f}};
  for (const auto& pt : points) {
    SCOPED_TRACE(std::to_string(pt.u) + "," + std::to_string(pt.v));
    const render::Vec3 dir = ray_through(c, pt.u, pt.v, aspect);
    auto hit = render::camera::pick_terrain(p, c.position, dir, range);
    ASSERT_TRUE(hit.has_value());
    // The hit cell's top, projected, lies within a cell's width of the pixel the ray went through.
    const render::Vec3 top{static_cast<float>(hit->first) + 0.5f, static_cast<float>(p.get(hit->first, hit->second)),
                           static_cast<float>(hit->second) + 0.5f};
    const auto back = projected(c, aspect, range, top);
    // A point along the ray projects exactly onto (u, v).
    const render::Vec3 along{c.position[0] + dir[0] * 10, c.position[1] + dir[1] * 10, c.position[2] + dir[2] * 10};
    const auto exact = projected(c, aspect, range, along);
    EXPECT_NEAR(exact[0], pt.u, 1e-4);
    EXPECT_NEAR(exact[1], pt.v, 1e-4);
    EXPECT_NEAR(back[0], pt.u, 0.05);
    EXPECT_NEAR(back[1], pt.v, 0.05);
  }
}

TEST(FovPhysics, TeleportUnderWaterStandsOnTheWaterLevel) {
  core::TerrainProject p = terraced(8, 8, 20.0f);
  p.water_level = 62;
  EXPECT_EQ(teleport_to(p, 3, 4), (render::Vec3{3.5f, 63.62f, 4.5f}));
  p.water_level = 5;
  EXPECT_EQ(teleport_to(p, 3, 4), (render::Vec3{3.5f, 21.62f, 4.5f}));
  EXPECT_EQ(pick_range(p), 4000.0f);
}

TEST(FovPhysics, GazingAtTheSpawnMarkerSurprisesOncePerRun) {
  core::TerrainProject p = terraced(64, 64, 10.0f);
  p.spawn_x = 40;
  p.spawn_z = 32;
  render::FpsCamera c;
  c.position = {20.5f, 10.9f, 32.5f};  // level with the marker, looking along +x at it
  Gaze g;
  double now = 0.0;
  std::optional<bool> switched;
  int steps = 0;
  while (!switched && steps < 2000) {
    GazeOutcome o = gaze(g, c, p, true, true, now, 0.1);
    EXPECT_TRUE(o.repaint);
    switched = o.skin_alt;
    now += 0.1;
    ++steps;
  }
  EXPECT_EQ(switched, std::optional<bool>(true));
  EXPECT_NEAR(steps * 0.1, 10.0, 0.11);
  EXPECT_TRUE(g.done);
  GazeOutcome during = gaze(g, c, p, true, true, now + 1.0, 0.1);
  EXPECT_TRUE(during.repaint);
  EXPECT_FALSE(during.skin_alt.has_value());
  GazeOutcome after = gaze(g, c, p, true, true, now + 2.5, 0.1);
  EXPECT_EQ(after.skin_alt, std::optional<bool>(false));
  // Once per run: gazing on stays quiet.
  for (int i = 0; i < 200; ++i) EXPECT_FALSE(gaze(g, c, p, true, true, now + 3 + i * 0.1, 0.1).skin_alt.has_value());
  // Moving or looking away resets the timer.
  Gaze fresh;
  gaze(fresh, c, p, true, true, 0.0, 1.0);
  gaze(fresh, c, p, true, false, 1.0, 1.0);
  EXPECT_EQ(fresh.seconds, 0.0);
}

}  // namespace
}  // namespace quarrend::app::fov
