// The placement tool: creating, picking, dragging and raising placed objects in both views, one undo
// step per gesture or key, and nothing changed while a job holds the project.
#include "app/map_tools/place_object/place_object.hpp"
#include "app/map_tools/tools/state.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarrend::app::place_object {
namespace {

struct Context {
  Context() {
    ctx.project = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 64).value());
    ctx.project->placed_schematics.resize(2);
    ctx.locale = core::localization::Locale::from_lang("en");
  }
  std::vector<core::PlacedObject>& objects() { return ctx.project->placed_objects; }
  AppContext ctx;
  PlaceState tools;
};

bool operator_eq(const core::PlacedObject& a, const core::PlacedObject& b) {
  return a.schem_idx == b.schem_idx && a.x == b.x && a.z == b.z && a.y_offset == b.y_offset && a.rotation == b.rotation;
}

PlacePointer press(ImVec2 at, std::optional<std::pair<int64_t, int64_t>> cell = std::nullopt) {
  PlacePointer in;
  in.pressed = in.primary_down = in.hovered = true;
  in.pointer = at;
  in.hovered_cell = cell;
  return in;
}
PlacePointer held(ImVec2 at, std::optional<std::pair<int64_t, int64_t>> cell = std::nullopt) {
  PlacePointer in = press(at, cell);
  in.pressed = false;
  return in;
}
PlacePointer released() {
  PlacePointer in;
  in.hovered = true;
  return in;
}

// A 3D view where world x, y map straight to the screen of a 200 × 200 view: screen x = x + 100,
// screen y = 100 - y (normalised coordinates are world / 100, so |x|, |y| beyond 200 are off screen).
render::math::Mat4 flat_view() {
  render::math::Mat4 m{};
  m[0] = 0.01f;
  m[5] = 0.01f;
  m[15] = 1.0f;
  return m;
}
const ImVec2 kMin(0, 0), kMax(200, 200);

