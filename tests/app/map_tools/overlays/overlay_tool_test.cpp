// The image-overlay tool: pictures fitted to the map, removal keeping the selection on its
// overlay, the border and angle snaps, and the pointer's picking, moving, scaling and turning.
#include "app/map_tools/overlays/overlay_tool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "app/map_tools/tools/state.hpp"
#include "io/image/png.hpp"

namespace quarrend::app::overlay {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

Bytes png(uint32_t w, uint32_t h) {
  const core::image::Rgba8Image image{w, h, std::vector<uint8_t>(size_t{w} * h * 4, 90)};
  return io::image::encode_png_rgba8(image).value();
}

struct Context {
  explicit Context(uint64_t w = 1024, uint64_t d = 1024) {
    ctx.project = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(w, d).value());
  }
  AppContext ctx;
  OverlayState tools;
};

// A w × h overlay, one cell per pixel, its top-left corner at (x, z).
ImageOverlay cells(uint32_t w, uint32_t h, float x, float z, float rot = 0.0f) {
  ImageOverlay o;
  o.image_width = w;
  o.image_height = h;
  o.placement.cx = x + static_cast<float>(w) / 2;
  o.placement.cz = z + static_cast<float>(h) / 2;
  o.placement.sx = 1.0f;
  o.placement.sz = 1.0f;
  o.placement.rot = rot;
  return o;
}

