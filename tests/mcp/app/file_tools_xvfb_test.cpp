// The world export, heightmap import and script tools over the transport in the real window: the
// export's progress shows in the status bar while the call waits, its world reads back, an imported
// heightmap and a script run each change the 2D view, and Ctrl+Z sent as X key events undoes the
// script's step.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <future>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "core/image/image.hpp"
#include "io/image/png.hpp"
#include "support/mcp_client.hpp"
#include "support/region_chunk.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
using core::json::Value;

std::string token_in(const fs::path& data) {
  std::ifstream in(data / "Quarrend" / "mcp-token");
  std::string token;
  in >> token;
  return token;
}

// A 256 × 128 picture of one round hill in the middle.
void write_hill(const fs::path& path) {
  core::image::Grey16Image image{256, 128, std::vector<uint16_t>(size_t{256} * 128)};
  for (uint32_t y = 0; y < 128; ++y) {
    for (uint32_t x = 0; x < 256; ++x) {
      const double d = std::hypot(static_cast<double>(x) - 128.0, static_cast<double>(y) - 64.0) / 64.0;
      image.pixels[size_t{y} * 256 + x] = static_cast<uint16_t>(65535.0 * std::max(0.0, 1.0 - d));
    }
  }
  ASSERT_TRUE(io::image::write_png_grey16(path, image).has_value());
}

TEST(FileToolsWindowXvfb, AnExportShowsItsProgressWhileTheCallWaitsAndAHeightmapAndAScriptChangeTheMap) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  // The data folder as the program's start lays it out, with the installed example scripts.
  ASSERT_TRUE(startup::init_app_dirs());
  const fs::path hill = data.path() / "hill.png";
  write_hill(hill);
  const fs::path worlds = data.path() / "worlds";
  test::WindowApp window;
  const uint16_t port = test::free_loopback_port();
  const std::string shots = test::kept_output_dir().string();
  std::future<std::vector<test::McpAnswer>> answers;
  std::atomic<bool> exported{false}, go_import{false}, answered{false}, go_script{false}, script_answered{false};
  bool progress_seen = false, progress_shot = false, before_shot = false, after_shot = false, script_shot = false;
  int progress_frames = 0;
  std::string progress_label;
  int settle = 0;
  // A cell on the hill's slope, read before the script, after it and after Ctrl+Z.
  constexpr uint64_t kCell = 64 * 1024 + 600;
  float before_script = 0.0f, after_script = 0.0f, after_undo = 0.0f;
  platform::FrameContext* frame = nullptr;
  test::Script undo_steps;
  test::WindowSteps steps(undo_steps, [&] { return frame->window.handle(); });

  auto observer = [&](platform::FrameContext& f, int number) {
    frame = &f;
    f.repaint.request_now();
    QuarrendApp& app = window.app();
    if (number == 1) {
      glfwFocusWindow(f.window.handle());
      app.splash.show = false;
      app.options.mcp_port = port;
      app.set_mcp_server(true);
      test::activate_tab(app, Tab::View2D);
      answers = std::async(std::launch::async, [&] {
        test::McpClient client(port, token_in(data.path()));
        auto call = [&](const char* tool, std::vector<std::pair<std::string, Value>> members) {
          core::json::Object a;
          for (auto& [key, value] : members) a.insert(key, std::move(value));
          return client.call(tool, Value(std::move(a)));
        };
        std::vector<test::McpAnswer> got;
        got.push_back(call("project_new", {{"width", Value(1024)}, {"height", Value(512)}, {"flat_height", Value(64)}}));
        got.push_back(call("export_world", {{"path", Value((worlds / "Agent World").string())}}));
        exported.store(true);
        while (!go_import.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        got.push_back(call("import_heightmap", {{"path", Value(hill.string())}, {"resize_project", Value(false)},
                                                {"min_height", Value(0)}, {"max_height", Value(200)}}));
        answered.store(true);
        while (!go_script.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        core::json::Object params;
        params.insert("amount", Value(25));  // half a contour step: the rings move
        got.push_back(call("script_run", {{"script", Value("raise_all.rhai")}, {"params", Value(std::move(params))}}));
        script_answered.store(true);
        return got;
      });
    }
    // The status bar while the export job runs and the call waits for it. The bar is drawn before
    // the frame's agent step starts the job, so the first such frame does not show it yet: the
    // picture is taken again on each of the next frames, and the last one kept shows the bar. On a
    // loaded machine a frame can outlast the whole export, so every frame of it counts.
    if (progress_frames < 3 && app.jobs.world_export && app.agent_calls.job && app.status_progress_total > 0) {
      progress_seen = true;
      ++progress_frames;
      progress_label = app.status_progress_label;  // what the bar names
      test::save_screenshot(f, shots + "/file_tools_export_progress.png");
      progress_shot = true;
    }
    if (exported.load() && !before_shot) {
      if (++settle < 60) return;  // the flat map settles in the 2D view
      test::save_screenshot(f, shots + "/file_tools_before_import.png");
      before_shot = true;
      settle = 0;
      go_import.store(true);
    }
    if (answered.load() && !after_shot) {
      if (++settle < 60) return;
      test::save_screenshot(f, shots + "/file_tools_after_import.png");
      after_shot = true;
      settle = 0;
      before_script = app.project->height_at(kCell);
      go_script.store(true);
    }
    if (script_answered.load() && !script_shot) {
      if (++settle < 60) return;
      test::save_screenshot(f, shots + "/file_tools_after_script.png");
      script_shot = true;
      after_script = app.project->height_at(kCell);
      // Undo waits until no view rebuild shares the project.
      undo_steps.then([&] { return window.app().project_mut() != nullptr; });
      steps.chord({XK_Control_L, XK_z});
      undo_steps.wait(60);
      undo_steps.then([&] {
        after_undo = window.app().project->height_at(kCell);
        test::save_screenshot(*frame, shots + "/file_tools_after_undo.png");
        frame->window.request_close();
        return true;
      });
    }
    if (script_shot) undo_steps.step();
    if (number > 20000) f.window.request_close();
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_TRUE(answers.valid());
  const std::vector<test::McpAnswer> got = answers.get();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NE(got[1].body.find("Settings: Minecraft 1.20.1, generator void, node graph not applied, files written."),
            std::string::npos)
      << got[1].body;
  EXPECT_TRUE(progress_seen) << "no frame showed the export's progress while the call waited";
  EXPECT_TRUE(progress_shot) << "the export ended before its progress was drawn";
  EXPECT_FALSE(progress_label.empty());
  EXPECT_NE(got[2].body.find("Heightmap imported: 1024 × 512 blocks."), std::string::npos) << got[2].body;
  EXPECT_NE(got[3].body.find("Script finished (1 pass(es))."), std::string::npos) << got[3].body;
  EXPECT_TRUE(undo_steps.done()) << "the session ran to its end";
  EXPECT_FLOAT_EQ(after_script, before_script + 25.0f);
  EXPECT_FLOAT_EQ(after_undo, before_script) << "Ctrl+Z undid the script's step";
  EXPECT_TRUE(fs::is_regular_file(worlds / "Agent World" / "level.dat"));
  const std::optional<std::string> decoded =
      test::decode_first_chunk(worlds / "Agent World" / "region" / "r.0.0.mca", data.path());
  if (!decoded) GTEST_SKIP() << "no python3 with the lz4 module (Debian package python3-lz4)";
  EXPECT_NE(decoded->find("xPos 0"), std::string::npos) << *decoded;
}

}  // namespace
}  // namespace quarrend::app
