#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/map_tools/tools/state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/app_fixture.hpp"

namespace quarrend::app {
namespace {

// A fixture whose project is `w` × `d` cells of flat ground.
struct WorldEditFixture : test::AppFixture {
  WorldEditFixture(uint64_t w = 1024, uint64_t d = 1024) {
    app->splash.show = false;
    app->replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(w, d).value()));
    app->undo.clear();
  }
  // Runs frames until the world job has been adopted.
  bool finish() {
    return frames_until([&] { return !app->jobs.world.has_value(); });
  }
};

TEST(WorldEditDialogWindow, OpensOverAnOpenDialogAndShowsItsWindow) {
  WorldEditFixture f(2048, 1024);
  f.app->open_world_edit();
  f.app->world_edit.dialog->settings.name = "typed";
  f.app->open_world_edit();
  ASSERT_TRUE(f.app->world_edit.dialog);
  EXPECT_EQ(f.app->world_edit.dialog->settings.name, f.app->project->name) << "opening again starts over";
  f.frame();
  ImGuiWindow* window = ImGui::FindWindowByName("Edit world###world_edit");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Size.x, 860.0f);
  EXPECT_EQ(window->Size.y, 640.0f);
  ASSERT_TRUE(f.app->world_edit.dialog->preview.texture);
  EXPECT_EQ(f.app->world_edit.dialog->preview.texture->width, 512u);
  EXPECT_EQ(f.app->world_edit.dialog->preview.texture->height, 256u);
  f.app->world_edit.dialog->settings.crop = true;
  f.frame();
  EXPECT_TRUE(f.app->world_edit.dialog.has_value()) << "drawing in Crop / extend mode keeps the dialog open";
}

// The dialog host looks at the world job in its own step, before the world edit window's: a job
// that the window's Apply starts is first looked at in the next frame, which shows its progress.
TEST(WorldEditDialogWindow, AJobThatApplyStartsIsFirstLookedAtInTheNextFrame) {
  WorldEditFixture f;
  f.app->open_world_edit();
  f.app->world_edit.dialog->settings.seed = 1111111111;
  f.frame();
  f.frame();
  const std::optional<widgets::NamedControl> apply = widgets::find_named(f.app->locale.get("dialog.apply").str());
  ASSERT_TRUE(apply) << "the window's Apply button";
  f.gui.io().MousePos = ImVec2((apply->min.x + apply->max.x) * 0.5f, (apply->min.y + apply->max.y) * 0.5f);
  f.frame();
  f.gui.io().MouseDown[0] = true;
  f.frame();
  f.gui.io().MouseDown[0] = false;
  f.frame();
  ASSERT_TRUE(f.app->jobs.world.has_value()) << "Apply started the job, and nothing took its result in that frame";
  EXPECT_TRUE(f.app->status_progress_label.empty()) << "nothing looked at the job in that frame";
  f.frame();
  EXPECT_TRUE(!f.app->jobs.world || !f.app->status_progress_label.empty()) << "the next frame looks at it";
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->project->seed, 1111111111);
}

TEST(WorldEditDialogWindow, ASizeMemoryCannotHoldBesideTheCopyIsRefusedAtOnceAndChangesNothing) {
  WorldEditFixture f(512, 512);
  // 16 MB available, 12.8 MB usable: the 512² copy (2.4 MB) and 1024 × 512 more (4.7 MB) fit,
  // 2048² more (38 MB) does not.
  f.services->ram = core::planes::MemFigures{uint64_t{1} << 30, 16000000};
  for (const bool crop : {false, true}) {
    f.app->open_world_edit();
    WorldEditSettings& s = f.app->world_edit.dialog->settings;
    s.crop = crop;
    s.width = s.depth = 2048;
    s.name = "renamed";
    f.app->answer_world_edit(true, false);
    EXPECT_FALSE(f.app->jobs.world.has_value()) << crop;
    ASSERT_TRUE(f.app->message.has_value()) << crop;
    EXPECT_EQ(f.app->message->title, "Not enough memory");
    EXPECT_EQ(f.app->message->body, "Not enough free RAM for this operation on a map this size.\n\nClose other programs, then try again.");
    EXPECT_NE(f.app->project->name, "renamed");
    EXPECT_EQ(f.app->project->width, 512u);
    f.app->message.reset();
  }
  // A size that fits beside the copy starts as before.
  f.app->open_world_edit();
  f.app->world_edit.dialog->settings.width = 1024;
  f.app->answer_world_edit(true, false);
  EXPECT_TRUE(f.app->jobs.world.has_value());
  EXPECT_TRUE(f.finish());
  EXPECT_EQ(f.app->project->width, 1024u);
}

