// The node-group library in the real window under a private X server, by pointer events sent
// through X: the toolbar's library button opens the popup, a click on a group inserts it, the
// rewiring window lists the material this project lacks and "From library" imports it from the
// layers library. A second session frames three band-selected nodes from the canvas menu, folds
// the frame, drags it with its content, saves it from its menu and inserts it again
// ("node_frame_reinserted_xvfb.png"); the first also keeps a node dragged over a frame that would
// take it ("node_drop_target_xvfb.png"). Screenshots of the popup over nested frames with a collapsed child
// ("node_library_popup_xvfb.png") and of the rewiring window ("node_group_remap_xvfb.png") are
// kept beside the test binary for a person to look at.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/panels/nodes_panel/frames/group_save.hpp"
#include "app/panels/nodes_panel/editing/insert.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "io/project_file/layer_library.hpp"
#include "io/project_file/node_library.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

namespace k = core::kinds;

core::Material material(std::string name) { return core::Material::solid(std::move(name), {90, 90, 90}, "minecraft:stone"); }

// A saved group "Basalt cliffs": a material zone feeding an apply node in a nested frame, both on
// material 200 ("Basalt" where it was saved), which no project here has.
core::NodeGroup basalt_group() {
  core::NodeGroup g;
  g.title = "Basalt cliffs";
  g.color = 2;
  core::Node zone;
  zone.id = 1;
  zone.pos = {20, 40};
  zone.kind = k::MaterialZone{200};
  core::Node apply = zone;
  apply.id = 2;
  apply.pos = {300, 60};
  apply.kind = k::ApplyMaterial{200};
  g.nodes = {zone, apply};
  g.connections = {{1, 0, 2, 0}};
  core::Frame outer;
  outer.id = 5;
  outer.title = "Basalt cliffs";
  outer.size = {560, 300};
  outer.members = {1};
  outer.color = 2;
  core::Frame inner = outer;
  inner.id = 6;
  inner.title = "Apply";
  inner.pos = {280, 30};
  inner.size = {240, 220};
  inner.members = {2};
  inner.parent = 5;
  inner.color = 4;
  g.frames = {outer, inner};
  g.layers = {{core::LayerRef::Material(200), "Basalt"}};
  return g;
}

// Nested frames on the canvas behind the popup: an outer one holding a collapsed child.
void nested_frames(core::NodeGraph& g) {
  const uint32_t a = *nodes_panel::append_node(g, core::new_node_kind(core::NodeKindIndex::Slope), {620, 80});
  const uint32_t b = *nodes_panel::append_node(g, core::new_node_kind(core::NodeKindIndex::Invert), {860, 100});
  const uint32_t outer = *g.add_frame("Outer", {600, 40}, {520, 320}, {a}, {});
  (void)g.add_frame("Folded child", {840, 80}, {240, 200}, {b}, outer);
  g.frames.back().collapsed = true;
}

