// A tour of the whole interface in each built-in language, headless: the application built in that
// language opens every window, dialog, panel, popup and tab it has, each drawn for a few frames,
// while every text look-up of the process is recorded. Every key looked up must be in all four
// built-in tables, and every look-up must be answered by its own language's table (never by the
// English fall-back, never by the key itself). A failure lists the offending keys, each with the
// tables that lack it, under the stage of the tour that first asked for it.
//
// Stages, in order: start screen · menus opened, their hover texts and the bar's buttons · every
// menu entry chosen (pickers and boxes cancelled) · preferences · dock tabs, the 2D view's hover
// read-out, a tab's menu, a detached panel · every tool with its options (the global painter's
// question, the river's profile) · Layers tab (a layer of every kind added, row and background
// menus, list and grid) · every layer editor and its small dialogs, deletion and erasure
// questions · palette composer for a material and a ground cover · node editor (Add menu, node
// library, a node of every kind, node and canvas menus, node search, clearing question) · Scripts
// tab and script editor · the menus' windows (new project, Minecraft export and its overwrite
// question, heightmap import single and tiled, heightmap export, world edit, posterize,
// WorldPainter import, model and picture import, colour-map export, both libraries with an entry,
// block sources, dropped-picture question) · key-binding editor · command palette · About's two
// pages · the update dialog's five states · start screen with recent projects · messages and the
// unsaved-changes question · lost device · crash box.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/kit/crash_box/crash_box.hpp"
#include "app/kit/commands/tool_def.hpp"
#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/root_steps.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "app/map_tools/tools/tool.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "core/platform/crash_notice.hpp"
#include "core/project/layer_management.hpp"
#include "core/platform/localization.hpp"
#include "io/image/png.hpp"
#include "support/app_fixture.hpp"
#include "support/lookup_recorder.hpp"
#include "support/text_fit.hpp"
#include "support/window_app.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
using core::localization::Entries;
using core::localization::LookupSource;

// ---- the application on tour -------------------------------------------------------------------

// A picture of `w` × `h` in bands of four colours (a heightmap, a colour map, a posterize source).
fs::path write_picture(const fs::path& path, uint32_t w, uint32_t h) {
  core::image::Rgba8Image image{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  const uint8_t bands[4][3] = {{30, 90, 200}, {60, 160, 60}, {150, 120, 80}, {240, 240, 240}};
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* c = bands[(x * 4 / w) % 4];
      uint8_t* px = &image.pixels[(size_t{y} * w + x) * 4];
      px[0] = c[0], px[1] = c[1], px[2] = c[2], px[3] = 255;
    }
  }
  const Bytes png = io::image::encode_png_rgba8(image).value();
  test::write_file(path, std::string(reinterpret_cast<const char*>(png.data()), png.size()));
  return path;
}

bool window_shown(const char* name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w != nullptr && w->WasActive;
}

// The application built in one language (the system's, as a first start finds it), the recorder
// installed before it so that creation's own look-ups count too, and the pointer driven through
// ImGui's input fields.
struct Tour {
  explicit Tour(const std::string& code) : lang(code), language("LANGUAGE", code) {}

