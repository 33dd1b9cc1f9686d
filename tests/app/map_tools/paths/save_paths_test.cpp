// The path tools' paths with the project file: a save writes the live paths even while a job
// shares the project, opening the file gives both tools their paths back with empty histories,
// and a file whose anchors are damaged opens and is edited without hanging.
#include <gtest/gtest.h>

#include "app/map_tools/paths/path_tool.hpp"
#include "app/map_tools/tools/state.hpp"
#include "io/project_file/paged_load.hpp"
#include "io/project_file/project_save.hpp"
#include "support/path_point.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

core::PathBranch line(float x0, float x1, std::optional<std::array<uint64_t, 2>> anchor = std::nullopt) {
  return {anchor, {test::path_point(x0, 5), test::path_point(x1, 6, 9.0f)}};
}

class SavePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.app->adopt_new_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(64, 64).value()));
  }
  std::filesystem::path file() const { return f_.data.path() / "paths.quarrend"; }

  test::AppFixture f_;
};

// A job holding the project (an export, say) must not make the save write the old paths.
TEST_F(SavePaths, ASaveWhileAJobSharesTheProjectWritesTheLivePaths) {
  QuarrendApp& app = *f_.app;
  app.tools.paths.river.branches = {line(1, 20)};
  app.tools.paths.river.defaults.width = 12.0f;
  app.tools.paths.curve.branches = {line(3, 4), line(5, 6, std::array<uint64_t, 2>{0, 1})};
  const std::shared_ptr<const core::TerrainProject> job = app.project;
  app.save_to_path(file());
  ASSERT_EQ(app.join_save(), std::nullopt);
  Result<io::LoadedProject> opened = io::open_project(file(), nullptr);
  ASSERT_TRUE(opened.has_value()) << opened.error().to_string();
  EXPECT_EQ(opened->project.river_paths, paths::live_set(app.tools.paths.river));
  EXPECT_EQ(opened->project.curve_paths, paths::live_set(app.tools.paths.curve));
}

TEST_F(SavePaths, OpeningAProjectGivesBothToolsItsPathsWithEmptyHistories) {
  QuarrendApp& app = *f_.app;
  core::PathSet river{{line(1, 20)}, {}};
  river.defaults.width = 13.0f;
  river.defaults.depth = 4.0f;
  const core::PathSet curve{{line(2, 30)}, {}};
  app.tools.paths.river.branches = river.branches;
  app.tools.paths.river.defaults = river.defaults;
  app.tools.paths.curve.branches = curve.branches;
  app.save_to_path(file());
  ASSERT_EQ(app.join_save(), std::nullopt);
  // Edits after the save, with history, that the opened file replaces.
  app.tools.paths.river.branches.clear();
  app.tools.paths.river.commit(false);
  app.tools.paths.river.branches = {line(7, 8)};
  ASSERT_TRUE(app.tools.paths.river.commit(false));
  Result<io::LoadedProject> opened = io::open_project(file(), nullptr);
  ASSERT_TRUE(opened.has_value());
  app.apply_load_result(std::move(opened).value(), file());
  EXPECT_EQ(paths::live_set(app.tools.paths.river), river);
  EXPECT_EQ(paths::live_set(app.tools.paths.curve), curve);
  for (const paths::PathToolState* t : {&app.tools.paths.river, &app.tools.paths.curve}) {
    EXPECT_TRUE(t->undo.undo.empty() && t->undo.redo.empty() && !t->undo.last);
  }
}

TEST_F(SavePaths, DamagedAnchorsOpenAndEditWithoutHanging) {
  core::TerrainProject p = core::TerrainProject::new_flat(64, 64).value();
  using A = std::array<uint64_t, 2>;
  p.river_paths.branches = {line(1, 2, A{1, 1}), line(3, 4, A{0, 1}), line(5, 6, A{2, 0}), line(7, 8, A{40, 2})};
  ASSERT_TRUE(io::save_project_atomic_with_progress(file(), p, nullptr, std::nullopt).has_value());
  Result<io::LoadedProject> opened = io::open_project(file(), nullptr);
  ASSERT_TRUE(opened.has_value());
  QuarrendApp& app = *f_.app;
  app.apply_load_result(std::move(opened).value(), file());
  ASSERT_EQ(app.tools.paths.river.branches.size(), 4u);
  app.tools.tool = Tool::River;
  f_.frame();  // the overlay and the options draw the damaged path
  EXPECT_TRUE(paths::has_applicable_branch(app.tools.paths.river));
  paths::select_all(app.tools.paths.river);
  paths::delete_points(app.tools.paths.river, app.tools.paths.river.selection);
  EXPECT_TRUE(app.tools.paths.river.branches.empty());
}

}  // namespace
}  // namespace quarrend::app
