// Erasing the materials category in the real window under a private X server, every step a key
// event sent through X: Ctrl+Shift+P opens the command palette, the typed query finds "Erase from
// map: Materials", Enter asks the question, Enter erases (every cell back to material 0, read
// back from the project) and Ctrl+Z puts the painted cells back. "layer_erase_question_xvfb.png"
// (the question over the window) is kept beside the test binary for a person to look at.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

TEST(LayersXvfb, PaletteErasesTheMaterialsCategoryAfterTheQuestionAndCtrlZRestoresIt) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto shot = test::kept_output_dir() / "layer_erase_question_xvfb.png";
  platform::FrameContext* frame = nullptr;
  test::Script script;
  bool started = false, palette_opened = false, shot_taken = false;
  std::optional<LayerClearRequest> asked;
  std::vector<uint8_t> painted, erased, restored;

  const auto app = [&]() -> QuarrendApp& { return window.app(); };
  const auto w = [&] { return frame->window.handle(); };
  test::WindowSteps steps(script, w);
  const auto chord = [&](std::vector<unsigned long> keys) { steps.chord(std::move(keys)); };
  const auto type = [&](std::string_view text) { steps.type(text); };
  // Edits wait until no job (the views' rebuilds) shares the project, or they would be refused.
  const auto project_free = [&] { script.then([&] { return app().project_mut() != nullptr; }); };

  auto observer = [&](platform::FrameContext& f, int number) {
    frame = &f;
    f.repaint.request_now();
    QuarrendApp& a = app();
    if (number == 1) test::first_frame(a, w());
    if (number > 2000) {
      glfwSetWindowShouldClose(w(), GLFW_TRUE);
      return;
    }
    if (!started && number > 5 && a.project_mut() != nullptr) {
      started = true;
      // Material 1 on every seventh cell: what the erase must take away and Ctrl+Z bring back.
      core::TerrainProject& p = *a.project_mut();
      if (p.materials.size() < 2) p.materials.push_back(p.materials.front());
      for (uint64_t c = 0; c < p.cells(); c += 7) p.set_surface_at(c, 1);
      painted = test::surfaces(p);

      chord({XK_Control_L, XK_Shift_L, XK_p});
      script.then([&] {
        palette_opened = app().palette.query.has_value();
        return true;
      });
      type("erase from map materials");
      chord({XK_Return});
      script.then([&] {
        asked = app().dialogs.pending_layer_clear;
        return true;
      });
      script.wait(3);  // the question has settled in place
      script.then([&] {
        test::save_screenshot(*frame, shot);
        shot_taken = true;
        return true;
      });
      chord({XK_Return});
      project_free();
      script.then([&] {
        erased = test::surfaces(*app().project);
        return true;
      });
      chord({XK_Control_L, XK_z});
      project_free();
      script.then([&] {
        restored = test::surfaces(*app().project);
        glfwSetWindowShouldClose(w(), GLFW_TRUE);
        return true;
      });
    }
    if (started) script.step();
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(started) << "the project was free to paint";
  EXPECT_TRUE(script.done()) << "the session ran to its end";
  EXPECT_TRUE(palette_opened) << "Ctrl+Shift+P opened the palette";
  EXPECT_EQ(asked, (std::optional<LayerClearRequest>{layer_clear::Category{PanelCategory::Materials}}))
      << "the typed query's first row asks to erase the materials";
  EXPECT_TRUE(shot_taken);
  ASSERT_FALSE(painted.empty());
  EXPECT_GT(std::count(painted.begin(), painted.end(), uint8_t{1}), 0);
  ASSERT_EQ(erased.size(), painted.size());
  EXPECT_EQ(std::count(erased.begin(), erased.end(), uint8_t{0}), static_cast<ptrdiff_t>(erased.size()))
      << "every cell is material 0 after the erase";
  EXPECT_EQ(restored, painted) << "Ctrl+Z put every cell back";
}

}  // namespace
}  // namespace quarrend::app
