// An undo or redo of a whole-map step on a map of more than 16 tiles, written a share per frame:
// the map held meanwhile (edits, a second step and saves refused), the step moved only once whole,
// the map never saved half written, and a close during the write finishing it first.
#include "app/kit/shell/map_write.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "app/map_tools/copy_paste/float_keys.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/store/tile_store.hpp"
#include "support/app_fixture.hpp"
#include "support/encoded_tiles.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

// 2100 × 2100 cells: 5 × 5 = 25 tiles, each with one raised cell in the step.
constexpr uint64_t kSide = 2100;
constexpr uint64_t kTiles = 25;

uint64_t cell_in_tile(uint64_t t) { return (t % 5) * 512 + 11 + ((t / 5) * 512 + 13) * kSide; }

// The app on the raised map, with the step that raised it on its history.
struct BigStep {
  test::AppFixture f;
  test::TempDir dir;
  test::Slots before;
  test::Slots after;

  // `paged`: the map's tiles in a page file under a budget of four tiles, so that the write
  // evicts and loads tiles as it goes.
  explicit BigStep(bool paged = false) {
    QuarrendApp& app = *f.app;
    app.splash.show = false;
    std::shared_ptr<core::TerrainProject> start =
        paged ? std::make_shared<core::TerrainProject>(
                    core::TerrainProject::new_flat_auto(kSide, kSide, 4 * core::TileStore::kTileBytes).value().project)
              : test::flat_project(kSide, kSide, 64.0f);
    EXPECT_EQ(start->is_paged(), paged);
    std::shared_ptr<core::TerrainProject> raised = std::make_shared<core::TerrainProject>(start->clone().value());
    for (uint64_t t = 0; t < kTiles; ++t) raised->set_height_at(cell_in_tile(t), 90.0f);
    app.replace_project(raised);
    app.undo.clear();
    EXPECT_TRUE(app.undo.push_diff(*start, *raised).has_value());
    before = test::encoded(*start);
    after = test::encoded(*raised);
    app.project_path = dir / "island.quarrend";
    app.dirty = false;
  }
};

void check_big_undo(bool paged) {
  BigStep s(paged);
  QuarrendApp& app = *s.f.app;
  app.undo_step();
  ASSERT_TRUE(app.jobs.map_write.has_value());
  EXPECT_EQ(app.undo.undo_count(), 1u) << "the step stays until it is written";
  EXPECT_EQ(app.project_mut(), nullptr);
  EXPECT_EQ(app.status_progress_total, kTiles);
  EXPECT_EQ(app.status_progress_label, "Undoing across the map");

  // One tile a share: the map is half written between the shares.
  EXPECT_FALSE(step_map_write(app, std::chrono::nanoseconds{0}));
  EXPECT_EQ(app.status_progress_done, 1u);
  EXPECT_EQ(app.project->height_at(cell_in_tile(0)), 64.0f);
  EXPECT_EQ(app.project->height_at(cell_in_tile(kTiles - 1)), 90.0f);

  // Meanwhile: a second undo does nothing, a stroke and a save are refused with the busy text.
  app.undo_step();
  app.redo_step();
  EXPECT_EQ(app.undo.undo_count(), 1u);
  EXPECT_EQ(app.undo.redo_count(), 0u);
  app.tools.tool = Tool::Raise;
  app.options.brush_radius = 3;
  tools::apply_brush_stroke(app.tools, app, tools::DabDeps{app.renderer, std::nullopt}, 100, 100, false);
  tools::finish_stroke(app.tools, app);
  EXPECT_EQ(app.project->height_at(100 + 100 * kSide), 64.0f);
  app.save();
  EXPECT_FALSE(app.jobs.save.has_value()) << "a half-written map is not saved";
  EXPECT_EQ(app.status, "A background task is using the project; nothing was changed.");
  // Nor copied: the copy's popup would list, and its copy take, cells of both states.
  app.selection.mask = std::make_shared<const core::SelectionMask>(
      core::SelectionMask::from_indices(kSide, kSide, {static_cast<uint32_t>(cell_in_tile(kTiles - 1))}));
  app.status.clear();
  selection::start_copy(app.tools, app, 10.0f, 10.0f);
  EXPECT_FALSE(app.tools.clipboard_popup.has_value());
  EXPECT_EQ(app.status, "A background task is using the project; nothing was changed.");
  app.selection.mask.reset();

  ASSERT_TRUE(s.f.frames_until([&] { return !app.jobs.map_write; }));
  EXPECT_TRUE(test::encoded(*app.project) == s.before);
  EXPECT_EQ(app.undo.undo_count(), 0u);
  EXPECT_EQ(app.undo.redo_count(), 1u);
  EXPECT_EQ(app.status, "Undo");
  EXPECT_EQ(app.height_range, (std::pair<int16_t, int16_t>{64, 64})) << "the heights the write put back";
  EXPECT_TRUE(app.dirty);
  EXPECT_EQ(app.status_progress_total, 0u);
  ASSERT_NE(app.project_mut(), nullptr);

  // The save now takes the whole undone map.
  std::optional<test::Slots> saved;
  app.save_writer = [&saved](const SaveRequest& r, io::Progress&) -> Result<io::QuarrendIndex> {
    saved = test::encoded(*r.project);
    return io::QuarrendIndex{};
  };
  app.save();
  ASSERT_TRUE(s.f.frames_until([&] { return !app.jobs.save; }));
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(*saved == s.before);

  app.redo_step();
  ASSERT_TRUE(s.f.frames_until([&] { return !app.jobs.map_write; }));
  EXPECT_TRUE(test::encoded(*app.project) == s.after);
  EXPECT_EQ(app.undo.undo_count(), 1u);
  EXPECT_EQ(app.status, "Redo");
  EXPECT_EQ(app.height_range, (std::pair<int16_t, int16_t>{64, 90}));
}

TEST(MapWrite, BigUndoHoldsTheMapAndMovesTheStepOnlyOnceWritten) {
  for (const bool paged : {false, true}) {
    SCOPED_TRACE(paged ? "paged" : "dense");
    check_big_undo(paged);
  }
}

TEST(MapWrite, CloseDuringTheWriteFinishesItBeforeTheQuestion) {
  BigStep s;
  QuarrendApp& app = *s.f.app;
  app.undo_step();
  ASSERT_TRUE(app.jobs.map_write.has_value());
  s.f.host.close = true;
  s.f.frame();
  EXPECT_FALSE(app.jobs.map_write.has_value());
  EXPECT_TRUE(test::encoded(*app.project) == s.before);
  EXPECT_EQ(app.undo.redo_count(), 1u);
  EXPECT_TRUE(s.f.services->exits.empty()) << "the undone step left unsaved changes";
  ASSERT_TRUE(app.dialogs.pending_action.has_value());
  EXPECT_TRUE(std::holds_alternative<pending::Quit>(*app.dialogs.pending_action));
}

}  // namespace
}  // namespace quarrend::app
