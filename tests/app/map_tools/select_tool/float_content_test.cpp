// Floating content: placement and snapping, scaling from a handle, the region it writes, and its
// life: preview, commit as one undo step, cancel, and the refusals.
#include "app/map_tools/select_tool/float_content.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/map_tools/select_tool/select_tool.hpp"
#include "support/fake_app_host.hpp"
#include "support/selected_hill.hpp"

namespace quarrend::app::selection {
namespace {

using core::PasteTransform;

AppContext context_with_hill() { return test::context_with_selected_hill(); }

std::vector<float> heights(const AppContext& ctx) {
  std::vector<float> out(ctx.project->cells());
  for (uint64_t i = 0; i < out.size(); ++i) out[i] = ctx.project->height_at(i);
  return out;
}

std::shared_ptr<const core::ClipboardData> copy_hill(const AppContext& ctx) {
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  return std::make_shared<const core::ClipboardData>(
      core::ClipboardData::snapshot(*ctx.project, 2, 2, 4, 4, all, ctx.selection.mask.get()));
}

TEST(FloatFrame, ARightMiddleHandleScalesWithTheLeftEdgeFixed) {
  PasteTransform start;
  start.center_x = 5.0f;  // a 10 × 4 content over x 0..10
  start.center_z = 2.0f;
  const PasteTransform t = scale_from_handle(start, 10, 4, true, 1, 0, 15.0f, 2.0f);
  EXPECT_FLOAT_EQ(t.scale_x, 1.5f);
  EXPECT_FLOAT_EQ(t.center_x - 10 * t.scale_x / 2, 0.0f) << "left edge";
  EXPECT_FLOAT_EQ(t.scale_z, 1.0f);
  const PasteTransform past = scale_from_handle(start, 10, 4, true, 1, 0, -6.0f, 2.0f);
  EXPECT_FLOAT_EQ(past.scale_x, 0.1f) << "one cell wide at least";
  // A corner keeps the aspect and scales the height with it; with Shift the axes go their own way.
  const PasteTransform corner = scale_from_handle(start, 10, 4, true, 1, 1, 20.0f, 6.0f);
  EXPECT_FLOAT_EQ(corner.scale_x, corner.scale_z);
  EXPECT_FLOAT_EQ(corner.height_scale, corner.scale_x);
  const PasteTransform free = scale_from_handle(start, 10, 4, false, 1, 1, 20.0f, 6.0f);
  EXPECT_FLOAT_EQ(free.scale_x, 2.0f);
  EXPECT_FLOAT_EQ(free.scale_z, 1.5f);
  EXPECT_FLOAT_EQ(free.height_scale, 1.0f);
}

TEST(FloatFrame, AQuarterTurnKeepsTheBoxOnWholeCells) {
  PasteTransform t;
  t.center_x = 10.0f;  // a 4 × 2 content at x 8..12, z 4..6
  t.center_z = 5.0f;
  t.rotation = 1.5707964f;
  t = snap_centre(t, 4, 2);
  EXPECT_FLOAT_EQ(t.center_x - 1.0f, std::round(t.center_x - 1.0f)) << "2 wide";
  EXPECT_FLOAT_EQ(t.center_z - 2.0f, std::round(t.center_z - 2.0f)) << "4 deep";
  core::ClipboardData d;
  d.width = 4;
  d.depth = 2;
  const auto r = float_region(d, t, std::nullopt, 64, 64);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[1] - (*r)[0] + 1, 2);
  EXPECT_EQ((*r)[3] - (*r)[2] + 1, 4);
  // Lifted content always has a region (its source), even moved off the map.
  t.center_x = -100.0f;
  EXPECT_FALSE(float_region(d, t, std::nullopt, 64, 64));
  EXPECT_EQ(float_region(d, t, std::pair<uint64_t, uint64_t>{3, 7}, 64, 64), (std::array<int64_t, 4>{3, 6, 7, 8}));
}

TEST(FloatContent, APasteAtACellLandsOnWholeCellsAndCommitsAsOneUndoStep) {
  AppContext ctx = context_with_hill();
  FloatContent fc;
  fc.paste_height_mode = core::HeightBlend::Absolute;  // a flat hill has no relief to merge
  fc.clipboard = copy_hill(ctx);
  const auto before = heights(ctx);
  const auto selected_before = ctx.selection.mask;
  begin_float(fc, ctx, nullptr, fc.clipboard, false, std::nullopt, false, 10.5f, 10.5f, {});
  ASSERT_TRUE(fc.floating);
  EXPECT_EQ(fc.floating->transform.center_x, 10.5f);
  EXPECT_EQ(fc.floating->transform.center_z, 10.5f);
  EXPECT_EQ(ctx.project->height_at(10 + 10 * 32), 80.0f) << "the preview shows in the terrain";
  EXPECT_EQ(ctx.selection.mask->count(), 9u) << "the selection follows the float";
  EXPECT_TRUE(ctx.selection.mask->contains(9u + 9 * 32));
  fc.floating->transform.center_x += 2.0f;
  update_float_preview(fc, ctx, nullptr, {});
  EXPECT_EQ(ctx.project->height_at(9 + 10 * 32), 64.0f) << "the old preview was taken back";
  const uint64_t undo_before = ctx.undo.undo_count();
  ASSERT_TRUE(commit_float(fc, ctx, nullptr, {}));
  EXPECT_FALSE(fc.floating);
  EXPECT_EQ(ctx.status, "Pasted 3\xC3\x97" "3");
  EXPECT_EQ(ctx.undo.undo_count(), undo_before + 1);
  EXPECT_EQ(ctx.project->height_at(12 + 10 * 32), 80.0f);
  EXPECT_EQ(ctx.selection.mask, selected_before) << "a plain paste gives back the selection";
  ASSERT_EQ(ctx.selection.history.undo.size(), 1u);
  EXPECT_TRUE(ctx.selection.history.undo.back().tied);
  EXPECT_EQ(ctx.selection.history.undo.back().terrain_revision, ctx.project_revision);
  ASSERT_TRUE(ctx.undo.undo(*ctx.project));
  EXPECT_EQ(heights(ctx), before);
}

TEST(FloatContent, CancelRestoresTheTerrainAndTheSelectionAfterSeveralMoves) {
  AppContext ctx = context_with_hill();
  FloatContent fc;
  const auto before = heights(ctx);
  const auto selected_before = ctx.selection.mask;
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  ASSERT_TRUE(float_selection(fc, ctx, nullptr, all, true, false, {}));
  EXPECT_LT(ctx.project->height_at(3 + 3 * 32), 80.0f) << "lifted out of its place";
  for (int i = 0; i < 3; ++i) {
    fc.floating->transform.center_x += 3.0f;
    update_float_preview(fc, ctx, nullptr, {});
  }
  cancel_float(fc, ctx, nullptr);
  EXPECT_FALSE(fc.floating);
  EXPECT_EQ(heights(ctx), before);
  EXPECT_EQ(ctx.selection.mask, selected_before);
  EXPECT_EQ(ctx.undo.undo_count(), 0u);
}

TEST(FloatContent, ALiftedFloatAlwaysCommitsAndAnOutlineFloatWritesNothing) {
  {
    AppContext ctx = context_with_hill();
    FloatContent fc;
    const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
    ASSERT_TRUE(float_selection(fc, ctx, nullptr, all, true, false, {}));
    fc.floating->transform.center_x = -500.0f;  // entirely off the map
    ASSERT_TRUE(commit_float(fc, ctx, nullptr, {}));
    EXPECT_NE(ctx.status, "Paste out of bounds");
    EXPECT_EQ(ctx.undo.undo_count(), 1u) << "the lift itself is the step";
  }
  {
    AppContext ctx = context_with_hill();
    FloatContent fc;
    const auto before = heights(ctx);
    ASSERT_TRUE(float_selection(fc, ctx, nullptr, {}, false, true, {}));
    EXPECT_TRUE(fc.floating->mask_only);
    fc.floating->transform.center_x += 5.0f;
    update_float_preview(fc, ctx, nullptr, {});
    ASSERT_TRUE(commit_float(fc, ctx, nullptr, {}));
    EXPECT_EQ(heights(ctx), before);
    EXPECT_EQ(ctx.undo.undo_count(), 0u);
    EXPECT_TRUE(ctx.selection.mask->contains(8u + 3 * 32)) << "the moved outline stays selected";
  }
}

// Selected terrain lifted and moved away: the status line names the size of what was placed, not
// of the box that also holds the place it left.
TEST(FloatContent, AMovedLiftReportsThePlacedSize) {
  AppContext ctx = context_with_hill();
  FloatContent fc;
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  ASSERT_TRUE(float_selection(fc, ctx, nullptr, all, true, false, {}));
  fc.floating->transform.center_x += 10.0f;
  fc.floating->transform.center_z += 7.0f;
  ASSERT_TRUE(commit_float(fc, ctx, nullptr, {}));
  EXPECT_EQ(ctx.status, "Pasted 3\xC3\x97" "3");
}

TEST(FloatContent, APasteOffTheMapSaysSoAndChangesNothing) {
  AppContext ctx = context_with_hill();
  FloatContent fc;
  const auto before = heights(ctx);
  begin_float(fc, ctx, nullptr, copy_hill(ctx), false, std::nullopt, false, -50.0f, -50.0f, {});
  ASSERT_TRUE(commit_float(fc, ctx, nullptr, {}));
  EXPECT_EQ(ctx.status, "Paste out of bounds");
  EXPECT_EQ(heights(ctx), before);
  EXPECT_EQ(ctx.undo.undo_count(), 0u);
  EXPECT_TRUE(ctx.selection.history.undo.empty());
}

// A job holding the project: a commit would write nothing, so it is refused and everything stays.
TEST(FloatContent, ACommitWhileAJobHoldsTheProjectKeepsTheFloat) {
  AppContext ctx = context_with_hill();
  FloatContent fc;
  begin_float(fc, ctx, nullptr, copy_hill(ctx), false, std::nullopt, false, 10.5f, 10.5f, {});
  const auto selected = ctx.selection.mask;
  const uint64_t revision = ctx.project_revision;
  const std::shared_ptr<core::TerrainProject> job = ctx.project;  // what a running job keeps
  EXPECT_FALSE(commit_float(fc, ctx, nullptr, {}));
  EXPECT_TRUE(fc.floating);
  EXPECT_EQ(ctx.selection.mask, selected);
  EXPECT_EQ(ctx.project_revision, revision);
  EXPECT_FALSE(ctx.dirty);
  EXPECT_TRUE(ctx.selection.history.undo.empty());
  EXPECT_EQ(ctx.status, ctx.locale.get("status.project_busy").str());
}

// A 66 × 66 block turned 45° covers 94 × 94 cells; the report gives that size, and when the map's
// edge cuts the block, the part that landed on the map beside it.
TEST(FloatContent, ATurnedPasteReportsTheTurnedBlocksSize) {
  struct Case {
    float centre_z;
    const char* status;
  };
  for (const Case& c : {Case{64.0f, "Pasted 94\xC3\x97" "94"},
                        Case{110.0f, "Pasted 94\xC3\x97" "94 (94\xC3\x97" "65 on the map)"}}) {
    AppContext ctx;
    test::english_context(ctx, std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(128, 128).value()));
    auto mask = std::make_shared<core::SelectionMask>(128, 128);
    for (uint32_t z = 10; z < 76; ++z) {
      for (uint32_t x = 10; x < 76; ++x) mask->insert(x, z);
    }
    const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
    FloatContent fc;
    fc.clipboard = std::make_shared<const core::ClipboardData>(
        core::ClipboardData::snapshot(*ctx.project, 10, 10, 75, 75, all, mask.get()));
    begin_float(fc, ctx, nullptr, fc.clipboard, false, std::nullopt, false, 64.0f, c.centre_z, {});
    ASSERT_TRUE(fc.floating);
    fc.floating->transform.rotation = 0.78539816f;
    ASSERT_TRUE(commit_float(fc, ctx, nullptr, {}));
    EXPECT_EQ(ctx.status, c.status) << c.centre_z;
  }
}


