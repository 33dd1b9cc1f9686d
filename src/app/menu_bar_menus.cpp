// The menu bar's menus as the application builds them: each entry is one of the application's
// operations, so the list is the composition root's wiring; the bar itself is drawn by
// menu_bar/menu_bar.hpp.
#include "app/kit/command_palette/palette_window.hpp"
#include "app/kit/menu_bar/menu_bar.hpp"
#include "app/quarrend_app.hpp"
#include "app/root_steps.hpp"

namespace quarrend::app {

using menu_bar::item;
using menu_bar::recent_label;
using menu_bar::separator;
using Kind = MenuEntry::Kind;

std::vector<Menu> QuarrendApp::menu_bar_menus(AppHost& host) {
  const auto t = [this](std::string_view key) { return locale.get(key).str(); };
  const auto sc = [this](Command::Kind k) { return first_shortcut(Command::of(k)); };
  const auto run = [this, &host](Command::Kind k) { return [this, &host, k] { run_command(host, Command::of(k)); }; };
  std::vector<Menu> menus;

  Menu file{t("menu.file"), {}};
  file.entries.push_back(item(t("menu.new"), [this] { new_project_guarded(); }, sc(Command::Kind::New)));
  file.entries.push_back(item(t("menu.open"), [this] { open_guarded(); }, sc(Command::Kind::Open)));
  if (!options.recent_files.empty()) {
    MenuEntry recent{Kind::Submenu, t("menu.recent"), {}, {}, true, nullptr, {}, {}};
    for (const std::string& stored : options.recent_files) {
      recent.children.push_back(item(recent_label(stored), [this, stored] { open_recent_guarded(stored); }));
    }
    file.entries.push_back(std::move(recent));
  }
  file.entries.push_back(separator());
  file.entries.push_back(item(t("menu.save"), [this] { save(); }, sc(Command::Kind::Save)));
  file.entries.push_back(item(t("menu.save_as"), [this] { save_dialog(); }));
  file.entries.push_back(separator());
  file.entries.push_back(item(t("menu.preferences"), [this] { preferences.open = true; }));
  file.entries.push_back(separator());
  file.entries.push_back(item(t("menu.quit"), [this, &host] { quit_guarded(host); }));
  menus.push_back(std::move(file));

  const bool idle = !export_running();
  Menu edit{t("menu.edit"), {}};
  edit.entries.push_back(item(t("menu.undo"), [this] { undo_step(); }, sc(Command::Kind::Undo), idle && undo.undo_count() > 0));
  edit.entries.push_back(item(t("menu.redo"), [this] { redo_step(); }, sc(Command::Kind::Redo), idle && undo.redo_count() > 0));
  edit.entries.push_back(separator());
  edit.entries.push_back(item(t("menu.edit_world"), [this] { open_world_edit(); }));
  menus.push_back(std::move(edit));

  Menu view{t("menu.view"), {}};
  view.entries.push_back(item(t("menu.fullscreen"), run(Command::Kind::Fullscreen), sc(Command::Kind::Fullscreen)));
  view.entries.push_back(separator());
  view.entries.push_back(item(t(host.dark_theme() ? "menu.theme_light" : "menu.theme_dark"), [this, &host] { toggle_theme(host); }));
  view.entries.push_back(separator());
  const std::pair<std::string_view, bool*> boxes[] = {
      {"menu.show_3d_view", &options.show_3d_view},         {"menu.show_fov_view", &options.show_fov_view},
      {"menu.show_minimap", &options.show_minimap},         {"menu.show_nodes_panel", &options.show_nodes_panel},
      {"menu.show_render_settings", &options.show_render_settings}, {"menu.show_tools_panel", &options.show_tools_panel}};
  for (const auto& [key, flag] : boxes) {
    view.entries.push_back(MenuEntry{Kind::Check, t(key), {}, {}, true, flag, [this] { options.save(); }, {}});
  }
  menus.push_back(std::move(view));

  Menu import{t("menu.import"), {}};
  const auto hinted = [&](std::string_view key, std::string_view hint, std::function<void()> act) {
    MenuEntry e = item(t(key), std::move(act));
    e.hint = t(hint);
    return e;
  };
  import.entries.push_back(item(t("menu.import_heightmap"), run(Command::Kind::ImportHeightmap)));
  import.entries.push_back(item(t("menu.import_colormap"), [this] { open_posterize_dialog(); }));
  import.entries.push_back(hinted("menu.import_jar", "menu.import_jar_hint", [this] { pick_jar_file(); }));
  import.entries.push_back(hinted("menu.import_texture_pack", "menu.import_texture_pack_hint", [this] { pick_texture_pack_zip(); }));
  import.entries.push_back(separator());
  import.entries.push_back(item(t("menu.import_layers"), [this] { import_layers_from_files(); }));
  import.entries.push_back(item(t("menu.import_project_layers"), [this] { import_layers_from_project(); }));
  import.entries.push_back(separator());
  import.entries.push_back(hinted("menu.import_worldpainter", "menu.import_worldpainter_hint", run(Command::Kind::ImportWorldPainter)));
  import.entries.push_back(separator());
  import.entries.push_back(item(t("menu.import_schematics"), [this] { import_schematics_to_library(); }));
  import.entries.push_back(item(t("menu.import_models"), [this] { open_model_import(); }));
  menus.push_back(std::move(import));

  Menu exports{t("menu.export_map"), {}};
  exports.entries.push_back(item(t("menu.export_minecraft"), [this] { export_anvil_dialog(); }, sc(Command::Kind::ExportMinecraft)));
  exports.entries.push_back(item(t("menu.export_heightmap"), [this] { export_heightmap_dialog(); }));
  exports.entries.push_back(item(t("menu.export_colormap"), [this] { dialogs.export_colormap_request = true; }));
  menus.push_back(std::move(exports));

  Menu help{t("menu.help"), {}};
  help.entries.push_back(item(t("menu.about"), run(Command::Kind::About)));
  help.entries.push_back(item(t("menu.keybindings"), run(Command::Kind::KeyBindings)));
  help.entries.push_back(item(t("menu.documentation"), run(Command::Kind::Documentation)));
  // One check or installation at a time.
  help.entries.push_back(item(t("menu.check_update"), [this] { update_ui.start_manual_check(); }, {}, !update_ui.running()));
  help.entries.push_back(item(t("menu.report_bug"), run(Command::Kind::ReportBug)));
  help.entries.push_back(item(t("menu.donate"), run(Command::Kind::Donate)));
  help.entries.push_back(separator());
  help.entries.push_back(item(t("menu.reset_layout"), [this] { reset_layout(); }));
  help.entries.push_back(item(t("menu.reset_options"), [this, &host] { reset_options(host); }));
  menus.push_back(std::move(help));
  return menus;
}

std::string QuarrendApp::bar_title() const { return menu_bar::title(*this); }

namespace root {

void draw_menu_bar(QuarrendApp& app, AppHost& host) {
  menu_bar::BarButtons buttons;
  buttons.open_library = [&app] { app.open_library(std::nullopt); };
  buttons.open_layer_library = [&app] { app.open_layer_library(std::nullopt); };
  buttons.show_sources = [&app] { app.dialogs.show_sources = true; };
  buttons.command_bar = [&app] { command_palette::draw_command_bar(app.palette, app); };
  menu_bar::draw(app.menu_bar, app.menu_bar_menus(host), app, host, buttons);
}

}  // namespace root
}  // namespace quarrend::app