TEST(WorldEditDialogWindow, InvalidBoundsStartNothing) {
  WorldEditFixture f;
  f.app->open_world_edit();
  f.app->world_edit.dialog->settings.max_height = f.app->world_edit.dialog->settings.min_height;
  f.frame();
  f.app->answer_world_edit(true, false);
  EXPECT_FALSE(f.app->world_edit.dialog.has_value());
  EXPECT_FALSE(f.app->jobs.world.has_value());
}

TEST(WorldEditDialogWindow, ANewSeedAloneKeepsTheCamerasAndClearsHistory) {
  WorldEditFixture f;
  f.app->orbit_camera.yaw = 2.5f;
  f.app->map2d.zoom = 3.0f;
  test::push_height_step(*f.app);
  ASSERT_EQ(f.app->undo.undo_count(), 1u);
  f.app->open_world_edit();
  f.app->world_edit.dialog->settings.seed = 1111111111;
  f.app->answer_world_edit(true, false);
  ASSERT_TRUE(f.app->jobs.world.has_value());
  EXPECT_EQ(f.app->jobs.world->kind, 0);
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->status, "World edited");
  EXPECT_EQ(f.app->project->seed, 1111111111);
  EXPECT_EQ(f.app->orbit_camera.yaw, 2.5f);
  EXPECT_EQ(f.app->map2d.zoom, 3.0f);
  EXPECT_TRUE(f.app->dirty);
  EXPECT_FALSE(f.app->tools.stroke.active);
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
}

TEST(WorldEditDialogWindow, ACropAtAnOffsetOfTheSameSizeChangesTheGeometry) {
  WorldEditFixture f;
  f.app->project_index = io::QuarrendIndex{};
  f.app->map2d.zoom = 3.0f;
  f.app->open_world_edit();
  WorldEditDialog& d = *f.app->world_edit.dialog;
  d.settings.crop = true;
  d.settings.offset_x = -512;
  f.app->answer_world_edit(true, false);
  ASSERT_TRUE(f.app->jobs.world.has_value());
  EXPECT_EQ(f.app->jobs.world->kind, 1);
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->project->width, 1024u);
  EXPECT_FALSE(f.app->project_index.has_value()) << "the next save is a full save";
  EXPECT_EQ(f.app->map2d.zoom, 1.0f);
  EXPECT_FLOAT_EQ(f.app->orbit_camera.target[0], 512.0f);
}

TEST(WorldEditDialogWindow, InPlaceEditsAreRefusedWhileTheJobHoldsTheProject) {
  WorldEditFixture f;
  const auto started = f.app->project;
  f.app->open_world_edit();
  f.app->answer_world_edit(true, false);
  ASSERT_TRUE(f.app->jobs.world.has_value());
  EXPECT_EQ(f.app->project_mut(), nullptr) << "a brush stroke now would be lost when the copy is adopted";
  ASSERT_TRUE(f.finish());
  EXPECT_NE(f.app->project, started);
  EXPECT_NE(f.app->project_mut(), nullptr);
}

