// The layers library in the real window under a private X server, every step a pointer event
// sent through X: a material saved from the Layers tab's context menu appears in the window the
// menu bar's "Layers Library" opens; a click on its tile loads it for the preview pane, and the
// pane's "Add to project" adds it to the project (read back). "layer_library_xvfb.png" (folders,
// three categories, a material's preview) is kept beside the test binary for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/app_window.hpp"
#include "app/cli/window_main.hpp"
#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "io/project_file/layer_library.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"
#include "support/window_session.hpp"
#include "support/window_steps.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
using test::centre;

constexpr const char* kName = "Test basalt";  // a name no seeded material has

// The library's other content: two folders, a ground cover and a biome.
void fill_library() {
  ASSERT_TRUE(io::layer_library::create_folder("", "Rocks"));
  ASSERT_TRUE(io::layer_library::create_folder("", "Trees"));
  core::GroundCover moss;
  moss.name = "Moss";
  moss.color = {60, 170, 60};
  ASSERT_TRUE(io::layer_library::save_entry_in("", core::ExportedLayer{moss}));
  core::BiomeDef bog;
  bog.name = "Bog";
  bog.color = {90, 80, 40};
  ASSERT_TRUE(io::layer_library::save_entry_in("", core::ExportedLayer{bog}));
}

size_t materials_named(const QuarrendApp& a, const std::string& name) {
  size_t n = 0;
  for (const core::Material& m : a.project->materials) n += m.name == name ? 1 : 0;
  return n;
}

TEST(LayerLibraryXvfb, ASavedMaterialIsPreviewedAndAddedToTheProject) {
  test::WindowSession s;
  const fs::path shot = test::kept_output_dir() / "layer_library_xvfb.png";
  const fs::path menu_shot = test::kept_output_dir() / "layer_library_menu_xvfb.png";
  size_t delete_asked = 0;
  bool prepared = false, saved_file = false, window_open = false, loaded = false, preview_actions = false;
  size_t before_add = 0, after_add = 0;

  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number < 5 || a.project_mut() == nullptr) return false;
    if (!prepared) {
      prepared = true;
      fill_library();
      core::TerrainProject& p = *a.project_mut();
      p.materials.push_back(core::Material::solid(kName, {70, 70, 80}, "minecraft:basalt"));
      p.material_order.push_back(p.materials.size() - 1);
      a.layers_panel.layer_view_grid = false;
      a.layers_panel.layer_cat_shown.fill(false);
      a.layers_panel.layer_cat_shown[1] = true;
    }
    return widgets::find_named(kName) && widgets::find_named(a.locale.get("menu.view_layer_library").view()) &&
           number > 20;
  };
  const auto start = [&] {
    // The row's context menu, by a secondary click, then "Save to library".
    s.script.then([&] {
      const auto c = widgets::find_named(kName);
      if (!c) return false;
      test::move_pointer(s.w(), centre(*c).x, centre(*c).y);
      return true;
    });
    s.script.wait(2);
    s.script.then([&] {
      const auto c = widgets::find_named(kName);
      test::send_button(s.w(), true, centre(*c).x, centre(*c).y, 3);
      return true;
    });
    s.script.wait(2);
    s.script.then([&] {
      const auto c = widgets::find_named(kName);
      test::send_button(s.w(), false, centre(*c).x, centre(*c).y, 3);
      return true;
    });
    s.script.wait(4);
    s.click_named(s.app().locale.get("layer.to_library").str());
    s.script.then([&] {
      saved_file = !io::layer_library::scan_all().empty() &&
                   fs::exists(*io::layer_library::root() / (std::string(kName) + ".quarrendl"));
      // The project's own copy renamed, so adding the library's one is a real add.
      s.app().project_mut()->materials.back().name = "Renamed basalt";
      return true;
    });
    s.click_named(s.app().locale.get("menu.view_layer_library").str());
    s.script.wait(4);
    s.script.then([&] {
      window_open = s.app().layer_library.open;
      return true;
    });
    // The tile: the library window is drawn after the panel, so its tile is the last named.
    s.click_named(kName);
    s.script.wait(6);
    s.script.then([&] {
      const auto& lib = s.app().layer_library;
      loaded = lib.edit && lib.edit->layer.name() == kName;
      preview_actions = widgets::find_named(s.app().locale.get("layer_library.add_to_project").view()).has_value();
      test::save_screenshot(*s.frame, shot);
      before_add = materials_named(s.app(), kName);
      return true;
    });
    s.project_free();
    s.click_named(s.app().locale.get("layer_library.add_to_project").str());
    s.project_free();
    s.script.then([&] {
      after_add = materials_named(s.app(), kName);
      return true;
    });
    // The tile's context menu, by a secondary click: its entries carry icons; Delete asks first.
    s.click_named(kName, 3);
    s.script.wait(4);
    s.script.then([&] {
      test::save_screenshot(*s.frame, menu_shot);
      return true;
    });
    // The menu's Delete, not the preview pane's nor a panel row's: the first one named after the
    // tile (the last control of that name).
    s.steps.click([&] {
      const std::string del = s.app().locale.get("layer_library.delete").str();
      const std::vector<widgets::NamedControl>& all = widgets::named_controls();
      size_t k = all.size();
      while (k > 0 && all[k - 1].label != kName) --k;
      for (; k < all.size(); ++k) {
        if (all[k].label == del) return centre(all[k]);
      }
      return ImVec2(-1, -1);
    });
    s.script.wait(2);
    s.script.then([&] {
      delete_asked = s.app().layer_library.pending_delete.size();
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 3000, ready, start));
  ASSERT_TRUE(s.started) << "the tab showed the material";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_TRUE(saved_file) << "Save to library wrote the file";
  EXPECT_TRUE(window_open) << "the menu bar opened the window";
  EXPECT_TRUE(loaded) << "the tile's click loaded the layer";
  EXPECT_TRUE(preview_actions) << "the preview pane shows its actions";
  EXPECT_EQ(before_add, 0u);
  EXPECT_EQ(after_add, 1u) << "Add to project added the library's material";
  EXPECT_EQ(delete_asked, 1u) << "the context menu's Delete asked to delete the tile's file";
}

}  // namespace
}  // namespace quarrend::app
