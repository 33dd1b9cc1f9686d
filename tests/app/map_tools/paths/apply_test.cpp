// Applying a path to the terrain: a river carved on a dense and on a paged project as one step
// whose undo gives tiles that encode exactly as before and brings the path back, the redo carving
// again; a curve painting exactly the cells `curve_cells` lists; the refusals (no layer, nothing
// to change, a job holding the project).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/map_tools/paths/path_tool.hpp"
#include "core/curve/curve_cells.hpp"
#include "support/path_point.hpp"
#include "support/encoded_tiles.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::paths {
namespace {

using test::encoded;
using test::Slots;

enum class Storage { Dense, Paged };

// A 600 × 530 map (tiles cut at its edges) in either storage.
std::shared_ptr<core::TerrainProject> flat_project(Storage storage) {
  return std::make_shared<core::TerrainProject>(
      storage == Storage::Dense ? core::TerrainProject::new_flat(600, 530).value()
                                : std::move(core::TerrainProject::new_flat_auto(600, 530, 1).value().project));
}

// A bent river across the corner where four tiles meet, in two branches (the second anchored).
std::vector<core::PathBranch> river_branches() {
  core::PathBranch main{std::nullopt, {test::path_point(480, 500), test::path_point(512, 512), test::path_point(540, 520)}};
  core::PathBranch side{std::array<uint64_t, 2>{0, 1}, {test::path_point(515, 470)}};
  return {main, side};
}

class PathApply : public ::testing::TestWithParam<Storage> {
 protected:
  void SetUp() override {
    test::english_context(ctx_, flat_project(GetParam()));
    ASSERT_EQ(ctx_.project->is_paged(), GetParam() == Storage::Paged);
  }
  void apply(bool curve) { apply_path_tool(s_, curve, ctx_, deps_); }

