// Annotation gestures and the terrain history, byte for byte: a gesture across the corner where
// four tiles meet undoes to tiles that encode exactly as before and redoes to the painted ones, on
// a dense project and on a paged one kept below one tile of memory.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/map_tools/annotation/annotation_tool.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/edit/compact_stacks.hpp"
#include "core/edit/paint_ops.hpp"
#include "support/encoded_tiles.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::annotation {
namespace {

using test::encoded;
using test::Slots;

enum class Storage { Dense, Paged };

// A 600 × 530 map (tiles cut at its right and bottom edges) with Blue marks around (505, 505).
std::shared_ptr<core::TerrainProject> project_with_marks(Storage storage) {
  auto p = std::make_shared<core::TerrainProject>(
      storage == Storage::Dense ? core::TerrainProject::new_flat(600, 530).value()
                                : std::move(core::TerrainProject::new_flat_auto(600, 530, 1).value().project));
  for (uint32_t z = 500; z < 510; ++z) {
    for (uint32_t x = 500; x < 510; ++x) core::paint_ops::annotation_paint_cell(*p, x, z, 8, false);
  }
  core::compact_stacks(*p);
  return p;
}

class AnnotationUndoBytes : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    test::english_context(ctx_, project_with_marks(GetParam()));
    ASSERT_EQ(ctx_.project->is_paged(), GetParam() == Storage::Paged);
  }

  // One gesture of the shape, pressed with the buttons over the cells in turn and released, ended
  // as the window ends it: as a brush stroke.
  void gesture(uint64_t shape, bool primary, bool secondary, const std::vector<Cell>& cells) {
    ctx_.options.annotation_shape = shape;
    AnnotationGesture g;
    const auto finish = [&] {
      tools_.stroke_open = true;
      tools::finish_stroke(tools_, ctx_);
    };
    for (const Cell& c : cells) annotation_frame(g, ctx_, nullptr, {primary, secondary, true, c}, finish);
    annotation_frame(g, ctx_, nullptr, {false, false, true, cells.back()}, finish);
  }

  void expect_undo_and_redo(const Slots& before) {
    const Slots after = encoded(*ctx_.project);
    ASSERT_FALSE(after == before) << "the gesture painted something";
    ASSERT_EQ(ctx_.undo.undo_count(), 1u);
    ASSERT_TRUE(ctx_.undo.undo(*ctx_.project));
    EXPECT_TRUE(encoded(*ctx_.project) == before);
    ASSERT_TRUE(ctx_.undo.redo(*ctx_.project));
    EXPECT_TRUE(encoded(*ctx_.project) == after);
  }

  test::TempDir dir_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
  AppContext ctx_;
  ToolsState tools_;
};

TEST_P(AnnotationUndoBytes, ARectangleOverTheTileCornerUndoesToTheSameTiles) {
  const Slots before = encoded(*ctx_.project);
  ctx_.options.annotation_color = 0;  // Red over part of the Blue
  gesture(0, true, false, {{495, 495}, {520, 515}});
  expect_undo_and_redo(before);
}

TEST_P(AnnotationUndoBytes, AnErasingCircleDragUndoesToTheSameTiles) {
  const Slots before = encoded(*ctx_.project);
  ctx_.options.brush_radius = 3;
  gesture(1, false, true, {{508, 508}, {511, 511}, {514, 513}});
  expect_undo_and_redo(before);
}

TEST_P(AnnotationUndoBytes, ATextStampUndoesToTheSameTiles) {
  const Slots before = encoded(*ctx_.project);
  ctx_.options.annotation_text = "Hi";
  ctx_.options.annotation_font_size = 16.0f;
  ctx_.options.annotation_color = 4;
  gesture(3, true, false, {{505, 505}});
  expect_undo_and_redo(before);
}

INSTANTIATE_TEST_SUITE_P(Storage, AnnotationUndoBytes, ::testing::Values(Storage::Dense, Storage::Paged));

}  // namespace
}  // namespace quarrend::app::annotation