// A 128² map of rolling ground with a lake and a painted cover, and a 40 × 30 area selected: a
// float of it moved with previews worked out on a worker (every preview counts as big).
AppContext rolling_context() {
  AppContext ctx;
  test::english_context(ctx, std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(128, 128).value()));
  core::TerrainProject& p = *ctx.project;
  for (uint64_t z = 0; z < 128; ++z) {
    for (uint64_t x = 0; x < 128; ++x) {
      const uint64_t i = x + z * 128;
      p.set_height_at(i, 70.0f + 8.0f * std::sin(static_cast<float>(x) * 0.11f) + 5.0f * std::cos(static_cast<float>(z) * 0.07f));
      p.set_surface_at(i, static_cast<uint8_t>((x / 9 + z / 4) % 3));
      if (x > 30 && x < 40 && z > 20 && z < 30) p.set_tile_water_at(i, 78);
      if ((x + z) % 3 != 0) p.stack_grid_mut(core::LayerKind::GroundCover).insert(static_cast<uint32_t>(i), core::LayerStack{{1, static_cast<uint8_t>(x + z)}});
    }
  }
  auto mask = std::make_shared<core::SelectionMask>(128, 128);
  for (uint32_t z = 15; z < 45; ++z) {
    for (uint32_t x = 20; x < 60; ++x) mask->insert(x, z);
  }
  ctx.selection.mask = mask;
  ++ctx.selection_revision;
  return ctx;
}