  QuarrendApp& app() { return *f.app; }
  ImGuiIO& io() { return f.gui.io(); }
  // The text of a key as the interface shows it, read from the tables without a look-up, so that
  // finding a control never counts as asking for its text.
  std::string label(std::string_view key) {
    const Entries& own = app().locale.entries;
    if (auto it = own.find(key); it != own.end()) return it->second;
    const Entries& en = core::localization::en_data();
    if (auto it = en.find(key); it != en.end()) return it->second;
    return std::string(key);
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) f.frame();
    if (after_frames) after_frames();
  }
  void click_at(ImVec2 at, int button = 0) {
    io().MousePos = at;
    f.frame();
    io().MouseDown[button] = true;
    f.frame();
    io().MouseDown[button] = false;
    f.frame();
  }
  // Clicks the control named `label` as the last frame drew it; false when there is none.
  bool click(std::string_view label, int button = 0) {
    const std::optional<widgets::NamedControl> c = widgets::find_named(label);
    if (!c) return false;
    click_at(ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f), button);
    return true;
  }
  // Every control named `label` in the last frame.
  static std::vector<widgets::NamedControl> all_named(std::string_view label) {
    std::vector<widgets::NamedControl> out;
    for (const widgets::NamedControl& c : widgets::named_controls()) {
      if (c.label == label) out.push_back(c);
    }
    return out;
  }
  void front(Tab tab) {
    test::activate_tab(app(), tab);
    frames(3);
  }
  void press_escape() {
    const int key = ImGui::GetKeyIndex(ImGuiKey_Escape);
    io().KeysDown[key] = true;
    f.frame();
    io().KeysDown[key] = false;
    f.frame();
  }
  // Moves the pointer off every window and closes whatever popup is open.
  void settle() {
    io().MousePos = ImVec2(-100, -100);
    ImGui::ClosePopupsOverWindow(nullptr, false);
    frames(2);
  }

  std::string lang;
  test::ScopedEnv language;
  test::ScopedEnv lc_all{"LC_ALL", std::nullopt};
  test::LookupRecorder recorder;
  // Started as the program starts: the data folder seeded first (its translation tables among
  // what it writes), then the application built.
  test::AppFixture f{{"quarrend"}, std::nullopt, [] { (void)startup::init_app_dirs(); }};
  test::TempDir files;
  // Called after the last of the frames a stage draws at a time, with the frame's draw data built.
  std::function<void()> after_frames;
};

// ---- the stages ---------------------------------------------------------------------------------

struct Stage {
  const char* name;
  std::function<void(Tour&)> run;
  // What the stage must have shown, checked after it ran (none: nothing to check).
  std::function<bool(Tour&)> shown;
};

void tour_menus(Tour& t) {
  QuarrendApp& app = t.app();
  app.options.recent_files = {(t.files / "island.quarrend").string()};
  t.frames();
  const std::vector<Menu> menus = app.menu_bar_menus(t.f.host);
  for (const Menu& m : menus) {
    t.click(m.label);
    t.frames();
    // Hover texts: each hinted entry's tooltip.
    for (const MenuEntry& e : m.entries) {
      if (e.kind != MenuEntry::Kind::Item || e.hint.empty()) continue;
      if (const std::optional<widgets::NamedControl> c = widgets::find_named(e.label)) {
        t.io().MousePos = ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f);
        t.frames(2);
      }
    }
    t.settle();
  }
  // The bar's own buttons (the two libraries and the block sources).
  for (const char* key : {"menu.view_library", "menu.view_layer_library", "menu.mods_and_texturepack"}) {
    t.click(t.label(key));
    t.frames();
  }
  app.schematic_library.open = false;
  app.layer_library.open = false;
  app.dialogs.show_sources = false;
  t.frames();
}

// Every entry of every menu is chosen once, the file pickers and message boxes answering
// "cancelled": their titles, the status lines and the windows the entries open are all looked up.
void tour_menu_entries(Tour& t) {
  QuarrendApp& app = t.app();
  const std::set<std::string> skipped = {t.label("menu.quit"), t.label("menu.reset_options"), t.label("menu.reset_layout"),
                                         t.label("menu.fullscreen")};
  const std::vector<Menu> menus = app.menu_bar_menus(t.f.host);
  std::function<void(const std::vector<MenuEntry>&)> choose = [&](const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
      if (e.kind == MenuEntry::Kind::Submenu) choose(e.children);
      if (e.kind != MenuEntry::Kind::Item || !e.enabled || !e.act || skipped.contains(e.label)) continue;
      e.act();
      t.frames(3);
    }
  };
  for (const Menu& m : menus) choose(m.entries);
  // Quit and the two resets last, on a project with unsaved changes: Quit asks its question.
  app.dirty = true;
  app.quit_guarded(t.f.host);
  t.frames(3);
  app.dialogs.pending_action.reset();
  app.dirty = false;
  // The update check the Help menu started ends in its failure dialog.
  (void)t.f.frames_until([&] { return !app.update_ui.check_rx.has_value(); });
  t.frames(3);
}

