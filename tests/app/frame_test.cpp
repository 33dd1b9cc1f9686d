#include <gtest/gtest.h>

#include <numeric>

#include "app/kit/settings/options.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/root_steps.hpp"
#include "core/platform/telemetry.hpp"
#include "core/store/residency.hpp"
#include "core/store/slot_file.hpp"
#include "render/gpu/gpu_alloc.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

float saved_fov(const test::AppFixture& f) {
  auto read = Options::from_json_text(test::read_file(f.data_folder() / "options.json"));
  return read ? read->fov : -1.0f;
}

TEST(Frame, StepsRunInOrder) {
  test::AppFixture f;
  std::vector<int> trace;
  f.app->frame_trace = &trace;
  f.frame();
  std::vector<int> steps(24);
  std::iota(steps.begin(), steps.end(), 1);
  EXPECT_EQ(trace, steps);
}

TEST(Frame, SettingsWaitForThePointerToRestOrForAClose) {
  test::AppFixture f;
  f.app->options.fov = 33.0f;
  f.app->options_dirty = true;
  f.gui.io().MouseDown[0] = true;
  f.frame();
  EXPECT_NE(saved_fov(f), 33.0f);
  f.gui.io().MouseDown[0] = false;
  f.gui.io().MouseWheel = 1.0f;
  f.frame();
  EXPECT_NE(saved_fov(f), 33.0f);
  f.frame();  // the wheel is at rest again
  EXPECT_EQ(saved_fov(f), 33.0f);
  EXPECT_FALSE(f.app->options_dirty);

  f.app->options.fov = 44.0f;
  f.app->options_dirty = true;
  f.app->dirty = true;  // keeps the process alive through the close
  f.gui.io().MouseDown[0] = true;
  f.host.close = true;
  f.frame();
  EXPECT_EQ(saved_fov(f), 44.0f);
}

TEST(Frame, CloseOnACleanProjectQuitsInThatFrame) {
  test::AppFixture f;
  test::TempDir dir;
  f.app->project_path = dir / "island.quarrend";
  f.app->create_lock();
  ASSERT_TRUE(std::filesystem::exists(dir / "island.quarrend.lock"));
  std::vector<int> trace;
  f.app->frame_trace = &trace;
  f.host.close = true;
  f.frame();
  EXPECT_EQ(f.services->exits, (std::vector<int>{0}));
  EXPECT_FALSE(std::filesystem::exists(dir / "island.quarrend.lock"));
  EXPECT_EQ(trace.back(), 8) << "the rest of the frame is not run";
}

TEST(Frame, CloseWithUnsavedChangesHoldsTheQuit) {
  test::AppFixture f;
  f.app->dirty = true;
  f.app->dialogs.pending_action = PendingAction{pending::Open{}};
  f.host.close = true;
  f.frame();
  EXPECT_TRUE(f.services->exits.empty());
  EXPECT_EQ(f.host.cancels, 1);
  ASSERT_TRUE(f.app->dialogs.pending_action.has_value());
  EXPECT_TRUE(std::holds_alternative<pending::Quit>(*f.app->dialogs.pending_action));
}

TEST(Frame, CloseOnACleanProjectWhileSavingQuitsAfterTheSave) {
  test::AppFixture f;
  test::TempDir dir;
  auto release = std::make_shared<std::atomic<bool>>(false);
  SaveJob save;
  save.path = dir / "a.quarrend";
  save.job = Job<io::QuarrendIndex>::start([release](io::Progress&) -> Result<io::QuarrendIndex> {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return io::QuarrendIndex{};
  });
  f.app->jobs.save = std::move(save);
  f.host.close = true;
  f.frame();
  EXPECT_TRUE(f.services->exits.empty());
  EXPECT_TRUE(f.app->quit_after_save);
  EXPECT_EQ(f.host.cancels, 1);
  f.host.close = true;
  f.frame();
  EXPECT_EQ(f.host.cancels, 2) << "cancelled again while the save runs";
  *release = true;
  ASSERT_TRUE(f.frames_until([&] { return f.host.close_commands == 1; }));
  EXPECT_FALSE(f.app->quit_after_save);
  EXPECT_EQ(f.app->status, "Project saved");
  f.host.close = true;
  f.frame();
  EXPECT_EQ(f.services->exits, (std::vector<int>{0}));
}