TEST(NodeLibraryXvfb, ThePopupInsertsAGroupAndFromLibraryImportsItsMaterial) {
  test::WindowSession s;
  const auto dir = test::kept_output_dir();
  bool shots = false, remap_seen = false;
  size_t nodes_before = 0, nodes_after = 0, materials_before = 0, materials_after = 0;
  std::optional<core::LayerRef> rebound;
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) a.close_splash();
    if (number == 3) {
      test::activate_tab(a, Tab::NodeEditor);
      dock::as_split(a.dock_area.dock->main_tree().nodes[2])->fraction = 0.35f;
      nested_frames(a.node_graph);
      EXPECT_TRUE(io::node_library::save_group(basalt_group()).has_value());
      EXPECT_TRUE(io::layer_library::save_entry_in("", core::ExportedLayer{material("Basalt")}).has_value());
    }
    return number > 12 && widgets::find_named("Frame library").has_value() && a.project_mut() != nullptr;
  };
  const auto start = [&] {
    s.script.then([&] {
      QuarrendApp& a = s.app();
      materials_before = a.project->materials.size();
      nodes_before = a.node_graph.nodes.size();
      return true;
    });
    s.click_named("Frame library");
    s.script.then([&] { return widgets::find_named("Basalt cliffs").has_value(); });
    s.script.wait(3);
    s.script.then([&] {
      test::save_screenshot(*s.frame, dir / "node_library_popup_xvfb.png");
      return true;
    });
    s.click_named("Basalt cliffs");
    s.script.then([&] { return s.app().nodes_ui.library.remap.has_value() && widgets::find_named("From library").has_value(); });
    s.script.wait(3);
    s.script.then([&] {
      remap_seen = true;
      test::save_screenshot(*s.frame, dir / "node_group_remap_xvfb.png");
      return true;
    });
    s.project_free();
    s.click_named("From library");
    s.script.then([&] { return !s.app().nodes_ui.library.remap.has_value(); });
    s.script.then([&] {
      QuarrendApp& a = s.app();
      nodes_after = a.node_graph.nodes.size();
      materials_after = a.project->materials.size();
      rebound = nodes_panel::node_layer_ref(a.node_graph.nodes.back());
      return true;
    });
    // The inserted material zone dragged by its header over "Outer": the frame that would take it
    // is lit while the button is held.
    s.steps.click([&] {  // empty canvas: the inserted group is no longer selected, the node moves alone
      const std::optional<widgets::NamedControl> scene = widgets::find_named("nodes_scene");
      return scene ? ImVec2(scene->min.x + 240.0f, scene->max.y - 30.0f) : ImVec2(-1, -1);
    });
    auto grab = std::make_shared<ImVec2>();
    s.script.then([&, grab] {
      const QuarrendApp& a = s.app();
      const core::Node& n = a.node_graph.nodes.at(nodes_before);
      const std::optional<widgets::NamedControl> scene = widgets::find_named("nodes_scene");
      if (!scene) return false;
      *grab = ImVec2(scene->min.x + a.nodes_ui.pan[0] + (n.pos[0] + 100.0f) * a.nodes_ui.zoom,
                     scene->min.y + a.nodes_ui.pan[1] + (n.pos[1] + 12.0f) * a.nodes_ui.zoom);
      test::move_pointer(s.w(), grab->x, grab->y);
      return true;
    });
    s.script.wait(2);
    s.script.then([&, grab] {
      test::send_button(s.w(), true, grab->x, grab->y);
      return true;
    });
    for (int k = 1; k <= 6; ++k) {
      s.script.then([&, grab, k] {
        test::move_pointer(s.w(), grab->x + 100.0f * static_cast<float>(k), grab->y + 18.0f * static_cast<float>(k));
        return true;
      });
    }
    s.script.wait(3);
    s.script.then([&, grab] {
      test::save_screenshot(*s.frame, dir / "node_drop_target_xvfb.png");
      test::send_button(s.w(), false, grab->x + 600.0f, grab->y + 108.0f);
      return true;
    });
    s.script.wait(3);
    s.script.then([&] {
      shots = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 900, ready, start));
  EXPECT_TRUE(shots);
  EXPECT_TRUE(remap_seen);
  EXPECT_EQ(nodes_after, nodes_before + 2);
  EXPECT_EQ(materials_after, materials_before + 1);
  EXPECT_EQ(rebound, core::LayerRef::Material(static_cast<uint8_t>(materials_before)));
}

// Pointer steps whose points are read when the step starts (the frame exists only by then).
void drag_from(test::WindowSession& s, std::function<ImVec2()> from, ImVec2 step, int moves) {
  auto p = std::make_shared<ImVec2>();
  auto w = [&s] { return s.w(); };
  s.script.then([=] {
    *p = from();
    test::move_pointer(w(), p->x, p->y);
    return true;
  });
  s.script.wait(2);
  s.script.then([=] {
    test::send_button(w(), true, p->x, p->y);
    return true;
  });
  for (int k = 1; k <= moves; ++k) {
    s.script.then([=] {
      test::move_pointer(w(), p->x + step.x * static_cast<float>(k), p->y + step.y * static_cast<float>(k));
      return true;
    });
  }
  s.script.then([=] {
    test::send_button(w(), false, p->x + step.x * static_cast<float>(moves), p->y + step.y * static_cast<float>(moves));
    return true;
  });
  s.script.wait(3);
}

