// A fresh start in the real window under a private X server: the first frame shows the menu bar,
// the status bar, the dock and the start screen, kept as "start_xvfb.png" beside the test binary
// for a person to look at, and samples, besides the views' images of the map, textures of one kind
// only, even when the start screen's picture was ready before it; then the command palette opened
// by its key and the File menu opened by a click, kept as "palette_xvfb.png" and "menu_xvfb.png";
// and a project the agent creates, which takes the start screen away ("agent_new_project_xvfb.png").
#include <gtest/gtest.h>
#include <imgui.h>

#include <bit>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "core/codec/json_parser.hpp"
#include "core/image/image.hpp"
#include "render/gpu/context.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

// The sizes of the textures the frame just drawn samples that are not a power of two on both
// sides, as "WxH" texts, but for the views' images. A software rasterizer compiles a fragment
// program for each kind of texture a frame samples, and such a size is a kind of its own: a start
// whose first frame samples one kind besides the views' images (the first frame shows the map)
// compiles one program for it, and the next start finds it in the driver's cache.
std::set<std::string> sizes_not_powers_of_two(const std::set<uintptr_t>& views) {
  std::set<std::string> odd;
  const ImDrawData* draw = ImGui::GetDrawData();
  for (int i = 0; draw != nullptr && i < draw->CmdListsCount; ++i) {
    for (const ImDrawCmd& cmd : draw->CmdLists[i]->CmdBuffer) {
      if (cmd.UserCallback != nullptr || views.count(reinterpret_cast<uintptr_t>(cmd.TextureId)) > 0) continue;
      const auto name = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cmd.TextureId));
      const render::gpu::ContextTextureSize size = render::gpu::context_texture_size(name);
      if (std::has_single_bit(size.width) && std::has_single_bit(size.height)) continue;
      odd.insert(std::to_string(size.width) + "x" + std::to_string(size.height));
    }
  }
  return odd;
}

TEST(StartScreenXvfb, FirstFrameShowsTheStartScreenThenThePaletteAndTheFileMenu) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  bool splash_first = false, palette_open = false, splash_closed = false;
  bool picture_ready_first = false, picture_later = false;
  std::set<std::string> first_frame_odd_sizes;
  // The start screen's picture of a few pixels, fitted on its worker in far less time than the
  // first frame's build takes: it is ready before that frame, as after a slow build (a cold shader
  // cache) the real one is.
  const platform::CreateApp create = window.create();
  auto create_quick_picture = [&](platform::FrameContext& frame) {
    std::unique_ptr<platform::FrameApp> made = create(frame);
    window.app().splash.builtin = [] {
      core::image::Rgba8Image tiny;
      tiny.width = tiny.height = 2;
      tiny.pixels.assign(2 * 2 * 4, 200);
      return std::optional(std::move(tiny));
    };
    return made;
  };
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    GLFWwindow* w = frame.window.handle();
    switch (number) {
      case 1:
        splash_first = app.splash.show;
        picture_ready_first = app.splash.picture_job.finished() || app.splash.image.has_value();
        first_frame_odd_sizes = sizes_not_powers_of_two({app.orbit3d.target.image_id(), app.map2d.target.image_id(),
                                                         app.map2d.minimap_target.image_id(), app.fov.target.image_id()});
        test::save_screenshot(frame, dir / "start_xvfb.png");
        glfwFocusWindow(w);
        break;
      case 4:
        picture_later = app.splash.image && app.splash.image->width == 564;
        // A press outside the start screen closes it.
        test::move_pointer(w, 20, frame.window.content_rect().height - 60);
        test::send_button(w, true, 20, frame.window.content_rect().height - 60);
        break;
      case 5:
        test::send_button(w, false, 20, frame.window.content_rect().height - 60);
        break;
      case 7:
        splash_closed = !app.splash.show;
        test::send_key(w, 0xFFBE /* F1 */, true);
        break;
      case 8:
        test::send_key(w, 0xFFBE, false);
        break;
      case 11:
        palette_open = app.palette.query.has_value();
        test::save_screenshot(frame, dir / "palette_xvfb.png");
        app.close_palette();
        test::move_pointer(w, 18, 14);
        break;
      case 12:
        test::send_button(w, true, 18, 14);
        break;
      case 13:
        test::send_button(w, false, 18, 14);
        break;
      case 16:
        test::save_screenshot(frame, dir / "menu_xvfb.png");
        glfwSetWindowShouldClose(w, GLFW_TRUE);
        break;
      default:
        break;
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, create_quick_picture, observer).has_value());
  EXPECT_TRUE(splash_first);
  EXPECT_TRUE(picture_ready_first) << "the start screen's picture was made before the first frame was drawn";
  EXPECT_TRUE(first_frame_odd_sizes.empty())
      << "the first frame samples textures of another kind than the font atlas: "
      << testing::PrintToString(first_frame_odd_sizes);
  EXPECT_TRUE(picture_later) << "the picture held past the first frame shows in the frames after it";
  EXPECT_TRUE(splash_closed) << "a press outside closes the start screen";
  EXPECT_TRUE(palette_open) << "F1 opens the palette";
  EXPECT_TRUE(std::filesystem::exists(dir / "start_xvfb.png"));
}

TEST(StartScreenXvfb, AProjectTheAgentCreatesTakesTheStartScreenAway) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  const auto dir = test::kept_output_dir();
  bool shown_before = false, shown_after = true;
  uint64_t width = 0;
  auto observer = [&](platform::FrameContext& frame, int number) {
    frame.repaint.request_now();
    QuarrendApp& app = window.app();
    if (number == 4) {
      shown_before = app.splash.show;
      // What the agent-call step of the frame does with a "project_new" call.
      (void)app.exec_mcp_tool("project_new", core::json::parse(R"({"width": 512, "height": 512})").value());
    }
    if (number == 10) {
      shown_after = app.splash.show;
      width = app.project->width;
      test::save_screenshot(frame, dir / "agent_new_project_xvfb.png");
      frame.window.request_close();
    }
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  EXPECT_TRUE(shown_before);
  EXPECT_EQ(width, 512u) << "the agent's project is the one open";
  EXPECT_FALSE(shown_after) << "the start screen no longer covers it";
}

}  // namespace
}  // namespace quarrend::app
