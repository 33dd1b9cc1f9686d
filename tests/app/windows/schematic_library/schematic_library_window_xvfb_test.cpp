// The schematics library in the real window under a private X server, every step a pointer or key
// event sent through X: a click on the placement tool's button while it has no schematic opens
// the library to pick; a click on a file's tile selects it and Enter makes it the tool's
// schematic, reusing the placed-schematic entry that already names that file, and closes the
// window; a click on the 3D view then places the object (read back). "schematic_library_xvfb.png" (a folder, three files
// with their format badges, the details panel) is kept beside the test binary to look at.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/map_tools/tools/tools_panel.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "io/import/schematic/load_any.hpp"
#include "io/import/asset_library/asset_library.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

core::Schematic column(const char* block) {
  core::Schematic s;
  s.palette = {block};
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.size = {1, 3, 1};
  s.blocks.assign(3, 0);
  return s;
}

std::shared_ptr<core::TerrainProject> flat_map(uint64_t side, const fs::path& known) {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(side, side).value());
  for (uint64_t c = 0; c < p->cells(); ++c) p->set_height_at(c, 64.0f);
  p->placed_schematics.resize(1);
  p->placed_schematics[0].name = "stone";
  p->placed_schematics[0].source_path = known.string();
  return p;
}

// The library's three files and a 128² map whose one placed-schematic entry names stone.schem,
// set up on the second frame; ready once the 3D view draws the map.
struct LibraryScene {
  test::WindowSession& s;
  fs::path stone{};
  bool adopted = false;
  std::optional<widgets::NamedControl> view{};

  bool ready(int number) {
    QuarrendApp& a = s.app();
    if (number == 2) {
      const fs::path root = *io::asset_library::root();
      fs::create_directories(root / "trees");
      stone = root / "stone.schem";
      EXPECT_TRUE(io::schems::save_schematic_any(column("minecraft:stone"), stone));
      EXPECT_TRUE(io::schems::save_schematic_any(column("minecraft:oak_log"), root / "oak.bp"));
      EXPECT_TRUE(io::schems::save_schematic_any(column("minecraft:gold_block"), root / "gold.litematic"));
      a.adopt_new_project(flat_map(128, stone));
      a.recenter(RecenterView::View3d);
      a.tools.place_schematic.reset();
      adopted = true;
    }
    if (number == 3) test::activate_tab(a, Tab::View3D);
    if (!adopted || number < 8 || a.project->width != 128) return false;
    view = widgets::find_named("view3d");
    return view && test::colours_in(*s.frame, *view) >= 8;
  }
};

