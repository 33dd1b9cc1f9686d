// The float's frame and height gizmo in both views, and the drags on their parts.
#include "app/map_tools/select_tool/float_frame.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/map_tools/select_tool/ground_circle.hpp"
#include "support/fake_app_host.hpp"

namespace quarrend::app::selection {
namespace {

// A 32² map at height 64 with a 3 × 3 hill at (2..4, 2..4) of height 80 and one cell of 70, so its
// relief spans 10 blocks; the hill is selected.
AppContext context_with_hill() {
  AppContext ctx;
  test::english_context(ctx, std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(32, 32).value()));
  auto mask = std::make_shared<core::SelectionMask>(32, 32);
  for (uint32_t z = 2; z <= 4; ++z) {
    for (uint32_t x = 2; x <= 4; ++x) {
      ctx.project->set_height_at(x + z * 32, x == 2 && z == 2 ? 70.0f : 80.0f);
      mask->insert(x, z);
    }
  }
  ctx.selection.mask = mask;
  ++ctx.selection_revision;
  return ctx;
}

// The hill pasted with the blend as a float centred on (10.5, 10.5).
FloatContent pasted(AppContext& ctx, core::HeightBlend blend) {
  FloatContent fc;
  fc.paste_height_mode = blend;
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  fc.clipboard = std::make_shared<const core::ClipboardData>(
      core::ClipboardData::snapshot(*ctx.project, 2, 2, 4, 4, all, ctx.selection.mask.get()));
  begin_float(fc, ctx, nullptr, fc.clipboard, false, std::nullopt, false, 10.5f, 10.5f, {});
  EXPECT_TRUE(fc.floating);
  return fc;
}

const MapTransform kMap{100.0f, 50.0f, 16.0f};
const render::ScreenRect kRect{100.0f, 50.0f, 900.0f, 650.0f};

void expect_at(ImVec2 p, float x, float y, const char* what) {
  EXPECT_FLOAT_EQ(p.x, x) << what;
  EXPECT_FLOAT_EQ(p.y, y) << what;
}

TEST(FloatFrameView, TheMapFrameHasItsHandlesOnTheBoxAndTheKnobAboveIt) {
  core::PasteTransform t;
  t.center_x = 5.0f;  // a 10 × 4 box over x 0..10, z 0..4
  t.center_z = 2.0f;
  const core::TerrainProject p = core::TerrainProject::new_flat(32, 32).value();
  const auto frame = frame_for(10, 4, t, map_point_to_screen(p, ViewContext{kMap}));
  ASSERT_TRUE(frame);
  expect_at(frame->corners[0], 100.0f, 50.0f, "(-1, -1)");
  expect_at(frame->corners[2], 260.0f, 114.0f, "(1, 1)");
  EXPECT_EQ(frame->handles[3].u, 1);
  EXPECT_EQ(frame->handles[3].v, 0);
  expect_at(frame->handles[3].pos, 260.0f, 82.0f, "right middle");
  expect_at(frame->top_mid, 180.0f, 50.0f, "top middle");
  expect_at(frame->knob, 180.0f, 26.0f, "24 px out from the centre");
  // A quarter turn: the top middle lies to the right of the centre, and the knob beyond it.
  t.rotation = std::numbers::pi_v<float> / 2;
  const auto turned = frame_for(10, 4, t, map_point_to_screen(p, ViewContext{kMap}));
  ASSERT_TRUE(turned);
  expect_at(turned->top_mid, 212.0f, 82.0f, "turned top middle");
  expect_at(turned->knob, 236.0f, 82.0f, "turned knob");
}

TEST(FloatFrameView, InTheThreeDViewTheFrameLiesOnTheTerrainOrIsNoneWhenACornerIsHidden) {
  AppContext ctx = context_with_hill();
  core::PasteTransform t;
  t.center_x = 3.5f;
  t.center_z = 3.5f;
  const render::Camera3D above{0.3f, 0.9f, 100.0f, {16.0f, 64.0f, 16.0f}};
  const View3dContext view{above.view_proj(kRect.width() / kRect.height()), {kRect.min_x, kRect.min_y},
                           {kRect.max_x, kRect.max_y}};
  const auto frame = frame_for(3, 3, t, map_point_to_screen(*ctx.project, ViewContext{view}));
  ASSERT_TRUE(frame);
  // Each point stands on its cell: the corner (2, 2) on the 70 block, the far corner (5, 5) on 64.
  const auto c0 = world_to_screen_3d(view.view_proj, kRect, {2.0f, 70.5f, 2.0f});
  const auto c2 = world_to_screen_3d(view.view_proj, kRect, {5.0f, 64.5f, 5.0f});
  ASSERT_TRUE(c0 && c2);
  expect_at(frame->corners[0], c0->x, c0->y, "corner on the hill");
  expect_at(frame->corners[2], c2->x, c2->y, "corner beside the hill");

  // Standing inside the box looking along +x: the corners behind the eye hide the whole frame.
  render::FpsCamera eye;
  eye.position = {3.5f, 90.0f, 3.5f};
  const View3dContext inside{eye.view_proj(kRect.width() / kRect.height(), 1000.0f), {kRect.min_x, kRect.min_y},
                             {kRect.max_x, kRect.max_y}};
  EXPECT_FALSE(frame_for(3, 3, t, map_point_to_screen(*ctx.project, ViewContext{inside})));
}

TEST(HeightGizmo, StandsOnTheReliefOrTheTerrainAndHasAKnobOnlyForRelief) {
  struct Case {
    const char* name;
    core::HeightBlend blend;
    float lift, height_scale;
    bool mask_only, flat;
    bool shown, knob;
    float base_y, knob_y;  // screen y in the 2D view (centre at y 218)
  };
  const Case cases[] = {
      {"plain relief: knob 26 px up at least", core::HeightBlend::Merge, 0.0f, 1.0f, false, false, true, true, 218.0f, 192.0f},
      {"lifted 5: base 5 px up", core::HeightBlend::Merge, 5.0f, 1.0f, false, false, true, true, 213.0f, 187.0f},
      {"tripled: the span reaches further", core::HeightBlend::Absolute, 0.0f, 3.0f, false, false, true, true, 218.0f, 188.0f},
      {"flat content: the base alone", core::HeightBlend::Merge, 0.0f, 1.0f, false, true, true, false, 218.0f, 0.0f},
      {"outline only: no gizmo", core::HeightBlend::Merge, 0.0f, 1.0f, true, false, false, false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppContext ctx = context_with_hill();
    if (c.flat) ctx.project->set_height_at(2 + 2 * 32, 80.0f);
    FloatContent fc = pasted(ctx, c.blend);
    FloatState& f = *fc.floating;
    f.transform.lift = c.lift;
    f.transform.height_scale = c.height_scale;
    f.mask_only = c.mask_only;
    const auto g = height_gizmo(f, *ctx.project, ViewContext{kMap});
    ASSERT_EQ(g.has_value(), c.shown);
    if (!g) continue;
    EXPECT_EQ(g->has_knob, c.knob);
    expect_at(g->base, 268.0f, c.base_y, "base");
    if (c.knob) expect_at(g->knob, 268.0f, c.knob_y, "knob");
  }
}

TEST(HeightGizmo, AMergedPasteStandsOnTheTerrainUnderItsCentreAsItWasBefore) {
  AppContext ctx = context_with_hill();
  ctx.project->set_height_at(10 + 10 * 32, 50.0f);  // under the float's centre
  FloatContent fc = pasted(ctx, core::HeightBlend::Merge);
  const render::Camera3D above{0.3f, 0.9f, 60.0f, {10.0f, 64.0f, 10.0f}};
  const View3dContext view{above.view_proj(kRect.width() / kRect.height()), {kRect.min_x, kRect.min_y},
                           {kRect.max_x, kRect.max_y}};
  const auto g = height_gizmo(*fc.floating, *ctx.project, ViewContext{view});
  ASSERT_TRUE(g);
  const auto at = world_to_screen_3d(view.view_proj, kRect, {10.5f, 50.0f, 10.5f});
  ASSERT_TRUE(at);
  expect_at(g->base, at->x, at->y, "at the terrain from before the preview");
  EXPECT_LT(g->direction.y, 0.0f) << "up the screen";
  EXPECT_GT(g->pixels_per_block, 0.05f);
  // Lifted content stands on its own lowest point.
  fc.floating->source = std::pair<uint64_t, uint64_t>{2, 2};
  const auto lifted = height_gizmo(*fc.floating, *ctx.project, ViewContext{view});
  const auto low = world_to_screen_3d(view.view_proj, kRect, {10.5f, 70.0f, 10.5f});
  ASSERT_TRUE(lifted && low);
  expect_at(lifted->base, low->x, low->y, "the relief minimum");
}

// One drag on the float in the 2D view, from screen point `from` to `to`.
core::PasteTransform drag(FloatState& f, const core::TerrainProject& p, ImVec2 from, ImVec2 to, bool shift) {
  const ViewContext view{kMap};
  const auto frame = frame_for(f.data->width, f.data->depth, f.transform, map_point_to_screen(p, view));
  EXPECT_TRUE(frame);
  FloatPointer in;
  in.drag_started = true;
  in.primary_down = true;
  in.shift = shift;
  in.pointer = from;
  in.map_point = kMap.cell_at(from.x, from.y);
  float_pointer(f, in, *frame, height_gizmo(f, p, view));
  in.drag_started = false;
  in.dragged = true;
  in.pointer = to;
  in.map_point = kMap.cell_at(to.x, to.y);
  float_pointer(f, in, *frame, height_gizmo(f, p, view));
  const core::PasteTransform t = f.transform;
  in.dragged = false;
  in.drag_stopped = true;
  in.primary_down = false;
  float_pointer(f, in, *frame, height_gizmo(f, p, view));
  EXPECT_FALSE(f.drag);
  return t;
}

TEST(FloatPointer, EachPartOfTheFrameAndGizmoDragsItsOwnValue) {
  // The 3 × 3 float centred on (10.5, 10.5) is at screen (268, 218); its gizmo knob 26 px above.
  const float r = 3.0f, to_44 = (-90.0f + 44.0f) * std::numbers::pi_v<float> / 180.0f;
  const ImVec2 at_44(100.0f + (10.5f + r * std::cos(to_44)) * 16, 50.0f + (10.5f + r * std::sin(to_44)) * 16);
  struct Case {
    const char* name;
    bool gizmo;
    ImVec2 from, to;
    bool shift;
    core::PasteTransform want;
  };
  const auto with = [](auto set) {
    core::PasteTransform t;
    t.center_x = 10.5f;
    t.center_z = 10.5f;
    set(t);
    return t;
  };
  const Case cases[] = {
      {"the base lifts, over the content", true, {268, 218}, {268, 208}, false, with([](auto& t) { t.lift = 10.0f; })},
      {"the knob scales the height", true, {268, 192}, {268, 182}, false, with([](auto& t) { t.height_scale = 2.0f; })},
      {"the content moves", true, {256, 206}, {288, 222}, false, with([](auto& t) { t.center_x = 12.5f; t.center_z = 11.5f; })},
      {"right middle handle: left edge fixed", false, {292, 218}, {316, 218}, false,
       with([](auto& t) { t.scale_x = 1.5f; t.center_x = 11.25f; })},
      {"Shift turns 44° to 45°", false, {268, 170}, at_44, true,
       with([](auto& t) { t.rotation = std::numbers::pi_v<float> / 4; })},
      {"a press on nothing", true, {600, 600}, {620, 600}, false, with([](auto&) {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppContext ctx = context_with_hill();
    FloatContent fc = pasted(ctx, core::HeightBlend::Absolute);
    FloatState& f = *fc.floating;
    f.mask_only = !c.gizmo;
    const core::PasteTransform t = drag(f, *ctx.project, c.from, c.to, c.shift);
    EXPECT_FLOAT_EQ(t.lift, c.want.lift);
    EXPECT_FLOAT_EQ(t.height_scale, c.want.height_scale);
    EXPECT_FLOAT_EQ(t.scale_x, c.want.scale_x);
    EXPECT_FLOAT_EQ(t.scale_z, c.want.scale_z);
    EXPECT_NEAR(t.rotation, c.want.rotation, 1e-6f);
    if (c.want.rotation == 0.0f) {
      EXPECT_FLOAT_EQ(t.center_x, c.want.center_x);
      EXPECT_FLOAT_EQ(t.center_z, c.want.center_z);
    }
  }
}

}  // namespace
}  // namespace quarrend::app::selection
