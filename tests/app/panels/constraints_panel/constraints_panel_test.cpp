#include "app/panels/constraints_panel/constraints_panel.hpp"

#include <gtest/gtest.h>

#include "app/map_tools/tools/constraints_state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::constraints_panel {
namespace {

namespace brush = core::brush;

// The tab drawn headless in a window of its own; controls are clicked by their recorded names.
struct Panel {
  test::TempDir tmp;
  test::ScopedEnv env{"XDG_DATA_HOME", tmp.path().string()};
  test::HeadlessGui gui;
  AppContext ctx;
  ConstraintsState tools;
  ConstraintSetsState sets;
  float width = 420.0f;

  Panel() { test::english_context(ctx, test::flat_project(8, 8, 64.0f)); }
  void frame() {
    gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 760));
    ImGui::Begin("tab");
    draw_tool_constraints_panel(ctx, tools, sets, &gui.textures());
    ImGui::End();
    gui.end_frame();
  }
  bool shown(std::string_view label) const { return widgets::find_named(label).has_value(); }
  // Moves onto the control, presses and releases; false when it is not drawn.
  bool click(std::string_view label) {
    frame();
    const std::optional<widgets::NamedControl> c = widgets::find_named(label);
    if (!c) return false;
    gui.io().MousePos = ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f);
    frame();
    gui.io().MouseDown[0] = true;
    frame();
    gui.io().MouseDown[0] = false;
    frame();
    gui.io().MousePos = ImVec2(-100, -100);
    return true;
  }
  size_t rows() const { return tools.tool_constraints.rows.size(); }
};

TEST(ConstraintsPanel, AddButtonsAppendRowsAndTheLogicSelectorComesWithTheSecond) {
  Panel p;
  p.frame();
  EXPECT_FALSE(p.shown("AND"));
  EXPECT_FALSE(p.shown("Save constraints set")) << "no rows, no save bar";
  ASSERT_TRUE(p.click("Altitude"));
  ASSERT_EQ(p.rows(), 1u);
  EXPECT_EQ(p.tools.tool_constraints.rows[0], brush::ConstraintRow(brush::row::Altitude{0, 128}));
  p.frame();
  EXPECT_FALSE(p.shown("AND")) << "one row: no logic selector";
  EXPECT_TRUE(p.shown("Save constraints set"));
  ASSERT_TRUE(p.click("Slope (\u00b0)"));
  ASSERT_EQ(p.rows(), 2u);
  ASSERT_TRUE(p.click("OR"));
  EXPECT_EQ(p.tools.tool_constraints.logic, brush::ConstraintLogic::Any);
}

// A narrow dock column: both bound fields of a row stay inside it, where fixed-width fields put
// the second one past the edge (out of reach of the pointer).
TEST(ConstraintsPanel, BoundFieldsStayInsideANarrowColumn) {
  for (const float width : {420.0f, 200.0f}) {
    Panel p;
    p.width = width;
    ASSERT_TRUE(p.click("Slope (\u00b0)"));
    p.frame();
    const std::optional<widgets::NamedControl> min = widgets::find_named("min"), max = widgets::find_named("max");
    ASSERT_TRUE(min && max) << width;
    EXPECT_LT(min->max.x, max->min.x) << width;
    EXPECT_LE(max->max.x, width) << width;
  }
}

TEST(ConstraintsPanel, RemovingTheLastRowClosesTheNameField) {
  Panel p;
  ASSERT_TRUE(p.click("Within selection"));
  ASSERT_TRUE(p.click("Save constraints set"));
  EXPECT_TRUE(p.sets.constraint_naming);
  p.frame();
  EXPECT_TRUE(p.shown("Set name"));
  const std::optional<widgets::NamedControl> save = widgets::find_named("Save");
  ASSERT_TRUE(save);
  EXPECT_FALSE(save->enabled) << "no name yet";
  ASSERT_TRUE(p.click("Delete row"));
  EXPECT_EQ(p.rows(), 0u);
  EXPECT_FALSE(p.sets.constraint_naming);
}

TEST(ConstraintsPanel, SaveBarWritesTheSetAndTheSetsListLoadsIt) {
  Panel p;
  p.tools.tool_constraints.rows = {brush::row::Water{true}};
  p.sets.constraint_naming = true;
  p.sets.constraint_set_name = " Wet ";
  ASSERT_TRUE(p.click("Save"));
  EXPECT_EQ(p.ctx.status, "Constraints set \"Wet\" saved");
  EXPECT_FALSE(p.sets.constraint_naming);
  ASSERT_EQ(p.ctx.constraint_presets->count("Wet"), 1u);
  ASSERT_TRUE(p.click("New constraints set"));
  EXPECT_EQ(p.rows(), 0u);
  EXPECT_EQ(p.sets.constraint_set_name, "");
  load_constraint_set(p.ctx, p.tools, p.sets, "Wet");
  EXPECT_EQ(p.tools.tool_constraints.rows, (std::vector<brush::ConstraintRow>{brush::row::Water{true}}));
}

}  // namespace
}  // namespace quarrend::app::constraints_panel