void close_everything(Tour& t) {
  QuarrendApp& app = t.app();
  app.new_project_window.dialog.reset();
  app.export_world = {};
  app.world_edit.dialog.reset();
  app.heightmap_import.dialog.reset();
  app.dialogs = {};
  app.preferences.open = false;
  app.keymap_editor.window.reset();
  app.close_palette();
  app.model_import.reset();
  app.palette_browser.reset();
  app.schematic_library.open = false;
  app.layer_library.open = false;
  app.message.reset();
  app.update_ui.error.reset();
  app.update_ui.dismissed = true;
  app.splash.show = false;
  t.settle();
}

void tour_dock(Tour& t) {
  QuarrendApp& app = t.app();
  for (bool* shown : {&app.options.show_3d_view, &app.options.show_fov_view, &app.options.show_minimap,
                      &app.options.show_nodes_panel, &app.options.show_render_settings,
                      &app.options.show_tools_panel}) {
    *shown = true;
  }
  t.frames(3);
  for (Tab tab : dock::kAllTabs) t.front(tab);
  // The 2D view's hover read-out, over the middle of the map.
  t.front(Tab::View2D);
  if (const std::optional<widgets::NamedControl> view = widgets::find_named("view2d")) {
    t.io().MousePos = ImVec2((view->min.x + view->max.x) * 0.5f, (view->min.y + view->max.y) * 0.5f);
    t.frames(3);
  }
  t.settle();
  // A tab's menu, opened by a secondary click on the first tab of the first leaf.
  if (const dock::Tree* tree = app.dock_area.dock ? app.dock_area.dock->tree(0) : nullptr) {
    for (const auto& node : tree->nodes) {
      if (const dock::Leaf* leaf = dock::as_leaf(node); leaf && !leaf->tabs.empty()) {
        t.click_at(ImVec2(leaf->rect.min.x + 12, leaf->rect.min.y + 8), 1);
        t.frames(2);
        break;
      }
    }
  }
  t.settle();
  // A detached panel's window, then docked back by its button.
  app.dock_area.pending_detach = Tab::Brushes;
  t.frames(3);
  t.click(t.label("dock.dock_back"));
  t.frames(2);
}

void tour_tools(Tour& t) {
  QuarrendApp& app = t.app();
  t.front(Tab::Tools);
  for (uint8_t n = 0; n < kToolCount; ++n) {
    app.select_tool(n);
    t.frames(3);
    // The global painter's question and the river's profile window come with their tools.
    app.dialogs.global_paint_confirm = false;
  }
  app.select_tool(tool_number(Tool::Hand));
  t.frames();
}

void tour_layers(Tour& t) {
  QuarrendApp& app = t.app();
  t.front(Tab::Layers);
  // One new layer of every kind, each opening its editor as the section's "Add" button does.
  const layers::LayerOpsDeps ops = root::layer_ops(app);
  const auto add = [&](const std::function<void()>& one) {
    (void)t.f.frames_until([&] { return app.project_mut() != nullptr; });
    one();
    t.frames(3);
  };
  add([&] { layers::add_material(ops); });
  add([&] { layers::add_biome(ops); });
  for (core::LayerKind kind : core::kLayerKinds) {
    if (kind != core::LayerKind::Annotation) add([&] { layers::add_stack_layer(ops, kind); });
  }
  app.dialogs.layer_editors = LayerEditors{};
  t.frames();
  // A layer's own menu and the background menu.
  t.click(app.project->materials.at(0).name, 1);
  t.frames(2);
  t.settle();
  if (const ImGuiWindow* w = ImGui::FindWindowByName("##body")) t.click_at(ImVec2(w->Pos.x + 30, w->Pos.y + w->Size.y - 8), 1);
  t.frames(2);
  t.settle();
  // The list and the grid views.
  app.layers_panel.layer_view_grid = !app.layers_panel.layer_view_grid;
  t.frames(3);
  app.layers_panel.layer_view_grid = !app.layers_panel.layer_view_grid;
  t.frames(2);
}

