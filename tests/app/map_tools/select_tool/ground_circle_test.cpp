#include "app/map_tools/select_tool/ground_circle.hpp"

#include <gtest/gtest.h>

#include "support/gui_harness.hpp"

namespace quarrend::app::selection {
namespace {

// A 64² map at height 10, with the cells x ≥ 40 at height 30.
core::TerrainProject stepped() {
  auto made = core::TerrainProject::new_flat(64, 64);
  EXPECT_TRUE(made);
  core::TerrainProject p = std::move(made).value();
  for (uint64_t z = 0; z < 64; ++z) {
    for (uint64_t x = 0; x < 64; ++x) p.set_height_at(x + z * 64, x >= 40 ? 30.0f : 10.0f);
  }
  return p;
}

const render::ScreenRect kRect{100.0f, 50.0f, 900.0f, 650.0f};

TEST(GroundCircle, FortyNinePointsOnTheGroundClosingOntoTheFirst) {
  const core::TerrainProject p = stepped();
  const render::Camera3D cam{0.3f, 1.2f, 120.0f, {32.0f, 10.0f, 32.0f}};
  const render::math::Mat4 vp = cam.view_proj(kRect.width() / kRect.height());
  const auto points = ground_circle_points(p, vp, kRect, 32, 32, 12.0f);
  ASSERT_EQ(points.size(), 49u);
  for (const auto& pt : points) ASSERT_TRUE(pt.has_value());
  EXPECT_NEAR(points.front()->x, points.back()->x, 1e-3);
  EXPECT_NEAR(points.front()->y, points.back()->y, 1e-3);
  // Point 0 lies at angle 0: cell (44, 32), on the high ground, at 30 + 0.5.
  const auto expected = world_to_screen_3d(vp, kRect, {44.5f, 30.5f, 32.5f});
  ASSERT_TRUE(expected.has_value());
  EXPECT_NEAR(points[0]->x, expected->x, 1e-3);
  EXPECT_NEAR(points[0]->y, expected->y, 1e-3);
  // Point 24 (angle π) at cell (20, 32) on the low ground.
  const auto low = world_to_screen_3d(vp, kRect, {20.5f, 10.5f, 32.5f});
  ASSERT_TRUE(low.has_value());
  EXPECT_NEAR(points[24]->x, low->x, 1e-3);
  EXPECT_NEAR(points[24]->y, low->y, 1e-3);
}

TEST(GroundCircle, PointsBehindTheEyeOrFarOutsideAreHiddenAndNotJoined) {
  const core::TerrainProject p = stepped();
  // Standing in the middle of the circle, looking along +x: the back half is behind the eye.
  render::FpsCamera eye;
  eye.position = {32.5f, 12.0f, 32.5f};
  const render::math::Mat4 vp = eye.view_proj(kRect.width() / kRect.height(), 1000.0f);
  const auto points = ground_circle_points(p, vp, kRect, 32, 32, 20.0f);
  size_t hidden = 0;
  for (const auto& pt : points) hidden += !pt.has_value();
  EXPECT_GT(hidden, 10u);
  EXPECT_LT(hidden, 49u);
  EXPECT_FALSE(points[24].has_value()) << "angle π lies behind the eye";
  EXPECT_FALSE(world_to_screen_3d(vp, kRect, {32.5f, 12.0f, 32.5f}).has_value()) << "the eye itself";

  test::HeadlessGui gui;
  gui.new_frame();
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  const int before = list->CmdBuffer.empty() ? 0 : static_cast<int>(list->CmdBuffer.back().ElemCount);
  draw_ground_circle_3d(list, p, vp, kRect, 32, 32, 20.0f, IM_COL32(200, 157, 39, 200), 1.5f);
  const int after = static_cast<int>(list->CmdBuffer.back().ElemCount);
  size_t joined = 0;
  for (size_t i = 1; i < points.size(); ++i) joined += points[i - 1] && points[i];
  EXPECT_GT(joined, 0u);
  EXPECT_GT(after, before) << "the visible arc is drawn";
  gui.end_frame();
}

TEST(GroundCircle, ACellIsProjectedAtItsCentreHalfABlockAboveItsTop) {
  const core::TerrainProject p = stepped();
  const render::Camera3D cam{0.3f, 0.9f, 100.0f, {32.0f, 10.0f, 32.0f}};
  const render::math::Mat4 vp = cam.view_proj(kRect.width() / kRect.height());
  auto same = [](std::optional<ImVec2> a, std::optional<ImVec2> b) {
    return a && b && a->x == b->x && a->y == b->y;
  };
  EXPECT_TRUE(same(sel_cell_to_screen_3d(p, vp, kRect, 45, 20), world_to_screen_3d(vp, kRect, {45.5f, 30.5f, 20.5f})));
  // Outside the map the nearest edge cell's height stands in.
  EXPECT_TRUE(same(sel_cell_to_screen_3d(p, vp, kRect, -3, 20), world_to_screen_3d(vp, kRect, {-2.5f, 10.5f, 20.5f})));
}

}  // namespace
}  // namespace quarrend::app::selection