TEST(OverlayAdd, FitsThePictureInsideTheMapAtOneScale) {
  struct Case {
    uint64_t map_w, map_d;
    uint32_t w, h;
    float scale;
  };
  const Case cases[] = {{1024, 1024, 1000, 500, 1.024f}, {1024, 1024, 500, 1000, 1.024f}, {256, 128, 64, 64, 2.0f}};
  for (const Case& c : cases) {
    Context t(c.map_w, c.map_d);
    const ImageOverlay* o = add_overlay(t.tools, t.ctx, "map.png", png(c.w, c.h), std::filesystem::path("/x/map.png"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->placement.sx, c.scale);
    EXPECT_EQ(o->placement.sz, c.scale);
    EXPECT_EQ(o->placement.cx, static_cast<float>(c.map_w) / 2);
    EXPECT_EQ(o->placement.cz, static_cast<float>(c.map_d) / 2);
    EXPECT_EQ(o->placement.rot, 0.0f);
    EXPECT_EQ(o->placement.transparency, 50.0f);
    EXPECT_TRUE(o->placement.visible);
    EXPECT_EQ(o->image_width, c.w);
    EXPECT_FALSE(o->image.pixels.empty()) << "the picture waits for its upload";
    EXPECT_FALSE(t.tools.selected_overlay) << "adding does not select";
  }
}

TEST(OverlayAdd, AnUndecodablePictureSaysWhyAndAddsNothing) {
  Context t;
  const Bytes junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_EQ(add_overlay(t.tools, t.ctx, "broken.png", junk, std::nullopt), nullptr);
  EXPECT_TRUE(t.tools.overlays.empty());
  EXPECT_EQ(t.ctx.status.rfind("broken.png: ", 0), 0u) << t.ctx.status;
  EXPECT_GT(t.ctx.status.size(), std::string("broken.png: ").size());
}

TEST(OverlayAdd, TwoPicturesOfOneFileNameKeepTextureNamesOfTheirOwn) {
  Context t;
  (void)add_overlay(t.tools, t.ctx, "plan.png", png(4, 4), std::filesystem::path("/a/plan.png"));
  (void)add_overlay(t.tools, t.ctx, "plan.png", png(8, 2), std::filesystem::path("/b/plan.png"));
  ASSERT_EQ(t.tools.overlays.size(), 2u);
  EXPECT_NE(t.tools.overlays[0].texture_name(), t.tools.overlays[1].texture_name());
}

TEST(OverlayCoverMap, StretchesEachAxisOnItsOwn) {
  struct Case {
    uint64_t map_w, map_d;
    uint32_t w, h;
    float sx, sz;
  };
  const Case cases[] = {{1024, 1024, 1000, 500, 1.024f, 2.048f}, {1000, 500, 250, 250, 4.0f, 2.0f}};
  for (const Case& c : cases) {
    ImageOverlay o = cells(c.w, c.h, 7, 9, 1.0f);
    cover_map(o, c.map_w, c.map_d);
    EXPECT_EQ(o.placement.sx, c.sx);
    EXPECT_EQ(o.placement.sz, c.sz);
    EXPECT_EQ(o.placement.cx, static_cast<float>(c.map_w) / 2);
    EXPECT_EQ(o.placement.cz, static_cast<float>(c.map_d) / 2);
    EXPECT_EQ(o.placement.rot, 0.0f);
  }
}

TEST(OverlayScaleField, PercentagesBecomeScalesClampedAboveZero) {
  struct Case {
    float percent, scale;
  };
  const Case cases[] = {{50.0f, 0.5f}, {0.001f, 0.0001f}, {0.0f, 0.0001f}, {-20.0f, 0.0001f}, {1e9f, 1000.0f}};
  for (const Case& c : cases) {
    ImageOverlay o = cells(10, 10, 0, 0);
    set_scale_percent(o, true, c.percent);
    EXPECT_FLOAT_EQ(o.placement.sx, c.scale) << c.percent;
    EXPECT_EQ(o.placement.sz, 1.0f) << "the other axis stays";
  }
  ImageOverlay o = cells(10, 10, 0, 0);
  set_scale_percent(o, false, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(o.placement.sz, 1.0f);
}

TEST(OverlayRemove, KeepsTheSelectionOnItsOverlayAndEndsTheGesture) {
  struct Case {
    const char* name;
    size_t removed;
    std::optional<size_t> selected, after;
  };
  const Case cases[] = {
      {"first of three, third selected", 0, 2, 1},
      {"the selected one", 1, 1, std::nullopt},
      {"after the selected one", 2, 0, 0},
      {"past the end", 5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayState tools;
    for (int i = 0; i < 3; ++i) tools.overlays.push_back(cells(4, 4, 0, 0));
    tools.overlays[0].texture = render::UiTexture{7, 4, 4};
    tools.overlays[0].key = 41;
    tools.selected_overlay = c.selected;
    tools.overlay_drag = OverlayDrag{};
    std::vector<std::string> retired;
    remove_overlay(tools, c.removed, retired);
    EXPECT_EQ(tools.selected_overlay, c.after);
    EXPECT_EQ(tools.overlays.size(), c.removed < 3 ? 2u : 3u);
    EXPECT_EQ(tools.overlay_drag.has_value(), c.removed >= 3);
    EXPECT_EQ(retired, c.removed == 0 ? std::vector<std::string>{"overlay:#41"} : std::vector<std::string>{});
  }
}

TEST(OverlaySnapMove, BringsAnEdgeWithinTheSnapDistanceOntoTheBorder) {
  struct Case {
    const char* name;
    uint32_t w;
    float left, rot;  // the overlay's unturned left edge and its turn
    float zoom;
    float left_after;  // where the bounding box's left edge ends up
  };
  // Map 1000 × 1000; a w × 100 overlay at z = 400 (far from the top and bottom).
  const Case cases[] = {
      {"3 cells off at zoom 1", 100, 3, 0, 1, 0},
      {"9 cells off at zoom 1", 100, 9, 0, 1, 9},
      {"3 cells off at zoom 4", 100, 3, 0, 4, 3},
      {"1.5 cells off at zoom 4", 100, 1.5f, 0, 4, 0},
      {"past the border", 100, -5, 0, 1, 0},
      {"nearer left border wins", 995, 2, 0, 1, 0},      // right edge at 997: 3 cells off
      {"left wins a tie", 996, 2, 0, 1, 0},              // right edge at 998: 2 cells off
      {"nearer right border wins", 995, 3, 0, 1, 5},     // right edge at 998: moved by 2
      // Turned by 45°, the box reaches 20.7 cells left of the unturned edge: 3 cells off the border.
      {"turned box snaps by its bounds", 100, 23.7f, kPi / 4, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const core::PasteTransform start = transform_of(cells(c.w, 100, c.left, 400, c.rot).placement);
    core::PasteTransform t = start;
    snap_move(t, c.w, 100, 1000, 1000, 8.0f / c.zoom);
    EXPECT_NEAR(bounding_box(t, c.w, 100)[0], c.left_after, 1e-3);
    EXPECT_EQ(t.center_z, start.center_z) << "z is left alone";
    EXPECT_EQ(t.scale_x, start.scale_x);
  }
}

TEST(OverlaySnapScale, PutsTheGrabbedSideOnTheBorderAndHoldsTheOtherSide) {
  // 100 × 50 overlay from x = 880 to 980 on a 1000-wide map, scaled by its right-edge handle
  // until its right edge is 5 cells short of the border (zoom 1: 8-cell snap distance).
  core::PasteTransform t = transform_of(cells(100, 50, 880, 400).placement);
  t.scale_x = 1.15f;
  t.center_x = 880 + 115.0f / 2;
  snap_scale(t, 100, 50, 1, 0, 1000, 1000, 8.0f);
  const std::array<float, 4> box = bounding_box(t, 100, 50);
  EXPECT_NEAR(box[1], 1000.0f, 1e-3);
  EXPECT_NEAR(box[0], 880.0f, 1e-3);
  EXPECT_EQ(t.scale_z, 1.0f);

  // 20 cells short: no snap.
  core::PasteTransform far = transform_of(cells(100, 50, 880, 400).placement);
  const core::PasteTransform kept = far;
  snap_scale(far, 100, 50, 1, 0, 1000, 1000, 8.0f);
  EXPECT_EQ(far.scale_x, kept.scale_x);
  EXPECT_EQ(far.center_x, kept.center_x);

  // A corner handle scales both axes by one factor: both edges 4 cells off end on the borders.
  core::PasteTransform corner = transform_of(cells(100, 100, 800, 800).placement);
  corner.scale_x = corner.scale_z = 1.96f;
  corner.center_x = 800 + 98.0f;
  corner.center_z = 800 + 98.0f;
  snap_scale(corner, 100, 100, 1, 1, 1000, 1000, 8.0f);
  const std::array<float, 4> cb = bounding_box(corner, 100, 100);
  EXPECT_NEAR(cb[1], 1000.0f, 1e-3);
  EXPECT_NEAR(cb[3], 1000.0f, 1e-3);
  EXPECT_NEAR(cb[0], 800.0f, 1e-3);
}

TEST(OverlaySnapRotation, AttractsTo45DegreesOrStepsBy15WithShift) {
  struct Case {
    float degrees;
    bool shift;
    bool kept;
    double expected;  // degrees
  };
  const Case cases[] = {{44.0f, false, false, 45.0}, {41.9f, false, true, 0},     {41.9f, true, false, 45.0},
                        {37.4f, true, false, 30.0},  {-46.5f, false, false, -45.0}, {92.0f, false, false, 90.0}};
  for (const Case& c : cases) {
    const float r = snap_rotation(c.degrees * kPi / 180.0f, c.shift);
    if (c.kept) {
      EXPECT_EQ(r, c.degrees * kPi / 180.0f) << c.degrees << " stays as it was";
    } else {
      EXPECT_EQ(r, static_cast<float>(c.expected * std::numbers::pi / 180.0)) << c.degrees;
    }
  }
}

// ---- the pointer ----------------------------------------------------------------------------

OverlayPointer press_at(ImVec2 p, bool shift = false) {
  OverlayPointer in;
  in.press = true;
  in.press_at = p;
  in.hover = p;
  in.shift = shift;
  return in;
}
OverlayPointer drag_to(ImVec2 p, bool shift = false) {
  OverlayPointer in;
  in.drag = true;
  in.hover = p;
  in.shift = shift;
  return in;
}

TEST(OverlayPointer, PicksTheTopmostVisibleOverlayAndMovesItWithBorderSnaps) {
  struct Case {
    const char* name;
    float zoom;
    float dx;  // cells the pointer moves right
    float left_after;
  };
  // Overlay 0 at x 20..120, overlay 1 on top of it at x 30..130 (both z 20..120), hidden 2 on top.
  const Case cases[] = {
      {"zoom 1: 27 cells left lands 3 off the border and snaps", 1, -27, 0},
      {"zoom 1: 21 cells left stays 9 off", 1, -21, 9},
      {"zoom 4: 27 cells left stays 3 off", 4, -27, 3},
      {"zoom 4: 28.5 cells left snaps", 4, -28.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OverlayState tools;
    tools.overlays = {cells(100, 100, 20, 20), cells(100, 100, 30, 20), cells(100, 100, 30, 20)};
    tools.overlays[2].placement.visible = false;
    const OverlayView view{5, 7, c.zoom, 1000, 1000, true};
    const auto screen = [&](float x, float z) { return ImVec2(5 + x * c.zoom, 7 + z * c.zoom); };
    overlay_pointer(tools, view, press_at(screen(60, 60)));
    ASSERT_EQ(tools.selected_overlay, std::optional<size_t>(1));
    EXPECT_TRUE(overlay_pointer(tools, view, drag_to(screen(60 + c.dx, 60))));
    EXPECT_NEAR(bounding_box(transform_of(tools.overlays[1].placement), 100, 100)[0], c.left_after, 1e-3);
    EXPECT_EQ(tools.overlays[0].placement.cx, 70.0f) << "only the selected overlay moves";
    OverlayPointer stop;
    stop.drag_stopped = true;
    overlay_pointer(tools, view, stop);
    EXPECT_FALSE(tools.overlay_drag);
  }
}

TEST(OverlayPointer, AHandleOfTheSelectedOverlayWinsOverAnOverlayOnTop) {
  OverlayState tools;
  tools.overlays = {cells(100, 100, 100, 100), cells(200, 200, 150, 150)};
  tools.selected_overlay = 0;
  const OverlayView view{0, 0, 1, 1000, 1000, true};
  // The bottom-right handle of overlay 0 at (200, 200) lies inside overlay 1.
  overlay_pointer(tools, view, press_at(ImVec2(203, 198)));
  EXPECT_EQ(tools.selected_overlay, std::optional<size_t>(0));
  ASSERT_TRUE(tools.overlay_drag);
  const auto* scale = std::get_if<OverlayDrag::Scale>(&tools.overlay_drag->kind);
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->hx, 1);
  EXPECT_EQ(scale->hz, 1);
  overlay_pointer(tools, view, drag_to(ImVec2(250, 250)));
  EXPECT_FLOAT_EQ(tools.overlays[0].placement.sx, 1.5f);
  EXPECT_FLOAT_EQ(tools.overlays[0].placement.sz, 1.5f) << "a corner keeps the aspect without Shift";
  EXPECT_FLOAT_EQ(bounding_box(transform_of(tools.overlays[0].placement), 100, 100)[0], 100.0f);
}

TEST(OverlayPointer, TheKnobTurnsWithAngleSnaps) {
  struct Case {
    float degrees;
    bool shift;
    double expected;
  };
  const Case cases[] = {{44.0f, false, 45.0}, {41.9f, false, 41.9}, {37.4f, true, 30.0}};
  for (const Case& c : cases) {
    OverlayState tools;
    tools.overlays = {cells(100, 100, 450, 450)};
    tools.selected_overlay = 0;
    const OverlayView view{0, 0, 1, 1000, 1000, true};
    const std::optional<FloatFrame> frame = selected_frame(tools, view);
    ASSERT_TRUE(frame);
    overlay_pointer(tools, view, press_at(frame->knob));
    ASSERT_TRUE(tools.overlay_drag && std::holds_alternative<OverlayDrag::Rotate>(tools.overlay_drag->kind));
    // The knob stands straight above the centre (500, 500); turn the pointer about it.
    const double a = (-90.0 + c.degrees) * std::numbers::pi / 180.0;
    overlay_pointer(tools, view, drag_to(ImVec2(static_cast<float>(500 + 200 * std::cos(a)),
                                                static_cast<float>(500 + 200 * std::sin(a))),
                                         c.shift));
    EXPECT_NEAR(tools.overlays[0].placement.rot * 180.0 / std::numbers::pi, c.expected, 1e-3) << c.degrees;
    EXPECT_EQ(tools.overlays[0].placement.cx, 500.0f) << "a turn keeps the centre";
  }
}

TEST(OverlayPointer, WithOverlaysHiddenAPressEmptiesTheSelectionAndNothingMoves) {
  OverlayState tools;
  tools.overlays = {cells(100, 100, 0, 0)};
  tools.selected_overlay = 0;
  const OverlayView view{0, 0, 1, 1000, 1000, false};
  overlay_pointer(tools, view, press_at(ImVec2(50, 50)));
  EXPECT_FALSE(tools.selected_overlay);
  EXPECT_FALSE(overlay_pointer(tools, view, drag_to(ImVec2(80, 80))));
  EXPECT_EQ(tools.overlays[0].placement.cx, 50.0f);
  // A press on empty map with overlays shown also deselects.
  const OverlayView shown{0, 0, 1, 1000, 1000, true};
  tools.selected_overlay = 0;
  overlay_pointer(tools, shown, press_at(ImVec2(700, 700)));
  EXPECT_FALSE(tools.selected_overlay);
  EXPECT_FALSE(tools.overlay_drag);
}

TEST(OverlayPointer, AStaleSelectionPicksAgainAndItsDragDoesNothing) {
  OverlayState tools;
  tools.overlays = {cells(100, 100, 0, 0)};
  tools.selected_overlay = 4;
  tools.overlay_drag = OverlayDrag{transform_of(tools.overlays[0].placement), OverlayDrag::Move{10, 10}};
  const OverlayView view{0, 0, 1, 1000, 1000, true};
  EXPECT_FALSE(overlay_pointer(tools, view, drag_to(ImVec2(80, 80))));
  overlay_pointer(tools, view, press_at(ImVec2(50, 50)));
  EXPECT_EQ(tools.selected_overlay, std::optional<size_t>(0));
}

}  // namespace
}  // namespace quarrend::app::overlay