// While a box of the desktop is up the frames go on in full, but the window's own input goes
// nowhere: dropped files wait, and the key map sees no key.
TEST(Frame, WhileABoxIsUpTheFramesGoOnWithoutTheWindowsInput) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.services->hold_boxes = true;
  test::TempDir dir;
  f.services->open_answer = dir / "missing.quarrend";
  f.app->open_dialog();
  ASSERT_TRUE(f.services->box_open());
  std::vector<int> trace;
  f.app->frame_trace = &trace;
  f.host.dropped = {dir / "dropped.png"};
  f.host.frame_input.mods = kCtrl;
  f.host.frame_input.events.push_back(InputEvent::key_press(Key::O, kCtrl));
  f.host.frame_input.keys_down.set(static_cast<size_t>(Key::O));
  f.frame();
  std::vector<int> steps(24);
  std::iota(steps.begin(), steps.end(), 1);
  EXPECT_EQ(trace, steps) << "every step of the frame ran";
  EXPECT_EQ(f.host.dropped.size(), 1u) << "the dropped file waits for the box";
  EXPECT_EQ(f.services->boxes_refused, 0) << "Ctrl+O reached no shortcut";
  EXPECT_FALSE(f.app->jobs.load);
  f.services->close_held_box();
  f.frame();
  EXPECT_FALSE(f.services->box_open());
  // The load of a missing file may end within the frame that started it, so the answer shows
  // as the load's failure, not as a running job.
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.load; }));
  EXPECT_EQ(f.app->status.rfind("Load failed: ", 0), 0u) << "the answer was acted on: " << f.app->status;
  f.frame();
  EXPECT_TRUE(f.host.dropped.empty()) << "taken once the box closed";
}

TEST(Frame, ClosingOrQuittingWithABoxUpEndsTheBoxAndDropsItsAnswer) {
  test::TempDir dir;
  for (const bool through_close : {true, false}) {
    SCOPED_TRACE(through_close ? "the window's close" : "the quit sequence");
    test::AppFixture f;
    f.services->hold_boxes = true;
    f.services->open_answer = dir / "missing.quarrend";
    f.app->open_dialog();
    ASSERT_TRUE(f.services->box_open());
    if (through_close) {
      f.host.close = true;
      f.frame();
    } else {
      root::quit_sequence(*f.app);
    }
    EXPECT_EQ(f.services->boxes_ended, 1);
    EXPECT_FALSE(f.services->box_open());
    EXPECT_EQ(f.services->exits, (std::vector<int>{0}));
    f.services->close_held_box();
    f.frame();
    EXPECT_FALSE(f.app->jobs.load) << "the answer of the ended box is never acted on";
  }
}

TEST(Frame, ThumbnailsFollowTheBudget) {
  for (bool browser : {false, true}) {
    test::AppFixture f;
    if (browser) f.app->palette_browser = PaletteBrowser{};
    for (int i = 0; i < 30; ++i) f.app->block_thumbs.queue.push_back("minecraft:block_" + std::to_string(i));
    int frames = 0;
    while (!f.app->block_thumbs.queue.empty()) {
      f.frame();
      ++frames;
    }
    EXPECT_EQ(frames, browser ? 2 : 5);
    EXPECT_EQ(f.app->block_thumbs.cache.size(), 30u);
    EXPECT_FALSE(f.app->block_thumbs.cache.begin()->second.has_value()) << "no snapshot renderer";
  }
}

TEST(Frame, GovernorLevelsSetTheSlotCapAndCoarseDrop) {
  struct Case {
    uint8_t level;
    uint32_t cap;
    bool coarse;
  };
  constexpr uint32_t kUntouched = 7;
  // From 0: 1 leaves both; 2 caps; 3 changes neither; 5 drops coarse; 0 resets both.
  const Case cases[] = {{1, kUntouched, false}, {2, 32, false}, {3, kUntouched, false},
                        {5, kUntouched, true},  {0, render::terrain3d::kUnlimitedSlots, false}};
  test::AppFixture f;
  render::terrain3d::set_coarse_drop(false);
  for (const Case& c : cases) {
    render::terrain3d::set_slot_cap(kUntouched);
    f.app->governor.force_level(c.level);
    f.frame();
    EXPECT_EQ(render::terrain3d::slot_cap(), c.cap) << int(c.level);
    EXPECT_EQ(render::terrain3d::coarse_drop(), c.coarse) << int(c.level);
  }
  render::terrain3d::set_slot_cap(render::terrain3d::kUnlimitedSlots);
}

