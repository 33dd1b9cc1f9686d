// Floats and the terrain history, byte for byte: a committed paste and a committed lift undo to
// tiles that encode exactly as before, and a cancel leaves them as they were, on a dense project
// and on a paged one kept below one tile of memory.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/map_tools/select_tool/float_content.hpp"
#include "support/encoded_tiles.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::selection {
namespace {

using test::encoded;
using test::Slots;

enum class Storage { Dense, Paged };

// A 600 × 530 map (tiles cut at its right and bottom edges) with a varied 20 × 12 relief around
// (250, 250), that relief selected.
std::shared_ptr<core::TerrainProject> project_with_relief(Storage storage) {
  auto p = std::make_shared<core::TerrainProject>(
      storage == Storage::Dense ? core::TerrainProject::new_flat(600, 530).value()
                                : std::move(core::TerrainProject::new_flat_auto(600, 530, 1).value().project));
  for (uint64_t z = 244; z < 256; ++z) {
    for (uint64_t x = 240; x < 260; ++x) p->set_height_at(x + z * p->width, 70.0f + static_cast<float>((x * 7 + z * 3) % 11));
  }
  return p;
}

void select_relief(AppContext& ctx) {
  auto mask = std::make_shared<core::SelectionMask>(ctx.project->width, ctx.project->depth);
  for (uint32_t z = 244; z < 256; ++z) {
    for (uint32_t x = 240; x < 260; ++x) mask->insert(x, z);
  }
  ctx.selection.mask = mask;
  ++ctx.selection_revision;
}

const std::vector<core::ClipboardEntry>& everything() {
  static const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  return all;
}

class FloatUndoBytes : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    test::english_context(ctx_, project_with_relief(GetParam()));
    ASSERT_EQ(ctx_.project->is_paged(), GetParam() == Storage::Paged);
    select_relief(ctx_);
  }

  test::TempDir dir_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
  AppContext ctx_;
};

TEST_P(FloatUndoBytes, ACommittedPasteUndoesToTheSameTilesAndRedoesToTheCommittedOnes) {
  FloatContent fc;
  fc.paste_height_mode = core::HeightBlend::Absolute;
  const std::vector<core::ClipboardEntry>& all = everything();
  fc.clipboard = std::make_shared<const core::ClipboardData>(
      core::ClipboardData::snapshot(*ctx_.project, 240, 244, 259, 255, all, ctx_.selection.mask.get()));
  const Slots before = encoded(*ctx_.project);
  // Across the corner where four tiles meet, moved and turned before it lands.
  begin_float(fc, ctx_, nullptr, fc.clipboard, false, std::nullopt, false, 511.0f, 509.0f, {});
  ASSERT_TRUE(fc.floating);
  fc.floating->transform.center_x += 3.0f;
  fc.floating->transform.rotation = 0.4f;
  update_float_preview(fc, ctx_, nullptr, {});
  ASSERT_TRUE(commit_float(fc, ctx_, nullptr, {}));
  const Slots committed = encoded(*ctx_.project);
  ASSERT_FALSE(committed == before) << "the paste wrote something";
  ASSERT_EQ(ctx_.undo.undo_count(), 1u);
  ASSERT_TRUE(ctx_.undo.undo(*ctx_.project));
  EXPECT_TRUE(encoded(*ctx_.project) == before);
  ASSERT_TRUE(ctx_.undo.redo(*ctx_.project));
  EXPECT_TRUE(encoded(*ctx_.project) == committed);
}

TEST_P(FloatUndoBytes, ACommittedLiftUndoesToTheSameTiles) {
  FloatContent fc;
  const Slots before = encoded(*ctx_.project);
  ASSERT_TRUE(float_selection(fc, ctx_, nullptr, everything(), true, false, {}));
  fc.floating->transform.center_x += 270.0f;  // into the next tile column
  fc.floating->transform.center_z += 7.0f;
  update_float_preview(fc, ctx_, nullptr, {});
  ASSERT_TRUE(commit_float(fc, ctx_, nullptr, {}));
  ASSERT_FALSE(encoded(*ctx_.project) == before);
  ASSERT_EQ(ctx_.undo.undo_count(), 1u);
  ASSERT_TRUE(ctx_.undo.undo(*ctx_.project));
  EXPECT_TRUE(encoded(*ctx_.project) == before);
}

TEST_P(FloatUndoBytes, ACancelledLiftLeavesTheSameTilesAndNoStep) {
  FloatContent fc;
  const Slots before = encoded(*ctx_.project);
  ASSERT_TRUE(float_selection(fc, ctx_, nullptr, everything(), true, false, {}));
  for (int i = 0; i < 4; ++i) {
    fc.floating->transform.center_x += 90.0f;
    update_float_preview(fc, ctx_, nullptr, {});
  }
  cancel_float(fc, ctx_, nullptr);
  EXPECT_TRUE(encoded(*ctx_.project) == before);
  EXPECT_EQ(ctx_.undo.undo_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Storage, FloatUndoBytes, ::testing::Values(Storage::Dense, Storage::Paged));

}  // namespace
}  // namespace quarrend::app::selection