TEST(NodeLibraryXvfb, ThreeBandSelectedNodesAreFramedFoldedDraggedSavedAndInsertedAgain) {
  test::WindowSession s;
  std::optional<widgets::NamedControl> scene;
  std::array<float, 2> frame_before{}, frame_after{}, node_before{}, node_after{};
  bool collapsed = false, done = false;
  size_t frames = 0, nodes = 0, groups = 0, group_nodes = 0;
  auto screen = [&](float x, float y) {
    const QuarrendApp& a = s.app();
    const float z = a.nodes_ui.zoom;
    return ImVec2(scene->min.x + a.nodes_ui.pan[0] + x * z, scene->min.y + a.nodes_ui.pan[1] + y * z);
  };
  auto frame_point = [&](float dx, float dy) {
    const core::Frame& f = s.app().node_graph.frames.at(0);
    return screen(f.pos[0] + dx, f.pos[1] + dy);
  };
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) a.close_splash();
    if (number == 3) {
      test::activate_tab(a, Tab::NodeEditor);
      dock::as_split(a.dock_area.dock->main_tree().nodes[2])->fraction = 0.35f;
      for (float x : {60.0f, 300.0f, 540.0f}) {
        (void)nodes_panel::append_node(a.node_graph, core::new_node_kind(core::NodeKindIndex::Invert), {x, 80});
      }
    }
    scene = widgets::find_named("nodes_scene");
    return number > 12 && scene.has_value();
  };
  const auto start = [&] {
    s.steps.drag(screen(30, 60), ImVec2(190, 50), 4);  // the band, from empty canvas
    s.steps.click([&] { return screen(900, 300); }, 3);
    s.click_named("Frame selection");
    s.script.then([&] {
      const QuarrendApp& a = s.app();
      if (a.node_graph.frames.size() != 1) return false;
      frame_before = a.node_graph.frames[0].pos;
      node_before = a.node_graph.nodes[0].pos;
      return true;
    });
    s.steps.click([&] { return frame_point(13, 13); });  // the fold button
    s.script.then([&] { return s.app().node_graph.frames.at(0).collapsed; });
    drag_from(s, [&] { return frame_point(40, 13); }, ImVec2(15, 30), 4);
    s.steps.click([&] { return frame_point(40, 13); }, 3);
    s.click_named("Save to library");
    s.script.then([&] { return io::node_library::scan_groups().size() == 1; });
    s.click_named("Frame library");
    s.script.then([&] { return widgets::find_named("Group").has_value(); });
    s.click_named("Group");
    s.script.then([&] { return s.app().node_graph.frames.size() == 2; });
    s.script.wait(3);
    s.script.then([&] {
      test::save_screenshot(*s.frame, test::kept_output_dir() / "node_frame_reinserted_xvfb.png");
      const QuarrendApp& a = s.app();
      frame_after = a.node_graph.frames[0].pos;
      node_after = a.node_graph.nodes[0].pos;
      collapsed = a.node_graph.frames[0].collapsed;
      frames = a.node_graph.frames.size();
      nodes = a.node_graph.nodes.size();
      const std::vector<io::node_library::GroupEntry> entries = io::node_library::scan_groups();
      groups = entries.size();
      group_nodes = entries.empty() ? 0 : entries[0].group.nodes.size();
      done = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 1200, ready, start));
  ASSERT_TRUE(done);
  EXPECT_TRUE(collapsed);
  EXPECT_NEAR(frame_after[0] - frame_before[0], 60.0f, 1.0f);
  EXPECT_NEAR(frame_after[1] - frame_before[1], 120.0f, 1.0f);
  EXPECT_NEAR(node_after[0] - node_before[0], 60.0f, 1.0f);  // the content travels with it
  EXPECT_NEAR(node_after[1] - node_before[1], 120.0f, 1.0f);
  EXPECT_EQ(groups, 1u);
  EXPECT_EQ(group_nodes, 3u);
  EXPECT_EQ(frames, 2u);
  EXPECT_EQ(nodes, 6u);
}

}  // namespace
}  // namespace quarrend::app
