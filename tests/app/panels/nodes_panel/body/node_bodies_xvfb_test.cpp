// Node bodies in the real window under a private X server, every step a pointer event sent
// through X: an Altitude slider dragged changes its bound once (one undo step), a Curve point
// dragged moves it, a double-click on a NoiseZone bar adds a threshold. Screenshots of the bodies
// of all 54 kinds at zoom 1 and 2, dark and light ("node_bodies_zoom1_xvfb.png",
// "node_bodies_zoom2_xvfb.png", "node_bodies_light_xvfb.png", "node_bodies_light_zoom2_xvfb.png")
// are kept beside the test binary for a person to look at. A Script node in the German
// interface: its run started and paused by pointer clicks, the pass counter's buttons then all
// drawn whole inside the node ("Einzelschritt" and "Stoppen" on a line of their own), and a port's
// tooltip beside the pointer ("script_node_de_xvfb.png", "port_tooltip_xvfb.png").
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "app/kit/startup/bundled_files.hpp"
#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "app/panels/nodes_panel/body/node_extras.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "core/platform/app_dirs.hpp"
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

TEST(ScriptNodeXvfb, TheGermanCountersButtonsShowWholeAndATooltipStandsAtThePointer) {
  test::WindowSession s;
  std::optional<widgets::NamedControl> scene;
  uint32_t script = 0, split = 0;
  std::vector<std::optional<widgets::NamedControl>> buttons;
  std::optional<ImVec2> tip_at, pointer;
  std::optional<float> right;  // the right edge of the Script node at its smallest width, on the screen
  // The node body's control of that name, its rectangle taken from the canvas's drawing units
  // (where the body records it) to the screen; none while it is not inside the scene.
  const auto in_scene = [&](std::string_view label) -> std::optional<widgets::NamedControl> {
    if (!scene) return std::nullopt;
    const QuarrendApp& a = s.app();
    const float z = a.nodes_ui.zoom;
    const auto screen = [&](ImVec2 d) {
      return ImVec2(scene->min.x + a.nodes_ui.pan[0] + d.x * z, scene->min.y + a.nodes_ui.pan[1] + d.y * z);
    };
    for (widgets::NamedControl c : widgets::named_controls()) {
      if (c.label != label) continue;
      c.min = screen(c.min);
      c.max = screen(c.max);
      const ImVec2 m((c.min.x + c.max.x) * 0.5f, (c.min.y + c.max.y) * 0.5f);
      if (m.x >= scene->min.x && m.x <= scene->max.x && m.y >= scene->min.y && m.y <= scene->max.y) return c;
    }
    return std::nullopt;
  };
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) a.close_splash();
    if (number == 3) {
      (void)a.choose_language("de");
      // Conway, iterative, is an example the data folder does not install: put it there.
      const auto& conway = startup::EXAMPLE_SCRIPTS[4];
      EXPECT_EQ(conway.name, "conway.rhai");
      const std::filesystem::path folder = *core::app_dirs::app_data_dir() / "scripts";
      std::filesystem::create_directories(folder);
      test::write_file(folder / "conway.rhai", std::string(conway.text));
      a.reload_scripts();
      test::activate_tab(a, Tab::NodeEditor);
      dock::as_split(a.dock_area.dock->main_tree().nodes[2])->fraction = 0.35f;
      core::NodeKind k = core::new_node_kind(K::Script);
      auto& params = std::get<core::kinds::Script>(k.params);
      params.file = "conway.rhai";
      params.name = "Conway";
      params.iterations = 50;
      script = add(a.node_graph, std::move(k), 40, 20);
      split = add(a.node_graph, core::new_node_kind(K::SplitRGB), 300, 20);
    }
    scene = widgets::find_named("nodes_scene");
    return number > 12 && scene.has_value() && in_scene("Ausführen").has_value();
  };
  // Clicks the control of that name inside the node editor (the scripts tab has a "Ausführen" too).
  const auto click_in_scene = [&](std::string label) {
    s.steps.click([&, label] {
      const auto c = in_scene(label);
      return c ? ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f) : ImVec2(-1, -1);
    });
  };
  const auto start = [&] {
    s.project_free();
    click_in_scene("Ausführen");
    s.script.then([&] { return in_scene("Pausieren").has_value(); });
    click_in_scene("Pausieren");
    s.script.then([&] { return in_scene("Fortsetzen").has_value(); });
    s.script.wait(4);
    s.script.then([&] {
      for (const char* label : {"Fortsetzen", "Einzelschritt", "Stoppen"}) buttons.push_back(in_scene(label));
      const QuarrendApp& a = s.app();
      const core::Node* n = a.node_graph.node(script);
      if (n) right = scene->min.x + a.nodes_ui.pan[0] + (n->pos[0] + nodes_panel::kMinNodeWidth) * a.nodes_ui.zoom;
      test::save_screenshot(*s.frame, test::kept_output_dir() / "script_node_de_xvfb.png");
      return true;
    });
    // The pointer on Split RGB's lowest output: its tooltip names the port beside the pointer.
    s.script.then([&] {
      const QuarrendApp& a = s.app();
      const core::Node* n = a.node_graph.node(split);
      const nodes_panel::Vec2 size = nodes_panel::node_size(n->kind, 0, std::nullopt, std::nullopt);
      const float z = a.nodes_ui.zoom;
      const nodes_panel::Vec2 p = nodes_panel::output_pos(2, n->kind, n->pos[0], n->pos[1], size[0], size[1], 1.0f);
      pointer = ImVec2(scene->min.x + a.nodes_ui.pan[0] + p[0] * z, scene->min.y + a.nodes_ui.pan[1] + p[1] * z);
      test::move_pointer(s.w(), pointer->x, pointer->y);
      return true;
    });
    s.script.wait(4);
    s.script.then([&] {
      for (const ImGuiWindow* w : GImGui->Windows) {
        if (w->Active && std::string_view(w->Name).starts_with("##Tooltip")) tip_at = w->Pos;
      }
      test::save_screenshot(*s.frame, test::kept_output_dir() / "port_tooltip_xvfb.png");
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 900, ready, start));
  ASSERT_EQ(buttons.size(), 3u) << "the run did not pause";
  ASSERT_TRUE(right) << "the Script node is gone";
  for (const auto& b : buttons) {
    ASSERT_TRUE(b);
    EXPECT_LE(b->max.x, *right) << b->label << " passes the node's right edge";
  }
  ASSERT_TRUE(tip_at && pointer);
  EXPECT_LT(std::fabs(tip_at->x - pointer->x), 40.0f);
  EXPECT_LT(std::fabs(tip_at->y - pointer->y), 40.0f);
}

}  // namespace
}  // namespace quarrend::app
