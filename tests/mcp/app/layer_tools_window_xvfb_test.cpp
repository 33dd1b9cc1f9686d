// The layer and object tools over the agent transport in the real window under a private X server:
// a material created by a call is listed by the Layers tab and painted by the next call over a band
// the 2D view shows, a schematic placed by a call shows in
// the 2D view (its marker, once selected) and the 3D view, and Ctrl+Z sent through X removes it.
// Screenshots kept beside the test binary: "agent_layers_tab.png" (the new material's row),
// "agent_object_2d.png" (the painted band and the placed tower), "agent_object_3d.png",
// "agent_object_undone.png"
// (the 2D view after Ctrl+Z).
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <X11/keysym.h>

#include <atomic>
#include <future>
#include <string>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/platform/app_dirs.hpp"
#include "io/import/schematic/load_any.hpp"
#include "support/mcp_client.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

using core::json::Object;
using core::json::Value;

constexpr std::string_view kMaterial = "Agent basalt";  // a name no seeded material has

// A 6 × 12 × 6 tower, red below and blue above, big enough to stand out in both views.
core::Schematic tower() {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:red_wool", "minecraft:blue_wool"};
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.size = {6, 12, 6};
  s.origin = {3, 0, 3};
  s.blocks.assign(6 * 12 * 6, 0);
  for (size_t y = 0; y < 12; ++y) {
    for (size_t z = 0; z < 6; ++z) {
      for (size_t x = 0; x < 6; ++x) s.blocks[s.index(x, y, z)] = y < 6 ? 1 : 2;
    }
  }
  return s;
}

TEST(LayerToolsWindowXvfb, ACreatedMaterialIsListedAndAPlacedObjectShowsUntilCtrlZ) {
  test::TempDir data;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  const std::filesystem::path library = *core::app_dirs::schematics_dir();
  std::filesystem::create_directories(library);
  ASSERT_TRUE(io::schems::save_schematic_any(tower(), library / "tower.schem"));
  test::WindowApp window;
  test::Script script;
  platform::FrameContext* frame = nullptr;
  test::WindowSteps steps(script, [&] { return frame->window.handle(); });
  const uint16_t port = test::free_loopback_port();
  const std::string shots = test::kept_output_dir().string();
  std::future<std::vector<test::McpAnswer>> answers;
  std::atomic<bool> answered{false};
  bool listed = false;
  int created_id = -1, painted_id = -2;
  size_t placed = 0, after_undo = 9;
  uint64_t revision_placed = 0, revision_undone = 0;
  int frames = 0;

  auto observer = [&](platform::FrameContext& f, int number) {
    frame = &f;
    frames = number;
    f.repaint.request_now();
    QuarrendApp& app = window.app();
    if (number == 1) {
      app.splash.show = false;
      app.options.show_minimap = false;
      app.options.mcp_port = port;
      app.set_mcp_server(true);
      glfwFocusWindow(f.window.handle());
      answers = std::async(std::launch::async, [&] {
        test::McpClient client(port, test::token_in(data.path()));
        auto call = [&](const char* tool, std::string_view args) {
          return client.call(tool, *core::json::parse(args));
        };
        std::vector<test::McpAnswer> got;
        got.push_back(call("project_new", R"({"width": 64, "height": 64})"));
        got.push_back(call("layer_create", R"({"kind": "material", "definition": {"name": "Agent basalt",
                          "color": [40, 40, 48], "blocks": [{"block": "minecraft:basalt", "weight": 1}]}})"));
        const size_t id_at = got.back().body.find(", id ");
        created_id = id_at == std::string::npos ? -1 : std::atoi(got.back().body.c_str() + id_at + 5);
        got.push_back(call("tool_paint", R"({"mode": "paint", "target": {"kind": "material", "id": )" +
                                             std::to_string(created_id) +
                                             R"(}, "path": [{"x": 8, "z": 10}, {"x": 56, "z": 10}], "spacing": 2, "radius": 4})"));
        got.push_back(call("object_place", R"({"path": "tower.schem", "x": 32, "z": 32})"));
        answered.store(true);
        return got;
      });
      script.then([&] { return answered.load(); });
      script.then([&] {
        test::activate_tab(app, Tab::Layers);
        // The tower in sight of the 3D view, and selected with the placing tool current, as a click
        // of that tool leaves it: the 2D view marks the selected object of that tool.
        app.orbit_camera.target = {32.0f, app.project->height_at(32 * 64 + 32) + 6.0f, 32.0f};
        app.orbit_camera.distance = 60.0f;
        app.orbit_camera.pitch = 0.5f;
        app.orbit_camera.yaw = 0.7f;
        app.tools.tool = Tool::PlaceObject;
        app.tools.placed_selected = 0;
        return true;
      });
      script.wait(10);
      script.then([&] {
        listed = widgets::find_named(kMaterial).has_value();
        test::save_screenshot(f, shots + "/agent_layers_tab.png");
        test::activate_tab(app, Tab::View2D);
        return true;
      });
      script.wait(20);
      script.then([&] {
        placed = app.project->placed_objects.size();
        painted_id = app.project->surface_at(10 * 64 + 30);
        revision_placed = app.project->placed_revision;
        test::save_screenshot(f, shots + "/agent_object_2d.png");
        test::activate_tab(app, Tab::View3D);
        return true;
      });
      script.wait(30);
      script.then([&] {
        test::save_screenshot(f, shots + "/agent_object_3d.png");
        test::activate_tab(app, Tab::View2D);
        app.tools.tool = Tool::Hand;
        return true;
      });
      script.wait(10);
      steps.chord({XK_Control_L, XK_z});
      script.wait(20);
      script.then([&] {
        after_undo = app.project->placed_objects.size();
        revision_undone = app.project->placed_revision;
        test::save_screenshot(f, shots + "/agent_object_undone.png");
        f.window.request_close();
        return true;
      });
    }
    if (number > 4000) {
      f.window.request_close();
      return;
    }
    script.step();
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  EXPECT_LE(frames, 4000);
  ASSERT_TRUE(answers.valid());
  const std::vector<test::McpAnswer> got = answers.get();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NE(got[1].body.find("Layer 'Agent basalt' created in material, id "), std::string::npos) << got[1].body;
  EXPECT_EQ(painted_id, created_id) << got[2].body;
  EXPECT_NE(got[3].body.find("Object placed at (32, 32), index 0."), std::string::npos) << got[3].body;
  EXPECT_TRUE(listed) << "the Layers tab lists the new material";
  EXPECT_EQ(placed, 1u);
  EXPECT_EQ(after_undo, 0u) << "Ctrl+Z removed the object";
  EXPECT_GT(revision_undone, revision_placed);
}

}  // namespace
}  // namespace quarrend::app
