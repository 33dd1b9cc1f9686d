// The agent's terrain tools over the transport in the real window: the brush and the symmetry an
// agent chooses are what the tool options then show, a sculpted raise and a carved river change
// the 2D view, and Ctrl+Z by key events takes back the river, then the raise.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <future>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/mcp_client.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;

std::string mcp_token(const std::filesystem::path& data) {
  std::ifstream in(data / "Quarrend" / "mcp-token");
  std::string token;
  in >> token;
  return token;
}

std::vector<float> heights_of(const core::TerrainProject& p) {
  std::vector<float> out(p.cells());
  for (uint64_t i = 0; i < p.cells(); ++i) out[i] = p.height_at(i);
  return out;
}
bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(TerrainToolsXvfb, ARaiseAndARiverShowInTheMapAndCtrlZTakesThemBack) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  test::WindowApp window;
  test::Script script;
  platform::FrameContext* frame = nullptr;
  test::WindowSteps steps(script, [&] { return frame->window.handle(); });
  const uint16_t port = test::free_loopback_port();
  const std::string shots = test::kept_output_dir().string();

  // The client's calls run in turns; the observer starts each turn and waits for its answers.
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
  std::vector<float> flat, raised, carved, undone_once, undone_twice;
  size_t brush_index = 99;
  uint32_t copies = 0;
  std::optional<std::pair<int64_t, int64_t>> centre;
  bool remove_enabled = false;
  std::string raise_label;

  auto observer = [&](platform::FrameContext& f, int number) {
    frame = &f;
    f.repaint.request_now();
    QuarrendApp& app = window.app();
    if (number == 1) {
      app.splash.show = false;
      app.options.show_minimap = false;
      app.options.show_tools_panel = true;
      app.options.mcp_port = port;
      app.set_mcp_server(true);
      test::activate_tab(app, Tab::View2D);
      glfwFocusWindow(f.window.handle());
      script.then([&] {
        start_turn({{"project_new", R"({"width": 256, "height": 256, "terrain": "flat", "flat_height": 70, "sea_level": 62})"},
                    {"brush", R"({"group": 0, "index": 0})"},
                    {"symmetry", R"({"action": "set", "x": 128, "z": 128, "count": 4})"}});
        return true;
      });
      script.then([&] { return answered.load(); });
      script.then([&] {
        for (test::McpAnswer& a : turn.get()) answers.push_back(std::move(a));
        // The symmetry tool's options show the agent's centre as removable.
        app.tools.tool = Tool::Symmetry;
        return true;
      });
      script.wait(30);
      script.then([&] {
        const auto remove = widgets::find_named(app.locale.get("symmetry.clear").str());
        remove_enabled = remove && remove->enabled;
        brush_index = app.tools.brush_index;
        copies = app.tools.symmetry.copies;
        centre = app.tools.symmetry.centre;
        flat = heights_of(*app.project);
        test::save_screenshot(f, shots + "/terrain_tools_flat.png");
        app.tools.tool = Tool::Hand;
        start_turn({{"tool_sculpt", R"({"path": [{"x": 40, "z": 60}, {"x": 100, "z": 60}], "spacing": 3, "radius": 14, "strength": 6})"}});
        return true;
      });
      script.then([&] { return answered.load(); });
      script.wait(40);
      script.then([&] {
        for (test::McpAnswer& a : turn.get()) answers.push_back(std::move(a));
        raised = heights_of(*app.project);
        if (auto id = app.undo.last_id(); id && app.agent_calls.mcp_step_labels.contains(*id)) {
          raise_label = app.agent_calls.mcp_step_labels.at(*id);
        }
        test::save_screenshot(f, shots + "/terrain_tools_raised.png");
        start_turn({{"tool_river", R"({"points": [{"x": 10, "z": 200}, {"x": 128, "z": 170}, {"x": 246, "z": 210}], "width": 12, "depth": 6, "water": 0.8})"}});
        return true;
      });
      script.then([&] { return answered.load(); });
      script.wait(40);
      script.then([&] {
        for (test::McpAnswer& a : turn.get()) answers.push_back(std::move(a));
        carved = heights_of(*app.project);
        test::save_screenshot(f, shots + "/terrain_tools_river.png");
        return true;
      });
      steps.chord({XK_Control_L, XK_z});
      script.wait(10);
      script.then([&] {
        undone_once = heights_of(*app.project);
        return true;
      });
      steps.chord({XK_Control_L, XK_z});
      script.wait(10);
      script.then([&] {
        undone_twice = heights_of(*app.project);
        test::save_screenshot(f, shots + "/terrain_tools_undone.png");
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
  EXPECT_NE(answers[1].body.find("Active brush: '"), std::string::npos) << answers[1].body;
  EXPECT_NE(answers[3].body.find("Sculpt raise applied at "), std::string::npos) << answers[3].body;
  EXPECT_NE(answers[4].body.find("River carved: cells "), std::string::npos) << answers[4].body;
  EXPECT_EQ(brush_index, 0u);
  EXPECT_EQ(copies, 4u);
  EXPECT_EQ(centre, (std::pair<int64_t, int64_t>{128, 128}));
  EXPECT_TRUE(remove_enabled);
  EXPECT_TRUE(raise_label.starts_with("tool_sculpt: Sculpt raise applied at ")) << raise_label;
  ASSERT_EQ(flat.size(), 256u * 256u);
  EXPECT_FALSE(same_bits(raised, flat));
  // Four copies of the stroke around the centre: the mirror image of (60, 60) is raised too.
  EXPECT_GT(raised[196 + 196 * 256], flat[196 + 196 * 256]);
  EXPECT_FALSE(same_bits(carved, raised));
  EXPECT_TRUE(same_bits(undone_once, raised));
  EXPECT_TRUE(same_bits(undone_twice, flat));
}

}  // namespace
}  // namespace quarrend::app
