// The path tools' own history and the applied-path records: an edit recorded once when the
// pointer is released, the 128-step bound, undo and redo of path edits, applied paths coming back
// with a terrain undo and going with its redo, the 64-record bound, and a project's paths taken on
// adoption with the histories emptied.
#include <gtest/gtest.h>

#include "app/map_tools/paths/path_tool.hpp"
#include "support/path_point.hpp"
#include "support/fake_app_host.hpp"

namespace quarrend::app::paths {
namespace {

core::PathBranch line(float x0, float x1) { return {std::nullopt, {test::path_point(x0, 5), test::path_point(x1, 5)}}; }

class PathHistory : public ::testing::Test {
 protected:
  void SetUp() override { test::english_context(ctx_); }
  AppContext ctx_;
  PathsState s_;
};

TEST_F(PathHistory, OnlyThe128MostRecentOf130EditsUndo) {
  PathToolState& t = s_.river;
  t.branches = {line(0, 1)};
  EXPECT_FALSE(t.commit(false)) << "the first commit only records the state";
  for (int i = 0; i < 130; ++i) {
    t.branches[0].points[1].x = static_cast<float>(i + 2);
    EXPECT_TRUE(t.commit(false));
  }
  int undone = 0;
  while (history_step(s_, false, ctx_, false)) ++undone;
  EXPECT_EQ(undone, 128);
  EXPECT_EQ(t.branches[0].points[1].x, 3.0f) << "the state after the second edit is as far back as it goes";
  EXPECT_EQ(ctx_.status, "Path edit undone");
  ASSERT_TRUE(history_step(s_, false, ctx_, true));
  EXPECT_EQ(t.branches[0].points[1].x, 4.0f);
  EXPECT_EQ(ctx_.status, "Path edit redone");
}

TEST_F(PathHistory, ADragOverSeveralFramesIsOneStepRecordedAtRelease) {
  PathToolState& t = s_.curve;
  t.branches = {line(0, 1)};
  ASSERT_FALSE(commit_both(s_, false));
  t.drag_points({{0, 1}}, {1, 5});
  for (float x : {2.0f, 3.0f, 4.0f}) {
    t.branches[0].points[1].x = x;
    EXPECT_FALSE(commit_both(s_, true)) << "nothing is recorded while the button is held";
  }
  t.drag.reset();
  EXPECT_TRUE(commit_both(s_, false));
  EXPECT_FALSE(commit_both(s_, false));
  ASSERT_EQ(t.undo.undo.size(), 1u);
  ASSERT_TRUE(history_step(s_, true, ctx_, false));
  EXPECT_EQ(t.branches[0].points[1].x, 1.0f);
  EXPECT_FALSE(history_step(s_, true, ctx_, false)) << "an empty path history leaves the step to the terrain";
}

TEST_F(PathHistory, RestoreKeepsOnlyTheSelectedPairsThatStillExist) {
  PathToolState& t = s_.river;
  t.branches = {line(0, 1)};
  t.commit(false);
  t.branches[0].points.push_back(test::path_point(2, 5));
  t.commit(false);
  t.selection = {{0, 2}, {0, 0}};
  t.last_added = PointRef{0, 2};
  ASSERT_TRUE(history_step(s_, false, ctx_, false));
  EXPECT_EQ(t.selection, (std::vector<PointRef>{{0, 0}}));
  EXPECT_FALSE(t.last_added);
}

TEST_F(PathHistory, TheFirstOf65AppliedPathsIsNoLongerRestored) {
  for (uint64_t id = 1; id <= 65; ++id) {
    s_.river.branches = {line(0, static_cast<float>(id))};
    consume_path(s_, false, id);
  }
  EXPECT_EQ(s_.applied.size(), PathsState::kAppliedLimit);
  sync_applied_path(s_, 1, false);
  EXPECT_TRUE(s_.river.branches.empty());
  sync_applied_path(s_, 2, false);
  ASSERT_EQ(s_.river.branches.size(), 1u);
  EXPECT_EQ(s_.river.branches[0].points[1].x, 2.0f);
  sync_applied_path(s_, 2, true);
  EXPECT_TRUE(s_.river.branches.empty()) << "the redo consumes the path again";
  sync_applied_path(s_, 2, false);
  EXPECT_EQ(s_.river.branches.size(), 1u) << "the record stays for further undos";
}

TEST_F(PathHistory, AnAppliedPathComesBackToItsOwnToolWithoutSelectionOrHistory) {
  s_.curve.branches = {line(0, 9)};
  s_.curve.commit(false);
  consume_path(s_, true, 7);
  EXPECT_TRUE(s_.curve.branches.empty());
  s_.river.branches = {line(3, 4)};
  s_.curve.selection = {{0, 0}};
  s_.curve.undo.undo.push_back({});
  sync_applied_path(s_, 7, false);
  EXPECT_EQ(s_.curve.branches, (std::vector<core::PathBranch>{line(0, 9)}));
  EXPECT_TRUE(s_.curve.selection.empty());
  EXPECT_TRUE(s_.curve.undo.undo.empty() && !s_.curve.undo.last);
  EXPECT_EQ(s_.river.branches.size(), 1u) << "the other tool is untouched";
  sync_applied_path(s_, 99, false);  // a step without a record
  EXPECT_EQ(s_.curve.branches.size(), 1u);
}

TEST_F(PathHistory, AdoptingAProjectReplacesBothPathsAndEmptiesTheHistories) {
  core::TerrainProject p = core::TerrainProject::new_flat(16, 16).value();
  p.river_paths.branches = {line(1, 2)};
  p.river_paths.defaults.width = 11.0f;
  p.curve_paths.branches = {line(3, 4), line(5, 6)};
  s_.river.branches = {line(7, 8)};
  s_.river.commit(false);
  s_.river.commit(false);
  s_.river.undo.undo.push_back({});
  s_.curve.selection = {{0, 0}};
  s_.curve.press_latched = true;
  adopt_project_paths(s_, p);
  EXPECT_EQ(live_set(s_.river), p.river_paths);
  EXPECT_EQ(live_set(s_.curve), p.curve_paths);
  for (const PathToolState* t : {&s_.river, &s_.curve}) {
    EXPECT_TRUE(t->undo.undo.empty() && t->undo.redo.empty() && !t->undo.last);
    EXPECT_TRUE(t->selection.empty() && !t->press_latched && !t->drag);
  }
}

}  // namespace
}  // namespace quarrend::app::paths
