#include "app/map_tools/ruler/ruler.hpp"

#include <gtest/gtest.h>

#include "support/recording_painter.hpp"

namespace quarrend::app {
namespace {

using test::PaintCall;
using test::RecordingPainter;

// 10 points per cell from (0, 0): cell (x, z) is centred at (10x + 5, 10z + 5).
const MapTransform kMap{0.0f, 0.0f, 10.0f};

// One frame of ruler input with the pointer over cell `cell`.
RulerInput at(Cell cell, bool down, bool dragged = false) {
  RulerInput in;
  in.primary_down = down;
  in.contains_pointer = in.hovered = true;
  in.dragged_primary = dragged;
  in.pointer = ImVec2(static_cast<float>(cell.first) * 10 + 5, static_cast<float>(cell.second) * 10 + 5);
  in.hovered_cell = cell;
  in.map = kMap;
  return in;
}

void click(RulerState& s, Cell cell) {
  ruler::handle_input(s, at(cell, true));
  ruler::handle_input(s, at(cell, false));
}

TEST(RulerInput, TwoClicksMakeOneMeasurement) {
  RulerState s;
  click(s, {2, 3});
  ASSERT_EQ(s.measurements.size(), 1u);
  EXPECT_EQ(s.measurements[0].a, (Cell{2, 3}));
  EXPECT_FALSE(s.measurements[0].b);
  click(s, {9, 3});
  ASSERT_EQ(s.measurements.size(), 1u);
  EXPECT_EQ(s.measurements[0].b, (Cell{9, 3}));
  EXPECT_EQ(s.selected, 0u);
  EXPECT_EQ(s.selected_end, RulerEnd::B);
  EXPECT_FALSE(s.drag);
}

TEST(RulerInput, PressAndDragMakesACompleteMeasurement) {
  RulerState s;
  ruler::handle_input(s, at({1, 1}, true));
  ruler::handle_input(s, at({4, 1}, true, true));
  ruler::handle_input(s, at({6, 2}, true, true));
  ruler::handle_input(s, at({6, 2}, false));
  ASSERT_EQ(s.measurements.size(), 1u);
  EXPECT_EQ(s.measurements[0].a, (Cell{1, 1}));
  EXPECT_EQ(s.measurements[0].b, (Cell{6, 2}));
}

TEST(RulerInput, PressNearAnEndMovesIt) {
  RulerState s;
  s.measurements = {{Cell{0, 0}, Cell{10, 0}}, {Cell{20, 20}, Cell{30, 20}}};
  // 13 points from the centre of (10, 0): within the pick radius.
  RulerInput press = at({11, 0}, true);
  press.pointer = ImVec2(105 + 13, 5);
  ruler::handle_input(s, press);
  EXPECT_EQ(s.selected, 0u);
  EXPECT_EQ(s.selected_end, RulerEnd::B);
  ruler::handle_input(s, at({12, 4}, true, true));
  ruler::handle_input(s, at({12, 4}, false));
  EXPECT_EQ(s.measurements.size(), 2u);
  EXPECT_EQ(s.measurements[0].b, (Cell{12, 4}));
  EXPECT_EQ(s.measurements[1].a, (Cell{20, 20}));
}

TEST(RulerInput, SecondaryClickClearsEverythingAndTheDrag) {
  RulerState s;
  ruler::handle_input(s, at({1, 1}, true));
  RulerInput secondary = at({1, 1}, true, true);
  secondary.secondary_clicked = true;
  ruler::handle_input(s, secondary);
  EXPECT_TRUE(s.measurements.empty());
  EXPECT_FALSE(s.selected);
  // The drag frames that follow move nothing (and index nothing).
  ruler::handle_input(s, at({5, 5}, true, true));
  EXPECT_TRUE(s.measurements.empty());
}

TEST(RulerHighlight, NearestSegmentWinsAndTiesKeepTheEarlier) {
  RulerState s;
  s.measurements = {{Cell{0, 0}, Cell{10, 0}}, {Cell{0, 4}, Cell{10, 4}}, {Cell{0, 9}, std::nullopt}};
  EXPECT_EQ(ruler::highlighted(s, {5, 2}), 0u);  // 2 from both: the earlier
  EXPECT_EQ(ruler::highlighted(s, {5, 3}), 1u);
  EXPECT_EQ(ruler::highlighted(s, {50, 9}), 1u);  // the open one never counts; no distance limit
  EXPECT_EQ(ruler::highlighted(s, {-3, 0}), 0u);  // clamped to the segment's end
}

TEST(RulerTicks, StepAndLabelsFollowTheLength) {
  struct Case {
    Cell b;
    size_t ticks;
    std::vector<std::string> labels;
  };
  const Case cases[] = {{{100, 0}, 6, {"64"}},  // every 16: 16 … 96, the fourth labelled
                        {{15, 0}, 14, {"4", "8", "12"}},
                        {{0, 0}, 0, {}}};
  for (const Case& c : cases) {
    RecordingPainter p;
    ruler::draw_ticks(p, {0, 0}, c.b, ruler::AMBER, kMap);
    EXPECT_EQ(p.of(PaintCall::Kind::Line).size(), c.ticks) << c.b.first;
    std::vector<std::string> labels;
    for (const PaintCall& t : p.of(PaintCall::Kind::Text)) labels.push_back(t.text);
    EXPECT_EQ(labels, c.labels) << c.b.first;
  }
}

TEST(RulerPanel, LinesCarryOneDecimalAndASignedHeight) {
  const auto flat = ruler::distance_lines(5.0, 0.0, 5.0);
  EXPECT_EQ(flat[0], "\u2194 5.0 m");
  EXPECT_EQ(flat[1], "\u2195 +0.0 m");
  EXPECT_EQ(flat[2], "3D  5.0 m");
  EXPECT_EQ(ruler::distance_lines(3.0, -4.25, 5.1)[1], "\u2195 -4.2 m");
}

TEST(RulerDrawing, HighlightedMeasurementGetsHandlesAndAPanelOnlyInsideTheMap) {
  core::TerrainProject project = core::TerrainProject::new_flat(16, 16).value();
  project.set_height_at(6 + 0 * 16, 4.0f);
  RulerState s;
  s.measurements = {{Cell{0, 0}, Cell{6, 0}}, {Cell{0, 10}, Cell{40, 10}}};
  RecordingPainter lit;
  ruler::draw_measurements_2d(lit, s, kMap, project, true, Cell{3, 1});
  EXPECT_EQ(lit.of(PaintCall::Kind::RectFill).size(), 1u);  // the panel of the first
  RecordingPainter outside;
  ruler::draw_measurements_2d(outside, s, kMap, project, true, Cell{20, 10});
  EXPECT_TRUE(outside.of(PaintCall::Kind::RectFill).empty());  // its end lies beyond the map
  RecordingPainter other_tool;
  ruler::draw_measurements_2d(other_tool, s, kMap, project, false, Cell{3, 1});
  EXPECT_EQ(other_tool.of(PaintCall::Kind::CircleFill).size(), 4u);  // faint dots only
  RecordingPainter empty;
  ruler::draw_measurements_2d(empty, RulerState{}, kMap, project, true, Cell{3, 1});
  ASSERT_EQ(empty.calls.size(), 1u);
  EXPECT_FLOAT_EQ(empty.calls[0].size, 5.0f);
}

TEST(RulerEdit, DeleteRemovesTheSelectedEndsMeasurementOnly) {
  RulerState s;
  s.measurements = {{Cell{0, 0}, Cell{5, 0}}, {Cell{0, 9}, Cell{5, 9}}, {Cell{0, 20}, Cell{5, 20}}};
  EXPECT_FALSE(ruler::delete_selected(s)) << "nothing selected";
  EXPECT_EQ(s.measurements.size(), 3u);
  s.selected = 1;
  s.selected_end = RulerEnd::B;
  s.drag = RulerDrag{2, RulerEnd::A};
  EXPECT_TRUE(ruler::delete_selected(s));
  ASSERT_EQ(s.measurements.size(), 2u);
  EXPECT_EQ(s.measurements[0].a, (Cell{0, 0}));
  EXPECT_EQ(s.measurements[1].a, (Cell{0, 20}));
  EXPECT_FALSE(s.selected);
  ASSERT_TRUE(s.drag) << "a drag of a later measurement keeps following it";
  EXPECT_EQ(s.drag->index, 1u);
  s.selected = 1;
  EXPECT_TRUE(ruler::delete_selected(s));
  EXPECT_FALSE(s.drag) << "the dragged measurement is gone";
}

TEST(RulerEdit, ClearEmptiesEverythingAndCompleteNeedsBothEnds) {
  RulerState s;
  EXPECT_FALSE(ruler::has_complete(s));
  s.measurements = {{Cell{1, 1}, std::nullopt}};
  EXPECT_FALSE(ruler::has_complete(s)) << "one being drawn";
  s.measurements.push_back({Cell{1, 1}, Cell{2, 2}});
  EXPECT_TRUE(ruler::has_complete(s));
  s.selected = 0;
  s.drag = RulerDrag{0, RulerEnd::B};
  ruler::clear(s);
  EXPECT_TRUE(s.measurements.empty());
  EXPECT_FALSE(s.selected);
  EXPECT_FALSE(s.drag);
}

}  // namespace
}  // namespace quarrend::app