TEST(SchematicLibraryXvfb, EnterOnAFilePicksItForPlacingAndAClickPlacesIt) {
  test::WindowSession s;
  const fs::path shot = test::kept_output_dir() / "schematic_library_xvfb.png";
  LibraryScene scene{s};
  std::optional<widgets::NamedControl>& view = scene.view;
  const fs::path& stone = scene.stone;
  bool opened = false, picking = false, selected = false, closed = false;
  std::optional<uint64_t> chosen;
  size_t entries = 0, placed = 0;
  std::optional<uint64_t> placed_schematic;

  const auto ready = [&](int number) { return scene.ready(number); };
  const auto start = [&] {
    // The tool's button on the 3D view's tool palette, named by its tooltip.
    s.click_named(tools_panel::tooltip(s.app(), Tool::PlaceObject));
    s.script.wait(4);
    s.script.then([&] {
      opened = s.app().schematic_library.open;
      picking = s.app().tools.library_for_placing;
      return true;
    });
    s.click_named("stone.schem");
    s.script.wait(6);
    s.script.then([&] {
      const auto& lib = s.app().schematic_library;
      selected = lib.selected && lib.entries[*lib.selected].path == stone;
      test::save_screenshot(*s.frame, shot);
      return true;
    });
    s.steps.chord({XK_Return});
    s.script.wait(4);
    s.script.then([&] {
      closed = !s.app().schematic_library.open;
      chosen = s.app().tools.place_schematic;
      entries = s.app().project->placed_schematics.size();
      return true;
    });
    s.script.then([&] {
      view = widgets::find_named("view3d");
      if (!view) return false;
      test::move_pointer(s.w(), test::centre(*view).x, test::centre(*view).y);
      return true;
    });
    s.script.wait(2);
    s.script.then([&] {
      if (s.app().project_mut() == nullptr) return false;
      test::send_button(s.w(), true, test::centre(*view).x, test::centre(*view).y);
      return true;
    });
    s.script.wait(2);
    s.script.then([&] {
      test::send_button(s.w(), false, test::centre(*view).x, test::centre(*view).y);
      return true;
    });
    s.script.wait(3);
    s.script.then([&] {
      placed = s.app().project->placed_objects.size();
      if (placed > 0) placed_schematic = s.app().project->placed_objects[0].schem_idx;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 2500, ready, start));
  ASSERT_TRUE(s.started) << "the 3D view drew the map";
  EXPECT_TRUE(s.script.done());
  EXPECT_TRUE(opened) << "the tool without a schematic opened the library";
  EXPECT_TRUE(picking) << "opened to pick the tool's schematic";
  EXPECT_TRUE(selected) << "the click selected the tile";
  EXPECT_TRUE(closed) << "Enter closed the window";
  EXPECT_EQ(chosen, 0u) << "the entry that already named the file";
  EXPECT_EQ(entries, 1u) << "no duplicate entry";
  EXPECT_EQ(placed, 1u) << "the click on the view placed one object";
  EXPECT_EQ(placed_schematic, 0u);
}

// Over frames slowed by 150 ms each, as on a loaded machine: a double-click on a file's tile (its
// two clicks reach the window within one frame, and the queue hands them to the widgets over four)
// picks the file for placing and closes the library; the tool's options then name the schematic.
// "library_double_click_xvfb.png", kept beside the test binary, shows the window after it.
TEST(SchematicLibraryXvfb, ADoubleClickOnAFileOverSlowFramesPicksItForPlacing) {
  test::WindowSession s;
  LibraryScene scene{s};
  s.every_frame = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  bool picking = false, closed = false;
  std::optional<uint64_t> chosen;
  Tool tool = Tool::Hand;
  bool named_in_options = false, none_in_options = true;
  const auto start = [&] {
    s.click_named(tools_panel::tooltip(s.app(), Tool::PlaceObject));
    s.script.wait(4);
    s.script.then([&] {
      picking = s.app().tools.library_for_placing;
      return true;
    });
    auto at = std::make_shared<ImVec2>();
    s.script.then([&s, at] {
      const auto c = widgets::find_named("stone.schem");
      if (!c) return false;
      *at = test::centre(*c);
      test::move_pointer(s.w(), at->x, at->y);
      return true;
    });
    s.script.wait(2);
    s.script.then([&s, at] {
      for (int i = 0; i < 2; ++i) {
        test::send_button(s.w(), true, at->x, at->y);
        test::send_button(s.w(), false, at->x, at->y);
      }
      return true;
    });
    s.script.wait(10);
    s.script.then([&] {
      closed = !s.app().schematic_library.open;
      chosen = s.app().tools.place_schematic;
      tool = s.app().tools.tool;
      named_in_options = widgets::find_named("stone").has_value();
      none_in_options = widgets::find_named("No schematic selected").has_value();
      test::save_screenshot(*s.frame, test::kept_output_dir() / "library_double_click_xvfb.png");
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run(test::FirstFrame{.tools_panel = true, .front_tab = std::nullopt}, 2500, [&](int n) { return scene.ready(n); }, start));
  ASSERT_TRUE(s.started) << "the 3D view drew the map";
  EXPECT_TRUE(s.script.done());
  EXPECT_TRUE(picking) << "opened to pick the tool's schematic";
  EXPECT_TRUE(closed) << "the double-click placed the file and closed the window";
  EXPECT_EQ(chosen, 0u) << "the entry that already names the file";
  EXPECT_EQ(tool, Tool::PlaceObject);
  EXPECT_TRUE(named_in_options) << "the tool's options name the schematic";
  EXPECT_FALSE(none_in_options);
}

}  // namespace
}  // namespace quarrend::app