struct MapCells {
  std::vector<float> heights;
  std::vector<uint8_t> surface;
  std::vector<int16_t> water;
  std::vector<std::vector<core::LayerInst>> covers;
  bool operator==(const MapCells&) const = default;
};

MapCells map_cells_of(const AppContext& ctx) {
  MapCells m;
  const core::TerrainProject& p = *ctx.project;
  for (uint64_t i = 0; i < p.cells(); ++i) {
    m.heights.push_back(p.height_at(i));
    m.surface.push_back(p.surface_at(i));
    m.water.push_back(p.tile_water_at(i));
    const core::StackSpan s = p.stack_at(core::LayerKind::GroundCover, static_cast<uint32_t>(i));
    m.covers.emplace_back(s.begin(), s.end());
  }
  return m;
}

void settle(FloatContent& fc, AppContext& ctx) {
  for (int i = 0; i < 10000 && float_preview_running(fc); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    update_float_preview(fc, ctx, nullptr, {});
  }
  update_float_preview(fc, ctx, nullptr, {});
}

// The moves of a drag, each given to a frame's preview while a worker may still be busy with an
// earlier one; the in-frame float takes each at once.
void drag(FloatContent& fc, AppContext& ctx, int moves) {
  for (int k = 1; k <= moves; ++k) {
    fc.floating->transform.center_x += 3.0f;
    fc.floating->transform.center_z += k % 2 == 0 ? 1.0f : 0.0f;
    update_float_preview(fc, ctx, nullptr, {});
  }
}

