// The annotation tool's gestures: shapes, erasing, one undo step per gesture, and a job holding
// the project.
#include "app/map_tools/annotation/annotation_tool.hpp"

#include <gtest/gtest.h>

#include "support/fake_app_host.hpp"

namespace quarrend::app::annotation {
namespace {

AppContext context() {
  AppContext ctx;
  test::english_context(ctx, std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(32, 32).value()));
  return ctx;
}

// One gesture pressed at the first cell, moved through the rest and released at the last; the
// finish closes the undo capture as a brush stroke does.
void gesture(AppContext& ctx, AnnotationGesture& g, bool primary, bool secondary, const std::vector<Cell>& cells) {
  const auto finish = [&] { (void)ctx.undo.end_stroke(*ctx.project); };
  for (const Cell& c : cells) annotation_frame(g, ctx, nullptr, {primary, secondary, true, c}, finish);
  annotation_frame(g, ctx, nullptr, {false, false, true, cells.back()}, finish);
}

std::vector<uint8_t> ids_at(const AppContext& ctx, int64_t x, int64_t z) {
  std::vector<uint8_t> out;
  for (const core::LayerInst& l : ctx.project->stack_at(core::LayerKind::Annotation, static_cast<uint32_t>(x + z * 32))) out.push_back(l.id);
  return out;
}

uint64_t marked(const AppContext& ctx) {
  uint64_t n = 0;
  for (int64_t z = 0; z < 32; ++z) {
    for (int64_t x = 0; x < 32; ++x) n += ids_at(ctx, x, z).empty() ? 0 : 1;
  }
  return n;
}

TEST(AnnotationTool, ShapesStampTheirCellsAsOneUndoStepEach) {
  struct Case {
    const char* name;
    uint64_t shape;
    std::vector<Cell> cells;
    uint64_t count;
  };
  const Case cases[] = {
      {"rectangle (10, 10) to (7, 12)", 0, {{10, 10}, {7, 12}}, 12},
      {"circle of radius 1", 1, {{5, 5}}, 5},
      {"lasso along one row", 2, {{1, 1}, {2, 1}, {3, 1}}, 0},
      {"lasso of two points", 2, {{1, 1}, {5, 5}}, 0},
      {"lasso square", 2, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 16},
  };
  for (const Case& c : cases) {
    AppContext ctx = context();
    ctx.options.annotation_shape = c.shape;
    ctx.options.brush_radius = 1;
    AnnotationGesture g;
    gesture(ctx, g, true, false, c.cells);
    EXPECT_EQ(marked(ctx), c.count) << c.name;
    EXPECT_EQ(ctx.undo.undo_count(), c.count > 0 ? 1u : 0u) << c.name;
    EXPECT_FALSE(g.active);
  }
}

TEST(AnnotationTool, ColoursReplaceEachOtherAndTheSecondaryButtonAloneErases) {
  AppContext ctx = context();
  AnnotationGesture g;
  ctx.options.annotation_color = 7;  // Blue
  gesture(ctx, g, true, false, {{3, 3}, {4, 3}});
  ctx.options.annotation_color = 0;  // Red
  gesture(ctx, g, true, false, {{3, 3}, {3, 3}});
  EXPECT_EQ(ids_at(ctx, 3, 3), (std::vector<uint8_t>{1}));
  EXPECT_EQ(ids_at(ctx, 4, 3), (std::vector<uint8_t>{8}));
  gesture(ctx, g, true, true, {{4, 3}, {4, 3}});
  EXPECT_EQ(ids_at(ctx, 4, 3), (std::vector<uint8_t>{1})) << "both buttons paint";
  gesture(ctx, g, false, true, {{0, 0}, {10, 10}});
  EXPECT_EQ(marked(ctx), 0u);
  ctx.options.annotation_color = 16;
  EXPECT_EQ(painted_id(16), 17);
  EXPECT_EQ(painted_id(400), 255);
}

TEST(AnnotationTool, AJobHoldingTheProjectChangesNothingAndMarksNothing) {
  AppContext ctx = context();
  const std::shared_ptr<core::TerrainProject> job = ctx.project;
  AnnotationGesture g;
  gesture(ctx, g, true, false, {{1, 1}, {3, 3}});
  EXPECT_EQ(marked(ctx), 0u);
  EXPECT_FALSE(ctx.dirty);
  EXPECT_EQ(ctx.status, ctx.locale.get("status.project_busy").str());
}

TEST(AnnotationTool, TheTextShapeStampsOnOneClick) {
  AppContext ctx = context();
  ctx.options.annotation_shape = 3;
  ctx.options.annotation_font_size = 12;
  ctx.options.annotation_text = "   ";
  EXPECT_TRUE(text_preview_cells(ctx.options, Cell{16, 16}, 32, 32).empty()) << "blank text";
  ctx.options.annotation_text = "A";
  const auto preview = text_preview_cells(ctx.options, Cell{16, 16}, 32, 32);
  EXPECT_FALSE(preview.empty());
  AnnotationGesture g;
  annotation_frame(g, ctx, nullptr, {true, false, true, Cell{16, 16}}, [&] { (void)ctx.undo.end_stroke(*ctx.project); });
  EXPECT_FALSE(g.active) << "a text is one click";
  EXPECT_EQ(marked(ctx), preview.size());
  EXPECT_EQ(ctx.undo.undo_count(), 1u);
}

TEST(AnnotationTool, TheTextPreviewAtTheMapsCornerShowsTheCellsAClickPaints) {
  AppContext ctx = context();
  ctx.options.annotation_shape = 3;
  ctx.options.annotation_font_size = 20;
  ctx.options.annotation_text = "AB";
  const auto preview = text_preview_cells(ctx.options, Cell{31, 31}, 32, 32);
  ASSERT_FALSE(preview.empty());
  for (const auto& [x, z] : preview) {
    EXPECT_TRUE(x >= 0 && x < 32 && z >= 0 && z < 32) << x << ", " << z;
  }
  AnnotationGesture g;
  annotation_frame(g, ctx, nullptr, {true, false, true, Cell{31, 31}}, [&] { (void)ctx.undo.end_stroke(*ctx.project); });
  EXPECT_EQ(marked(ctx), preview.size());
}

}  // namespace
}  // namespace quarrend::app::annotation
