#include "app/views/orbit3d/view3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quarrend::app::view3d {
namespace {

render::Camera3D camera_at(float yaw, float pitch, float distance) {
  render::Camera3D c;
  c.yaw = yaw;
  c.pitch = pitch;
  c.distance = distance;
  c.target = {100.0f, 64.0f, 200.0f};
  return c;
}

TEST(View3dCamera, PanMovesTheTargetInTheGroundPlaneByDistance) {
  struct Case {
    float yaw;
    ImVec2 delta;
    float dx, dz;  // expected target change
  };
  // k = 0.0015 × 1000 = 1.5 blocks per point.
  const float h = std::numbers::pi_v<float> / 2;
  const Case cases[] = {
      {0.0f, {10, 0}, 0.0f, 15.0f},    // s 0, c 1: z −= (−dx)·k
      {0.0f, {0, 10}, -15.0f, 0.0f},   // x −= dy·k
      {h, {10, 0}, -15.0f, 0.0f},      // s 1, c 0: x −= dx·k
      {h, {0, 10}, 0.0f, -15.0f},      // z −= dy·k
      {0.3f, {0, 0}, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    render::Camera3D cam = camera_at(c.yaw, 0.6f, 1000.0f);
    pan(cam, c.delta);
    EXPECT_NEAR(cam.target[0] - 100.0f, c.dx, 1e-3) << c.yaw << " " << c.delta.x << "," << c.delta.y;
    EXPECT_NEAR(cam.target[2] - 200.0f, c.dz, 1e-3);
    EXPECT_EQ(cam.target[1], 64.0f) << "the target's height never changes";
  }
}

TEST(View3dCamera, OrbitTurnsAndKeepsThePitchInItsRange) {
  struct Case {
    float pitch;
    ImVec2 delta;
    float yaw_after, pitch_after;
  };
  const Case cases[] = {
      {0.6f, {100, 0}, 0.8f, 0.6f},
      {0.6f, {0, 50}, 0.0f, 1.0f},
      {0.6f, {0, 1000}, 0.0f, MAX_PITCH},
      {0.6f, {0, -1000}, 0.0f, MIN_PITCH},
      {1.49f, {0, 5}, 0.0f, MAX_PITCH},
  };
  for (const Case& c : cases) {
    render::Camera3D cam = camera_at(0.0f, c.pitch, 100.0f);
    orbit(cam, c.delta);
    EXPECT_NEAR(cam.yaw, c.yaw_after, 1e-6);
    EXPECT_NEAR(cam.pitch, c.pitch_after, 1e-6);
  }
  // Many small steps never leave the range either.
  render::Camera3D cam = camera_at(0.0f, 0.6f, 100.0f);
  for (int i = 0; i < 500; ++i) orbit(cam, ImVec2(0, 3));
  EXPECT_EQ(cam.pitch, MAX_PITCH);
  for (int i = 0; i < 500; ++i) orbit(cam, ImVec2(0, -3));
  EXPECT_EQ(cam.pitch, MIN_PITCH);
}

TEST(View3dCamera, ZoomScalesTheDistanceWithinEightAndSixMapSides) {
  struct Case {
    float distance;
    float z;
    uint64_t w, d;
    float after;
  };
  const Case cases[] = {
      {1000.0f, 0.0f, 1024, 512, 1000.0f},                    // no zoom this frame
      {1000.0f, 10.0f, 1024, 512, 1000.0f * std::exp(-0.02f)},  // one held zoom key
      {1000.0f, -100.0f, 1024, 512, 1000.0f * std::exp(0.2f)},
      {10.0f, 1000.0f, 1024, 512, MIN_DISTANCE},
      {6000.0f, -1000.0f, 1024, 512, 6144.0f},                // 6 × the larger side
      {6000.0f, -1000.0f, 256, 2048, 12288.0f},
      {5.0f, 0.0f, 64, 64, 5.0f},                             // no zoom leaves even an odd distance
      {20.0f, 10.0f, 1, 1, 6.0f},                             // a 1 × 1 map: the upper bound wins
  };
  for (const Case& c : cases) {
    render::Camera3D cam = camera_at(0.0f, 0.6f, c.distance);
    zoom(cam, c.z, c.w, c.d);
    EXPECT_NEAR(cam.distance, c.after, c.after * 1e-5) << c.distance << " z " << c.z;
  }
  EXPECT_EQ(max_distance(300, 700), 4200.0f);
}

TEST(View3dCamera, ZoomAmountAddsThePinchFactorsLogarithm) {
  EXPECT_EQ(zoom_amount(120.0f, 1.0f), 120.0f);
  EXPECT_NEAR(zoom_amount(0.0f, 2.0f), std::log(2.0f) / 0.002f, 1e-3);
  EXPECT_NEAR(zoom_amount(10.0f, 0.5f), 10.0f - std::log(2.0f) / 0.002f, 1e-3);
  EXPECT_EQ(zoom_amount(10.0f, 0.0f), 10.0f) << "no logarithm of zero";
  EXPECT_EQ(zoom_amount(10.0f, std::nanf("")), 10.0f);
}

TEST(View3dPick, ThrottleSkipsOnlyAnOwnedStrokeWithAStillPointer) {
  struct Step {
    bool hovered;
    std::optional<ImVec2> pointer;
    bool owned;
    PickAction expect;
    std::optional<ImVec2> last_after;
  };
  const Step steps[] = {
      {true, ImVec2(100, 100), true, PickAction::Pick, ImVec2(100, 100)},    // no earlier pick: moved
      {true, ImVec2(100.3f, 100.3f), true, PickAction::Keep, ImVec2(100, 100)},  // 0.42 points: still
      {true, ImVec2(100.3f, 100.3f), false, PickAction::Pick, ImVec2(100.3f, 100.3f)},  // no stroke: always
      {true, ImVec2(100.3f, 100.9f), true, PickAction::Pick, ImVec2(100.3f, 100.9f)},  // 0.6 points
      {true, std::nullopt, true, PickAction::Clear, std::nullopt},             // position unknown: moved
      {true, ImVec2(5, 5), true, PickAction::Pick, ImVec2(5, 5)},
      {false, ImVec2(5, 5), false, PickAction::Clear, std::nullopt},          // left the view
      {false, ImVec2(5, 5), true, PickAction::Clear, std::nullopt},
  };
  std::optional<ImVec2> last;
  int n = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(pick_step(last, s.hovered, s.pointer, s.owned), s.expect) << "step " << n;
    EXPECT_EQ(last.has_value(), s.last_after.has_value()) << "step " << n;
    if (last && s.last_after) {
      EXPECT_EQ(last->x, s.last_after->x) << "step " << n;
      EXPECT_EQ(last->y, s.last_after->y) << "step " << n;
    }
    ++n;
  }
}

// ---- stroke timing ----------------------------------------------------------------------------------

using view2d::Dab;
using view2d::StrokeInput;
using view2d::StrokeState;

struct Frame {
  bool p = false, q = false, pressed = false, dragged = false;
  std::optional<view2d::Cell> hovered;
  double dt = 0.04;
};

StrokeInput input_of(const Frame& f) {
  StrokeInput in;
  in.primary = f.p;
  in.secondary = f.q;
  in.pressed_on_view = f.pressed;
  in.dragged = f.dragged;
  in.any_down = f.pressed;
  in.hovered = f.hovered;
  in.dt = f.dt;
  return in;
}

TEST(View3dStroke, PressHoldAndReleaseGiveDabsEveryTenthOfASecondAndEndOnTheFirstFrameWithoutTheBindings) {
  const view2d::Cell c{5, 7};
  StrokeState s;
  // Press: one dab, owned by this view.
  auto a = stroke_frame(s, input_of({true, false, true, false, c, 0.03}));
  EXPECT_EQ(a.dabs, (std::vector<Dab>{{c, false}}));
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.view, ViewKind::ThreeD);
  EXPECT_TRUE(a.repaint_soon);
  // Held still at 0.03 s a frame (the press frame counted 0.03 already): dabs once 0.12 s are held,
  // 0.1 s subtracted each time, i.e. on the third and sixth frames.
  std::vector<int> dab_frames;
  for (int i = 1; i <= 6; ++i) {
    a = stroke_frame(s, input_of({true, false, true, false, c, 0.03}));
    if (!a.dabs.empty()) dab_frames.push_back(i);
    EXPECT_FALSE(a.finish);
  }
  EXPECT_EQ(dab_frames, (std::vector<int>{3, 6}));
  // A frame interval over 0.1 s counts as 0.1 s: one dab, not several.
  a = stroke_frame(s, input_of({true, false, true, false, c, 5.0}));
  EXPECT_EQ(a.dabs.size(), 1u);
  // The first frame without p or q ends it at once.
  a = stroke_frame(s, input_of({false, false, false, false, c}));
  EXPECT_TRUE(a.finish);
  EXPECT_FALSE(s.active);
  EXPECT_EQ(s.timer, 0.0);
  EXPECT_FALSE(a.repaint_soon);
}

