// The node tools over the agent transport in the real window: the nodes an agent adds appear in
// the node editor, Ctrl+Z over the canvas takes the last call's node back as one step, and the
// agent's bake shows on the 2D view until Ctrl+Z over the map restores it. Screenshots
// "agent_nodes_editor_xvfb.png", "agent_nodes_undone_xvfb.png", "agent_nodes_baked_xvfb.png" and
// "agent_nodes_bake_undone_xvfb.png".
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>

#include "app/kit/dock/dock_state.hpp"
#include "core/codec/json_parser.hpp"
#include "support/mcp_client.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;

std::string token_in(const std::filesystem::path& data) {
  std::ifstream in(data / "Quarrend" / "mcp-token");
  std::string token;
  in >> token;
  return token;
}

Value parsed(const std::string& text) { return core::json::parse(text).value(); }

TEST(AgentNodesXvfb, AnAgentsNodesShowUndoOverTheCanvasAndItsBakeUndoesOverTheMap) {
  test::WindowSession s;
  const auto dir = test::kept_output_dir();
  const uint16_t port = test::free_loopback_port();
  std::optional<widgets::NamedControl> scene, view2d;
  std::future<std::vector<test::McpAnswer>> calls;
  std::atomic<bool> answered{false};
  std::vector<test::McpAnswer> added, baked;
  size_t shown_nodes = 0, after_undo = 99, wires_after_undo = 99;
  uint64_t cell = 0;
  uint8_t target = 1, baked_surface = 0, undone_surface = 0;
  bool sink_disabled = false;

  // Runs the calls on a client thread; `answered` rises when the last one is answered.
  const auto send = [&](std::vector<std::pair<std::string, std::string>> list) {
    answered.store(false);
    calls = std::async(std::launch::async, [&, list] {
      test::McpClient client(port, token_in(s.data.path()));
      std::vector<test::McpAnswer> got;
      for (const auto& [tool, args] : list) got.push_back(client.call(tool, parsed(args)));
      answered.store(true);
      return got;
    });
  };
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) a.close_splash();
    if (number == 3) {
      test::activate_tab(a, Tab::NodeEditor);
      dock::as_split(a.dock_area.dock->main_tree().nodes[2])->fraction = 0.35f;
      a.options.mcp_port = port;
      a.set_mcp_server(true);
      // The views show the project itself: with the live preview, the sink the undo switches on
      // again would paint its material back over the restored map.
      a.live_preview = false;
      cell = a.project->width / 2 + a.project->width * (a.project->depth / 2);
      // A material the cell does not have yet, so that the bake and its undo both show.
      target = static_cast<uint8_t>((a.project->surface_at(cell) + 1) %
                                    std::max<size_t>(a.project->materials.size(), 2));
    }
    scene = widgets::find_named("nodes_scene");
    return number > 12 && scene.has_value() && a.agent_calls.server.has_value();
  };
  const auto start = [&] {
    s.script.then([&] {
      send({{"nodes_add", R"({"kind": {"Altitude": {"min": -32768, "max": 32767}}, "x": 40, "y": 40})"},
            {"nodes_add", R"({"kind": {"ApplyMaterial": {"id": )" + std::to_string(target) +
                              R"(}}, "x": 340, "y": 40, "inputs": [0]})"}});
      return true;
    });
    s.script.then([&] { return answered.load(); });
    s.script.wait(6);
    s.script.then([&] {
      added = calls.get();
      shown_nodes = s.app().node_graph.nodes.size();
      test::save_screenshot(*s.frame, dir / "agent_nodes_editor_xvfb.png");
      // Over the canvas, below the nodes.
      test::move_pointer(s.w(), (scene->min.x + scene->max.x) * 0.5f, scene->max.y - 30.0f);
      return true;
    });
    s.script.wait(3);
    s.steps.ctrl_z_while([&] { return s.app().node_graph.nodes.size() == 2; }, 2);
    s.script.wait(3);
    s.script.then([&] {
      after_undo = s.app().node_graph.nodes.size();
      wires_after_undo = s.app().node_graph.connections.size();
      test::save_screenshot(*s.frame, dir / "agent_nodes_undone_xvfb.png");
      s.app().nodes_redo();
      return true;
    });
    s.script.wait(3);
    s.script.then([&] {
      send({{"nodes_bake", "{}"}});
      return true;
    });
    s.script.then([&] { return answered.load(); });
    s.script.then([&] {
      baked = calls.get();
      baked_surface = s.app().project->surface_at(cell);
      for (const core::Node& n : s.app().node_graph.nodes) {
        if (n.id == 1) sink_disabled = n.disabled;
      }
      test::activate_tab(s.app(), Tab::View2D);
      return true;
    });
    s.script.wait(20);
    s.script.then([&] {
      view2d = widgets::find_named("view2d");
      test::save_screenshot(*s.frame, dir / "agent_nodes_baked_xvfb.png");
      if (view2d) test::move_pointer(s.w(), (view2d->min.x + view2d->max.x) * 0.5f, (view2d->min.y + view2d->max.y) * 0.5f);
      return true;
    });
    s.script.wait(3);
    s.project_free();
    s.steps.ctrl_z_while([&] { return s.app().undo.undo_count() == 1; }, 3);
    s.script.wait(10);
    s.script.then([&] {
      undone_surface = s.app().project->surface_at(cell);
      test::save_screenshot(*s.frame, dir / "agent_nodes_bake_undone_xvfb.png");
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 1500, ready, start));
  ASSERT_EQ(added.size(), 2u);
  EXPECT_NE(added[0].body.find("Node 'Altitude constraint' added, id 0."), std::string::npos) << added[0].body;
  EXPECT_NE(added[1].body.find("added, id 1, 1 input(s) connected."), std::string::npos) << added[1].body;
  EXPECT_EQ(shown_nodes, 2u);
  EXPECT_EQ(after_undo, 1u);
  EXPECT_EQ(wires_after_undo, 0u);
  ASSERT_EQ(baked.size(), 1u);
  EXPECT_NE(baked[0].body.find("Graph applied to the terrain: cells "), std::string::npos) << baked[0].body;
  EXPECT_EQ(baked_surface, target);
  EXPECT_TRUE(sink_disabled);
  ASSERT_TRUE(view2d.has_value());
  EXPECT_NE(undone_surface, target);
}

}  // namespace
}  // namespace quarrend::app
