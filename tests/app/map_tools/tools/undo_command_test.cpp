#include <gtest/gtest.h>

#include <memory>

#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"
#include "support/app_fixture.hpp"
#include "support/broken_tile.hpp"
#include "support/encoded_tiles.hpp"
#include "support/small_map.hpp"

namespace quarrend::app {
namespace {

// The app over a 64 × 64 map at height 64, after one raise stroke of two dabs at (20, 20).
struct Stroked {
  test::AppFixture f;
  test::Slots start;
  test::Slots end;

  Stroked() {
    QuarrendApp& app = *f.app;
    app.replace_project(test::flat_project(64, 64, 64.0f));
    app.tools.tool = Tool::Raise;
    app.options.brush_radius = 3;
    app.options.brush_intensity = 100.0f;
    start = test::encoded(*app.project);
    const tools::DabDeps deps{app.renderer, std::nullopt};
    tools::apply_brush_stroke(app.tools, app, deps, 20, 20, false);
    tools::apply_brush_stroke(app.tools, app, deps, 22, 20, false);
    tools::finish_stroke(app.tools, app);
    end = test::encoded(*app.project);
  }
};

TEST(ToolsUndoCommand, UndoAndRedoAStrokeWhole) {
  Stroked s;
  QuarrendApp& app = *s.f.app;
  ASSERT_NE(s.end, s.start);
  const uint64_t revision = app.project_revision;
  app.dirty_regions.clear();
  app.undo_step();
  EXPECT_EQ(test::encoded(*app.project), s.start);
  EXPECT_EQ(app.status, "Undo");
  EXPECT_EQ(app.height_range, (std::pair<int16_t, int16_t>{64, 64}));
  EXPECT_EQ(app.project_revision, revision + 1);
  EXPECT_EQ(app.dirty_regions, (std::set<std::pair<int64_t, int64_t>>{{0, 0}}));
  app.redo_step();
  EXPECT_EQ(test::encoded(*app.project), s.end);
  EXPECT_EQ(app.status, "Redo");
  EXPECT_GT(app.height_range.second, 64);
  app.redo_step();
  EXPECT_EQ(app.status, "Nothing to redo");
}

TEST(ToolsUndoCommand, UndoBeforeTheViewEndsAReleasedStrokeUndoesThatStroke) {
  Stroked s;
  QuarrendApp& app = *s.f.app;
  // A second stroke released one frame ago: the view has still to end it.
  const tools::DabDeps deps{app.renderer, std::nullopt};
  tools::apply_brush_stroke(app.tools, app, deps, 40, 40, false);
  app.tools.stroke = view2d::StrokeState{.active = true, .view = ViewKind::TwoD, .release_frames = 1};
  const test::Slots second = test::encoded(*app.project);
  ASSERT_NE(second, s.end);
  app.undo_step();
  EXPECT_EQ(test::encoded(*app.project), s.end) << "the second stroke is gone, the first kept";
  EXPECT_EQ(app.undo.undo_count(), 1u);
  EXPECT_EQ(app.undo.redo_count(), 1u);
  EXPECT_FALSE(app.tools.stroke.active);
  EXPECT_FALSE(app.tools.stroke_open);
  app.redo_step();
  EXPECT_EQ(test::encoded(*app.project), second);
  app.undo_step();
  app.undo_step();
  EXPECT_EQ(test::encoded(*app.project), s.start);
}

TEST(ToolsUndoCommand, UndoWhileAJobHoldsTheProjectDoesNothing) {
  Stroked s;
  QuarrendApp& app = *s.f.app;
  app.status.clear();
  std::shared_ptr<const core::TerrainProject> job = app.project;
  app.undo_step();
  EXPECT_EQ(test::encoded(*app.project), s.end);
  EXPECT_EQ(app.status, "");
  EXPECT_EQ(app.undo.undo_count(), 1u);
}

TEST(ToolsUndoCommand, UndoOfAStepWithLossesSaysSo) {
  test::AppFixture f;
  QuarrendApp& app = *f.app;
  test::BrokenTile broken;
  app.replace_project(std::make_shared<core::TerrainProject>(std::move(broken.p)));
  // A step whose cell lies in the tile that can no longer be read.
  core::SparsePatch::Heights h;
  h.cells.push_back({600, 64.0f, 70.0f});
  h.rect = core::CellRect{600, 0, 600, 0};
  app.undo.push(core::Patch{core::SparsePatch{std::move(h)}});
  app.undo_step();
  EXPECT_EQ(app.status.rfind("Part of this change could not be kept for undo: ", 0), 0u) << app.status;
}

}  // namespace
}  // namespace quarrend::app