TEST(Frame, RefusedAllocationsLowerTheQualityAndCalmRestoresIt) {
  test::AppFixture f;
  // The minimap and the terrain views would drain the reset renderer's pages in the same pass;
  // without them (the first-person view in front shows its placement hint) the pages the reset
  // owes are still there to see.
  f.app->options.show_minimap = false;
  f.app->fov.placed = false;
  if (const auto at = f.app->dock_area.dock->find(app::Tab::ViewFov)) {
    if (dock::Tree* tree = f.app->dock_area.dock->tree(at->surface)) {
      if (dock::Leaf* leaf = tree->leaf(at->node)) leaf->active = at->tab;
    }
  }
  render::terrain3d::set_slot_cap(render::terrain3d::kUnlimitedSlots);
  render::terrain3d::set_coarse_drop(0);
  (void)render::terrain3d::RESET_PENDING.exchange(false);
  std::vector<uint8_t> levels;
  for (int i = 0; i < 500; ++i) {  // 8 s at 16 ms a frame
    render::gpu_alloc::REFUSED = true;
    const uint8_t before = f.app->governor.level;
    f.app->renderer.dirty_pages.clear();
    f.frame();
    f.host.fake_clock().advance(std::chrono::milliseconds(16));
    EXPECT_FALSE(render::gpu_alloc::REFUSED) << "each refusal counts once";
    if (f.app->governor.level == before) continue;
    levels.push_back(f.app->governor.level);
    if (f.app->governor.level == 2) {
      EXPECT_EQ(render::terrain3d::slot_cap(), 32u);
      EXPECT_FALSE(render::terrain3d::RESET_PENDING) << "the reset runs in the same pass";
      EXPECT_FALSE(f.app->renderer.dirty_pages.empty()) << "a reset renderer owes every page";
    }
  }
  EXPECT_EQ(levels, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(render::terrain3d::coarse_drop(), 1u);
  EXPECT_EQ(core::telemetry::noted_quality_tier(), 5u);
  // Calm: one level down per 10 s back-off, both setters restored at 0.
  levels.clear();
  for (int i = 0; i < 60 * 60; ++i) {  // 60 s at 60 frames a second
    const uint8_t before = f.app->governor.level;
    f.frame();
    f.host.fake_clock().advance(std::chrono::milliseconds(1000 / 60));
    if (f.app->governor.level != before) levels.push_back(f.app->governor.level);
  }
  EXPECT_EQ(levels, (std::vector<uint8_t>{4, 3, 2, 1, 0}));
  EXPECT_EQ(render::terrain3d::slot_cap(), render::terrain3d::kUnlimitedSlots);
  EXPECT_EQ(render::terrain3d::coarse_drop(), 0u);
  EXPECT_EQ(core::telemetry::noted_quality_tier(), 0u);
}

TEST(Frame, ReadFaultSavesAModifiedProjectWithAFileAndWriteFaultNever) {
  test::TempDir dir;
  {
    test::AppFixture f;
    f.app->dirty = true;
    f.app->project_path = dir / "kept.quarrend";
    core::residency::record("test", core::FaultKind::WriteBack);
    f.frame();
    ASSERT_TRUE(f.app->message.has_value());
    EXPECT_EQ(f.app->message->title, "Disk full");
    EXPECT_FALSE(f.app->jobs.save.has_value());
  }
  {
    test::AppFixture f;
    core::residency::record("test", core::FaultKind::Read);
    f.frame();
    EXPECT_EQ(f.app->message->title, "Unreadable terrain area");
    EXPECT_FALSE(f.app->jobs.save.has_value()) << "a clean project is not saved";
  }
  test::AppFixture f;
  f.app->dirty = true;
  f.app->project_path = dir / "kept.quarrend";
  core::residency::record("test", core::FaultKind::Read);
  f.frame();
  EXPECT_TRUE(f.app->jobs.save.has_value() || std::filesystem::exists(dir / "kept.quarrend"));
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.save.has_value(); }));
  EXPECT_TRUE(std::filesystem::exists(dir / "kept.quarrend"));
}

TEST(Frame, SelectedObjectPastTheLastIsCleared) {
  test::AppFixture f;
  f.app->tools.tool = app::Tool::PlaceObject;
  f.app->tools.placed_selected = 3;
  f.frame();
  EXPECT_FALSE(f.app->tools.placed_selected.has_value());
  EXPECT_FALSE(f.app->renderer.highlight.has_value());
}

TEST(Frame, OverlaysWithoutAFileAreNeverSaved) {
  test::AppFixture f;
  ImageOverlay loose;
  loose.name = "pasted";
  f.app->tools.overlays.push_back(loose);
  f.frame();
  EXPECT_FALSE(f.app->options_dirty);
  EXPECT_TRUE(f.app->options.image_overlays.empty());
  ImageOverlay filed;
  filed.source = "/maps/a.png";
  f.app->tools.overlays.push_back(filed);
  f.app->options.fov = 50.0f;
  f.gui.io().MouseDown[0] = true;  // keep the write back so the flag can be seen
  f.frame();
  EXPECT_TRUE(f.app->options_dirty);
  ASSERT_EQ(f.app->options.image_overlays.size(), 1u);
  EXPECT_EQ(f.app->options.image_overlays[0].path, "/maps/a.png");
}

TEST(Frame, QuitRemovesThisProcessScratchFilesOnly) {
  test::TempDir tmp;
  test::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  test::AppFixture f;
  const std::filesystem::path mine = core::planes::fresh_scratch_path();
  ASSERT_EQ(mine.parent_path(), tmp.path());
  const std::filesystem::path other = tmp / "quarrend_paging_999999999_0.scratch";
  test::write_file(mine, "paged tiles");
  test::write_file(other, "another process");
  f.host.close = true;
  f.frame();
  EXPECT_EQ(f.services->exits, (std::vector<int>{0}));
  EXPECT_FALSE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(other)) << "another process's scratch file is its own";
}

}  // namespace
}  // namespace quarrend::app