void tour_layer_editors(Tour& t) {
  QuarrendApp& app = t.app();
  LayerEditors& e = app.dialogs.layer_editors;
  open_layer_editor(e, active::Material{0});
  open_layer_editor(e, active::Biome{0});
  t.frames(3);
  for (core::LayerKind kind : core::kLayerKinds) {
    // Annotations have no layer list, so no editor.
    if (kind == core::LayerKind::Annotation || core::layer_count(*app.project, kind) == 0) continue;
    open_layer_editor(e, active::Stack{kind, 1});
    t.frames(3);
  }
  e.smooth_cfg_request = SmoothConfigRequest{core::LayerCat::Material, edit_target::Project{0}};
  e.block_props_request = BlockPropsRequest{core::LayerCat::Material, edit_target::Project{0}, 0};
  t.frames(3);
  e = LayerEditors{};
  app.dialogs.pending_layer_delete = std::vector<ActiveLayer>{active::Material{0}};
  t.frames(2);
  app.dialogs.pending_layer_delete.reset();
  app.dialogs.pending_layer_clear = LayerClearRequest{layer_clear::Layers{{active::Material{0}}}};
  t.frames(2);
  app.dialogs.pending_layer_clear = LayerClearRequest{layer_clear::Category{PanelCategory::GroundCovers}};
  t.frames(2);
  app.dialogs.pending_layer_clear.reset();
  t.frames();
}

void tour_palette_composer(Tour& t) {
  QuarrendApp& app = t.app();
  // The composer belongs to an open material or ground-cover editor.
  app.dialogs.layer_editors.material_editor = edit_target::Project{0};
  app.palette_browser = palette_browser::open(palette_browser::PaletteKind::Material, edit_target::Project{0});
  t.frames(3);
  EXPECT_TRUE(window_shown("###palette_browser")) << "a material's composer";
  app.dialogs.layer_editors = LayerEditors{};
  app.dialogs.layer_editors.cover_editor = edit_target::Project{0};
  app.palette_browser = palette_browser::open(palette_browser::PaletteKind::GroundCover, edit_target::Project{0});
  t.frames(3);
  EXPECT_TRUE(window_shown("###palette_browser")) << "a ground cover's composer";
  app.dialogs.layer_editors = LayerEditors{};
  app.palette_browser.reset();
  t.frames();
}

void tour_nodes(Tour& t) {
  QuarrendApp& app = t.app();
  // The object placing tool left the schematics library open over the canvas.
  close_everything(t);
  t.front(Tab::NodeEditor);
  t.click(t.label("nodes.add"));
  t.frames(3);
  t.settle();
  EXPECT_TRUE(t.click(t.label("nodes.library")));
  t.frames(3);
  EXPECT_TRUE(app.nodes_ui.library.open) << "the node library's popup";
  // A click away from the popup closes it (the status bar's corner).
  t.click_at(ImVec2(4, t.io().DisplaySize.y - 4));
  EXPECT_FALSE(app.nodes_ui.library.open);
  t.settle();
  // A node of every kind, all where the canvas shows them.
  for (size_t i = 0; i < core::kNodeKindCount; ++i) {
    core::Node n;
    n.kind = core::new_node_kind(static_cast<core::NodeKindIndex>(i));
    (void)app.node_graph.add_node_copy(n, {40.0f + 8.0f * static_cast<float>(i % 8), 40.0f});
  }
  app.node_graph.sync_variadic_ports();
  t.frames(4);
  // The last node's menu, the canvas menu and the node search popup.
  if (const std::optional<widgets::NamedControl> scene = widgets::find_named("nodes_scene")) {
    const float zoom = app.nodes_ui.zoom;
    const ImVec2 node(scene->min.x + (app.nodes_ui.pan[0] + 100.0f) * zoom, scene->min.y + (app.nodes_ui.pan[1] + 50.0f) * zoom);
    t.click_at(node, 1);
    EXPECT_TRUE(app.nodes_ui.menu_node.has_value()) << "a node's menu";
    t.frames(2);
    t.settle();
    t.click_at(ImVec2(scene->max.x - 20, scene->max.y - 20), 1);
    t.frames(2);
    t.settle();
  }
  app.nodes_ui.add_node_request = true;
  t.frames(3);
  app.nodes_ui.suggest_popup.reset();
  app.nodes_ui.confirm_clear = true;
  t.frames(3);
  app.nodes_ui.confirm_clear = false;
  t.settle();
}

