// The posterize tool over the transport in the real window: a picture of three stripes applied to
// the default project shows its shades in the 2D view, and Ctrl+Z by key events restores the
// surface.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <atomic>
#include <fstream>
#include <future>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "io/image/encode.hpp"
#include "support/mcp_client.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

std::string mcp_token(const std::filesystem::path& data) {
  std::ifstream in(data / "Quarrend" / "mcp-token");
  std::string token;
  in >> token;
  return token;
}

std::vector<uint8_t> surface_of(const core::TerrainProject& p) {
  std::vector<uint8_t> out(p.cells());
  for (uint64_t i = 0; i < p.cells(); ++i) out[i] = p.surface_at(i);
  return out;
}

TEST(PosterizeXvfb, AnAppliedPictureShowsItsShadesInTheMapAndCtrlZRestoresTheSurface) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  // Three vertical stripes, red, green and blue, of 15, 9 and 6 columns: the shades come in that
  // order, largest first.
  const std::filesystem::path picture = data / "stripes.png";
  std::vector<uint8_t> rgb;
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 30; ++x) {
      const uint8_t stripe[3][3] = {{200, 30, 30}, {30, 160, 60}, {40, 60, 200}};
      const size_t s = x < 15 ? 0 : x < 24 ? 1 : 2;
      rgb.insert(rgb.end(), stripe[s], stripe[s] + 3);
    }
  }
  ASSERT_TRUE(io::image::write_rgb8(picture, 30, 30, rgb).has_value());

  test::WindowApp window;
  test::Script script;
  platform::FrameContext* frame = nullptr;
  test::WindowSteps steps(script, [&] { return frame->window.handle(); });
  const uint16_t port = test::free_loopback_port();
  const std::string shots = test::kept_output_dir().string();

  std::future<std::vector<test::McpAnswer>> turn;
  std::atomic<bool> answered{false};
  const auto start_turn = [&](std::vector<std::pair<std::string, std::string>> calls) {
    answered.store(false);
    turn = std::async(std::launch::async, [&, calls] {
      test::McpClient client(port, mcp_token(data.path()));
      std::vector<test::McpAnswer> got;
      for (const auto& [tool, json] : calls) got.push_back(client.call(tool, core::json::parse(json).value()));
      answered.store(true);
      return got;
    });
  };
  std::vector<test::McpAnswer> answers;
  std::vector<uint8_t> before, applied, undone;
  size_t material_count = 0;
  std::string label;

  auto observer = [&](platform::FrameContext& f, int number) {
    frame = &f;
    f.repaint.request_now();
    QuarrendApp& app = window.app();
    if (number == 1) {
      app.splash.show = false;
      app.options.show_minimap = false;
      app.options.mcp_port = port;
      app.set_mcp_server(true);
      test::activate_tab(app, Tab::View2D);
      glfwFocusWindow(f.window.handle());
      // The rolling start terrain replaces the flat stand-in once its worker ends: the surface the
      // undo must bring back is that terrain's.
      script.then([&] { return !app.start_terrain.running(); });
      script.then([&] {
        before = surface_of(*app.project);
        material_count = app.project->materials.size();
        const std::string open = R"({"action": "open", "path": ")" + picture.string() + R"(", "colors": 3})";
        start_turn({{"posterize", open},
                    {"posterize", R"({"action": "assign", "index": 0, "block": "minecraft:red_wool"})"},
                    {"posterize", R"({"action": "assign", "index": 1, "block": "minecraft:lime_wool"})"},
                    {"posterize", R"({"action": "assign", "index": 2, "block": "minecraft:blue_wool"})"},
                    {"posterize", R"({"action": "apply"})"}});
        return true;
      });
      script.then([&] { return answered.load(); });
      script.wait(40);
      script.then([&] {
        for (test::McpAnswer& a : turn.get()) answers.push_back(std::move(a));
        applied = surface_of(*app.project);
        if (auto id = app.undo.last_id(); id && app.agent_calls.mcp_step_labels.contains(*id)) {
          label = app.agent_calls.mcp_step_labels.at(*id);
        }
        test::save_screenshot(f, shots + "/posterize_applied.png");
        return true;
      });
      steps.chord({XK_Control_L, XK_z});
      script.wait(10);
      script.then([&] {
        undone = surface_of(*app.project);
        test::save_screenshot(f, shots + "/posterize_undone.png");
        f.window.request_close();
        return true;
      });
    }
    if (number > 6000) f.window.request_close();
    script.step();
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  ASSERT_EQ(answers.size(), 5u);
  for (const test::McpAnswer& a : answers) EXPECT_EQ(a.body.find("\"isError\":true"), std::string::npos) << a.body;
  EXPECT_NE(answers[4].body.find("Posterization applied: 1048576 cells painted, 0 shade(s) skipped."), std::string::npos)
      << answers[4].body;
  EXPECT_EQ(label, "posterize: Posterization applied: 1048576 cells painted, 0 shade(s) skipped.");
  ASSERT_EQ(applied.size(), 1024u * 1024u);
  // The three new materials, in stripe order from left to right, on every row.
  const auto red = static_cast<uint8_t>(material_count), lime = static_cast<uint8_t>(material_count + 1),
             blue = static_cast<uint8_t>(material_count + 2);
  for (const uint64_t z : {0u, 500u, 1023u}) {
    EXPECT_EQ(applied[z * 1024 + 10], red) << z;
    EXPECT_EQ(applied[z * 1024 + 650], lime) << z;
    EXPECT_EQ(applied[z * 1024 + 1013], blue) << z;
  }
  EXPECT_EQ(undone, before);
}

}  // namespace
}  // namespace quarrend::app
