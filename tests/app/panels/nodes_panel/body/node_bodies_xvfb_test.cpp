// Node bodies in the real window under a private X server, every step a pointer event sent
// through X: an Altitude slider dragged changes its bound once (one undo step), a Curve point
// dragged moves it, a double-click on a NoiseZone bar adds a threshold. Screenshots of the bodies
// of all 54 kinds at zoom 1 and 2, dark and light ("node_bodies_zoom1_xvfb.png",
// "node_bodies_zoom2_xvfb.png", "node_bodies_light_xvfb.png", "node_bodies_light_zoom2_xvfb.png")
// are kept beside the test binary for a person to look at.
#include <gtest/gtest.h>

#include <optional>

#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "app/panels/nodes_panel/body/node_extras.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

using K = core::NodeKindIndex;

uint32_t add(core::NodeGraph& g, core::NodeKind kind, float x, float y) {
  core::Node n;
  n.kind = std::move(kind);
  return *g.add_node_copy(n, {x, y});
}

const core::Node& node(const QuarrendApp& a, uint32_t id) {
  for (const core::Node& n : a.node_graph.nodes) {
    if (n.id == id) return n;
  }
  throw std::runtime_error("node gone");
}

TEST(NodeBodiesXvfb, SliderCurvePointAndThresholdFollowThePointer) {
  test::WindowSession s;
  std::optional<widgets::NamedControl> scene;
  uint32_t altitude = 0, curve = 0, zone = 0;
  int16_t max_before = 0, max_after = 0;
  size_t undo_before = 0, undo_after = 0;
  std::vector<std::array<float, 2>> points;
  size_t thresholds = 0;
  // Screen point of a point in graph units (zoom 1: drawing units are graph units).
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
      altitude = add(a.node_graph, core::new_node_kind(K::Altitude), 40, 40);
      curve = add(a.node_graph, core::new_node_kind(K::Curve), 300, 40);
      zone = add(a.node_graph, core::new_node_kind(K::NoiseZone), 560, 40);
    }
    scene = widgets::find_named("nodes_scene");
    return number > 12 && scene.has_value() && widgets::find_named("max").has_value();
  };
  const auto start = [&] {
    const widgets::NamedControl slider = *widgets::find_named("max");  // drawing units, zoom 1
    const ImVec2 from = at((slider.min.x + slider.max.x) * 0.5f, (slider.min.y + slider.max.y) * 0.5f);
    s.script.then([&] {
      max_before = node(s.app(), altitude).kind.get<core::kinds::Altitude>()->max;
      undo_before = s.app().nodes_ui.undo.size();
      return true;
    });
    s.steps.drag(from, ImVec2(10, 0), 3);
    s.script.wait(3);
    s.script.then([&] {
      max_after = node(s.app(), altitude).kind.get<core::kinds::Altitude>()->max;
      undo_after = s.app().nodes_ui.undo.size();
      return true;
    });
    // The curve's last point (1, 1) sits at the top-right corner of its area.
    const float top = 30.0f + 6.0f;
    s.steps.drag(at(300 + 10 + 164, 40 + top), ImVec2(-10, 8), 4);
    s.script.then([&] {
      points = node(s.app(), curve).kind.get<core::kinds::Curve>()->points;
      return true;
    });
    // A double-click: each press and release in a frame of its own, well inside ImGui's
    // double-click time.
    auto bar_point = std::make_shared<ImVec2>();
    s.script.then([&, bar_point] {
      const QuarrendApp& a = s.app();
      const core::Node& z = node(a, zone);
      const float y_e =
          nodes_panel::extras_top(nodes_panel::body_rows(z.kind, nodes_panel::math_extra_rows(a.node_graph, z)));
      *bar_point = at(560 + 10 + 0.85f * 164, 40 + y_e + 6 + 15);
      // Frames under the software renderer may take longer than the usual double-click time.
      ImGui::GetIO().MouseDoubleClickTime = 3.0f;
      test::move_pointer(s.w(), bar_point->x, bar_point->y);
      return true;
    });
    s.script.wait(2);
    for (bool press : {true, false, true, false}) {
      s.script.then([&, bar_point, press] {
        test::send_button(s.w(), press, bar_point->x, bar_point->y);
        return true;
      });
    }
    s.script.wait(4);
    s.script.then([&] {
      thresholds = node(s.app(), zone).kind.get<core::kinds::NoiseZone>()->thresholds.size();
      test::save_screenshot(*s.frame, test::kept_output_dir() / "node_bodies_edited_xvfb.png");
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 600, ready, start));
  EXPECT_GT(max_after, max_before);
  EXPECT_EQ(undo_after, undo_before + 1);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_LT(points[1][0], 0.9f);
  EXPECT_LT(points[1][1], 0.95f);
  EXPECT_EQ(thresholds, 2u);
}

TEST(NodeBodiesXvfb, EveryKindsBodyAtZoomOneAndTwoDarkAndLight) {
  test::WindowSession s;
  const auto dir = test::kept_output_dir();
  std::optional<widgets::NamedControl> scene;
  bool shots = false;
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) a.close_splash();
    if (number == 3) {
      test::activate_tab(a, Tab::NodeEditor);
      dock::as_split(a.dock_area.dock->main_tree().nodes[2])->fraction = 0.2f;
      for (size_t i = 0; i < core::kNodeKindCount; ++i) {
        const float x = 20.0f + static_cast<float>(i % 9) * 200.0f, y = 10.0f + static_cast<float>(i / 9) * 320.0f;
        add(a.node_graph, core::new_node_kind(static_cast<K>(i)), x, y);
      }
    }
    scene = widgets::find_named("nodes_scene");
    return number > 12 && scene.has_value();
  };
  const auto start = [&] {
    auto shot = [&](const char* name, float zoom, std::array<float, 2> pan, bool toggle_theme) {
      s.script.then([&s, zoom, pan, toggle_theme] {
        if (toggle_theme) s.app().toggle_theme(*s.app().frame_host);
        s.app().nodes_ui.zoom = zoom;
        s.app().nodes_ui.pan = pan;
        return true;
      });
      s.script.wait(4);
      s.script.then([&s, dir, name] {
        test::save_screenshot(*s.frame, dir / name);
        return true;
      });
    };
    shot("node_bodies_zoom1_xvfb.png", 1.0f, {0, 0}, false);
    shot("node_bodies_zoom1_lower_xvfb.png", 1.0f, {0, -900}, false);
    shot("node_bodies_zoom2_xvfb.png", 2.0f, {0, 0}, false);
    shot("node_bodies_light_xvfb.png", 1.0f, {0, 0}, true);
    shot("node_bodies_light_zoom2_xvfb.png", 2.0f, {-400, -1300}, false);
    s.script.then([&] {
      shots = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 600, ready, start));
  EXPECT_TRUE(shots);
}

}  // namespace
}  // namespace quarrend::app