TEST(FloatContent, ADragPreviewedOnAWorkerEndsAtItsLastMoveAsInTheFrame) {
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  AppContext in_frame = rolling_context(), beside = rolling_context();
  const MapCells before = map_cells_of(in_frame);
  FloatContent a, b;
  a.worker_cells = UINT64_MAX;
  b.worker_cells = 0;
  ASSERT_TRUE(float_selection(a, in_frame, nullptr, all, true, false, {}));
  ASSERT_TRUE(float_selection(b, beside, nullptr, all, true, false, {}));
  EXPECT_TRUE(float_preview_running(b)) << "a big float's preview is worked out beside the frames";
  EXPECT_FALSE(b.floating->previewed);
  drag(a, in_frame, 12);
  drag(b, beside, 12);
  settle(b, beside);
  EXPECT_FALSE(float_preview_running(b));
  ASSERT_TRUE(b.floating->previewed);
  EXPECT_EQ(b.floating->previewed->first.center_x, b.floating->transform.center_x) << "the last move wins";
  EXPECT_EQ(b.floating->previewed->first.center_z, b.floating->transform.center_z);
  EXPECT_EQ(map_cells_of(beside), map_cells_of(in_frame)) << "the preview is the paste itself";
  EXPECT_EQ(*beside.selection.mask, *in_frame.selection.mask) << "the selection follows the float";

  // The drop, and its undo, as in the frame.
  ASSERT_TRUE(commit_float(a, in_frame, nullptr, {}));
  ASSERT_TRUE(commit_float(b, beside, nullptr, {}));
  EXPECT_EQ(map_cells_of(beside), map_cells_of(in_frame));
  EXPECT_NE(map_cells_of(beside), before);
  EXPECT_EQ(beside.undo.undo_count(), 1u);
  ASSERT_TRUE(beside.undo.undo(*beside.project));
  EXPECT_EQ(map_cells_of(beside), before);
  ASSERT_TRUE(beside.undo.redo(*beside.project));
  EXPECT_EQ(map_cells_of(beside), map_cells_of(in_frame));
}

