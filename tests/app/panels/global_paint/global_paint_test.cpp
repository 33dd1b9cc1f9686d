#include "app/panels/global_paint/global_paint.hpp"

#include <gtest/gtest.h>

#include "app/kit/keymap/input_frame.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/edit/brushes/constraint_eval.hpp"
#include "support/app_fixture.hpp"
#include "support/small_map.hpp"

namespace quarrend::app {
namespace {

using global_paint::PaintOutcome;

struct PaintApp : test::AppFixture {
  PaintApp() {
    auto p = test::flat_project(64, 32, 80.0f);
    p->ground_covers.resize(3);
    for (size_t i = 0; i < 3; ++i) p->ground_covers[i].name = "Cover " + std::to_string(i + 1);
    app->replace_project(std::move(p));
    frame();
  }
  core::TerrainProject& project() { return *app->project; }
  uint64_t carrying(const core::LayerRef& ref) {
    uint64_t n = 0;
    for (uint64_t i = 0; i < project().cells(); ++i) n += core::brush::cell_carries(project(), i, ref) ? 1 : 0;
    return n;
  }
  PaintOutcome paint() { return global_paint::apply_global_paint(*app, app->tools.active_layer, app->tools, app->renderer); }
};

// A map of more than 16 tiles is painted across frames: planned on a worker, then written a share
// per frame, the map held all along (no stroke lands, no save starts), the step and the status
// coming at the end, and the step undone whole.
TEST(GlobalPaint, ABigMapIsPaintedAcrossFramesWhileTheMapIsHeld) {
  test::AppFixture f;
  constexpr uint64_t side = 2100;  // 5 × 5 tiles
  f.app->replace_project(test::flat_project(side, side, 80.0f));
  f.frame();
  core::TerrainProject& p = *f.app->project;
  const uint8_t material = static_cast<uint8_t>(p.materials.size() - 1);
  ASSERT_NE(p.surface_at(0), material);
  f.app->tools.active_layer = active::Material{material};
  EXPECT_EQ(global_paint::apply_global_paint(*f.app, f.app->tools.active_layer, f.app->tools, f.app->renderer),
            PaintOutcome::Applied);
  ASSERT_TRUE(f.app->jobs.map_write.has_value()) << "the paint runs across frames";
  EXPECT_EQ(f.app->project_mut(), nullptr);
  EXPECT_EQ(f.app->status_progress_label, "Painting the whole map");
  f.app->save();
  EXPECT_FALSE(f.app->jobs.save.has_value()) << "no save of a map being painted";
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.map_write; }));
  uint64_t painted = 0;
  for (uint64_t i = 0; i < p.cells(); ++i) painted += p.surface_at(i) == material ? 1 : 0;
  EXPECT_EQ(painted, p.cells());
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
  EXPECT_EQ(f.app->status, "Global paint applied");
  EXPECT_TRUE(f.app->dirty);
  ASSERT_NE(f.app->project_mut(), nullptr);

  f.app->undo_step();
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.map_write; }));
  EXPECT_NE(p.surface_at(0), material);
  EXPECT_NE(p.surface_at(p.cells() - 1), material);
  EXPECT_EQ(f.app->undo.redo_count(), 1u);
}

TEST(GlobalPaint, PaintsTheActiveLayerWithItsIndexLimitedAsOneUndoStep) {
  struct Case {
    const char* name;
    ActiveLayer layer;
    core::LayerRef painted;
  };
  const Case cases[] = {
      {"stack id 3 of 3", active::Stack{core::LayerKind::GroundCover, 3}, core::LayerRef::Cover(3)},
      {"stack id past the list", active::Stack{core::LayerKind::GroundCover, 9}, core::LayerRef::Cover(3)},
      {"annotation past 16", active::Stack{core::LayerKind::Annotation, 40}, core::LayerRef::Annotation(16)},
      {"material past the last", active::Material{500}, core::LayerRef::Material(0)},
      {"biome", active::Biome{7}, core::LayerRef::Biome(7)},
  };
  for (const Case& c : cases) {
    PaintApp f;
    const uint64_t last_material = f.project().materials.size() - 1;
    const core::LayerRef painted = std::holds_alternative<active::Material>(c.layer)
                                       ? core::LayerRef::Material(static_cast<uint8_t>(last_material))
                                       : c.painted;
    f.app->tools.active_layer = c.layer;
    f.app->renderer.dirty_rect.reset();
    EXPECT_EQ(f.paint(), PaintOutcome::Applied) << c.name;
    EXPECT_EQ(f.carrying(painted), f.project().cells()) << c.name;
    EXPECT_EQ(f.app->undo.undo_count(), 1u) << c.name;
    EXPECT_EQ(f.app->status, "Global paint applied") << c.name;
    EXPECT_TRUE(f.app->dirty) << c.name;
    EXPECT_EQ(f.app->renderer.dirty_rect, (render::CellRect{0, 0, 63, 31})) << c.name;
    EXPECT_EQ(f.app->dirty_regions, (std::set<std::pair<int64_t, int64_t>>{{0, 0}})) << c.name;
    ASSERT_NE(f.app->project_mut(), nullptr) << c.name;
    ASSERT_TRUE(f.app->undo.undo(*f.app->project_mut())) << c.name;
    if (!std::holds_alternative<active::Material>(c.layer) || last_material != 0) {
      EXPECT_LT(f.carrying(painted), f.project().cells()) << c.name;
    }
  }
}

