// The Layers tab in the real window under a private X server, every step a pointer or key event
// sent through X:
// - a click on a ground cover's row makes it the active layer with Paint current, and a stroke
//   across the 2D view then paints that cover (read back from the project's stacks);
// - "+ Add material" adds a material, a drag moves its row to the top of the section, and its
//   delete icon with the question confirmed by Enter deletes it again.
// Screenshots kept beside the test binary for a person to look at: "layers_tab_list_xvfb.png" and
// "layers_tab_grid_xvfb.png" (layers of every kind, a material's context menu open in the list).
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/app_window.hpp"
#include "app/cli/window_main.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_session.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

using test::centre;
using test::on_row;

// A point on a list row's background, left of its name (on the swatch).
ImVec2 grip(const widgets::NamedControl& name) { return ImVec2(name.min.x - 10.0f, (name.min.y + name.max.y) * 0.5f); }

using Session = test::WindowSession;

core::GroundCover grass() {
  core::GroundCover c;
  c.name = "Test moss";  // a name no seeded cover has
  c.color = {60, 170, 60};
  c.blocks.push_back({"minecraft:short_grass", 1.0f, {}});
  return c;
}

TEST(LayersTabXvfb, ClickingAGroundCoverPicksPaintAndAStrokePaintsIt) {
  Session s;
  std::optional<widgets::NamedControl> view2d;
  ActiveLayer picked;
  Tool tool = Tool::Hand;
  size_t painted = 0;
  bool added = false;
  uint8_t cover_id = 0;  // the added cover's id: one past the seeded ones

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 3) test::activate_tab(a, Tab::View2D);
    if (number < 5 || a.project_mut() == nullptr) return false;
    if (!added) {
      added = true;
      a.project_mut()->ground_covers.push_back(grass());
      cover_id = static_cast<uint8_t>(a.project->ground_covers.size());
      a.layers_panel.layer_view_grid = false;
      // Only the ground covers: the new row within reach of the tab's height.
      a.layers_panel.layer_cat_shown.fill(false);
      a.layers_panel.layer_cat_shown[2] = true;
    }
    view2d = widgets::find_named("view2d");
    return view2d && widgets::find_named("Test moss") && number > 20;
  };
  const auto start = [&] {
    s.click_named("Test moss");
    s.script.then([&] {
      picked = s.app().tools.active_layer;
      tool = s.app().tools.tool;
      return true;
    });
    s.project_free();
    const ImVec2 from(view2d->min.x + (view2d->max.x - view2d->min.x) * 0.4f,
                      view2d->min.y + (view2d->max.y - view2d->min.y) * 0.5f);
    s.steps.drag(from, ImVec2(8.0f, 0.0f), 10);
    s.project_free();
    s.script.then([&] {
      const core::TerrainProject& p = *s.app().project;
      for (uint32_t c = 0; c < p.cells(); ++c) {
        for (const core::LayerInst& inst : p.stack_at(core::LayerKind::GroundCover, c)) {
          if (inst.id == cover_id) ++painted;
        }
      }
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 2500, ready, start));
  ASSERT_TRUE(s.started) << "the tab showed the cover";
  ASSERT_GT(cover_id, 0u);
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_EQ(picked, ActiveLayer(active::Stack{core::LayerKind::GroundCover, cover_id}));
  EXPECT_EQ(tool, Tool::Paint);
  EXPECT_GT(painted, 0u) << "the stroke painted the cover";
}