TEST(WorldEditDialogWindow, NameAndWaterTypedWhileASaveHoldsTheProjectArriveWithTheResult) {
  WorldEditFixture f;
  f.app->open_world_edit();
  f.app->world_edit.dialog->settings.name = "Renamed";
  f.app->world_edit.dialog->settings.water_level = 40;
  {
    const auto held_by_save = f.app->project;
    f.app->answer_world_edit(true, false);
    EXPECT_NE(f.app->project->name, "Renamed") << "not in place while shared";
  }
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->project->name, "Renamed");
  EXPECT_EQ(f.app->project->water_level, 40);
}

TEST(WorldEditDialogWindow, AResultForAReplacedProjectIsDroppedWithAReason) {
  WorldEditFixture f;
  f.app->open_world_edit();
  f.app->answer_world_edit(true, false);
  f.app->replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(16, 16).value()));
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->project->width, 16u);
  EXPECT_EQ(f.app->status,
            "World processing failed: another project was opened while the world was being edited");
}

TEST(WorldEditDialogWindow, ApplyWhileAWorldJobRunsOnlyClosesTheDialog) {
  WorldEditFixture f;
  f.app->open_world_edit();
  f.app->answer_world_edit(true, false);
  ASSERT_TRUE(f.app->jobs.world.has_value());
  f.app->open_world_edit();
  f.app->world_edit.dialog->settings.seed = 5;
  f.app->answer_world_edit(true, false);
  EXPECT_FALSE(f.app->world_edit.dialog.has_value());
  ASSERT_TRUE(f.finish());
  EXPECT_NE(f.app->project->seed, 5);
}

TEST(WorldEditDialogWindow, AnUntouchedApplyOnAMapUnderTheSliderFloorKeepsTheMap) {
  WorldEditFixture f(256, 128);
  f.app->project_mut()->set_height_at(5 + 7 * 256, 99.0f);
  f.app->open_world_edit();
  for (int i = 0; i < 3; ++i) f.frame();
  EXPECT_EQ(f.app->world_edit.dialog->settings.width, 256u) << "the dialog shows the map's own size";
  EXPECT_EQ(f.app->world_edit.dialog->settings.depth, 128u);
  f.app->answer_world_edit(true, false);
  ASSERT_TRUE(f.app->jobs.world.has_value());
  EXPECT_EQ(f.app->jobs.world->kind, 0) << "nothing changed, so no new geometry";
  ASSERT_TRUE(f.finish());
  EXPECT_EQ(f.app->project->width, 256u);
  EXPECT_EQ(f.app->project->depth, 128u);
  EXPECT_EQ(f.app->project->height_at(5 + 7 * 256), 99.0f);
}

// The id of a widget drawn in the world edit window's grid of that name.
ImGuiID id_in_grid(const char* grid, const char* widget) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
    ImGuiTable* table = g.Tables.TryGetMapData(i);
    if (table != nullptr && table->ID == ImHashStr(grid, 0, table->OuterWindow->ID)) {
      return ImHashStr(widget, 0, table->ID);
    }
  }
  return 0;
}

TEST(WorldEditDialogWindow, TheWidthSliderTakenByTheUserStillChangesASmallMapsWidth) {
  WorldEditFixture f(256, 256);
  f.app->open_world_edit();
  f.frame();
  const ImGuiID width = id_in_grid("we_size_grid", "##width");
  ASSERT_NE(width, 0u);
  // The user holds the width slider and drags it to its right end, then lets go.
  ImGuiWindow* window = ImGui::FindWindowByName("Edit world###world_edit");
  ASSERT_NE(window, nullptr);
  ImGui::SetActiveID(width, window);
  ImGui::GetCurrentContext()->ActiveIdSource = ImGuiInputSource_Mouse;
  f.gui.io().MouseDown[0] = true;
  f.gui.io().MousePos = ImVec2(10000.0f, 10.0f);
  f.frame();
  f.gui.io().MouseDown[0] = false;
  f.frame();
  f.frame();
  EXPECT_EQ(f.app->world_edit.dialog->settings.width, 65536u);
  EXPECT_EQ(f.app->world_edit.dialog->settings.depth, 256u);
}