void tour_scripts(Tour& t) {
  QuarrendApp& app = t.app();
  t.front(Tab::Scripts);
  app.new_script();
  t.frames(3);
  app.dialogs.script_editor.reset();
  t.frames();
}

// The windows the menus' operations open, each with what it needs: a picture, a model, a world.
void tour_operation_windows(Tour& t) {
  QuarrendApp& app = t.app();
  const fs::path picture = write_picture(t.files / "hills.png", 64, 32);
  app.new_project_window.dialog = app.default_new_project_settings();
  t.frames(3);
  app.new_project_window.dialog.reset();

  app.export_anvil_dialog();
  t.frames(3);
  app.export_world.overwrite_pending = true;
  app.export_world.overwrite_folder = t.files / "world";
  t.frames(3);
  app.export_world = {};

  t.f.services->open_files_answer = {picture};
  app.pick_heightmap_png();
  t.frames(3);
  app.heightmap_import.dialog.reset();
  t.f.services->open_files_answer = {write_picture(t.files / "map_x0_y0.png", 32, 16),
                                     write_picture(t.files / "map_x1_y0.png", 32, 16)};
  app.pick_heightmap_png();
  t.frames(3);
  app.heightmap_import.dialog.reset();
  t.f.services->open_files_answer = {};

  app.export_heightmap_dialog();
  t.frames(3);
  app.dialogs.heightmap_export.reset();

  app.open_world_edit();
  t.frames(3);
  app.world_edit.dialog->settings.crop = true;
  t.frames(3);
  app.world_edit.dialog.reset();

  t.f.services->open_answer = picture;
  app.open_posterize_dialog();
  t.frames(3);
  app.dialogs.posterize.reset();

  app.dialogs.wp_import = WpImportDialog{t.files / "old.world", "old", {}};
  t.frames(3);
  app.dialogs.wp_import.reset();

  const fs::path model = t.files / "box.obj";
  test::write_file(model, "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nv 0 0 3\nf 1 2 3 4\nf 1 2 5\n");
  t.f.services->open_answer = model;
  app.open_model_import();
  t.f.host.fake_clock().advance(std::chrono::milliseconds(300));
  t.frames(4);
  app.model_import.reset();
  t.f.services->open_answer = picture;
  app.open_image_import(t.f.data_folder() / "schematics");
  t.f.host.fake_clock().advance(std::chrono::milliseconds(300));
  t.frames(4);
  app.model_import.reset();
  t.f.services->open_answer.reset();

  app.dialogs.export_colormap_request = true;
  t.frames(3);

  // The layers library with an entry, saved twice: the second save asks about the name clash.
  app.save_layer_to_library(active::Material{0});
  t.frames(2);
  app.save_layer_to_library(active::Material{0});
  t.frames(2);
  app.open_library(std::nullopt);
  app.open_layer_library(std::nullopt);
  app.dialogs.show_sources = true;
  t.frames(4);
  app.schematic_library.open = false;
  app.layer_library.open = false;
  app.dialogs.show_sources = false;

  app.dialogs.dropped_image = picture;
  t.frames(3);
  app.dialogs.dropped_image.reset();
  t.frames();
}

void tour_update(Tour& t) {
  update::UpdateUi& u = t.app().update_ui;
  const auto show = [&](const std::function<void()>& set) {
    u.error.reset();
    u.available.reset();
    u.progress.reset();
    u.installed = false;
    u.up_to_date = false;
    u.dismissed = false;
    set();
    t.frames(3);
  };
  show([&] { u.error = "connection refused"; });
  show([&] {
    u.manual = true;
    u.up_to_date = true;
  });
  show([&] { u.installed = true; });
  show([&] { u.progress = std::pair<uint64_t, uint64_t>(3u << 20, 9u << 20); });
  show([&] { u.available = core::update::Manifest{"99.0.0", "https://127.0.0.1:9/q", std::string(64, '0'), "", "notes"}; });
  show([&] { u.dismissed = true; });
}