TEST(LayersTabXvfb, AddedMaterialIsDraggedToTheTopAndDeletedThroughItsIcon) {
  Session s;
  size_t count_before = 0, count_added = 0, count_after = 0;
  std::string name;
  std::vector<uint64_t> order_after_drag;
  std::optional<std::vector<ActiveLayer>> asked;
  bool trimmed = false;

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number < 5 || a.project_mut() == nullptr) return false;
    if (!trimmed) {
      // Three materials and only their section: every row within reach of the tab's height. The
      // flat map is all material 0.
      trimmed = true;
      core::TerrainProject& p = *a.project_mut();
      p.materials.resize(3);
      p.material_order = {0, 1, 2};
      a.layers_panel.layer_view_grid = false;
      a.layers_panel.layer_cat_shown.fill(false);
      a.layers_panel.layer_cat_shown[1] = true;
    }
    return widgets::find_named(a.locale.get("layer.add_material").view()) && number > 20;
  };
  const auto start = [&] {
    count_before = s.app().project->materials.size();
    s.click_named(s.app().locale.get("layer.add_material").str());
    s.project_free();
    s.script.then([&] {
      count_added = s.app().project->materials.size();
      name = s.app().project->materials.back().name;
      // The new material's editor opened; this test is about the tab.
      s.app().dialogs.layer_editors.material_editor.reset();
      return true;
    });
    s.script.wait(3);
    s.script.then([&] {
      const auto from = widgets::find_named(name);
      const auto to = widgets::find_named(s.app().project->materials.front().name);
      if (!from || !to) return false;
      const ImVec2 a = grip(*from), b = grip(*to);
      s.steps.drag(a, ImVec2((b.x - a.x) / 8.0f, (b.y - a.y) / 8.0f), 8);
      s.project_free();
      s.script.then([&] {
        order_after_drag = s.app().project->material_order;
        return true;
      });
      s.steps.click([&] {
        const auto del = on_row(s.app().locale.get("layer.delete").view(), name);
        return del ? centre(*del) : ImVec2(-1, -1);
      });
      s.script.then([&] {
        asked = s.app().dialogs.pending_layer_delete;
        return true;
      });
      s.steps.chord({XK_Return});
      s.project_free();
      s.script.then([&] {
        count_after = s.app().project->materials.size();
        s.close();
        return true;
      });
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 2500, ready, start));
  ASSERT_TRUE(s.started);
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  ASSERT_EQ(count_added, count_before + 1) << "the add button added one material";
  ASSERT_FALSE(order_after_drag.empty());
  EXPECT_EQ(order_after_drag.front(), count_before) << "the new material was dragged to the top";
  EXPECT_EQ(asked, (std::vector<ActiveLayer>{active::Material{count_before}}));
  EXPECT_EQ(count_after, count_before) << "the question confirmed, the material is gone";
}

TEST(LayersTabXvfb, ScreenshotsOfBothViewsWithAContextMenuOpen) {
  Session s;
  const auto list_shot = test::kept_output_dir() / "layers_tab_list_xvfb.png";
  const auto grid_shot = test::kept_output_dir() / "layers_tab_grid_xvfb.png";
  bool list_taken = false, grid_taken = false, menu_open = false;
  bool filled = false;

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number < 5 || a.project_mut() == nullptr) return false;
    if (!filled) {
      filled = true;
      core::TerrainProject& p = *a.project_mut();
      p.ground_covers.push_back(grass());
      core::ObjectLayer trees;
      trees.name = "Oak trees";
      trees.color = {30, 110, 40};
      trees.schematics.push_back({"oak", "trees/oak.schem", 1.0f, {}, nullptr});
      trees.schematics.push_back({"birch", "trees/birch.schem", 1.0f, {}, nullptr});
      p.object_layers.push_back(trees);
      p.resource_layers.push_back(core::ResourceLayer::make("Iron veins", {200, 180, 160}, "minecraft:iron_ore"));
      p.feature_layers.push_back(core::FeatureLayer::make("Caves", {90, 60, 120}, 7));
      core::CombinedLayer forest;
      forest.name = "Forest";
      forest.color = {20, 90, 30};
      p.combined_layers.push_back(forest);
      p.biome_defs.push_back({"Desert", "minecraft:desert", {230, 210, 140}});
      a.layers_panel.layer_view_grid = false;
    }
    // Rows scrolled out of the tab are not drawn: the first material's row stands for the list.
    return widgets::find_named(a.project->materials.front().name) && number > 30;
  };
  const auto start = [&] {
    const std::string first = s.app().project->materials.front().name;
    s.steps.click([first] {
      const auto c = widgets::find_named(first);
      return c ? centre(*c) : ImVec2(-1, -1);
    });
    // Right button: the same steps with a secondary press.
    s.script.then([&, first] {
      const auto c = widgets::find_named(first);
      if (!c) return false;
      test::send_button(s.w(), true, centre(*c).x, centre(*c).y, 3);
      return true;
    });
    s.script.wait(2);
    s.script.then([&, first] {
      const auto c = widgets::find_named(first);
      test::send_button(s.w(), false, centre(*c).x, centre(*c).y, 3);
      return true;
    });
    s.script.wait(4);
    s.script.then([&] {
      menu_open = widgets::find_named(s.app().locale.get("layer.duplicate").view()).has_value();
      test::save_screenshot(*s.frame, list_shot);
      list_taken = true;
      return true;
    });
    s.steps.chord({XK_Escape});
    s.script.then([&] {
      s.app().layers_panel.layer_view_grid = true;
      return true;
    });
    s.script.wait(4);
    s.script.then([&] {
      test::save_screenshot(*s.frame, grid_shot);
      grid_taken = true;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 2000, ready, start));
  ASSERT_TRUE(s.started);
  EXPECT_TRUE(s.script.done());
  EXPECT_TRUE(menu_open) << "the right click opened the material's menu";
  EXPECT_TRUE(list_taken);
  EXPECT_TRUE(grid_taken);
}

}  // namespace
}  // namespace quarrend::app
