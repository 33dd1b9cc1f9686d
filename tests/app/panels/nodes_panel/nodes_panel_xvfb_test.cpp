// The node editor in the real window under a private X server, every step a pointer or key event
// sent through X: a node's header dragged moves the node, Ctrl+Z over the canvas puts it back and
// leaves the terrain's history alone. Screenshots of 30 nodes of every category with the toolbar
// at zoom 1 and 2 ("nodes_zoom1_xvfb.png", "nodes_zoom2_xvfb.png", and "nodes_light_xvfb.png" in
// the light theme) are kept beside the test binary for a person to look at.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/panels/nodes_panel/editing/catalogue.hpp"
#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

void fill_graph(core::NodeGraph& g) {
  const std::vector<nodes_panel::CatalogueEntry> all = nodes_panel::all_node_defaults();
  for (size_t i = 0; i < 30; ++i) {
    core::Node n;
    n.kind = all[(i * 53) / 29].kind;  // spread over the menu order: every category
    n.disabled = i == 9;
    n.collapsed = i == 11;
    (void)g.add_node_copy(n, {20.0f + static_cast<float>(i % 6) * 210.0f, 10.0f + static_cast<float>(i / 6) * 250.0f});
  }
}

TEST(NodesPanelXvfb, AHeaderDragMovesANodeAndCtrlZOverTheCanvasPutsItBack) {
  test::WindowSession s;
  const auto dir = test::kept_output_dir();
  std::optional<widgets::NamedControl> scene;
  std::array<float, 2> before{}, after_drag{}, after_undo{};
  std::optional<uint64_t> terrain_mark, terrain_at_end;
  bool shots = false;

  auto header_point = [&](uint32_t index) {
    const QuarrendApp& a = s.app();
    const core::Node& n = a.node_graph.nodes[index];  // not a Reroute: 100 units in is its header
    const float z = a.nodes_ui.zoom;
    return ImVec2(scene->min.x + a.nodes_ui.pan[0] + (n.pos[0] + 100.0f) * z,
                  scene->min.y + a.nodes_ui.pan[1] + (n.pos[1] + 12.0f) * z);
  };
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) a.close_splash();
    if (number == 3) {
      test::activate_tab(a, Tab::NodeEditor);
      // The node editor gets most of the height: the views/editor split gives the views 35 %.
      dock::as_split(a.dock_area.dock->main_tree().nodes[2])->fraction = 0.35f;
      fill_graph(a.node_graph);
    }
    scene = widgets::find_named("nodes_scene");
    return number > 12 && scene.has_value();
  };
  const auto start = [&] {
    s.script.then([&] {
      test::save_screenshot(*s.frame, dir / "nodes_zoom1_xvfb.png");
      before = s.app().node_graph.nodes[1].pos;
      terrain_mark = s.app().undo.last_id();
      return true;
    });
    s.steps.drag(header_point(1), ImVec2(20, 10), 4);
    s.script.then([&] {
      after_drag = s.app().node_graph.nodes[1].pos;
      return true;
    });
    s.steps.ctrl_z_while([&] { return s.app().node_graph.nodes[1].pos != before; }, 2);
    s.script.then([&] {
      after_undo = s.app().node_graph.nodes[1].pos;
      s.app().nodes_ui.zoom = 2.0f;
      return true;
    });
    s.script.wait(3);
    s.script.then([&] {
      test::save_screenshot(*s.frame, dir / "nodes_zoom2_xvfb.png");
      s.app().nodes_ui.zoom = 1.0f;
      s.app().toggle_theme(*s.app().frame_host);
      return true;
    });
    s.script.wait(4);
    s.script.then([&] {
      test::save_screenshot(*s.frame, dir / "nodes_light_xvfb.png");
      shots = true;
      // Read while the application lives: it is gone once the session ends.
      terrain_at_end = s.app().undo.last_id();
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 600, ready, start));
  EXPECT_TRUE(shots);
  EXPECT_NEAR(after_drag[0], before[0] + 80.0f, 1.0f);
  EXPECT_NEAR(after_drag[1], before[1] + 40.0f, 1.0f);
  EXPECT_EQ(after_undo, before);
  EXPECT_EQ(terrain_at_end, terrain_mark);
}