void tour_messages(Tour& t) {
  QuarrendApp& app = t.app();
  app.splash.show = false;
  app.message = Message{t.label("dialog.paging_read_title"), t.label("dialog.paging_read_body")};
  t.frames(3);
  app.dialogs.locked_path = t.files / "island.quarrend";
  t.frames(3);
  app.message.reset();
  app.dialogs.locked_path.reset();
  for (PendingAction action : {PendingAction{pending::Quit{}}, PendingAction{pending::Open{}}}) {
    app.dirty = true;
    app.dialogs.pending_action = action;
    t.frames(3);
  }
  app.dialogs.pending_action.reset();
  app.dirty = false;
  t.frames();
}

void tour_crash_box(Tour& t) {
  core::crash::Notice notice;
  notice.reason = "fatal signal SIGSEGV";
  notice.location = "a.cpp:1:2";
  notice.thread = "main";
  notice.report = (t.files / "crash.txt").string();
  notice.lang = t.lang;
  const crash_box::BoxText box = crash_box::box_text(notice);
  EXPECT_FALSE(box.title.empty());
}

const std::vector<Stage>& stages() {
  static const std::vector<Stage> all = {
      {"start screen", [](Tour& t) { t.frames(3); }, [](Tour&) { return window_shown("splash_screen"); }},
      {"menus", tour_menus, nullptr},
      {"menu entries", tour_menu_entries, [](Tour& t) { return t.app().preferences.open; }},
      {"closing", close_everything, nullptr},
      {"preferences",
       [](Tour& t) {
         t.app().preferences.open = true;
         t.app().options.mcp_enabled = true;
         t.app().options.brush_radius_max = 1000;
         t.frames(3);
         t.app().options.mcp_enabled = false;
         t.app().options.brush_radius_max = 256;
         t.app().preferences.open = false;
         t.frames();
       },
       nullptr},
      {"dock", tour_dock, nullptr},
      {"tools", tour_tools, nullptr},
      {"layers tab", tour_layers,
       [](Tour& t) {
         for (core::LayerKind kind : core::kLayerKinds) {
           if (kind != core::LayerKind::Annotation && core::layer_count(*t.app().project, kind) == 0) {
             return false;
           }
         }
         return true;
       }},
      {"layer editors", tour_layer_editors, nullptr},
      {"palette composer", tour_palette_composer, nullptr},
      {"node editor", tour_nodes, [](Tour& t) { return t.app().node_graph.nodes.size() >= core::kNodeKindCount; }},
      {"scripts", tour_scripts, nullptr},
      {"operation windows", tour_operation_windows, nullptr},
      {"key-binding editor",
       [](Tour& t) {
         t.app().keymap_editor.window = t.app().new_keymap_window();
         t.frames(3);
         t.app().keymap_editor.window.reset();
       },
       nullptr},
      {"command palette",
       [](Tour& t) {
         t.app().open_palette();
         t.frames(3);
         t.app().close_palette();
       },
       nullptr},
      {"about",
       [](Tour& t) {
         for (AboutPage page : {AboutPage::Credits, AboutPage::Changelog}) {
           t.app().dialogs.about = true;
           t.app().dialogs.about_page = page;
           t.frames(3);
         }
         t.app().dialogs.about = false;
       },
       nullptr},
      {"update dialog", tour_update, nullptr},
      {"start screen again",
       [](Tour& t) {
         // Two recent projects: one saved a minute ago, one of unknown date.
         const uint64_t now = t.f.services->seconds.value_or(0);
         t.app().splash.recents = std::vector<SplashRecent>{
             {now - 60, std::nullopt, t.files / "isle.quarrend", "isle", t.files.path().string()},
             {std::nullopt, std::nullopt, t.files / "bay.quarrend", "bay", t.files.path().string()}};
         t.app().splash.show = true;
         t.frames(3);
         t.app().splash.show = false;
         t.app().splash.recents.reset();
       },
       nullptr},
      {"messages and questions", tour_messages, nullptr},
      {"lost device",
       [](Tour& t) {
         // Unsaved changes: "Save" with the picker cancelled asks again, "Discard" then restarts;
         // without changes the question only offers the restart.
         t.f.services->ask_answers = {size_t{0}, size_t{1}};
         t.f.services->save_answers = {std::nullopt};
         t.app().dirty = true;
         t.app().handle_device_lost();
         t.app().dirty = false;
         t.app().handle_device_lost();
         t.frames(2);
       },
       [](Tour& t) { return !t.f.services->asked.empty(); }},
      {"crash box", tour_crash_box, nullptr},
  };
  return all;
}