TEST(View3dStroke, SecondaryDabsOnlyWithoutThePrimaryAndDraggingDabsEveryFrame) {
  const view2d::Cell c{1, 2}, d{3, 4};
  StrokeState s;
  auto a = stroke_frame(s, input_of({false, true, true, false, c}));
  EXPECT_EQ(a.dabs, (std::vector<Dab>{{c, true}}));
  a = stroke_frame(s, input_of({true, true, true, true, d}));
  EXPECT_EQ(a.dabs, (std::vector<Dab>{{d, false}})) << "p and q together: a primary dab; the drag restarts the timer";
  a = stroke_frame(s, input_of({true, false, true, true, c}));
  EXPECT_EQ(a.dabs.size(), 1u);
}

TEST(View3dStroke, PressOverTheSkyMakesNoDabTakesNoOwnershipAndStillEnds) {
  StrokeState s;
  s.view = ViewKind::TwoD;  // left over from an earlier 2D stroke
  auto a = stroke_frame(s, input_of({true, false, true, false, std::nullopt}));
  EXPECT_TRUE(a.dabs.empty());
  EXPECT_TRUE(s.active);
  EXPECT_NE(s.view, ViewKind::ThreeD);
  EXPECT_NE(s.view, ViewKind::TwoD) << "the 2D view must not end a stroke it never began";
  // Dragging onto the terrain takes the stroke over with a dab.
  a = stroke_frame(s, input_of({true, false, true, true, view2d::Cell{2, 2}}));
  EXPECT_EQ(a.dabs.size(), 1u);
  EXPECT_EQ(s.view, ViewKind::ThreeD);
  // A sky press released at once: the stroke ends without a finish (nothing was painted).
  StrokeState t;
  stroke_frame(t, input_of({true, false, true, false, std::nullopt}));
  a = stroke_frame(t, input_of({}));
  EXPECT_FALSE(t.active);
  EXPECT_FALSE(a.finish);
  // The next click on terrain dabs again.
  a = stroke_frame(t, input_of({true, false, true, false, view2d::Cell{1, 1}}));
  EXPECT_EQ(a.dabs.size(), 1u);
}