  test::TempDir dir_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
  AppContext ctx_;
  PathsState s_;
  ApplyDeps deps_;
};

TEST_P(PathApply, ARiverIsOneStepWhoseUndoRestoresTheTilesAndThePath) {
  const Slots before = encoded(*ctx_.project);
  s_.river.branches = river_branches();
  s_.river.commit(false);
  apply(false);
  EXPECT_EQ(ctx_.status, "River applied");
  EXPECT_TRUE(s_.river.branches.empty()) << "the path is consumed";
  EXPECT_TRUE(s_.river.undo.undo.empty() && !s_.river.undo.last);
  EXPECT_TRUE(ctx_.dirty);
  const Slots carved = encoded(*ctx_.project);
  ASSERT_FALSE(carved == before);
  EXPECT_LT(ctx_.project->get(512, 512), core::TerrainProject::new_flat(1, 1).value().get(0, 0)) << "the bed is lowered";
  ASSERT_EQ(ctx_.undo.undo_count(), 1u);
  ASSERT_EQ(s_.applied.size(), 1u);
  EXPECT_EQ(s_.applied[0].undo_id, *ctx_.undo.last_id());

  // The terrain undo as the application runs it: the step, then the path follows its id.
  const std::optional<uint64_t> id = ctx_.undo.last_id();
  ASSERT_TRUE(ctx_.undo.undo(*ctx_.project));
  sync_applied_path(s_, id, false);
  EXPECT_TRUE(encoded(*ctx_.project) == before);
  EXPECT_EQ(s_.river.branches, river_branches());
  EXPECT_TRUE(s_.river.selection.empty());

  const std::optional<uint64_t> redo_id = ctx_.undo.next_redo_id();
  ASSERT_TRUE(ctx_.undo.redo(*ctx_.project));
  sync_applied_path(s_, redo_id, true);
  EXPECT_TRUE(encoded(*ctx_.project) == carved);
  EXPECT_TRUE(s_.river.branches.empty());
}

TEST_P(PathApply, ACurvePaintsExactlyTheCellsCurveCellsLists) {
  s_.curve.branches = river_branches();
  s_.curve.defaults.width = 5.0f;
  const uint8_t material = static_cast<uint8_t>(ctx_.project->materials.size() - 1);
  ASSERT_GT(material, 0);
  deps_.layer = active::Material{material};
  const std::vector<std::vector<core::PathPoint>> lists = resolved_all(s_.curve.branches);
  const std::vector<std::span<const core::PathPoint>> spans(lists.begin(), lists.end());
  const std::vector<core::CellWeight> cells = core::curve::curve_cells(*ctx_.project, spans, s_.curve.defaults, {});
  ASSERT_GT(cells.size(), 100u);
  const Slots before = encoded(*ctx_.project);
  const std::vector<core::PathBranch> drawn = s_.curve.branches;
  apply(true);
  EXPECT_EQ(ctx_.status, "Curve applied");
  std::vector<uint8_t> listed(600 * 530, 0);
  for (const core::CellWeight& c : cells) listed[c.z * 600 + c.x] = 1;
  uint64_t wrong = 0;
  for (uint64_t i = 0; i < listed.size(); ++i) wrong += (ctx_.project->surface_at(i) == material) != (listed[i] == 1);
  EXPECT_EQ(wrong, 0u);
  ASSERT_EQ(ctx_.undo.undo_count(), 1u);
  const std::optional<uint64_t> id = ctx_.undo.last_id();
  ASSERT_TRUE(ctx_.undo.undo(*ctx_.project));
  sync_applied_path(s_, id, false);
  EXPECT_TRUE(encoded(*ctx_.project) == before);
  EXPECT_EQ(s_.curve.branches, drawn);
}

INSTANTIATE_TEST_SUITE_P(Storage, PathApply, ::testing::Values(Storage::Dense, Storage::Paged));

class PathApplyRefusals : public ::testing::Test {
 protected:
  void SetUp() override { test::english_context(ctx_, flat_project(Storage::Dense)); }
  AppContext ctx_;
  PathsState s_;
  ApplyDeps deps_;
};

TEST_F(PathApplyRefusals, EachRefusalKeepsThePathAndPushesNothing) {
  struct Case {
    const char* name;
    bool curve;
    std::vector<core::PathBranch> branches;
    ActiveLayer layer;
    bool export_running;
    const char* status;
  };
  const core::PathBranch one_point{std::nullopt, {test::path_point(10, 10)}};
  const std::vector<Case> cases = {
      {"a single point", false, {one_point}, active::NoLayer{}, false, ""},
      {"during an export", false, river_branches(), active::NoLayer{}, true, ""},
      {"no active layer", true, river_branches(), active::NoLayer{}, false, "Curve: no active layer to paint"},
      {"a liquid is no layer", true, river_branches(), active::Liquid{0}, false, "Curve: no active layer to paint"},
      {"annotation id 0", true, river_branches(), active::Stack{core::LayerKind::Annotation, 0}, false,
       "Curve: no active layer to paint"},
  };
  for (const Case& c : cases) {
    ctx_.status.clear();
    PathToolState& t = active(s_, c.curve);
    t.branches = c.branches;
    deps_.layer = c.layer;
    deps_.export_running = c.export_running;
    apply_path_tool(s_, c.curve, ctx_, deps_);
    EXPECT_EQ(t.branches, c.branches) << c.name;
    EXPECT_EQ(ctx_.undo.undo_count(), 0u) << c.name;
    EXPECT_EQ(ctx_.status, c.status) << c.name;
  }
}

TEST_F(PathApplyRefusals, ARiverOutsideTheMapChangesNothing) {
  s_.river.branches = {{std::nullopt, {test::path_point(-500, -500), test::path_point(-400, -500)}}};
  apply_path_tool(s_, false, ctx_, deps_);
  EXPECT_EQ(ctx_.status, "River: nothing changed");
  EXPECT_EQ(s_.river.branches.size(), 1u);
  EXPECT_EQ(ctx_.undo.undo_count(), 0u);
}

// A job sharing the project: the river is not carved on a copy swapped in under the job.
TEST_F(PathApplyRefusals, ApplyingWhileAJobHoldsTheProjectIsRefused) {
  const std::shared_ptr<const core::TerrainProject> job = ctx_.project;
  const Slots before = encoded(*job);
  for (const bool curve : {false, true}) {
    deps_.layer = active::Material{1};
    active(s_, curve).branches = river_branches();
    apply_path_tool(s_, curve, ctx_, deps_);
    EXPECT_EQ(ctx_.status, "A background task is using the project; nothing was changed.");
    EXPECT_EQ(active(s_, curve).branches, river_branches()) << "the path is kept";
    EXPECT_EQ(ctx_.project, job) << "the project is not replaced";
    EXPECT_TRUE(encoded(*ctx_.project) == before);
    EXPECT_EQ(ctx_.undo.undo_count(), 0u);
  }
}

}  // namespace
}  // namespace quarrend::app::paths