// ---- the verdict --------------------------------------------------------------------------------

const std::map<std::string, Entries>& builtin_entries() {
  static const std::map<std::string, Entries> tables = [] {
    std::map<std::string, Entries> out;
    for (const core::localization::BuiltinTable& table : core::localization::builtin_tables()) {
      out.emplace(std::string(table.code), core::localization::parse_toml_str(table.toml));
    }
    return out;
  }();
  return tables;
}

// What is wrong with one key: the built-in tables that lack it and where its look-ups were answered
// when not by their own table.
struct KeyFault {
  std::vector<std::string> lacking;  // language codes
  std::set<LookupSource> answered;   // English or Key
  std::string line(const std::string& key) const {
    std::string out = key + ":";
    if (!lacking.empty()) {
      out += " not in";
      for (const std::string& code : lacking) out += " " + code + ".toml";
      out += ";";
    }
    if (answered.contains(LookupSource::English)) out += " shown from the English table;";
    if (answered.contains(LookupSource::Key)) out += " shown as the key itself;";
    out.pop_back();
    return out;
  }
};

class TextTour : public ::testing::TestWithParam<const char*> {};

TEST_P(TextTour, EveryKeyShownIsInEveryBuiltInTableAndAnsweredInItsOwnLanguage) {
  Tour tour(GetParam());
  ASSERT_EQ(tour.app().locale.lang, GetParam()) << "the application starts in the system's language";
  tour.recorder.set_stage("creation");
  // Keys looked up while the application was built are filed under "creation".
  std::map<std::string, size_t> stage_index;
  for (size_t i = 0; i < stages().size(); ++i) stage_index[stages()[i].name] = i;
  for (const Stage& stage : stages()) {
    SCOPED_TRACE(stage.name);
    tour.recorder.set_stage(stage.name);
    stage.run(tour);
    if (stage.shown) {
      EXPECT_TRUE(stage.shown(tour)) << "the stage \"" << stage.name << "\" did not show what it opens";
    }
  }
  const auto seen = tour.recorder.seen();

  // The faults by the stage that first asked for the key (creation last), keys in order.
  std::map<size_t, std::map<std::string, KeyFault>> faults;
  std::map<std::string, size_t> lacking_count;
  std::map<LookupSource, size_t> answered_count;
  size_t at_fault = 0;
  for (const auto& [key, record] : seen) {
    KeyFault fault;
    for (const auto& [code, table] : builtin_entries()) {
      if (!table.contains(key)) fault.lacking.push_back(code);
    }
    for (const auto& [lang, source] : record.answers) {
      if (source != LookupSource::Own) fault.answered.insert(source);
    }
    if (fault.lacking.empty() && fault.answered.empty()) continue;
    ++at_fault;
    for (const std::string& code : fault.lacking) ++lacking_count[code];
    for (LookupSource source : fault.answered) ++answered_count[source];
    const auto at = stage_index.find(record.stage);
    faults[at == stage_index.end() ? stages().size() : at->second][key] = std::move(fault);
  }
  std::ostringstream report;
  report << "language " << GetParam() << ": " << seen.size() << " keys looked up, " << at_fault << " at fault (";
  for (const auto& [code, n] : lacking_count) report << n << " not in " << code << ".toml, ";
  report << answered_count[LookupSource::English] << " shown from English, " << answered_count[LookupSource::Key]
         << " shown as the key)\n";
  for (const auto& [stage, keys] : faults) {
    report << "  " << (stage < stages().size() ? stages()[stage].name : "creation") << ":\n";
    for (const auto& [key, fault] : keys) report << "    " << fault.line(key) << "\n";
  }
  EXPECT_EQ(at_fault, 0u) << report.str();
  EXPECT_GT(seen.size(), 500u) << "the tour reached too few texts to be a tour";
}

