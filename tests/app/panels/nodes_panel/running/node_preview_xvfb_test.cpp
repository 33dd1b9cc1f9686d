// The graph run from the real window under a private X server: Altitude wired into ApplyMaterial
// with Live preview on shows the sink overlay in the 2D view and the preview project in the
// views after the quiet time; switched off, neither. "Apply to map" clicked bakes the project and
// Ctrl+Z away from the canvas undoes it. Screenshots "node_preview_on_xvfb.png" and
// "node_preview_off_xvfb.png" (the 3D view) and "node_preview_on_2d_xvfb.png" and
// "node_preview_off_2d_xvfb.png" (the 2D view) are kept beside the test binary.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <optional>

#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

TEST(NodePreviewXvfb, LivePreviewShowsTheSinksAndApplyBakesWithUndo) {
  test::WindowSession s;
  const auto dir = test::kept_output_dir();
  uint32_t sink = 0, preview = 0, noise = 0;
  bool strips = false;
  bool overlay_on = false, project_on = false, overlay_off = true, project_off = true;
  bool baked = false, disabled_after_bake = false, undone = false, enabled_after_undo = false;
  uint8_t baked_surface = 0, undone_surface = 0;
  uint64_t cell = 0;
  uint8_t target = 1;
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 2) a.close_splash();
    if (number == 3) {
      test::activate_tab(a, Tab::NodeEditor);
      dock::as_split(a.dock_area.dock->main_tree().nodes[2])->fraction = 0.5f;
      core::NodeGraph& g = a.node_graph;
      cell = a.project->width / 2 + a.project->width * (a.project->depth / 2);
      // A material the cell does not have yet, so that the bake and its undo both show.
      target = static_cast<uint8_t>((a.project->surface_at(cell) + 1) % std::max<size_t>(a.project->materials.size(), 2));
      core::Node n;
      n.kind = core::kinds::Altitude{-32768, 32767};  // every height
      const uint32_t alt = g.add_node_copy(n, {40, 40}).value();
      n.kind = core::kinds::ApplyMaterial{target};
      sink = g.add_node_copy(n, {320, 40}).value();
      (void)g.connect(alt, 0, sink, 0);
      // Two strips to look at: the field's thumbnail under a Preview, a noise picture.
      n.kind = core::kinds::Preview{};
      preview = g.add_node_copy(n, {320, 200}).value();
      (void)g.connect(alt, 0, preview, 0);
      n.kind = core::kinds::NoiseField{core::NoiseType::Simplex, 0.05f, 3, 0.0f, 7};
      noise = g.add_node_copy(n, {40, 200}).value();
      a.live_preview = true;
      a.node_inputs_changed = true;
    }
    return number > 12 && widgets::find_named(a.locale.get("nodes.apply").str()).has_value();
  };
  const auto start = [&] {
    s.script.then([&] { return s.app().map2d.node_preview_texture.has_value() && s.app().preview_project != nullptr; });
    s.script.wait(4);
    s.script.then([&] {
      overlay_on = s.app().map2d.node_preview_texture.has_value();
      project_on = s.app().preview_project != nullptr;
      strips = s.app().nodes_ui.preview_textures.contains(preview) && s.app().nodes_ui.field_stats.contains(preview) &&
               s.app().nodes_ui.noise_previews.contains(noise);
      test::save_screenshot(*s.frame, dir / "node_preview_on_xvfb.png");
      test::activate_tab(s.app(), Tab::View2D);  // the sink overlay is the 2D view's
      return true;
    });
    s.script.wait(6);
    s.script.then([&] {
      test::save_screenshot(*s.frame, dir / "node_preview_on_2d_xvfb.png");
      return true;
    });
    s.click_named(s.app().locale.get("nodes.preview").str());
    s.script.then([&] { return !s.app().map2d.node_preview_texture.has_value() && !s.app().preview_project; });
    s.script.wait(4);
    s.script.then([&] {
      overlay_off = s.app().map2d.node_preview_texture.has_value();
      project_off = s.app().preview_project != nullptr;
      test::save_screenshot(*s.frame, dir / "node_preview_off_2d_xvfb.png");
      test::activate_tab(s.app(), Tab::View3D);
      return true;
    });
    s.script.wait(6);
    s.script.then([&] {
      test::save_screenshot(*s.frame, dir / "node_preview_off_xvfb.png");
      return true;
    });
    s.click_named(s.app().locale.get("nodes.apply").str());
    s.script.then([&] { return !s.app().jobs.bake.has_value() && s.app().undo.undo_count() == 1; });
    s.script.then([&] {
      baked = true;
      baked_surface = s.app().project->surface_at(cell);
      for (const core::Node& n : s.app().node_graph.nodes) {
        if (n.id == sink) disabled_after_bake = n.disabled;
      }
      // Ctrl+Z away from the canvas undoes the terrain.
      test::move_pointer(s.w(), 300.0f, 4.0f);
      return true;
    });
    s.script.wait(3);
    s.project_free();
    s.steps.ctrl_z_while([&] { return s.app().undo.undo_count() == 1; }, 3);
    s.script.then([&] {
      undone = s.app().undo.undo_count() == 0;
      undone_surface = s.app().project->surface_at(cell);
      for (const core::Node& n : s.app().node_graph.nodes) {
        if (n.id == sink) enabled_after_undo = !n.disabled;
      }
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 900, ready, start));
  EXPECT_TRUE(overlay_on);
  EXPECT_TRUE(project_on);
  EXPECT_TRUE(strips);
  EXPECT_FALSE(overlay_off);
  EXPECT_FALSE(project_off);
  ASSERT_TRUE(baked);
  EXPECT_EQ(baked_surface, target);
  EXPECT_TRUE(disabled_after_bake);
  EXPECT_TRUE(undone);
  EXPECT_NE(undone_surface, target);
  EXPECT_TRUE(enabled_after_undo);
}

}  // namespace
}  // namespace quarrend::app
