// The riverbed profile editor's canvas: points stopping 0.02 short of their neighbours (and never
// dropped by the normalisation there), points added by double click up to eight, the water line
// moving in whole blocks from its default of one block below the bank to the bed's bottom, and
// the gradient strips' triangles.
#include <gtest/gtest.h>

#include "app/map_tools/paths/profile_editor.hpp"
#include "core/river/profile.hpp"

namespace quarrend::app::river_profile {
namespace {

using core::RiverProfile;

// A 400 × 220 canvas for a channel 20 cells wide and 4 blocks deep.
Canvas canvas() { return Canvas::make(ImVec2(0, 0), ImVec2(400, 220), 20.0f, 4.0f); }

ImVec2 at(const Canvas& c, float u, float v) { return ImVec2(c.x_of(u, 1.0f), c.y_of(v)); }

TEST(ProfileCanvas, DraggedPointsStopTwoHundredthsShortOfTheirNeighbours) {
  const Canvas c = canvas();
  const RiverProfile gentle = RiverProfile::default_profile();  // (0,0) (0.4,0.08) (0.75,0.55) (1,1)
  struct Case {
    float pointer_u;
    float expected_u;
  };
  for (const Case& k : {Case{0.9f, 0.73f}, Case{0.01f, 0.02f}, Case{0.5f, 0.5f}}) {
    const auto moved = drag_point(gentle, 1, at(c, k.pointer_u, 0.3f), c);
    ASSERT_TRUE(moved) << k.pointer_u;
    ASSERT_EQ(moved->count, 4) << "the dragged point survives the normalisation at " << k.pointer_u;
    EXPECT_NEAR(moved->points[1][0], k.expected_u, 1e-5f);
    EXPECT_NEAR(moved->points[1][1], 0.3f, 1e-5f);
    EXPECT_GE(moved->points[2][0] - moved->points[1][0], RiverProfile::kMinSpacing);
    EXPECT_GE(moved->points[1][0] - moved->points[0][0], RiverProfile::kMinSpacing);
  }
  // The other bank drags the same point.
  const ImVec2 mirrored(c.x_of(0.5f, -1.0f), c.y_of(0.3f));
  EXPECT_NEAR(drag_point(gentle, 1, mirrored, c)->points[1][0], 0.5f, 1e-5f);
  // The end points never move.
  EXPECT_FALSE(drag_point(gentle, 0, at(c, 0.5f, 0.5f), c));
  EXPECT_FALSE(drag_point(gentle, 3, at(c, 0.5f, 0.5f), c));
}

TEST(ProfileCanvas, DoubleClicksAddPointsUpToEight) {
  const Canvas c = canvas();
  RiverProfile p = core::river::ProfilePreset{core::river::ProfilePreset::V}.profile();
  ASSERT_EQ(p.count, 2);
  // Refused: the centre line, the edge and beyond, within 0.02 of a point.
  for (const float u : {0.0f, 1.0f, 1.3f}) EXPECT_FALSE(add_point(p, at(c, u, 0.5f), c)) << u;
  for (const float u : {0.1f, 0.2f, 0.3f, 0.45f, 0.6f, 0.8f}) {
    const auto added = add_point(p, at(c, u, 0.5f), c);
    ASSERT_TRUE(added) << u;
    p = *added;
  }
  EXPECT_EQ(p.count, 8);
  EXPECT_FALSE(add_point(p, at(c, 0.9f, 0.5f), c)) << "eight is the most";
  const RiverProfile fewer = remove_point(p, 4);  // the point at 0.45
  EXPECT_EQ(fewer.count, 7);
  EXPECT_FALSE(add_point(fewer, at(c, 0.31f, 0.5f), c)) << "within 0.02 of the point at 0.3";
  EXPECT_EQ(remove_point(fewer, 0), fewer) << "the end points stay";
}

TEST(ProfileCanvas, TheWaterLineMovesInWholeBlocksDownToTheBed) {
  const Canvas c = canvas();
  std::optional<float> water;
  EXPECT_EQ(c.water_blocks(water), 1.0f);
  EXPECT_EQ(water_label(c.water_blocks(water)), "-1");
  EXPECT_FLOAT_EQ(c.y_water(water), c.y_bank + c.s);
  // Held at the default level nothing changes; a block further down sets the line.
  EXPECT_FALSE(drag_water(water, c.y_bank + c.s, c));
  const auto two = drag_water(water, c.y_bank + 2.2f * c.s, c);
  ASSERT_TRUE(two);
  EXPECT_FLOAT_EQ(*two, 0.5f);
  water = two;
  EXPECT_EQ(water_label(c.water_blocks(water)), "-2");
  const auto bed = drag_water(water, c.y_bed + 30.0f, c);
  ASSERT_TRUE(bed);
  EXPECT_FLOAT_EQ(*bed, 0.0f);
  EXPECT_EQ(water_label(c.water_blocks(bed)), "-4");
}

TEST(ProfileCanvas, AShallowChannelIsDrawnTwoBlocksDeep) {
  const Canvas c = Canvas::make(ImVec2(0, 0), ImVec2(400, 220), 20.0f, 0.5f);
  EXPECT_EQ(c.d, 2.0f);
  EXPECT_FLOAT_EQ(c.y_bed - c.y_bank, 2.0f * c.s);
}

TEST(ProfileCanvas, StripsJoinEachColumnToThePreviousOne) {
  Mesh m;
  strip(m, 0, IM_COL32_WHITE, IM_COL32_BLACK, 0.0f, 10.0f, 20.0f);
  strip(m, 1, IM_COL32_WHITE, IM_COL32_BLACK, 1.0f, 12.0f, 5.0f);
  ASSERT_EQ(m.pos.size(), 4u);
  EXPECT_EQ(m.pos[3].y, 12.0f) << "a bottom above the top is drawn at the top";
  EXPECT_EQ(m.idx, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));
}

}  // namespace
}  // namespace quarrend::app::river_profile