// Applying or cancelling while a worker is still busy: the apply lands at the float's newest
// position, the cancel leaves the map as it was; neither is refused as busy.
TEST(FloatContent, ApplyOrCancelWhileAPreviewIsWorkedOut) {
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  AppContext reference = rolling_context();
  const MapCells before = map_cells_of(reference);
  FloatContent r;
  ASSERT_TRUE(float_selection(r, reference, nullptr, all, true, false, {}));
  drag(r, reference, 5);
  ASSERT_TRUE(commit_float(r, reference, nullptr, {}));
  {
    AppContext ctx = rolling_context();
    FloatContent fc;
    fc.worker_cells = 0;
    ASSERT_TRUE(float_selection(fc, ctx, nullptr, all, true, false, {}));
    drag(fc, ctx, 5);
    ASSERT_TRUE(float_preview_running(fc));
    ASSERT_TRUE(commit_float(fc, ctx, nullptr, {}));
    EXPECT_FALSE(fc.floating);
    EXPECT_EQ(map_cells_of(ctx), map_cells_of(reference));
    EXPECT_EQ(*ctx.selection.mask, *reference.selection.mask);
  }
  {
    AppContext ctx = rolling_context();
    const auto selected = ctx.selection.mask;
    FloatContent fc;
    fc.worker_cells = 0;
    ASSERT_TRUE(float_selection(fc, ctx, nullptr, all, true, false, {}));
    settle(fc, ctx);
    drag(fc, ctx, 3);
    ASSERT_TRUE(float_preview_running(fc));
    cancel_float(fc, ctx, nullptr);
    EXPECT_FALSE(fc.floating);
    EXPECT_EQ(map_cells_of(ctx), before);
    EXPECT_EQ(ctx.selection.mask, selected);
    EXPECT_NE(ctx.project_mut(), nullptr) << "no worker holds the project any more";
  }
}