TEST(View3dStroke, ATwoDOwnedStrokeIsNeitherContinuedNorEnded) {
  StrokeState s;
  s.active = true;
  s.view = ViewKind::TwoD;
  s.timer = 0.05;
  for (const Frame& f : {Frame{true, false, false, false, view2d::Cell{1, 1}}, Frame{}}) {
    const auto a = stroke_frame(s, input_of(f));
    EXPECT_TRUE(a.dabs.empty());
    EXPECT_FALSE(a.finish);
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.view, ViewKind::TwoD);
    EXPECT_EQ(s.timer, 0.05);
  }
}

// ---- frame request -----------------------------------------------------------------------------------

TEST(View3dFrame, LodFactorsAndDistancesFollowTheGovernor) {
  using Q = core::LodQuality;
  struct Case {
    Q quality;
    uint8_t level;
    float factor, far;
  };
  const Case cases[] = {
      {Q::Low, 0, 2.5f, 1.0f},     {Q::Medium, 2, 5.0f, 1.0f},   {Q::High, 3, 15.0f, 0.6f},
      {Q::Extreme, 3, 60.0f, 0.6f}, {Q::Low, 4, 1.75f, 0.6f},     {Q::Medium, 4, 3.5f, 0.6f},
      {Q::High, 5, 10.5f, 0.6f},    {Q::Extreme, 4, 42.0f, 0.6f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(lod_factor(c.quality, c.level), c.factor, 1e-5) << static_cast<int>(c.quality) << " level " << int(c.level);
    EXPECT_EQ(far_scale(c.level), c.far);
    Options o;
    o.lod_quality = c.quality;
    o.blocky_distance = 3.0f;
    o.billboard_distance = 500.0f;
    o.cover_distance = 200.0f;
    const render::FrameRequest r = frame_request({&o, c.level, app::Tool::Hand, false}, camera_at(0.4f, 0.6f, 300.0f), {});
    EXPECT_NEAR(r.lod_factor, c.factor, 1e-5);
    EXPECT_EQ(r.blocky_distance, 3.0f) << "blocks are drawn as set";
    EXPECT_NEAR(r.billboard_distance, 500.0f * c.far, 1e-3);
    EXPECT_NEAR(r.cover_distance, 200.0f * c.far, 1e-3);
    EXPECT_EQ(r.view, render::kViewOrbit);
  }
}

TEST(View3dFrame, FlagsFromTheRenderModesToolAndSelection) {
  using OR = core::ObjectRender;
  using CR = core::CoverRender;
  struct Case {
    OR object;
    CR cover;
    bool show_spawn;
    app::Tool tool;
    bool sel_overlay, has_cells;
    bool billboards, object_tint, cover_models, cover_tint, spawn;
    float tint;
  };
  const Case cases[] = {
      {OR::Color, CR::Color, false, app::Tool::Hand, false, true, false, true, false, true, false, 0.0f},
      {OR::Billboard, CR::Model, true, app::Tool::Hand, true, true, true, false, true, false, true, 1.0f},
      {OR::ColorBillboard, CR::ColorModel, false, app::Tool::SpawnPoint, false, false, true, true, true, true, true, 0.0f},
      {OR::Color, CR::Model, false, app::Tool::Select, false, true, false, true, true, false, false, 1.0f},   // the selection tool
      {OR::Color, CR::Model, false, app::Tool::Select, true, false, false, true, true, false, false, 0.0f},   // no cell selected
  };
  for (const Case& c : cases) {
    Options o;
    o.object_render = c.object;
    o.cover_render = c.cover;
    o.show_spawn = c.show_spawn;
    o.show_selection_overlay = c.sel_overlay;
    o.show_block_textures = true;
    const render::Camera3D cam = camera_at(0.0f, 0.6f, 300.0f);
    const render::FrameRequest r = frame_request({&o, 0, c.tool, c.has_cells}, cam, {});
    EXPECT_EQ(r.billboards, c.billboards);
    EXPECT_EQ(r.object_tint, c.object_tint);
    EXPECT_EQ(r.cover_models, c.cover_models);
    EXPECT_EQ(r.cover_tint, c.cover_tint);
    EXPECT_EQ(r.spawn_marker, c.spawn);
    EXPECT_EQ(r.selection_tint, c.tint);
    EXPECT_TRUE(r.textures);
    EXPECT_EQ(r.eye, cam.eye());
  }
}

TEST(View3dFrame, SunAndBillboardAxesComeFromTheSharedRules) {
  Options o;
  o.sun_time = 6000;  // noon: the sun overhead
  o.sun_azimuth = 30.0f;
  const render::Camera3D cam = camera_at(0.7f, 0.5f, 250.0f);
  const render::FrameRequest r = frame_request({&o, 0, app::Tool::Hand, false}, cam, {});
  EXPECT_EQ(r.sun, viewport_helpers::sun_direction(6000, 30.0));
  EXPECT_NEAR(r.sun[1], 1.0f, 1e-5);
  const auto [right, up] = render::camera::right_up(cam.eye(), cam.target);
  EXPECT_EQ(r.bb_right, right);
  EXPECT_EQ(r.bb_up, up);
  EXPECT_NEAR(r.bb_right[1], 0.0f, 1e-6) << "the right axis lies level";
}

TEST(View3dOverlays, PlaceHandleStandsTwoAboveTheSchematic) {
  struct Case {
    int32_t ground, offset;
    uint32_t height;
    float base_y, top_y;
  };
  const Case cases[] = {{70, 0, 10, 70, 82}, {70, -3, 0, 67, 70}, {-5, 2, 1, -3, 0}};
  for (const Case& c : cases) {
    const HandleEnds e = place_handle(4, 9, c.ground, c.offset, c.height);
    EXPECT_EQ(e.base, (render::Vec3{4.5f, c.base_y, 9.5f}));
    EXPECT_EQ(e.top, (render::Vec3{4.5f, c.top_y, 9.5f}));
  }
}

}  // namespace
}  // namespace quarrend::app::view3d
