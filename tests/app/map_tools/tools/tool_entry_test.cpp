// The wheel with a modifier over a view while the selection tool holds a selection: it lifts the
// selection into floating content and scales, height-scales or turns it, and the view's zoom is
// left alone; without a modifier the view zooms as usual.
#include "app/map_tools/tools/tool_entry.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/fake_app_host.hpp"
#include "support/selected_hill.hpp"

namespace quarrend::app::tools {
namespace {

InputFrame wheel_up(Modifiers mods) {
  InputFrame f;
  f.scroll_y = 1.0f;
  f.mods = mods;
  return f;
}

TEST(SelectToolWheel, AModifierLiftsTheSelectionAndScalesHeightScalesOrTurnsIt) {
  struct Case {
    const char* name;
    Modifiers mods;
    bool floats;  // the selection is lifted into a float
    float scale, height_scale, rotation;
  };
  const Case cases[] = {
      {"Ctrl scales, heights with it", kCtrl, true, 1.1f, 1.1f, 0.0f},
      {"Alt turns by 15 degrees", kAlt, true, 1.0f, 1.0f, 0.2617994f},
      {"Shift alone on a selection lifts nothing", kShift, false, 1.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    AppContext ctx = test::context_with_selected_hill();
    ToolsState tools;
    tools.tool = Tool::Select;
    EXPECT_TRUE(handle_brush_wheel(tools, ctx, wheel_up(c.mods))) << c.name << ": the view does not zoom";
    ASSERT_EQ(tools.content.floating.has_value(), c.floats) << c.name;
    if (!c.floats) continue;
    const core::PasteTransform& t = tools.content.floating->transform;
    EXPECT_NEAR(t.scale_x, c.scale, 1e-5) << c.name;
    EXPECT_NEAR(t.scale_z, c.scale, 1e-5) << c.name;
    EXPECT_NEAR(t.height_scale, c.height_scale, 1e-5) << c.name;
    EXPECT_NEAR(t.rotation, c.rotation, 1e-5) << c.name;
    // The turned and scaled box still starts on whole cells.
    const auto [cs, sn] = t.cos_sin();
    const float hx = 0.5f * (3 * t.scale_x * std::fabs(cs) + 3 * t.scale_z * std::fabs(sn));
    EXPECT_NEAR(t.center_x - hx, std::round(t.center_x - hx), 1e-4) << c.name;
  }
}

TEST(SelectToolWheel, AFloatHeightScalesWithShiftAndTheWheelWithoutModifierZooms) {
  AppContext ctx = test::context_with_selected_hill();
  ToolsState tools;
  tools.tool = Tool::Select;
  ASSERT_TRUE(handle_brush_wheel(tools, ctx, wheel_up(kAlt)));
  ASSERT_TRUE(tools.content.floating.has_value());
  ASSERT_TRUE(handle_brush_wheel(tools, ctx, wheel_up(kShift)));
  EXPECT_NEAR(tools.content.floating->transform.height_scale, 1.1f, 1e-5);
  EXPECT_NEAR(tools.content.floating->transform.scale_x, 1.0f, 1e-5) << "Shift leaves the footprint";
  EXPECT_FALSE(handle_brush_wheel(tools, ctx, wheel_up(kNoMods))) << "no modifier: the view zooms";
  EXPECT_NEAR(tools.content.floating->transform.rotation, 0.2617994f, 1e-5);
}

TEST(SelectToolWheel, NoSelectionAndNoFloatLeaveTheWheelToTheView) {
  AppContext ctx;
  test::english_context(ctx, std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(32, 32).value()));
  ToolsState tools;
  tools.tool = Tool::Select;
  EXPECT_FALSE(handle_brush_wheel(tools, ctx, wheel_up(kAlt)));
  EXPECT_FALSE(tools.content.floating.has_value());
}

}  // namespace
}  // namespace quarrend::app::tools