// An apply that keeps the last preview and works its undo step out beside the frames leaves the
// map, the selection, the status and both histories exactly as the apply that writes the float
// once more in the frame: for a lift and a paste, applied at once or over frames, right after
// the last preview or while one is still worked out, and finished by a cancel meanwhile.
TEST(FloatContent, AnApplyBesideTheFramesIsTheApplyInTheFrame) {
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  enum class How { CommitAtOnce, OverFrames, CancelledMeanwhile };
  struct Case {
    const char* name;
    bool lift;
    bool settled;  // the last preview is in before the apply
    How how;
  };
  const auto start = [&](FloatContent& fc, AppContext& ctx, bool lift) {
    if (lift) {
      ASSERT_TRUE(float_selection(fc, ctx, nullptr, all, true, false, {}));
      return;
    }
    fc.paste_height_mode = core::HeightBlend::Additive;
    fc.clipboard = std::make_shared<const core::ClipboardData>(
        core::ClipboardData::snapshot(*ctx.project, 20, 15, 59, 44, all, ctx.selection.mask.get()));
    begin_float(fc, ctx, nullptr, fc.clipboard, false, std::nullopt, false, 70.0f, 80.0f, {});
  };
  for (const Case& c : {Case{"lift, settled, at once", true, true, How::CommitAtOnce},
                        Case{"lift, settled, over frames", true, true, How::OverFrames},
                        Case{"lift, while worked out, over frames", true, false, How::OverFrames},
                        Case{"lift, while worked out, at once", true, false, How::CommitAtOnce},
                        Case{"lift, while worked out, cancelled meanwhile", true, false, How::CancelledMeanwhile},
                        Case{"paste, settled, over frames", false, true, How::OverFrames},
                        Case{"paste, while worked out, over frames", false, false, How::OverFrames}}) {
    SCOPED_TRACE(c.name);
    // The reference: every preview in the frame, and the float written once more by the commit.
    AppContext reference = rolling_context();
    const MapCells before = map_cells_of(reference);
    FloatContent r;
    r.worker_cells = UINT64_MAX;
    start(r, reference, c.lift);
    drag(r, reference, 7);
    r.floating->previewed.reset();
    ASSERT_TRUE(commit_float(r, reference, nullptr, {}));
    const MapCells applied = map_cells_of(reference);
    ASSERT_NE(applied, before);

    AppContext ctx = rolling_context();
    FloatContent fc;
    fc.worker_cells = 0;
    start(fc, ctx, c.lift);
    drag(fc, ctx, 7);
    if (c.settled) settle(fc, ctx);
    ASSERT_EQ(float_preview_running(fc), !c.settled);
    if (c.how == How::CommitAtOnce) {
      ASSERT_TRUE(commit_float(fc, ctx, nullptr, {}));
    } else {
      ASSERT_TRUE(apply_float(fc, ctx, nullptr, {}));
      ASSERT_TRUE(fc.floating) << "a big float is applied beside the frames";
      EXPECT_TRUE(float_applying(fc));
      const core::PasteTransform applying = fc.floating->transform;
      fc.floating->transform.center_x += 11.0f;  // a move in a frame meanwhile does not count
      update_float_preview(fc, ctx, nullptr, {});
      if (fc.floating) EXPECT_EQ(fc.floating->transform.center_x, applying.center_x);
      if (c.how == How::CancelledMeanwhile) {
        cancel_float(fc, ctx, nullptr);
      } else {
        settle(fc, ctx);
      }
    }
    EXPECT_FALSE(fc.floating);
    EXPECT_NE(ctx.project_mut(), nullptr) << "no worker holds the project any more";
    EXPECT_EQ(map_cells_of(ctx), applied);
    EXPECT_EQ(*ctx.selection.mask, *reference.selection.mask);
    EXPECT_EQ(ctx.status, reference.status);
    EXPECT_EQ(ctx.project_revision, reference.project_revision);
    EXPECT_EQ(ctx.selection.history.undo.size(), reference.selection.history.undo.size());
    ASSERT_EQ(ctx.undo.undo_count(), 1u);
    ASSERT_EQ(reference.undo.undo_count(), 1u);
    const auto& got = *std::get<std::unique_ptr<core::TiledPatch>>(ctx.undo.newest()->patch);
    const auto& want = *std::get<std::unique_ptr<core::TiledPatch>>(reference.undo.newest()->patch);
    EXPECT_EQ(got.rect, want.rect);
    ASSERT_EQ(got.tiles.size(), want.tiles.size());
    for (size_t i = 0; i < got.tiles.size(); ++i) {
      EXPECT_TRUE(got.tiles[i].before == want.tiles[i].before && got.tiles[i].after == want.tiles[i].after) << i;
    }
    ASSERT_TRUE(ctx.undo.undo(*ctx.project_mut()));
    EXPECT_EQ(map_cells_of(ctx), before);
    ASSERT_TRUE(ctx.undo.redo(*ctx.project_mut()));
    EXPECT_EQ(map_cells_of(ctx), applied);
  }
}

