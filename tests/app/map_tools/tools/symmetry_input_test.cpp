// The symmetry tool's pointer rules, its Delete binding through the shortcut pass, and the points
// a new project leaves behind.
#include <gtest/gtest.h>

#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/map_tools/tools/symmetry.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

using Cell = std::pair<int64_t, int64_t>;
using Point = std::array<float, 2>;

// Markers drawn 10 points per cell: cell (x, z) shows at (10 x + 5, 10 z + 5).
Point marker(Cell c) { return {10.0f * c.first + 5.0f, 10.0f * c.second + 5.0f}; }

SymmetryState::Pointer at(const SymmetryState& s, Point pos, std::optional<Cell> cell) {
  SymmetryState::Pointer in;
  in.pos = pos;
  in.hovered_cell = cell;
  if (s.centre) in.centre_marker = marker(*s.centre);
  if (s.axis) in.axis_marker = marker(*s.axis);
  return in;
}
void press(SymmetryState& s, Point pos, std::optional<Cell> cell) {
  SymmetryState::Pointer in = at(s, pos, cell);
  in.primary_pressed = in.primary_down = true;
  s.handle_pointer(in);
}
void secondary(SymmetryState& s, Point pos) {
  SymmetryState::Pointer in = at(s, pos, std::nullopt);
  in.secondary_clicked = true;
  s.handle_pointer(in);
}

TEST(SymmetryInput, PressesPlaceTheCentreThenTheAxisThenOnlyDeselect) {
  SymmetryState s;
  press(s, {105, 105}, Cell{10, 10});
  EXPECT_EQ(s.centre, (Cell{10, 10}));
  EXPECT_TRUE(s.centre_selected && s.dragged == 0u);
  press(s, {205, 105}, Cell{20, 10});
  EXPECT_EQ(s.axis, (Cell{20, 10}));
  EXPECT_TRUE(s.axis_selected && !s.centre_selected && s.dragged == 1u);
  press(s, {305, 305}, Cell{30, 30});
  EXPECT_EQ(s.centre, (Cell{10, 10}));
  EXPECT_EQ(s.axis, (Cell{20, 10}));
  EXPECT_FALSE(s.centre_selected || s.axis_selected || s.dragged);
  // A press off the map (no hovered cell) only deselects too.
  press(s, {212, 105}, std::nullopt);
  EXPECT_TRUE(s.axis_selected) << "within 14 of the axis marker it picks the axis";
  press(s, {500, 500}, std::nullopt);
  EXPECT_FALSE(s.axis_selected || s.dragged);
}

TEST(SymmetryInput, DragMovesThePickedPointUntilTheButtonIsUp) {
  SymmetryState s;
  s.centre = Cell{10, 10};
  s.axis = Cell{11, 10};
  // Both markers are near: the axis is tested first.
  press(s, {110, 105}, Cell{10, 10});
  ASSERT_EQ(s.dragged, 1u);
  SymmetryState::Pointer held = at(s, {300, 305}, Cell{30, 30});
  held.primary_down = true;
  s.handle_pointer(held);
  EXPECT_EQ(s.axis, (Cell{30, 30}));
  held.hovered_cell.reset();  // off the map: the point stays
  s.handle_pointer(held);
  EXPECT_EQ(s.axis, (Cell{30, 30}));
  s.handle_pointer(at(s, {400, 405}, Cell{40, 40}));  // released
  EXPECT_FALSE(s.dragged);
  EXPECT_EQ(s.axis, (Cell{30, 30}));
  EXPECT_EQ(s.centre, (Cell{10, 10}));
}

TEST(SymmetryInput, SecondaryClickRemovesTheMarkerUnderThePointerOrEverything) {
  struct Case {
    const char* name;
    Point pos;
    std::optional<Cell> centre, axis;
  };
  const Case cases[] = {
      {"on the axis", {205, 105}, Cell{10, 10}, std::nullopt},
      {"on the centre: the axis becomes the centre", {105, 105}, Cell{20, 10}, std::nullopt},
      {"away from both", {500, 500}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SymmetryState s;
    s.centre = Cell{10, 10};
    s.axis = Cell{20, 10};
    s.axis_selected = true;
    secondary(s, c.pos);
    EXPECT_EQ(s.centre, c.centre) << c.name;
    EXPECT_EQ(s.axis, c.axis) << c.name;
    EXPECT_FALSE(s.centre_selected || s.axis_selected) << c.name;
  }
}

InputFrame delete_pressed() {
  InputFrame f;
  f.events.push_back(InputEvent::key_press(Key::Delete, kNoMods));
  f.keys_down.set(static_cast<size_t>(Key::Delete));
  return f;
}

TEST(SymmetryInput, DeleteRemovesTheSelectedPoint) {
  struct Case {
    const char* name;
    Tool tool;
    bool centre_selected, axis_selected;
    std::optional<Cell> centre, axis;
  };
  const Case cases[] = {
      {"selected axis goes", Tool::Symmetry, false, true, Cell{10, 10}, std::nullopt},
      {"selected centre goes, the axis takes its place", Tool::Symmetry, true, false, Cell{20, 10}, std::nullopt},
      {"nothing selected: nothing goes", Tool::Symmetry, false, false, Cell{10, 10}, Cell{20, 10}},
      {"another tool: nothing goes", Tool::Raise, true, false, Cell{10, 10}, Cell{20, 10}},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    f.app->splash.show = false;
    SymmetryState& s = f.app->tools.symmetry;
    s.centre = Cell{10, 10};
    s.axis = Cell{20, 10};
    s.centre_selected = c.centre_selected;
    s.axis_selected = c.axis_selected;
    f.app->tools.tool = c.tool;
    f.host.frame_input = delete_pressed();
    f.gui.new_frame();
    f.app->handle_shortcuts(f.host);
    f.gui.end_frame();
    EXPECT_EQ(s.centre, c.centre) << c.name;
    EXPECT_EQ(s.axis, c.axis) << c.name;
    if (c.tool == Tool::Symmetry) {
      EXPECT_FALSE(s.centre_selected || s.axis_selected) << c.name;
    }
  }
  // Deleting the centre of a lone centre leaves no symmetry.
  SymmetryState s;
  s.centre = Cell{3, 4};
  s.centre_selected = true;
  EXPECT_TRUE(s.delete_selected());
  EXPECT_FALSE(s.centre || s.axis);
  EXPECT_FALSE(s.delete_selected());
}

TEST(SymmetryInput, ANewProjectClearsTheSymmetry) {
  test::AppFixture f;
  SymmetryState& s = f.app->tools.symmetry;
  s.centre = Cell{1, 2};
  s.axis = Cell{3, 4};
  s.copies = 6;
  s.centre_selected = true;
  s.dragged = 0;
  auto made = core::TerrainProject::new_flat(64, 64);
  ASSERT_TRUE(made);
  f.app->adopt_new_project(std::make_shared<core::TerrainProject>(std::move(made).value()));
  EXPECT_FALSE(s.centre || s.axis || s.centre_selected || s.axis_selected || s.dragged);
  EXPECT_EQ(s.copies, 2u);
}

}  // namespace
}  // namespace quarrend::app
