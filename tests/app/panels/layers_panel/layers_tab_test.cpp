#include "app/panels/layers_panel/tab/layers_tab.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <utility>

#include "app/panels/layers_panel/tab/layer_menus.hpp"
#include "app/panels/layers_panel/tab/sections.hpp"
#include "app/panels/layers_panel/tab/tile_grid.hpp"
#include "app/map_tools/tools/tool_and_layer.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/small_map.hpp"

namespace quarrend::app::layers_panel {
namespace {

using core::LayerKind;

core::Material material(std::string name, std::string block = "minecraft:stone") {
  return core::Material::solid(std::move(name), {90, 90, 90}, std::move(block));
}
core::GroundCover cover(std::string name, size_t blocks = 1) {
  core::GroundCover c;
  c.name = std::move(name);
  c.color = {40, 160, 40};
  for (size_t i = 0; i < blocks; ++i) c.blocks.push_back({"minecraft:grass_" + std::to_string(i), 1.0f, {}});
  return c;
}
core::BiomeDef biome(std::string name) { return {std::move(name), "minecraft:plains", {120, 200, 80}}; }
core::ObjectLayer object_layer(std::string name, std::string path = "trees/oak.schem") {
  core::ObjectLayer o;
  o.name = std::move(name);
  o.color = {30, 100, 30};
  o.schematics.push_back({"oak", std::move(path), 1.0f, {}, nullptr});
  return o;
}

std::vector<uint64_t> identity(size_t n) {
  std::vector<uint64_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

// A 16 × 16 cell of one colour.
render::block_textures::Cell cell_of(uint8_t r, uint8_t g, uint8_t b) {
  render::block_textures::Cell c(render::block_textures::kCellBytes);
  for (size_t i = 0; i < c.size(); i += 4) {
    c[i] = r;
    c[i + 1] = g;
    c[i + 2] = b;
    c[i + 3] = 255;
  }
  return c;
}

// The tab drawn headless in a window of its own; controls are found and clicked by their names.
struct TabFixture {
  test::HeadlessGui gui;
  AppContext ctx;
  LayersPanelState panel;
  ToolAndLayer tools;
  LayerEditors editors;
  std::optional<std::vector<ActiveLayer>> pending_delete;
  std::optional<LayerClearRequest> pending_clear;
  std::optional<std::vector<ActiveLayer>> layer_export;
  LayersTab tab{ctx, panel, tools, editors, pending_delete, pending_clear, layer_export};
  std::map<std::string, int> cells_asked;
  std::map<std::string, render::block_textures::Cell> known_blocks;

  TabFixture() {
    ctx.project = test::flat_project(8, 8, 64.0f);
    ctx.locale = core::localization::Locale::from_lang("en");
    ctx.services = std::make_shared<test::FakeServices>();
    panel.layer_cat_shown.fill(true);
    panel.layer_view_grid = false;
    tab.textures = &gui.textures();
    tab.sources.block_cell = [this](std::string_view block) -> std::optional<render::block_textures::Cell> {
      ++cells_asked[std::string(block)];
      auto it = known_blocks.find(std::string(block));
      if (it == known_blocks.end()) return std::nullopt;
      return it->second;
    };
  }
  core::TerrainProject& project() { return *ctx.project; }
  void set_materials(std::vector<core::Material> m) {
    project().material_order = identity(m.size());
    project().materials = std::move(m);
  }
  void set_biomes(std::vector<core::BiomeDef> b) {
    project().biome_order = identity(b.size());
    project().biome_defs = std::move(b);
  }
  void set_covers(std::vector<core::GroundCover> c) {
    project().cover_order = identity(c.size());
    project().ground_covers = std::move(c);
  }
  void frame() {
    gui.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(420, 780));  // inside the 1280 × 800 display
    ImGui::Begin("tab");
    draw_layers_panel(tab);
    ImGui::End();
    gui.end_frame();
  }
  // A few frames for the layout to settle (the list's scroll bar comes a frame after its content).
  void settle() {
    for (int i = 0; i < 3; ++i) frame();
  }
  static std::vector<widgets::NamedControl> all(std::string_view label) {
    std::vector<widgets::NamedControl> out;
    for (const widgets::NamedControl& c : widgets::named_controls()) {
      if (c.label == label) out.push_back(c);
    }
    return out;
  }
  bool shown(std::string_view label) {
    frame();
    return widgets::find_named(label).has_value();
  }
  static ImVec2 centre(const widgets::NamedControl& c) { return {(c.min.x + c.max.x) * 0.5f, (c.min.y + c.max.y) * 0.5f}; }
  // The control named `label` lying on the same row as the control named `row`.
  static std::optional<widgets::NamedControl> on_row(std::string_view label, const widgets::NamedControl& row) {
    const float y = centre(row).y;
    for (const widgets::NamedControl& c : all(label)) {
      if (c.min.y <= y && y <= c.max.y) return c;
    }
    return std::nullopt;
  }
  void press(ImVec2 at, int button) {
    gui.io().MousePos = at;
    frame();
    gui.io().MouseDown[button] = true;
    frame();
    gui.io().MouseDown[button] = false;
    frame();
  }
  bool click(std::string_view label, int button = 0) {
    settle();
    const std::optional<widgets::NamedControl> c = widgets::find_named(label);
    if (!c) return false;
    press(centre(*c), button);
    return true;
  }
  bool double_click(std::string_view label) {
    settle();
    const std::optional<widgets::NamedControl> c = widgets::find_named(label);
    if (!c) return false;
    gui.io().MousePos = centre(*c);
    frame();
    for (int i = 0; i < 2; ++i) {
      gui.io().MouseDown[0] = true;
      frame();
      gui.io().MouseDown[0] = false;
      frame();
    }
    return true;
  }
  // Presses at `from`, moves to `to` in steps and releases there.
  void drag(ImVec2 from, ImVec2 to) {
    gui.io().MousePos = from;
    frame();
    gui.io().MouseDown[0] = true;
    frame();
    for (int k = 1; k <= 6; ++k) {
      const float f = static_cast<float>(k) / 6.0f;
      gui.io().MousePos = ImVec2(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f);
      frame();
    }
    gui.io().MouseDown[0] = false;
    frame();
    frame();
  }
  // Opens a row's context menu, remembering what was named before it opened.
  std::vector<widgets::NamedControl> before_menu;
  bool open_menu(std::string_view row) {
    settle();
    before_menu = widgets::named_controls();
    if (!click(row, 1)) return false;
    frame();
    return true;
  }
  // An entry of the open menu: a control of that name that was not there before it opened.
  std::optional<widgets::NamedControl> menu_entry(std::string_view label) const {
    for (const widgets::NamedControl& c : widgets::named_controls()) {
      if (c.label != label) continue;
      const bool old = std::any_of(before_menu.begin(), before_menu.end(), [&](const widgets::NamedControl& b) {
        return b.label == c.label && b.min.x == c.min.x && b.min.y == c.min.y;
      });
      if (!old) return c;
    }
    return std::nullopt;
  }
  bool click_menu(std::string_view row, std::string_view label) {
    if (!open_menu(row)) return false;
    const std::optional<widgets::NamedControl> c = menu_entry(label);
    if (!c) return false;
    press(centre(*c), 0);
    return true;
  }
  // A point on a row's background, left of its name (on the swatch).
  static ImVec2 row_grip(const widgets::NamedControl& name) { return {name.min.x - 12.0f, centre(name).y}; }
};

// ---- filter and views ---------------------------------------------------------------------------

TEST(LayersTab, CapitalFilterFindsNamesInEverySectionAndBothViews) {
  TabFixture f;
  f.set_materials({material("Default"), material("Oak planks"), material("Sand")});
  f.set_covers({cover("oak leaves"), cover("Moss")});
  f.project().object_layers = {object_layer("Big Oak"), object_layer("Birch")};
  f.project().object_order = {0, 1};
  f.project().resource_layers = {core::ResourceLayer::make("Oakium ore", {1, 2, 3}, "minecraft:iron_ore")};
  f.project().resource_order = {0};
  f.set_biomes({biome("Plains"), biome("ÉCOLE oaks"), biome("Desert")});
  f.panel.layer_filter = "OAK";
  const std::vector<std::string> kept = {"Oak planks", "oak leaves", "Big Oak", "Oakium ore", "ÉCOLE oaks"};
  const std::vector<std::string> gone = {"Default", "Sand", "Moss", "Birch", "Plains", "Desert", "Water", "Lava"};
  for (const bool grid : {false, true}) {
    f.panel.layer_view_grid = grid;
    f.frame();
    for (const std::string& name : kept) EXPECT_TRUE(widgets::find_named(name)) << name << (grid ? " grid" : " list");
    for (const std::string& name : gone) EXPECT_FALSE(widgets::find_named(name)) << name << (grid ? " grid" : " list");
    EXPECT_TRUE(widgets::find_named("Annotations")) << "the annotation row is never filtered";
  }
  // Beyond ASCII: a lower-case filter finds a name written in capitals with an accent.
  f.panel.layer_filter = "école";
  EXPECT_TRUE(f.shown("ÉCOLE oaks"));
  EXPECT_FALSE(widgets::find_named("Oak planks"));
}

TEST(LayersTab, ClearButtonEmptiesTheFilterAndTheOptions) {
  TabFixture f;
  f.set_materials({material("Default"), material("Sand")});
  f.panel.layer_filter = "zzz";
  f.ctx.options.layer_filter = "zzz";
  EXPECT_FALSE(f.shown("Sand"));
  ASSERT_TRUE(f.click("X"));
  EXPECT_EQ(f.panel.layer_filter, "");
  EXPECT_EQ(f.ctx.options.layer_filter, "");
  EXPECT_TRUE(f.ctx.options_dirty);
  EXPECT_TRUE(f.shown("Sand"));
  EXPECT_FALSE(widgets::find_named("X")) << "no clear button without a filter";
  // The field has the keyboard (from the frame after the one that asked for it): typing goes on
  // into the filter.
  f.frame();
  const ImGuiID filter_field = GImGui->ActiveId;
  EXPECT_NE(filter_field, 0u);
  for (const char ch : std::string("san")) f.gui.io().AddInputCharacter(static_cast<unsigned char>(ch));
  f.frame();
  EXPECT_EQ(f.panel.layer_filter, "san");
  EXPECT_EQ(f.ctx.options.layer_filter, "san");
}

TEST(LayersTab, ViewSwitchesWriteTheOptions) {
  TabFixture f;
  f.panel.layer_view_grid = true;
  ASSERT_TRUE(f.click("List view"));
  EXPECT_FALSE(f.panel.layer_view_grid);
  EXPECT_FALSE(f.ctx.options.layer_view_grid);
  f.ctx.options_dirty = false;
  ASSERT_TRUE(f.click("List view"));
  EXPECT_FALSE(f.panel.layer_view_grid) << "the selected switch changes nothing";
  EXPECT_TRUE(f.ctx.options_dirty) << "but still writes the options";
  ASSERT_TRUE(f.click("Grid view"));
  EXPECT_TRUE(f.panel.layer_view_grid);
  EXPECT_TRUE(f.ctx.options.layer_view_grid);
}

TEST(LayersTab, DrawsNothingDuringAWorldExport) {
  TabFixture f;
  f.set_materials({material("Default"), material("Sand")});
  f.project().material_order = {0};  // the sync would complete it
  f.ctx.jobs.world_export.emplace();
  f.frame();
  EXPECT_TRUE(widgets::named_controls().empty());
  EXPECT_EQ(f.project().material_order, (std::vector<uint64_t>{0})) << "no order list touched";
  f.ctx.jobs.world_export.reset();
  EXPECT_TRUE(f.shown("Sand"));
  EXPECT_EQ(f.project().material_order, (std::vector<uint64_t>{0, 1}));
}

// ---- add buttons and limits ---------------------------------------------------------------------

TEST(LayersTab, AddButtonAndTileDisappearAtTheKindsLimit) {
  struct Case {
    bool materials;  // else ground covers
    size_t count;
    bool offered;
  };
  const Case cases[] = {{false, 254, true}, {false, 255, false}, {true, 255, true}, {true, 256, false}};
  for (const Case& c : cases) {
    TabFixture f;
    const char* label = c.materials ? "+ Add material" : "+ Add ground cover";
    if (c.materials) {
      std::vector<core::Material> m;
      for (size_t i = 0; i < c.count; ++i) m.push_back(material("m" + std::to_string(i)));
      f.set_materials(std::move(m));
    } else {
      std::vector<core::GroundCover> v;
      for (size_t i = 0; i < c.count; ++i) v.push_back(cover("c" + std::to_string(i)));
      f.set_covers(std::move(v));
    }
    for (const bool grid : {false, true}) {
      f.panel.layer_view_grid = grid;
      EXPECT_EQ(f.shown(label), c.offered) << label << " " << c.count << (grid ? " grid" : " list");
    }
  }
}

TEST(LayersTab, AddButtonAppendsAMaterialAndOpensItsEditor) {
  TabFixture f;
  f.set_materials({material("Default")});
  ASSERT_TRUE(f.click("+ Add material"));
  ASSERT_EQ(f.project().materials.size(), 2u);
  EXPECT_EQ(f.editors.material_editor, LayerEditTarget(edit_target::Project{1}));
  f.panel.layer_view_grid = true;
  ASSERT_TRUE(f.click("+ Add material"));
  EXPECT_EQ(f.project().materials.size(), 3u);
}

// ---- rows ---------------------------------------------------------------------------------------

TEST(LayersTab, DefaultMaterialAndBiomeHaveNoDeleteButtonWhereverTheyStand) {
  TabFixture f;
  f.set_materials({material("Mat zero"), material("Mat one"), material("Mat two")});
  f.project().material_order = {2, 0, 1};
  f.set_biomes({biome("Bio zero"), biome("Bio one")});
  f.project().biome_order = {1, 0};
  f.set_covers({cover("Cover zero")});
  f.frame();
  const struct {
    const char* name;
    bool has_delete;
  } rows[] = {{"Mat zero", false}, {"Mat one", true}, {"Mat two", true}, {"Bio zero", false},
              {"Bio one", true},   {"Cover zero", true}, {"Water", false}, {"Lava", false}};
  for (const auto& r : rows) {
    const std::optional<widgets::NamedControl> name = widgets::find_named(r.name);
    ASSERT_TRUE(name) << r.name;
    EXPECT_EQ(TabFixture::on_row("Delete", *name).has_value(), r.has_delete) << r.name;
  }
}

TEST(LayersTab, DeleteButtonRequestsTheRowsLayer) {
  TabFixture f;
  f.set_materials({material("Default"), material("Sand"), material("Clay")});
  f.settle();
  const std::optional<widgets::NamedControl> row = widgets::find_named("Clay");
  ASSERT_TRUE(row);
  const std::optional<widgets::NamedControl> del = TabFixture::on_row("Delete", *row);
  ASSERT_TRUE(del);
  f.press(TabFixture::centre(*del), 0);
  EXPECT_EQ(f.pending_delete, (std::vector<ActiveLayer>{active::Material{2}}));
}

TEST(LayersTab, DraggingReordersWithinTheSectionOnly) {
  struct Case {
    size_t from, to;
    std::vector<uint64_t> order;
  };
  const Case cases[] = {{0, 2, {1, 2, 0, 3}}, {3, 1, {0, 3, 1, 2}}};
  for (const Case& c : cases) {
    TabFixture f;
    f.set_materials({material("A"), material("B"), material("C"), material("D")});
    f.frame();
    const std::string names[] = {"A", "B", "C", "D"};
    const widgets::NamedControl from = *widgets::find_named(names[c.from]);
    const widgets::NamedControl to = *widgets::find_named(names[c.to]);
    f.drag(TabFixture::row_grip(from), TabFixture::row_grip(to));
    EXPECT_EQ(f.project().material_order, c.order) << c.from << " onto " << c.to;
    EXPECT_FALSE(f.ctx.dirty) << "reordering is not an unsaved change";
  }
  // A material row dropped on a biome row changes neither list.
  TabFixture f;
  f.set_materials({material("A"), material("B")});
  f.set_biomes({biome("P"), biome("Q")});
  f.frame();
  f.drag(TabFixture::row_grip(*widgets::find_named("A")), TabFixture::row_grip(*widgets::find_named("Q")));
  EXPECT_EQ(f.project().material_order, (std::vector<uint64_t>{0, 1}));
  EXPECT_EQ(f.project().biome_order, (std::vector<uint64_t>{0, 1}));
}

TEST(LayersTab, ReorderingWhileAJobHoldsTheProjectSaysBusy) {
  TabFixture f;
  f.set_materials({material("A"), material("B"), material("C")});
  f.frame();
  const std::shared_ptr<const core::TerrainProject> held = f.ctx.project;  // a job's reference
  f.drag(TabFixture::row_grip(*widgets::find_named("A")), TabFixture::row_grip(*widgets::find_named("C")));
  EXPECT_EQ(f.project().material_order, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(f.ctx.status, f.ctx.locale.get("status.project_busy").str());
}

TEST(LayersTab, ObjectRowsShowLoadedOverTotalSchematics) {
  TabFixture f;
  core::ObjectLayer o = object_layer("Trees");
  o.schematics.push_back({"b", "b.schem", 1.0f, {}, std::make_shared<core::Schematic>()});
  o.schematics.push_back({"c", "c.schem", 1.0f, {}, std::make_shared<core::Schematic>()});
  f.project().object_layers = {o};
  f.project().object_order = {0};
  EXPECT_TRUE(f.shown("2/3 schem"));
  f.panel.layer_view_grid = true;
  EXPECT_FALSE(f.shown("2/3 schem")) << "the grid shows a badge instead";
  EXPECT_TRUE(widgets::find_named("3 elements making up the layer"));
}

TEST(LayersTab, DoubleClickOpensTheEditorAndLeavesTheLayerInactive) {
  for (const bool grid : {false, true}) {
    TabFixture f;
    f.set_materials({material("Default"), material("Sand")});
    f.panel.layer_view_grid = grid;
    ASSERT_TRUE(f.double_click("Sand"));
    EXPECT_EQ(f.editors.material_editor, LayerEditTarget(edit_target::Project{1})) << grid;
    EXPECT_EQ(f.tools.active_layer, ActiveLayer(active::NoLayer{})) << grid;
  }
}

TEST(LayersTab, AClickSelectsAndCtrlClickBuildsTheSelection) {
  TabFixture f;
  f.set_materials({material("Default"), material("Sand"), material("Clay")});
  ASSERT_TRUE(f.click("Sand"));
  EXPECT_EQ(f.tools.active_layer, ActiveLayer(active::Material{1}));
  f.gui.io().KeyCtrl = true;
  ASSERT_TRUE(f.click("Clay"));
  f.gui.io().KeyCtrl = false;
  EXPECT_EQ(f.panel.layer_selection, (std::vector<ActiveLayer>{active::Material{1}, active::Material{2}}));
}

TEST(LayersTab, RowSwitchesSoloTurnsVisibilityOn) {
  TabFixture f;
  f.set_materials({material("Default"), material("Sand")});
  f.frame();
  f.panel.layer_display.materials.eye[1] = false;
  f.frame();
  const widgets::NamedControl row = *widgets::find_named("Sand");
  f.press(TabFixture::centre(*TabFixture::on_row("Show only this layer", row)), 0);
  EXPECT_TRUE(f.panel.layer_display.materials.only[1]);
  EXPECT_TRUE(f.panel.layer_display.materials.eye[1]);
  f.press(TabFixture::centre(*TabFixture::on_row("Visible", row)), 0);
  EXPECT_FALSE(f.panel.layer_display.materials.eye[1]);
}

TEST(LayersTab, ALongNameStopsShortOfTheRowsSwitches) {
  TabFixture f;
  const std::string long_name = "Weathered granite boulders with moss and lichen on their north sides";
  f.set_materials({material("Default"), material(long_name)});
  f.settle();
  const std::optional<widgets::NamedControl> name = widgets::find_named(long_name);
  ASSERT_TRUE(name);
  const std::optional<widgets::NamedControl> eye = TabFixture::on_row("Visible", *name);
  ASSERT_TRUE(eye);
  EXPECT_LT(name->max.x, eye->min.x) << "the name is cut before the eye switch";
  f.press(TabFixture::centre(*eye), 0);
  EXPECT_FALSE(f.panel.layer_display.materials.eye[1]) << "the eye takes its click, not the name";
  EXPECT_EQ(f.tools.active_layer, ActiveLayer(active::NoLayer{}));
}

// ---- context menus ------------------------------------------------------------------------------

TEST(LayersTab, ContextMenusOfferWhatTheLayerAllows) {
  struct Case {
    const char* row;
    std::vector<ActiveLayer> selection;
    std::vector<std::string> offered, absent;
  };
  const Case cases[] = {
      {"Default",
       {},
       {"Edit", "Duplicate", "Export", "Save to library", "Toggle visibility", "Show only this layer"},
       {"Erase from map", "Delete"}},
      {"Water",
       {},
       {"Erase from map", "Toggle visibility", "Show only this layer"},
       {"Edit", "Duplicate", "Export", "Save to library", "Delete"}},
      {"Clay",
       {active::Material{0}, active::Material{2}},
       {"Duplicate (2)", "Export (2)", "Save to library (2)", "Erase from map (1)", "Delete (1)"},
       {"Edit", "Duplicate", "Delete"}},
      {"Sand",
       {active::Material{0}, active::Material{2}},
       {"Edit", "Delete", "Erase from map"},
       {"Duplicate (2)"}},
  };
  for (const Case& c : cases) {
    TabFixture f;
    f.set_materials({material("Default"), material("Sand"), material("Clay")});
    f.panel.layer_selection = c.selection;
    ASSERT_TRUE(f.open_menu(c.row)) << c.row;
    for (const std::string& e : c.offered) EXPECT_TRUE(f.menu_entry(e)) << c.row << ": " << e;
    for (const std::string& e : c.absent) EXPECT_FALSE(f.menu_entry(e)) << c.row << ": " << e;
  }
}

TEST(LayersTab, MenuEntriesFileTheirRequests) {
  TabFixture f;
  f.set_materials({material("Default"), material("Sand"), material("Clay")});
  f.panel.layer_selection = {active::Material{0}, active::Material{2}};
  ASSERT_TRUE(f.click_menu("Clay", "Delete (1)"));
  EXPECT_EQ(f.pending_delete, (std::vector<ActiveLayer>{active::Material{2}}));
  ASSERT_TRUE(f.click_menu("Clay", "Export (2)"));
  EXPECT_EQ(f.layer_export, (std::vector<ActiveLayer>{active::Material{0}, active::Material{2}}));
  ASSERT_TRUE(f.click_menu("Clay", "Erase from map (1)"));
  EXPECT_EQ(f.pending_clear, LayerClearRequest(layer_clear::Layers{{active::Material{2}}}));
  ASSERT_TRUE(f.click_menu("Clay", "Duplicate (2)"));
  EXPECT_EQ(f.project().materials.size(), 5u);
  EXPECT_TRUE(f.panel.layer_selection.empty()) << "duplicating empties the selection";
}

TEST(LayersTab, BatchSwitchesActOnTheWholeSelection) {
  TabFixture f;
  f.set_materials({material("Default"), material("Sand"), material("Clay")});
  f.frame();
  f.panel.layer_selection = {active::Material{0}, active::Material{1}, active::Material{2}};
  f.panel.layer_display.materials.eye = {true, false, false};
  ASSERT_TRUE(f.click_menu("Sand", "Toggle visibility"));
  EXPECT_EQ(f.panel.layer_display.materials.eye, (std::vector<bool>{false, false, false}));
  ASSERT_TRUE(f.click_menu("Sand", "Toggle visibility"));
  EXPECT_EQ(f.panel.layer_display.materials.eye, (std::vector<bool>{true, true, true}));
  f.panel.layer_display.materials.only = {false, true, false};
  ASSERT_TRUE(f.click_menu("Sand", "Show only this layer"));
  EXPECT_EQ(f.panel.layer_display.materials.only, (std::vector<bool>{true, true, true}));
  ASSERT_TRUE(f.click_menu("Sand", "Show only this layer"));
  EXPECT_EQ(f.panel.layer_display.materials.only, (std::vector<bool>{false, false, false}));
}

TEST(LayersTab, BackgroundMenuOffersTheImports) {
  TabFixture f;
  int files = 0;
  f.tab.import_from_files = [&] { ++files; };
  f.set_materials({material("Default")});
  f.panel.layer_cat_shown.fill(false);
  f.panel.layer_cat_shown[1] = true;
  f.frame();
  f.press(ImVec2(200, 700), 1);
  ASSERT_TRUE(f.click("Import layers from files"));
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(f.shown("Import all layers from another project")) << "the menu closed";
}

// ---- category chips -----------------------------------------------------------------------------

TEST(LayersTab, ChipClickHidesTheSectionAndWritesTheOptions) {
  TabFixture f;
  f.set_biomes({biome("Plains")});
  f.panel.layer_cat_shown.fill(false);
  f.panel.layer_cat_shown[7] = true;
  EXPECT_TRUE(f.shown("Plains"));
  ASSERT_TRUE(f.click("Biomes — click: show/hide the category, middle-click: isolate, right-click: menu"));
  EXPECT_FALSE(f.panel.layer_cat_shown[7]);
  std::array<bool, 9> none{};
  EXPECT_EQ(f.panel.layer_cat_shown, none);
  EXPECT_EQ(f.ctx.options.layer_cat_shown, f.panel.layer_cat_shown);
  EXPECT_TRUE(f.ctx.options_dirty);
  EXPECT_FALSE(f.shown("Plains"));
}

TEST(LayersTab, CategoryResultsIsolateAndRestore) {
  TabFixture f;
  const auto only = [](size_t i) {
    std::array<bool, 9> a{};
    a[i] = true;
    return a;
  };
  std::array<bool, 9> all;
  all.fill(true);
  apply_category_results(f.tab, {std::nullopt, PanelCategory::Biomes, std::nullopt});
  EXPECT_EQ(f.panel.layer_cat_shown, only(7));
  apply_category_results(f.tab, {std::nullopt, PanelCategory::Biomes, std::nullopt});
  EXPECT_EQ(f.panel.layer_cat_shown, all);
  f.panel.layer_cat_shown = only(7);
  apply_category_results(f.tab, {std::nullopt, PanelCategory::Materials, std::nullopt});
  EXPECT_EQ(f.panel.layer_cat_shown, only(1));
  EXPECT_EQ(f.ctx.options.layer_cat_shown, only(1));
  apply_category_results(f.tab, {std::nullopt, std::nullopt, PanelCategory::Features});
  EXPECT_EQ(f.pending_clear, LayerClearRequest(layer_clear::Category{PanelCategory::Features}));
}

// ---- tiles and their pictures -------------------------------------------------------------------

TEST(LayersTab, NameTextIsDarkAboveLuminance140) {
  const struct {
    core::Rgb color;
    bool dark;
  } cases[] = {{{255, 255, 255}, true}, {{0, 0, 0}, false}, {{141, 141, 141}, true}, {{140, 140, 140}, false},
               {{0, 255, 0}, true},     {{255, 0, 0}, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(dark_text_on(c.color), c.dark) << int(c.color[0]) << "," << int(c.color[1]) << "," << int(c.color[2]);
  }
}

TEST(LayersTab, AverageColourWeighsByAlpha) {
  std::vector<uint8_t> px = {200, 100, 0, 255, 0, 0, 255, 0, 100, 50, 30, 85};
  // (200·255 + 100·85) / 340 = 175; (100·255 + 50·85) / 340 = 87.5 → 87; 30·85 / 340 = 7.5 → 7; the
  // transparent blue pixel weighs nothing.
  EXPECT_EQ(average_color(px), (core::Rgb{175, 87, 7}));
  EXPECT_EQ(average_color(std::vector<uint8_t>(8, 0)), (core::Rgb{128, 128, 128}));
}

TEST(LayersTab, TileTexturesAreMadeOncePerBlockAndGeneration) {
  TabFixture f;
  uint64_t generation = 1;
  f.tab.sources.generation = [&] { return generation; };
  f.known_blocks["minecraft:snow"] = cell_of(240, 240, 250);
  f.set_materials({material("Default", "minecraft:unknown"), material("Snow", "minecraft:snow"),
                   material("Snow too", "minecraft:snow")});
  f.panel.layer_view_grid = true;
  f.frame();
  f.frame();
  EXPECT_EQ(f.cells_asked["minecraft:snow"], 1);
  EXPECT_EQ(f.cells_asked["minecraft:unknown"], 1) << "a block without picture is not asked again";
  const std::optional<TileTexture> snow = tile_texture(f.tab, "minecraft:snow");
  ASSERT_TRUE(snow);
  EXPECT_EQ(snow->average, (core::Rgb{240, 240, 250}));
  EXPECT_EQ(snow->texture.filter, render::TextureFilter::Nearest);
  EXPECT_TRUE(f.gui.textures().find("layer_tile_minecraft:snow"));
  EXPECT_FALSE(tile_texture(f.tab, "minecraft:unknown"));
  generation = 2;
  f.frame();
  EXPECT_EQ(f.cells_asked["minecraft:snow"], 2) << "a reload makes every picture again";
}

// The window's first frame has no picture source (the tiles show their colours); the source that
// comes later still gets its pictures made.
TEST(LayersTab, TilePicturesComeOnceTheirSourceIsSet) {
  TabFixture f;
  f.known_blocks["minecraft:snow"] = cell_of(240, 240, 250);
  f.set_materials({material("Default", "minecraft:unknown"), material("Snow", "minecraft:snow")});
  f.panel.layer_view_grid = true;
  auto source = std::exchange(f.tab.sources.block_cell, nullptr);
  f.frame();
  EXPECT_FALSE(tile_texture(f.tab, "minecraft:snow"));
  EXPECT_FALSE(f.gui.textures().find("layer_tile_minecraft:snow"));
  f.tab.sources.block_cell = std::move(source);
  f.frame();
  EXPECT_EQ(f.cells_asked["minecraft:snow"], 1);
  const std::optional<TileTexture> snow = tile_texture(f.tab, "minecraft:snow");
  ASSERT_TRUE(snow);
  EXPECT_EQ(snow->average, (core::Rgb{240, 240, 250}));
}

TEST(LayersTab, ObjectThumbnailsAreRenderedOncePerSourcePath) {
  TabFixture f;
  int rendered = 0;
  f.tab.sources.thumbnail = [&](const core::Schematic&) -> std::optional<render::Thumbnail> {
    ++rendered;
    return render::Thumbnail{std::vector<uint8_t>(8 * 8 * 4, 255), 8, 8};
  };
  core::ObjectLayer a = object_layer("Oaks", "trees/oak.schem");
  core::ObjectLayer b = object_layer("More oaks", "trees/oak.schem");
  core::ObjectLayer unloaded = object_layer("Birches", "trees/birch.schem");
  a.schematics[0].schematic = std::make_shared<core::Schematic>();
  b.schematics[0].schematic = a.schematics[0].schematic;
  f.project().object_layers = {a, b, unloaded};
  f.project().object_order = {0, 1, 2};
  f.panel.layer_view_grid = true;
  f.frame();
  f.frame();
  EXPECT_EQ(rendered, 1);
  EXPECT_EQ(f.panel.object_thumbnails.count("trees/oak.schem"), 1u);
  EXPECT_EQ(f.panel.object_thumbnails.count("trees/birch.schem"), 0u) << "not loaded: tried again later";
  EXPECT_TRUE(f.gui.textures().find("layer_thumb:trees/oak.schem"));
}

TEST(LayersTab, GroundCoverBadgeCountsItsBlocks) {
  TabFixture f;
  f.set_covers({cover("None", 0), cover("One", 1), cover("Three", 3)});
  const core::ProjectDefinitions& p = f.project();
  EXPECT_FALSE(tile_count(p, active::Stack{LayerKind::GroundCover, 1}));
  EXPECT_FALSE(tile_count(p, active::Stack{LayerKind::GroundCover, 2}));
  EXPECT_EQ(tile_count(p, active::Stack{LayerKind::GroundCover, 3}), 3u);
  EXPECT_FALSE(tile_count(p, active::Liquid{0}));
  f.panel.layer_view_grid = true;
  f.frame();
  // Among the badges (other sections' layers may have three elements too), the one on this tile
  // sits in its top-right corner; the one-block tile has none.
  const widgets::NamedControl tile = *widgets::find_named("Three");
  const widgets::NamedControl one = *widgets::find_named("One");
  size_t on_tile = 0;
  for (const widgets::NamedControl& b : TabFixture::all("3 elements making up the layer")) {
    if (b.min.x < tile.min.x || b.max.x > tile.max.x || b.min.y < tile.min.y || b.max.y > tile.max.y) continue;
    ++on_tile;
    EXPECT_GT(b.min.x, (tile.min.x + tile.max.x) * 0.5f);
    EXPECT_LT(b.max.y, (tile.min.y + tile.max.y) * 0.5f);
  }
  EXPECT_EQ(on_tile, 1u);
  for (const widgets::NamedControl& c : widgets::named_controls()) {
    const bool inside = c.min.x >= one.min.x && c.max.x <= one.max.x && c.min.y >= one.min.y && c.max.y <= one.max.y;
    EXPECT_FALSE(inside && c.label != "One") << "no badge on a one-block cover: " << c.label;
  }
}

TEST(LayersTab, ItemBuildersFollowTheOrderAndTheEyes) {
  TabFixture f;
  f.set_biomes({biome("P"), biome("Q"), biome("R")});
  f.project().biome_order = {2, 0, 7, 1};
  render::LayerDisplayState d = render::LayerDisplayState::all_visible(f.project());
  d.biomes.eye[0] = false;
  const std::vector<GridItem> items = biome_items(f.project(), d, std::nullopt);
  ASSERT_EQ(items.size(), 3u) << "an index past the list is skipped";
  EXPECT_EQ(items[0], (GridItem{active::Biome{2}, "R", {120, 200, 80}, false}));
  EXPECT_EQ(items[1], (GridItem{active::Biome{0}, "P", {120, 200, 80}, true}));
  EXPECT_EQ(items[2].layer, ActiveLayer(active::Biome{1}));
  f.set_covers({cover("Moss"), cover("Fern")});
  f.project().cover_order = {1, 0};
  d = render::LayerDisplayState::all_visible(f.project());
  const std::vector<GridItem> stacks = stack_items(f.project(), d, LayerKind::GroundCover, std::string("fe"));
  ASSERT_EQ(stacks.size(), 1u);
  EXPECT_EQ(stacks[0].layer, ActiveLayer(active::Stack{LayerKind::GroundCover, 2})) << "id = index + 1";
}

TEST(LayersTab, AnnotationRowTakesTheAnnotationTool) {
  TabFixture f;
  int cancelled = 0;
  f.tab.cancel_float = [&] { ++cancelled; };
  f.ctx.options.annotation_color = 3;
  f.panel.layer_cat_shown.fill(false);
  f.panel.layer_cat_shown[8] = true;
  ASSERT_TRUE(f.click("Annotations"));
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(f.tools.tool, Tool::Annotation);
  EXPECT_EQ(f.tools.active_layer, ActiveLayer(active::Stack{LayerKind::Annotation, 4}));
  EXPECT_EQ(annotation_color(16), (core::Rgb{220, 60, 50}));
}

}  // namespace
}  // namespace quarrend::app::layers_panel