// A cancel beside the frames takes the map and the selection back exactly as the cancel in the
// frame: once the last preview is in, while one is worked out, while one is written in a share at a
// time, and finished at once by a cancel in the frame meanwhile. Meanwhile the float takes no apply.
TEST(FloatContent, ACancelBesideTheFramesRestoresExactly) {
  const std::vector<core::ClipboardEntry> all{core::ClipboardEntry{core::ClipboardEntry::All{}}};
  enum class When { Settled, WorkedOut, WrittenIn };
  struct Case {
    const char* name;
    When when;
    bool finished_in_frame;
  };
  for (const Case& c : {Case{"settled", When::Settled, false}, Case{"while worked out", When::WorkedOut, false},
                        Case{"while written in", When::WrittenIn, false},
                        Case{"while written in, finished in the frame", When::WrittenIn, true}}) {
    SCOPED_TRACE(c.name);
    AppContext ctx = rolling_context();
    const MapCells before = map_cells_of(ctx);
    const auto selected = ctx.selection.mask;
    FloatContent fc;
    fc.worker_cells = 0;
    ASSERT_TRUE(float_selection(fc, ctx, nullptr, all, true, false, {}));
    drag(fc, ctx, 4);
    settle(fc, ctx);
    if (c.when == When::WrittenIn) fc.write_share = std::chrono::nanoseconds(0);  // 16 rows a frame
    // A move back: the last preview reaches past the next one, whose backup covers only part of it.
    fc.floating->transform.center_x -= 10.0f;
    update_float_preview(fc, ctx, nullptr, {});
    if (c.when == When::Settled) settle(fc, ctx);
    if (c.when == When::WrittenIn) {
      for (int i = 0; i < 10000 && !fc.floating->installing; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        update_float_preview(fc, ctx, nullptr, {});
      }
      ASSERT_TRUE(fc.floating->installing);
      update_float_preview(fc, ctx, nullptr, {});
      ASSERT_TRUE(fc.floating->installing) << "partly written in";
      ASSERT_NE(map_cells_of(ctx), before);
    }
    cancel_float_beside(fc, ctx, nullptr);
    if (fc.floating) {
      EXPECT_TRUE(float_ending(fc));
      EXPECT_FALSE(apply_float(fc, ctx, nullptr, {})) << "a cancelled float is not applied";
      ASSERT_TRUE(fc.floating);
      EXPECT_TRUE(fc.floating->cancelling);
      if (c.finished_in_frame) {
        cancel_float(fc, ctx, nullptr);
      } else {
        settle(fc, ctx);
      }
    }
    EXPECT_FALSE(fc.floating);
    EXPECT_EQ(map_cells_of(ctx), before);
    EXPECT_EQ(ctx.selection.mask, selected);
    EXPECT_EQ(ctx.undo.undo_count(), 0u);
    EXPECT_NE(ctx.project_mut(), nullptr) << "no worker holds the project any more";
  }
}

}  // namespace
}  // namespace quarrend::app::selection
