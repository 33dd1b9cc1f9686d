#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/platform/app_dirs.hpp"
#include "render/gpu/gpu_error.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

using Argv = std::vector<std::string>;
const std::vector<std::string> kTwoButtons{"Save and restart", "Restart without saving"};
const std::string kDirtyBody = "The graphics driver crashed, Quarrend has to restart.\n\nYour changes are not saved.";

struct LostFixture : test::AppFixture {
  LostFixture() {
    app->splash.show = false;
    app->save_writer = [this](const SaveRequest& r, io::Progress&) -> Result<io::QuarrendIndex> {
      saved_to.push_back(r.path);
      if (save_error) return Error::other(*save_error).context("writing " + r.path.string());
      return io::QuarrendIndex{};
    };
  }
  std::vector<fs::path> saved_to;
  std::optional<std::string> save_error;
};

TEST(DeviceLost, CleanSavedProjectShowsOneRestartBoxAndReopensTheFile) {
  LostFixture f;
  test::TempDir dir;
  f.app->project_path = dir / "island.quarrend";
  f.app->create_lock();
  ASSERT_TRUE(fs::exists(dir / "island.quarrend.lock"));
  f.app->handle_device_lost();
  ASSERT_EQ(f.services->asked.size(), 1u);
  EXPECT_EQ(f.services->boxes, std::vector<std::string>{"Graphics card problem"});
  EXPECT_EQ(f.services->asked[0].buttons, std::vector<std::string>{"Restart"});
  EXPECT_EQ(f.services->spawned, (std::vector<Argv>{{"/proc/self/exe", "--open", (dir / "island.quarrend").string()}}));
  EXPECT_EQ(f.services->exits, std::vector<int>{0});
  EXPECT_FALSE(fs::exists(dir / "island.quarrend.lock"));
  EXPECT_TRUE(f.saved_to.empty());
}

TEST(DeviceLost, CleanProjectNeverSavedRestartsWithoutArguments) {
  LostFixture f;
  f.app->handle_device_lost();
  EXPECT_EQ(f.services->spawned, (std::vector<Argv>{{"/proc/self/exe"}}));
  EXPECT_EQ(f.services->exits, std::vector<int>{0});
}

TEST(DeviceLost, CancelledSavePickerAsksAgainThenDiscardRestartsEmpty) {
  LostFixture f;
  f.app->dirty = true;
  f.services->ask_answers = {0, 1};  // save, then restart without saving
  f.app->handle_device_lost();
  ASSERT_EQ(f.services->asked.size(), 2u);
  for (const auto& a : f.services->asked) {
    EXPECT_EQ(a.buttons, kTwoButtons);
    EXPECT_EQ(a.body, kDirtyBody);
  }
  EXPECT_EQ(f.services->proposed_names, std::vector<std::string>{"terrain.quarrend"});
  EXPECT_TRUE(f.saved_to.empty());
  EXPECT_EQ(f.services->spawned, (std::vector<Argv>{{"/proc/self/exe"}}));
  EXPECT_EQ(f.services->exits, std::vector<int>{0});
}

TEST(DeviceLost, ABoxClosedWithoutAnswerSavesToThePickedPathAndRestartsOnIt) {
  LostFixture f;
  test::TempDir dir;
  f.app->dirty = true;
  f.services->ask_answers = {std::nullopt};
  f.services->save_answers = {dir / "new.quarrend"};
  f.app->handle_device_lost();
  EXPECT_EQ(f.saved_to, std::vector<fs::path>{dir / "new.quarrend"});
  EXPECT_EQ(f.services->spawned, (std::vector<Argv>{{"/proc/self/exe", "--open", (dir / "new.quarrend").string()}}));
}

TEST(DeviceLost, FailedSaveShowsTheChainAndDiscardReopensTheLastSavedFile) {
  LostFixture f;
  test::TempDir dir;
  f.app->project_path = dir / "island.quarrend";
  f.app->dirty = true;
  f.save_error = "disk full";
  f.services->ask_answers = {0, 1};
  f.app->handle_device_lost();
  ASSERT_EQ(f.services->asked.size(), 2u);
  EXPECT_EQ(f.services->asked[1].body, "Saving failed: writing " + (dir / "island.quarrend").string() + ": disk full");
  EXPECT_EQ(f.services->asked[1].buttons, kTwoButtons);
  EXPECT_EQ(f.services->spawned, (std::vector<Argv>{{"/proc/self/exe", "--open", (dir / "island.quarrend").string()}}));
  EXPECT_EQ(f.services->exits, std::vector<int>{0});
}

TEST(DeviceLost, ARunningSaveIsWaitedForBeforeTheFirstBox) {
  LostFixture f;
  auto finished = std::make_shared<std::atomic<bool>>(false);
  SaveJob save;
  save.path = "/unused.quarrend";
  save.job = Job<io::QuarrendIndex>::start([finished](io::Progress&) -> Result<io::QuarrendIndex> {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    *finished = true;
    return io::QuarrendIndex{};
  });
  f.app->jobs.save = std::move(save);
  f.app->handle_device_lost();
  EXPECT_TRUE(*finished);
  EXPECT_FALSE(f.app->jobs.save);
  EXPECT_EQ(f.services->asked.size(), 1u);
}

TEST(DeviceLost, WithoutAnyBoxItSavesOnceToTheDataFolderAndRestarts) {
  LostFixture f;
  f.services->boxes_shown = false;
  f.app->dirty = true;
  f.save_error = "nope";  // even a failing save does not loop
  f.app->handle_device_lost();
  const fs::path recovery = *core::app_dirs::app_data_dir() / "recovery.quarrend";
  EXPECT_EQ(f.saved_to, std::vector<fs::path>{recovery});
  EXPECT_TRUE(f.services->asked.empty());
  EXPECT_EQ(f.services->spawned, (std::vector<Argv>{{"/proc/self/exe"}}));
  EXPECT_EQ(f.services->exits, std::vector<int>{0});

  LostFixture g;
  g.services->boxes_shown = false;
  g.app->dirty = true;
  g.app->handle_device_lost();
  const fs::path g_recovery = *core::app_dirs::app_data_dir() / "recovery.quarrend";
  EXPECT_EQ(g.services->spawned, (std::vector<Argv>{{"/proc/self/exe", "--open", g_recovery.string()}}));
}

TEST(DeviceLost, TheFrameHandsTheRaisedFlagToTheHandlerOnce) {
  LostFixture f;
  render::gpu_error::LOST = true;
  f.frame();
  EXPECT_EQ(f.services->exits, std::vector<int>{0});
  EXPECT_FALSE(render::gpu_error::LOST);
  f.frame();
  EXPECT_EQ(f.services->exits, std::vector<int>{0});
}

}  // namespace
}  // namespace quarrend::app
