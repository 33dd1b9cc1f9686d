// Brush settings by mouse wheel: the step rules at their edges and which modifier takes a turn.
#include "app/map_tools/brush_wheel/brush_wheel.hpp"

#include <gtest/gtest.h>

namespace quarrend::app::brush {
namespace {

InputFrame turn(float y, Modifiers mods, float x = 0.0f) {
  InputFrame f;
  f.scroll_y = y;
  f.scroll_x = x;
  f.mods = mods;
  return f;
}

TEST(BrushWheel, StepsAtTheirEdges) {
  struct Case {
    const char* name;
    uint64_t radius, radius_max;
    int sign;
    uint64_t want;
  };
  for (const Case& c : {Case{"4 up", 4, 256, 1, 5}, Case{"64 up", 64, 256, 1, 74}, Case{"1 down", 1, 256, -1, 1},
                        Case{"at the maximum", 256, 256, 1, 256}, Case{"maximum 0", 5, 0, 1, 1}}) {
    EXPECT_EQ(wheel_radius(c.radius, c.radius_max, c.sign), c.want) << c.name;
  }
  EXPECT_EQ(wheel_intensity(98, 1), 100.0f);
  EXPECT_EQ(wheel_intensity(3, -1), 0.0f);
  EXPECT_EQ(wheel_rotation(10, -1), 355.0f);
  EXPECT_EQ(wheel_rotation(350, 1), 5.0f);
  EXPECT_EQ(wheel_font_size(16, 1), 18.0f);
  EXPECT_EQ(wheel_font_size(4, -1), 4.0f);
  EXPECT_EQ(wheel_font_size(60, 1), 64.0f);
}

TEST(BrushWheel, EachTurnGoesToTheFirstHeldModifier) {
  struct Case {
    const char* name;
    InputFrame in;
    WheelSums want;
  };
  const Case cases[] = {
      {"ctrl", turn(1, kCtrl), {1, 0, 0}},
      {"ctrl and shift count as ctrl", turn(-2, Modifiers{true, true, false}), {-2, 0, 0}},
      {"alt", turn(1, Modifiers{false, false, true}), {0, 1, 0}},
      {"shift", turn(1, Modifiers{false, true, false}), {0, 0, 1}},
      {"the larger component", turn(0.5f, Modifiers{false, true, false}, -3), {0, 0, -3}},
      {"no modifier", turn(1, kNoMods), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const WheelSums s = wheel_by_modifier(c.in);
    EXPECT_EQ(s.ctrl, c.want.ctrl) << c.name;
    EXPECT_EQ(s.alt, c.want.alt) << c.name;
    EXPECT_EQ(s.shift, c.want.shift) << c.name;
  }
}

TEST(BrushWheel, OneFrameMovesOneStepAndNoModifierLeavesTheZoom) {
  Options o;
  o.brush_radius = 4;
  o.brush_intensity = 98;
  o.brush_rotation = 10;
  EXPECT_FALSE(apply_brush_wheel(o, turn(5, kNoMods), false));
  EXPECT_EQ(o.brush_radius, 4u);
  EXPECT_TRUE(apply_brush_wheel(o, turn(7, kCtrl), false));
  EXPECT_EQ(o.brush_radius, 5u) << "a long turn is still one step";
  EXPECT_TRUE(apply_brush_wheel(o, turn(1, Modifiers{false, false, true}), false));
  EXPECT_EQ(o.brush_intensity, 100.0f);
  EXPECT_TRUE(apply_brush_wheel(o, turn(-1, Modifiers{false, true, false}), false));
  EXPECT_EQ(o.brush_rotation, 355.0f);
  o.annotation_font_size = 16;
  EXPECT_TRUE(apply_brush_wheel(o, turn(1, kCtrl), true));
  EXPECT_EQ(o.annotation_font_size, 18.0f);
  EXPECT_EQ(o.brush_radius, 5u) << "the text shape's turn leaves the radius";
}

}  // namespace
}  // namespace quarrend::app::brush