TEST(PlaceDistance, PointToSegment) {
  struct Case {
    float px, pz, ax, az, bx, bz, d;
  };
  const Case cases[] = {
      {0, 5, -10, 0, 10, 0, 5},    // above the middle
      {13, 4, -10, 0, 10, 0, 5},   // past the end: to b
      {-13, -4, -10, 0, 10, 0, 5}, // before the start: to a
      {3, 4, 0, 0, 0, 0, 5},       // a point segment
      {0, 0, 0, 0, 0.0001f, 0, 0}, // shorter than 0.001: to a
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(dist_point_segment(c.px, c.pz, c.ax, c.az, c.bx, c.bz), c.d) << c.px;
}

TEST(PlaceObject2d, AClickOnFreeGroundCreatesFollowsAndRecordsOneStepOnRelease) {
  Context t;
  t.tools.place_schematic = 1;
  const uint64_t revision = t.ctx.project->placed_revision;
  input_2d(t.tools, t.ctx, press(ImVec2(500, 500), std::pair{12, 20}), 0, 0, 4);
  ASSERT_EQ(t.objects().size(), 1u);
  EXPECT_TRUE(operator_eq(t.objects()[0], core::PlacedObject{1, 12, 20, 0, 0}));
  EXPECT_EQ(t.tools.placed_selected, std::optional<uint64_t>(0));
  EXPECT_EQ(t.ctx.undo.undo_count(), 0u) << "nothing recorded while the button is held";
  input_2d(t.tools, t.ctx, held(ImVec2(520, 500), std::pair{15, 21}), 0, 0, 4);
  EXPECT_EQ(t.objects()[0].x, 15) << "the new object follows the pointer";
  input_2d(t.tools, t.ctx, released(), 0, 0, 4);
  EXPECT_FALSE(t.tools.place_before);
  EXPECT_EQ(t.ctx.undo.undo_count(), 1u);
  EXPECT_EQ(t.ctx.project->placed_revision, revision + 1);
  EXPECT_TRUE(t.ctx.dirty);
  ASSERT_TRUE(t.ctx.undo.undo(*t.ctx.project_mut()).has_value());
  EXPECT_TRUE(t.objects().empty()) << "the step's before list has no object";
}

TEST(PlaceObject2d, WithoutASchematicNothingIsCreatedAndNoDragStarts) {
  struct Case {
    const char* name;
    std::optional<uint64_t> schematic;
  };
  const Case cases[] = {{"none chosen", std::nullopt}, {"chosen index past the project's list", 7}};
  for (const Case& c : cases) {
    Context t;
    t.tools.place_schematic = c.schematic;
    input_2d(t.tools, t.ctx, press(ImVec2(10, 10), std::pair{2, 2}), 0, 0, 4);
    EXPECT_TRUE(t.objects().empty()) << c.name;
    EXPECT_FALSE(t.tools.place_before) << c.name;
    EXPECT_EQ(t.ctx.status, "Pick a schematic from the library to place it") << c.name;
  }
}

TEST(PlaceObject2d, CreatingWhileAJobHoldsTheProjectIsRefusedWithTheBusyText) {
  Context t;
  t.tools.place_schematic = 0;
  t.objects().push_back({0, 40, 40, 0, 0});
  t.tools.placed_selected = 0;
  const std::shared_ptr<const core::TerrainProject> job = t.ctx.project;
  EXPECT_FALSE(create_placed_object(t.tools, t.ctx, 3, 3));
  input_2d(t.tools, t.ctx, press(ImVec2(10, 10), std::pair{2, 2}), 0, 0, 4);
  EXPECT_EQ(t.objects().size(), 1u);
  EXPECT_FALSE(t.tools.place_before) << "no drag takes the previously selected object";
  input_2d(t.tools, t.ctx, held(ImVec2(30, 30), std::pair{7, 7}), 0, 0, 4);
  EXPECT_EQ(t.objects()[0].x, 40);
  EXPECT_EQ(t.ctx.status, "A background task is using the project; nothing was changed.");
}

TEST(PlaceObject2d, APressPicksTheNearestObjectWithinTheRadius) {
  struct Case {
    const char* name;
    ImVec2 at;
    std::optional<uint64_t> picked;
  };
  // Zoom 10, origin 0: object 0's centre at (55, 55), 1 at (75, 55), 2 at (55, 55) as well.
  const Case cases[] = {
      {"nearer of two", ImVec2(68, 55), 1},
      {"equal distance: the earlier", ImVec2(65, 55), 0},
      {"same cell: the earlier", ImVec2(55, 56), 0},
      {"beyond 14 pixels: none", ImVec2(55, 70), std::nullopt},
  };
  for (const Case& c : cases) {
    Context t;
    t.objects() = {{0, 5, 5, 0, 0}, {0, 7, 5, 0, 0}, {1, 5, 5, 0, 0}};
    input_2d(t.tools, t.ctx, press(c.at), 0, 0, 10);
    EXPECT_EQ(t.tools.placed_selected, c.picked) << c.name;
    EXPECT_EQ(t.tools.place_before.has_value(), c.picked.has_value()) << c.name;
  }
}

TEST(PlaceObject2d, DraggingBackToTheStartingCellRecordsNothing) {
  Context t;
  t.objects() = {{0, 5, 5, 0, 0}};
  input_2d(t.tools, t.ctx, press(ImVec2(55, 55), std::pair{5, 5}), 0, 0, 10);
  input_2d(t.tools, t.ctx, held(ImVec2(95, 55), std::pair{9, 5}), 0, 0, 10);
  EXPECT_EQ(t.objects()[0].x, 9);
  input_2d(t.tools, t.ctx, held(ImVec2(55, 55), std::pair{5, 5}), 0, 0, 10);
  input_2d(t.tools, t.ctx, released(), 0, 0, 10);
  EXPECT_EQ(t.ctx.undo.undo_count(), 0u);
}

// Placing a schematic that reaches beyond the world's height range (-64 to 320 here; the ground at
// 64, the schematic's lowest block one above it) says on the status line how many of its layers
// the export cuts; one that fits says nothing of the kind.
TEST(PlaceObject2d, AColumnBeyondTheWorldsHeightRangeIsNamedOnTheStatusLine) {
  struct Case {
    const char* name;
    int64_t height;  // the schematic's
    int32_t y_offset;
    int64_t above, below;
  };
  const Case cases[] = {
      {"fits", 10, 0, 0, 0},
      {"taller than the world above the ground", 300, 0, 44, 0},
      {"sunk below the bottom", 10, -135, 0, 6},
      {"taller than the whole range", 500, -150, 94, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context t;
    for (uint64_t i = 0; i < t.ctx.project->cells(); ++i) t.ctx.project_mut()->set_height_at(i, 64.0f);
    auto tall = std::make_shared<core::Schematic>();
    tall->size = {1, static_cast<uint16_t>(c.height), 1};
    t.ctx.project_mut()->placed_schematics[1].schematic = tall;
    t.tools.place_schematic = 1;
    t.ctx.status.clear();
    input_2d(t.tools, t.ctx, press(ImVec2(50, 50), std::pair{5, 5}), 0, 0, 10);
    t.objects()[0].y_offset = c.y_offset;
    input_2d(t.tools, t.ctx, released(), 0, 0, 10);
    const std::optional<CutLayers> cut = cut_layers(t.objects()[0], *t.ctx.project);
    if (c.above == 0 && c.below == 0) {
      EXPECT_FALSE(cut);
      EXPECT_EQ(t.ctx.status.find("cut"), std::string::npos) << t.ctx.status;
      continue;
    }
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->above, c.above);
    EXPECT_EQ(cut->below, c.below);
    EXPECT_NE(t.ctx.status.find(std::to_string(c.above + c.below) + " of its layers are cut"), std::string::npos)
        << t.ctx.status;
  }
}

TEST(PlaceObject3d, TheHeightHandleRaisesByOneBlockPerEightPixels) {
  struct Case {
    float up;  // pixels
    int32_t offset;
  };
  const Case cases[] = {{20, 3}, {-20, -3}, {3, 0}, {4, 1}, {8, 1}};
  for (const Case& c : cases) {
    Context t;
    t.objects() = {{0, 10, 0, 0, 0}};
    t.tools.placed_selected = 0;
    const Column col = column(t.objects()[0], *t.ctx.project);
    const ImVec2 handle(110.5f, 100.0f - static_cast<float>(col.y1 + kHandleAbove));
    input_3d(t.tools, t.ctx, press(handle), flat_view(), kMin, kMax);
    ASSERT_TRUE(t.tools.place_vertical);
    input_3d(t.tools, t.ctx, held(ImVec2(handle.x, handle.y - c.up)), flat_view(), kMin, kMax);
    EXPECT_EQ(t.objects()[0].y_offset, c.offset) << c.up;
    input_3d(t.tools, t.ctx, released(), flat_view(), kMin, kMax);
    EXPECT_EQ(t.ctx.undo.undo_count(), c.offset != 0 ? 1u : 0u) << c.up;
  }
}

TEST(PlaceObject3d, PicksByTheProjectedColumnOrItsVisibleEnd) {
  Context t;
  const int32_t ground = static_cast<int32_t>(column({0, 0, 0, 0, 0}, *t.ctx.project).y0);
  // Object 0's column from y = 20 to 21; object 1's bottom at y = 200 is on screen, its top
  // (y = 201) beyond the view's reach; object 2 lies wholly off screen.
  t.objects() = {{0, -50, 0, 20 - ground, 0}, {0, 50, 0, 200 - ground, 0}, {0, 0, 0, 400 - ground, 0}};
  struct Case {
    const char* name;
    ImVec2 at;
    std::optional<uint64_t> picked;
  };
  const Case cases[] = {
      {"the column", ImVec2(50.5f + 5, 100 - 20.5f), 0},
      {"a visible bottom alone", ImVec2(150.5f, -100 + 8), 1},
      {"an object wholly off screen", ImVec2(100.5f, -300), std::nullopt},
  };
  for (const Case& c : cases) {
    t.tools.placed_selected.reset();
    t.tools.place_before.reset();
    input_3d(t.tools, t.ctx, press(c.at), flat_view(), kMin, kMax);
    EXPECT_EQ(t.tools.placed_selected, c.picked) << c.name;
  }
}

TEST(PlaceObjectEnd, ASecondaryClickOrApplyDuringADragEndsItAsAReleaseDoes) {
  for (const bool apply : {false, true}) {
    SCOPED_TRACE(apply ? "apply" : "secondary click");
    Context t;
    t.objects() = {{0, 5, 5, 0, 0}};
    const uint64_t revision = t.ctx.project->placed_revision;
    input_2d(t.tools, t.ctx, press(ImVec2(55, 55), std::pair{5, 5}), 0, 0, 10);
    input_2d(t.tools, t.ctx, held(ImVec2(95, 55), std::pair{9, 5}), 0, 0, 10);
    if (apply) {
      apply_key(t.tools, t.ctx);
    } else {
      PlacePointer right = held(ImVec2(95, 55), std::pair{9, 5});
      right.secondary_clicked = true;
      input_2d(t.tools, t.ctx, right, 0, 0, 10);
    }
    EXPECT_FALSE(t.tools.placed_selected);
    EXPECT_FALSE(t.tools.place_before);
    EXPECT_EQ(t.objects()[0].x, 9) << "the move stays";
    EXPECT_EQ(t.ctx.undo.undo_count(), 1u) << "and is recorded";
    EXPECT_TRUE(t.ctx.dirty);
    EXPECT_EQ(t.ctx.project->placed_revision, revision + 1);
  }
}

TEST(PlaceObjectKeys, DeleteAndRotateWhileAJobHoldsTheProjectAreRefusedWithoutACopy) {
  for (const bool remove : {true, false}) {
    SCOPED_TRACE(remove ? "delete" : "rotate");
    Context t;
    t.objects() = {{0, 5, 5, 0, 0}};
    t.tools.placed_selected = 0;
    const std::shared_ptr<const core::TerrainProject> job = t.ctx.project;
    const core::TerrainProject* before = t.ctx.project.get();
    remove ? delete_key(t.tools, t.ctx) : rotate_key(t.tools, t.ctx);
    EXPECT_EQ(t.ctx.project.get(), before) << "the project is not replaced under the job";
    ASSERT_EQ(t.objects().size(), 1u);
    EXPECT_EQ(t.objects()[0].rotation, 0);
    EXPECT_EQ(t.ctx.undo.undo_count(), 0u);
    EXPECT_FALSE(t.ctx.dirty);
    EXPECT_EQ(t.tools.placed_selected, std::optional<uint64_t>(0));
    EXPECT_EQ(t.ctx.status, "A background task is using the project; nothing was changed.");
  }
}

TEST(PlaceObjectKeys, DeleteRemovesTheSelectedObjectAsOneStep) {
  Context t;
  t.objects() = {{0, 5, 5, 0, 0}, {1, 6, 6, 0, 0}};
  t.tools.placed_selected = 0;
  delete_key(t.tools, t.ctx);
  ASSERT_EQ(t.objects().size(), 1u);
  EXPECT_EQ(t.objects()[0].schem_idx, 1u);
  EXPECT_FALSE(t.tools.placed_selected);
  EXPECT_EQ(t.ctx.undo.undo_count(), 1u);
  t.tools.placed_selected = 9;
  delete_key(t.tools, t.ctx);
  EXPECT_FALSE(t.tools.placed_selected) << "an out-of-range selection is cleared";
  EXPECT_EQ(t.objects().size(), 1u);
}

}  // namespace
}  // namespace quarrend::app::place_object