TEST(NodesPanelXvfb, ADragWiresTwoNodesAndABandWithDeleteRemovesThem) {
  test::WindowSession s;
  const auto dir = test::kept_output_dir();
  std::optional<widgets::NamedControl> scene;
  size_t wires = 0, nodes_left = 99;
  auto at = [&](float gx, float gy) {
    const QuarrendApp& a = s.app();
    const float z = a.nodes_ui.zoom;
    return ImVec2(scene->min.x + a.nodes_ui.pan[0] + gx * z, scene->min.y + a.nodes_ui.pan[1] + gy * z);
  };
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) a.close_splash();
    if (number == 3) {
      test::activate_tab(a, Tab::NodeEditor);
      dock::as_split(a.dock_area.dock->main_tree().nodes[2])->fraction = 0.35f;
      for (const auto& [kind, x] : {std::pair{core::NodeKindIndex::Everywhere, 40.0f},
                                    std::pair{core::NodeKindIndex::Invert, 400.0f}}) {
        core::Node n;
        n.kind = core::new_node_kind(kind);
        (void)a.node_graph.add_node_copy(n, {x, 60.0f});
      }
    }
    scene = widgets::find_named("nodes_scene");
    return number > 12 && scene.has_value();
  };
  const auto start = [&] {
    // From the output port (right edge, header middle) to 8 points short of the input port.
    const ImVec2 from = at(40.0f + nodes_panel::kMinNodeWidth, 72.0f);
    s.steps.drag(from, ImVec2((at(400.0f, 72.0f).x - 8.0f - from.x) / 4.0f, 0.0f), 4);
    s.script.wait(2);
    s.script.then([&] {
      wires = s.app().node_graph.connections.size();
      test::save_screenshot(*s.frame, dir / "nodes_wired_xvfb.png");
      return true;
    });
    const ImVec2 band = at(10.0f, 20.0f);
    s.steps.drag(band, ImVec2((at(650.0f, 200.0f).x - band.x) / 4.0f, (at(650.0f, 200.0f).y - band.y) / 4.0f), 4);
    s.steps.chord({XK_Delete});
    s.script.wait(2);
    s.script.then([&] {
      nodes_left = s.app().node_graph.nodes.size();
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 600, ready, start));
  EXPECT_EQ(wires, 1u);
  EXPECT_EQ(nodes_left, 0u);
}

// The node editor docked with most of the height, its canvas `scene` and its toolbar drawn: what
// the add-menu sessions start from.
bool docked_editor_ready(test::WindowSession& s, int number, std::optional<widgets::NamedControl>& scene) {
  QuarrendApp& a = s.app();
  if (number == 2) a.close_splash();
  if (number == 3) {
    test::activate_tab(a, Tab::NodeEditor);
    dock::as_split(a.dock_area.dock->main_tree().nodes[2])->fraction = 0.35f;
  }
  scene = widgets::find_named("nodes_scene");
  return number > 12 && scene.has_value() && widgets::find_named(a.locale.get("nodes.add").view());
}

