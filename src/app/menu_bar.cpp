// The menu bar across the top of the main window: File, Edit, View, Import and Export menus, the
// library and sources buttons, Help, and at the right end the command bar and the project title,
// which also sets the window title (sent only when it changes).
//
// Every entry performs its operation itself; entries that would replace or close the project go
// through the unsaved-changes guard.
#include "app/menu_bar.hpp"

#include <imgui.h>

#include <cmath>

#include "app/quarrend_app.hpp"
#include "app/theme/theme.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app {
namespace {

using Kind = MenuEntry::Kind;

// One vertical 1 × 15 line in the theme's border colour, on a pixel centre.
void bar_separator() {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float top = ImGui::GetWindowPos().y + (ImGui::GetWindowHeight() - 15.0f) * 0.5f;
  ImGui::Dummy(ImVec2(1.0f, 15.0f));
  const float x = std::round(pos.x + 0.5f) + 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, top), ImVec2(x, top + 15.0f), theme::tk().border.u32(), 1.0f);
}

// The label of a recent entry: the file name, or the whole text when the path has none.
std::string recent_label(const std::string& stored) {
  const std::filesystem::path p(stored);
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return stored;
  return utf8::lossy(name);
}

MenuEntry item(std::string label, std::function<void()> act, std::string shortcut = {}, bool enabled = true) {
  MenuEntry e;
  e.label = std::move(label);
  e.act = std::move(act);
  e.shortcut = std::move(shortcut);
  e.enabled = enabled;
  return e;
}

MenuEntry separator() { return MenuEntry{Kind::Separator, {}, {}, {}, true, nullptr, {}, {}}; }

void draw_entries(const std::vector<MenuEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const MenuEntry& e = entries[i];
    ImGui::PushID(static_cast<int>(i));
    switch (e.kind) {
      case Kind::Separator:
        ImGui::Separator();
        break;
      case Kind::Submenu:
        if (ImGui::BeginMenu(e.label.c_str(), e.enabled)) {
          draw_entries(e.children);
          ImGui::EndMenu();
        }
        break;
      case Kind::Check:
        if (ImGui::Checkbox(e.label.c_str(), e.check) && e.act) e.act();
        break;
      case Kind::Item: {
        const bool clicked = ImGui::MenuItem(e.label.c_str(), e.shortcut.empty() ? nullptr : e.shortcut.c_str(), false, e.enabled);
        if (!e.hint.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", e.hint.c_str());
        if (clicked && e.act) e.act();
        break;
      }
    }
    ImGui::PopID();
  }
}

}  // namespace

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
  // The update check stays idle: the entry starts nothing yet.
  help.entries.push_back(item(t("menu.check_update"), [] {}, {}, !update_busy()));
  help.entries.push_back(item(t("menu.report_bug"), run(Command::Kind::ReportBug)));
  help.entries.push_back(item(t("menu.donate"), run(Command::Kind::Donate)));
  help.entries.push_back(separator());
  help.entries.push_back(item(t("menu.reset_layout"), [this] { reset_layout(); }));
  help.entries.push_back(item(t("menu.reset_options"), [this, &host] { reset_options(host); }));
  menus.push_back(std::move(help));
  return menus;
}

std::string QuarrendApp::bar_title() const {
  const std::string marker = dirty ? locale.get("general.unsaved_marker").str() : std::string();
  return locale.getf("general.window_title_dirty", {marker, project->name});
}

void QuarrendApp::draw_menu_bar(AppHost& host) {
  const std::vector<Menu> menus = menu_bar_menus(host);
  const auto t = [this](std::string_view key) { return locale.get(key).str(); };

  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, (30.0f - ImGui::GetFontSize()) * 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, ImGui::GetStyle().ItemSpacing.y));
  const bool open = ImGui::BeginMainMenuBar();
  ImGui::PopStyleVar(2);
  if (!open) return;
  const auto menu = [&](size_t i) {
    if (ImGui::BeginMenu(menus[i].label.c_str())) {
      draw_entries(menus[i].entries);
      ImGui::EndMenu();
    }
    bar_separator();
  };
  for (size_t i = 0; i < 5; ++i) menu(i);
  // Plain buttons keep their own frame, centred in the taller bar.
  const auto button = [](const std::string& label) {
    const float y = ImGui::GetCursorPosY();
    ImGui::SetCursorPosY((ImGui::GetWindowHeight() - ImGui::GetFrameHeight()) * 0.5f);
    const bool clicked = ImGui::Button(label.c_str());
    ImGui::SetCursorPosY(y);
    return clicked;
  };
  if (button(t("menu.view_library"))) open_library(std::nullopt);
  if (button(t("menu.view_layer_library"))) open_layer_library();
  bar_separator();
  if (button(t("menu.mods_and_texturepack"))) dialogs.show_sources = true;
  bar_separator();
  if (ImGui::BeginMenu(menus[5].label.c_str())) {
    draw_entries(menus[5].entries);
    ImGui::EndMenu();
  }

  // The right end: the title, then the command bar 8 points to its left.
  const std::string title = bar_title();
  const float title_w = ImGui::CalcTextSize(title.c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x;
  const float bar_w = std::min(ImGui::CalcTextSize(t("command_palette.bar_label").c_str()).x + 200.0f,
                               std::max(0.0f, ImGui::GetContentRegionAvail().x - title_w - 8.0f));
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - title_w - 8.0f - bar_w));
  ImGui::SetCursorPosY((ImGui::GetWindowHeight() - 26.0f) * 0.5f);
  draw_command_bar(host);
  ImGui::SameLine(0.0f, 8.0f);
  ImGui::SetCursorPosY(0.0f);
  if (project_path) {
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    if (ImGui::Button(title.c_str()) && project_path->has_parent_path()) {
      (void)services->open_with_desktop(project_path->parent_path().string());
    }
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t("general.open_project_folder").c_str());
  } else {
    ImGui::TextUnformatted(title.c_str());
  }
  ImGui::EndMainMenuBar();

  const std::string window = "Quarrend - " + (project_path ? utf8::lossy(project_path->string()) : title);
  if (window != window_title) {
    window_title = window;
    host.set_title(window_title);
  }
}

}  // namespace quarrend::app