// Windows whose texts are clipped by design: the terrain views and the node canvas scroll their
// contents under their edges, the code editor its text, and the status bar cuts its message at the
// end of its slot (shown whole on hover).
bool clipped_by_design(const std::string& window) {
  // The views' floating tool palette labels its groups with fixed English words in a fixed
  // column, cut with an ellipsis where a word is longer ("Schemati…" in every language).
  for (const char* part : {"nodes_scene", "view2d", "view3d", "##viewport", "minimap", "code_editor", "status_bar",
                           "##tools_overlay"}) {
    if (window.find(part) != std::string::npos) return true;
  }
  return false;
}

// Texts known not to fit, each with where and why; a fault naming one of these keys is reported as
// a note, any other fails the test.
struct KnownFault {
  const char* key;
  const char* why;
};
constexpr const char* kRenderTabInToolsLeaf =
    "the Render options tab shown in the Tools leaf (a fifth of a 1280-point window) leaves its controls about 120 "
    "points beside their 110-point label column, too little for this combo's or check box's text in every language";
constexpr KnownFault kKnownFaults[] = {
    {"render.objects_color_billboard", kRenderTabInToolsLeaf},
    {"render.covers_model", kRenderTabInToolsLeaf},
    {"render.block_textures", kRenderTabInToolsLeaf},
};

const char* known_fault(const test::TextFault& fault) {
  for (const KnownFault& known : kKnownFaults) {
    if (std::find(fault.keys.begin(), fault.keys.end(), known.key) != fault.keys.end()) return known.why;
  }
  return nullptr;
}

TEST_P(TextTour, EveryTableTextDrawnFitsItsWidgetItsWindowAndItsNeighbours) {
  Tour tour(GetParam());
  // Each fault once, by what was drawn and how it failed, with the stage that first showed it.
  std::map<std::pair<std::string, std::string>, std::pair<std::string, test::TextFault>> faults;
  std::string stage_name = "creation";
  tour.after_frames = [&] {
    std::vector<std::string> keys;
    for (const auto& [key, record] : tour.recorder.seen()) keys.push_back(key);
    const test::TextJudge judge(keys, tour.app().locale);
    for (test::TextFault& fault : judge.faults(test::drawn_texts(*ImGui::GetDrawData()), clipped_by_design)) {
      const std::string kind = fault.what.substr(0, fault.what.find(' '));
      faults.try_emplace({fault.drawn, kind}, stage_name, std::move(fault));
    }
  };
  for (const Stage& stage : stages()) {
    SCOPED_TRACE(stage.name);
    stage_name = stage.name;
    tour.recorder.set_stage(stage.name);
    stage.run(tour);
  }
  std::ostringstream report, notes;
  size_t failing = 0;
  for (const auto& [what, found] : faults) {
    const test::TextFault& f = found.second;
    const char* known = known_fault(f);
    std::ostringstream& out = known ? notes : report;
    if (!known) ++failing;
    out << "  " << found.first << ": \"" << f.drawn << "\" " << f.what << " in " << f.window << "; key";
    for (const std::string& k : f.keys) out << " " << k;
    out << (known ? std::string("; known: ") + known : std::string()) << "\n";
  }
  if (!notes.str().empty()) std::cout << "language " << GetParam() << ", known faults:\n" << notes.str();
  EXPECT_EQ(failing, 0u) << "language " << GetParam() << ": table texts that do not fit where they are drawn:\n"
                         << report.str();
}

INSTANTIATE_TEST_SUITE_P(BuiltInLanguages, TextTour, ::testing::Values("en", "fr", "es", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace quarrend::app
