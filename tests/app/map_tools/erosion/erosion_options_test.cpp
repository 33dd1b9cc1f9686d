#include "app/map_tools/erosion/erosion_options.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <optional>

#include "app/map_tools/erosion/erosion_job.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/app_fixture.hpp"
#include "support/small_map.hpp"

namespace quarrend::app {
namespace {

// A job that runs until the test lets it go.
struct HeldJob {
  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
  ErosionJob make(const AppContext& ctx) const {
    ErosionJob job;
    job.started_from = ctx.project;
    job.job = Job<std::shared_ptr<core::UndoDiff>>::start(
        [r = release](io::Progress&) -> Result<std::shared_ptr<core::UndoDiff>> {
          while (!*r) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return std::shared_ptr<core::UndoDiff>{};
        });
    return job;
  }
  ~HeldJob() { *release = true; }
};

struct BlockApp : test::AppFixture {
  BlockApp() {
    app->replace_project(test::flat_project(64, 64, 80.0f));
    frame();
  }
  struct Seen {
    std::optional<widgets::NamedControl> apply, cancel, strength;
  };
  // One frame of the block alone in a window.
  Seen block() {
    Seen seen;
    gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 400));
    ImGui::Begin("Block");
    erosion::draw_erosion_options(*app, app->tools);
    seen = {widgets::find_named("Apply to whole map"), widgets::find_named("Cancel"), widgets::find_named("Strength")};
    ImGui::End();
    gui.end_frame();
    return seen;
  }
};

TEST(ErosionOptions, ButtonsFollowTheJob) {
  BlockApp f;
  BlockApp::Seen seen = f.block();
  ASSERT_TRUE(seen.apply && seen.strength);
  EXPECT_TRUE(seen.apply->enabled);
  EXPECT_FALSE(seen.cancel.has_value());
  HeldJob held;
  f.app->jobs.erosion = held.make(*f.app);
  seen = f.block();
  ASSERT_TRUE(seen.apply && seen.cancel);
  EXPECT_FALSE(seen.apply->enabled);
  EXPECT_TRUE(seen.cancel->enabled);
  EXPECT_GT(seen.cancel->min.x, seen.apply->max.x) << "Cancel follows Apply on its row";
}

TEST(ErosionOptions, ClicksStartOneJobAndCancelOnlyRaisesTheFlag) {
  BlockApp f;
  erosion::answer_erosion_clicks(*f.app, f.app->tools, {.apply = true});
  ASSERT_TRUE(f.app->jobs.erosion.has_value());
  const std::shared_ptr<std::atomic<bool>> first = f.app->jobs.erosion->cancel;
  // A second click in quick succession finds the job running.
  erosion::answer_erosion_clicks(*f.app, f.app->tools, {.apply = true});
  EXPECT_EQ(f.app->jobs.erosion->cancel, first);
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.erosion.has_value(); }));

  HeldJob held;
  f.app->jobs.erosion = held.make(*f.app);
  erosion::answer_erosion_clicks(*f.app, f.app->tools, {.cancel = true});
  EXPECT_TRUE(f.app->jobs.erosion->cancel->load());
  EXPECT_TRUE(f.app->jobs.erosion.has_value()) << "the job ends by itself";
  *held.release = true;
  ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.erosion.has_value(); }));

  // Cancel without a job, and Apply during a node-graph bake, do nothing.
  erosion::answer_erosion_clicks(*f.app, f.app->tools, {.cancel = true});
  BakeJob bake;
  bake.job = Job<BakeOutput>::start([](io::Progress&) -> Result<BakeOutput> { return BakeOutput{}; });
  f.app->jobs.bake = std::move(bake);
  erosion::answer_erosion_clicks(*f.app, f.app->tools, {.apply = true});
  EXPECT_FALSE(f.app->jobs.erosion.has_value());
}

TEST(ErosionOptions, MovingASliderKeepsItInRangeAndMarksTheOptions) {
  BlockApp f;
  f.block();
  ImGuiWindow* window = ImGui::FindWindowByName("Block");
  ASSERT_NE(window, nullptr);
  const ImGuiID strength = window->GetID("##erosion_strength");
  EXPECT_FALSE(f.app->options_dirty);
  // The user holds the slider and drags far past its right end.
  ImGui::SetActiveID(strength, window);
  ImGui::GetCurrentContext()->ActiveIdSource = ImGuiInputSource_Mouse;
  f.gui.io().MouseDown[0] = true;
  f.gui.io().MousePos = ImVec2(10000.0f, 10.0f);
  f.block();
  f.gui.io().MouseDown[0] = false;
  f.block();
  EXPECT_EQ(f.app->options.erosion_strength, 1.0f);
  EXPECT_TRUE(f.app->options_dirty);
}

}  // namespace
}  // namespace quarrend::app