// "zone" typed into the toolbar's add menu lists the zone kinds and Enter adds the first; then
// Ctrl+C and Ctrl+V over the canvas duplicate the selected node through the system clipboard.
TEST(NodesPanelXvfb, TheAddMenuFindsZoneKindsAndCopyPasteDuplicatesANode) {
  test::WindowSession s;
  const auto dir = test::kept_output_dir();
  std::optional<widgets::NamedControl> scene;
  size_t before_add = 0, after_add = 0, after_paste = 0;
  std::optional<core::NodeKindIndex> added, pasted;
  std::string query;
  const auto ready = [&](int number) { return docked_editor_ready(s, number, scene); };
  const auto start = [&] {
    s.script.then([&] {
      before_add = s.app().node_graph.nodes.size();
      return true;
    });
    s.click_named(s.app().locale.get("nodes.add").str());
    s.steps.type("zone");
    s.script.wait(3);
    s.script.then([&] {
      query = s.app().nodes_ui.search_text;
      test::save_screenshot(*s.frame, dir / "nodes_add_zone_xvfb.png");
      return true;
    });
    s.steps.chord({XK_Return});
    s.script.wait(3);
    s.script.then([&] {
      const core::NodeGraph& g = s.app().node_graph;
      after_add = g.nodes.size();
      if (!g.nodes.empty()) added = g.nodes.back().kind.kind();
      // The new node alone selected, the pointer over the empty canvas.
      if (!g.nodes.empty()) {
        s.app().nodes_ui.selected_nodes = {g.nodes.back().id};
        s.app().nodes_ui.selected_node = g.nodes.back().id;
      }
      const ImVec2 c(scene->max.x - 40.0f, scene->max.y - 40.0f);
      test::move_pointer(s.w(), c.x, c.y);
      return true;
    });
    s.script.wait(3);
    s.steps.chord({XK_Control_L, XK_c});
    s.script.wait(3);
    s.steps.chord({XK_Control_L, XK_v});
    s.script.wait(4);
    s.script.then([&] {
      const core::NodeGraph& g = s.app().node_graph;
      after_paste = g.nodes.size();
      if (!g.nodes.empty()) pasted = g.nodes.back().kind.kind();
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 900, ready, start));
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_EQ(query, "zone");
  EXPECT_EQ(after_add, before_add + 1) << "Enter added the list's first kind";
  EXPECT_EQ(added, core::NodeKindIndex::MaterialZone);
  EXPECT_EQ(after_paste, after_add + 1) << "Ctrl+V pasted a copy of the selected node";
  EXPECT_EQ(pasted, core::NodeKindIndex::MaterialZone);
}

// Over frames slowed by 150 ms each, in the docked node editor: three nodes added one after another
// through the add menu's search land apart from each other, and each can then be dragged by its
// header, the one dragged being the one drawn under the pointer. The screenshot of the three
// nodes ("nodes_added_by_search_xvfb.png") is kept beside the test binary.
TEST(NodesPanelXvfb, NodesAddedThroughTheSearchLandApartAndEachDragsByItsHeader) {
  test::WindowSession s;
  s.every_frame = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  std::optional<widgets::NamedControl> scene;
  std::vector<std::array<float, 2>> added, dragged;
  float zoom = 1.0f;
  const auto header_point = [&](size_t index) {
    const QuarrendApp& a = s.app();
    const core::Node& n = a.node_graph.nodes[index];
    const float z = a.nodes_ui.zoom;
    return ImVec2(scene->min.x + a.nodes_ui.pan[0] + (n.pos[0] + 100.0f) * z,
                  scene->min.y + a.nodes_ui.pan[1] + (n.pos[1] + 12.0f) * z);
  };
  const auto ready = [&](int number) { return docked_editor_ready(s, number, scene); };
  const auto start = [&] {
    for (int k = 0; k < 3; ++k) {
      s.click_named(s.app().locale.get("nodes.add").str());
      s.steps.type("invert");
      s.script.wait(2);
      s.steps.chord({XK_Return});
      s.script.wait(3);
    }
    s.script.then([&] {
      for (const core::Node& n : s.app().node_graph.nodes) added.push_back(n.pos);
      test::save_screenshot(*s.frame, test::kept_output_dir() / "nodes_added_by_search_xvfb.png");
      return true;
    });
    // Each node dragged down by its header, the last added first: it is drawn on top.
    for (size_t i : {size_t{2}, size_t{1}, size_t{0}}) {
      // Where the header is once the earlier drags have ended.
      auto from = std::make_shared<ImVec2>(-1.0f, -1.0f);
      const float step = 30.0f + 10.0f * static_cast<float>(i);
      s.script.then([&, from, i] {
        if (s.app().node_graph.nodes.size() > i) *from = header_point(i);
        test::move_pointer(s.w(), from->x, from->y);
        return true;
      });
      s.script.wait(2);
      s.script.then([&, from] {
        test::send_button(s.w(), true, from->x, from->y);
        return true;
      });
      for (int k = 1; k <= 4; ++k) {
        s.script.then([&, from, k, step] {
          test::move_pointer(s.w(), from->x, from->y + step * static_cast<float>(k));
          return true;
        });
      }
      s.script.then([&, from, step] {
        test::send_button(s.w(), false, from->x, from->y + step * 4.0f);
        return true;
      });
      s.script.wait(3);
    }
    s.script.then([&] {
      for (const core::Node& n : s.app().node_graph.nodes) dragged.push_back(n.pos);
      zoom = s.app().nodes_ui.zoom;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 1200, ready, start));
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  ASSERT_EQ(added.size(), 3u) << "Enter in the search added a node each time";
  for (size_t i = 0; i < added.size(); ++i) {
    for (size_t j = i + 1; j < added.size(); ++j) {
      const bool apart = std::abs(added[i][0] - added[j][0]) >= nodes_panel::kMinNodeWidth ||
                         std::abs(added[i][1] - added[j][1]) >= nodes_panel::kHeaderHeight * 3;
      EXPECT_TRUE(apart) << "nodes " << i << " and " << j << " at (" << added[i][0] << ", " << added[i][1]
                         << ") and (" << added[j][0] << ", " << added[j][1] << ")";
    }
  }
  ASSERT_EQ(dragged.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(dragged[i][0], added[i][0], 1.0f) << "node " << i;
    EXPECT_NEAR(dragged[i][1], added[i][1] + 4.0f * (30.0f + 10.0f * static_cast<float>(i)) / zoom, 1.0f) << "node " << i;
  }
}

}  // namespace
}  // namespace quarrend::app