TEST(GlobalPaint, ConstraintsLimitThePaint) {
  PaintApp f;
  for (uint64_t i = 0; i < 64 * 16; ++i) f.project().set_height_at(i, 120.0f);  // upper half high
  f.app->tools.tool_constraints.rows.push_back(core::brush::row::Altitude{100, 200});
  f.app->tools.active_layer = active::Stack{core::LayerKind::GroundCover, 1};
  EXPECT_EQ(f.paint(), PaintOutcome::Applied);
  EXPECT_EQ(f.carrying(core::LayerRef::Cover(1)), 64u * 16u);
}

TEST(GlobalPaint, RefusedPaintsChangeNothingAndSayWhy) {
  struct Case {
    const char* name;
    ActiveLayer layer;
    bool busy;
    PaintOutcome outcome;
    const char* status;
    bool empty_map = false;
  };
  const Case cases[] = {
      {"water", active::Liquid{0}, false, PaintOutcome::NothingToPaint, "Nothing to apply"},
      {"lava", active::Liquid{1}, false, PaintOutcome::NothingToPaint, "Nothing to apply"},
      {"no layer", active::NoLayer{}, false, PaintOutcome::NothingToPaint, "Nothing to apply"},
      {"busy", active::Stack{core::LayerKind::GroundCover, 1}, true, PaintOutcome::Busy,
       "A background task is using the project; nothing was changed."},
      {"map without cells", active::Stack{core::LayerKind::GroundCover, 1}, false, PaintOutcome::NothingToPaint,
       "Nothing to apply", true},
  };
  for (const Case& c : cases) {
    PaintApp f;
    f.app->tools.active_layer = c.layer;
    if (c.empty_map) f.app->replace_project(test::flat_project(0, 32, 80.0f));
    SharedProject held;
    if (c.busy) held = f.app->project;  // a job's reference
    f.app->renderer.dirty_rect.reset();
    EXPECT_EQ(f.paint(), c.outcome) << c.name;
    EXPECT_EQ(f.app->status, c.status) << c.name;
    EXPECT_TRUE(f.app->undo.empty()) << c.name;
    EXPECT_FALSE(f.app->dirty) << c.name;
    EXPECT_FALSE(f.app->renderer.dirty_rect.has_value()) << c.name;
    EXPECT_EQ(f.carrying(core::LayerRef::Cover(1)), 0u) << c.name;
  }
}

TEST(GlobalPaint, QuestionNamesTheLayerAndNotesConstraints) {
  PaintApp f;
  f.app->tools.active_layer = active::Stack{core::LayerKind::GroundCover, 2};
  global_paint::QuestionText text = global_paint::question_text(*f.app, f.app->tools.active_layer, f.app->tools);
  EXPECT_EQ(text.question, "Paint \"Cover 2\" on the entire map?");
  EXPECT_FALSE(text.note.has_value());
  f.app->tools.tool_constraints.rows.push_back(core::brush::row::Water{});
  text = global_paint::question_text(*f.app, f.app->tools.active_layer, f.app->tools);
  EXPECT_EQ(text.note, "Active constraints will be applied.");
}

TEST(GlobalPaint, EnterConfirmsAndPaintsWhileUndecidedKeepsAsking) {
  PaintApp f;
  use_glfw_key_codes(f.gui.io());
  f.app->tools.active_layer = active::Stack{core::LayerKind::GroundCover, 1};
  bool pending = true;
  const auto frame = [&](bool enter) {
    f.gui.new_frame();
    f.gui.end_frame();
    const int key = ImGui::GetKeyIndex(ImGuiKey_Enter);
    f.gui.io().KeysDown[key] = enter;
    f.gui.new_frame();
    global_paint::draw_global_paint_dialog(*f.app, f.app->tools.active_layer, f.app->tools, f.app->renderer, pending);
    f.gui.end_frame();
    f.gui.io().KeysDown[key] = false;
  };
  frame(false);
  EXPECT_TRUE(pending);
  EXPECT_EQ(f.carrying(core::LayerRef::Cover(1)), 0u);
  frame(true);
  EXPECT_FALSE(pending);
  EXPECT_EQ(f.carrying(core::LayerRef::Cover(1)), f.project().cells());
  EXPECT_EQ(f.app->undo.undo_count(), 1u);
}

}  // namespace
}  // namespace quarrend::app