// A paged map of 1536 × 1024 cells, heights rising along x, with every tile in its page file.
std::shared_ptr<core::TerrainProject> paged_project() {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(1536, 1024).value());
  for (uint64_t z = 0; z < p->depth; ++z) {
    for (uint64_t x = 0; x < p->width; ++x) p->set_height_at(x + z * p->width, static_cast<float>(x % 200));
  }
  EXPECT_EQ(p->maybe_enable_paging(uint64_t{3} << 20), std::nullopt);
  EXPECT_TRUE(p->is_paged());
  return p;
}

// Reading a paged map's preview reads every tile, seconds on a big map: the dialog opens with its
// values at once, and the samples, the same as read in place, follow from a worker.
TEST(WorldEditDialogWindow, APagedMapsPreviewIsReadBesideTheFrames) {
  WorldEditFixture f;
  std::shared_ptr<core::TerrainProject> p = paged_project();
  const WorldEditPreview expected = WorldEditPreview::sample(*p);
  f.app->replace_project(std::move(p));
  f.app->open_world_edit();
  ASSERT_TRUE(f.app->world_edit.dialog);
  EXPECT_EQ(f.app->world_edit.dialog->settings.width, 1536u);
  EXPECT_TRUE(f.app->world_edit.dialog->preview.samples.empty()) << "the open itself read no tile";
  f.frame();
  EXPECT_TRUE(f.app->world_edit.dialog.has_value()) << "the dialog draws while the samples are read";
  ASSERT_TRUE(f.frames_until([&] { return !f.app->world_edit.sampling.has_value(); }));
  const WorldEditPreview& got = f.app->world_edit.dialog->preview;
  EXPECT_EQ(got.cols, expected.cols);
  EXPECT_EQ(got.rows, expected.rows);
  EXPECT_EQ(got.samples, expected.samples);
  EXPECT_EQ(got.low, expected.low);
  EXPECT_EQ(got.high, expected.high);
  f.frame();
  ASSERT_TRUE(f.app->world_edit.dialog->preview.texture);
  EXPECT_EQ(f.app->world_edit.dialog->preview.texture->width, expected.cols);
  EXPECT_NE(f.app->project_mut(), nullptr) << "the reader gave its share of the map back";
}

// Closed or opened afresh while a paged map's preview is read: the reader is told to stop and
// gives the map back, so edits are not held behind a preview nobody sees.
TEST(WorldEditDialogWindow, ClosingWhileAPagedPreviewIsReadStopsTheReader) {
  for (const bool reopen : {false, true}) {
    SCOPED_TRACE(reopen ? "opened again" : "cancelled");
    WorldEditFixture f;
    f.app->replace_project(paged_project());
    f.app->open_world_edit();
    ASSERT_TRUE(f.app->world_edit.sampling.has_value());
    const std::shared_ptr<std::atomic<bool>> stop = f.app->world_edit.sampling->stop_flag();
    if (reopen) {
      f.app->open_world_edit();
    } else {
      f.app->answer_world_edit(false, true);
      EXPECT_FALSE(f.app->world_edit.dialog.has_value());
      EXPECT_FALSE(f.app->world_edit.sampling.has_value());
    }
    EXPECT_TRUE(stop->load());
    if (reopen) {
      ASSERT_TRUE(f.frames_until([&] { return !f.app->world_edit.sampling.has_value(); }));
      EXPECT_FALSE(f.app->world_edit.dialog->preview.samples.empty()) << "the new reader's samples arrive";
    }
    EXPECT_TRUE(f.frames_until([&] { return f.app->project_mut() != nullptr; }));
  }
}

}  // namespace
}  // namespace quarrend::app
