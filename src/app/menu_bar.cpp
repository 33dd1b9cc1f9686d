// The menu bar across the top of the main window: File, Edit, View, Import and Export menus, the
// library and sources buttons, Help, and at the right end the command bar and the project title,
// which also sets the window title (sent only when it changes).
//
// Every entry performs its operation itself; entries that would replace or close the project go
// through the unsaved-changes guard.
#include <imgui.h>

#include "app/dock/dock_state.hpp"
#include "app/quarrend_app.hpp"
#include "app/theme/theme.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app {
namespace {

// One vertical 1 × 15 line in the theme's border colour, on a pixel centre.
void bar_separator() {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float bar_h = ImGui::GetWindowHeight();
  const float top = pos.y + (bar_h - 15.0f) * 0.5f - ImGui::GetStyle().FramePadding.y;
  ImGui::Dummy(ImVec2(1.0f, 15.0f));
  const float x = std::round(pos.x + 0.5f) + 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(x, top), ImVec2(x, top + 15.0f), theme::tk().border.u32(), 1.0f);
}

// A menu entry with its shortcut text; true when clicked.
bool entry(const std::string& label, const std::string& shortcut, bool enabled = true) {
  return ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), false, enabled);
}

// The label of a recent entry: the file name, or the whole text when the path has none.
std::string recent_label(const std::string& stored) {
  const std::filesystem::path p(stored);
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return stored;
  return utf8::lossy(name);
}

}  // namespace

void QuarrendApp::draw_menu_bar(AppHost& host) {
  const auto t = [this](std::string_view key) { return locale.get(key).str(); };
  const std::string sc_new = first_shortcut(Command::of(Command::Kind::New));
  const std::string sc_open = first_shortcut(Command::of(Command::Kind::Open));
  const std::string sc_save = first_shortcut(Command::of(Command::Kind::Save));
  const std::string sc_undo = first_shortcut(Command::of(Command::Kind::Undo));
  const std::string sc_redo = first_shortcut(Command::of(Command::Kind::Redo));
  const std::string sc_full = first_shortcut(Command::of(Command::Kind::Fullscreen));
  const std::string sc_export = first_shortcut(Command::of(Command::Kind::ExportMinecraft));

  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, (30.0f - ImGui::GetFontSize()) * 0.5f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10.0f, ImGui::GetStyle().ItemSpacing.y));
  const bool open = ImGui::BeginMainMenuBar();
  ImGui::PopStyleVar(2);
  if (!open) return;

  if (ImGui::BeginMenu(t("menu.file").c_str())) {
    if (entry(t("menu.new"), sc_new)) new_project_guarded();
    if (entry(t("menu.open"), sc_open)) open_guarded();
    if (!options.recent_files.empty() && ImGui::BeginMenu(t("menu.recent").c_str())) {
      const std::vector<std::string> recent = options.recent_files;
      for (size_t i = 0; i < recent.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::MenuItem(recent_label(recent[i]).c_str())) open_recent_guarded(recent[i]);
        ImGui::PopID();
      }
      ImGui::EndMenu();
    }
    ImGui::Separator();
    if (entry(t("menu.save"), sc_save)) save();
    if (entry(t("menu.save_as"), "")) save_dialog();
    ImGui::Separator();
    if (entry(t("menu.preferences"), "")) dialogs.show_preferences = true;
    ImGui::Separator();
    if (entry(t("menu.quit"), "")) quit_guarded(host);
    ImGui::EndMenu();
  }
  bar_separator();
  if (ImGui::BeginMenu(t("menu.edit").c_str())) {
    if (entry(t("menu.undo"), sc_undo, !export_running() && undo.undo_count() > 0)) undo_step();
    if (entry(t("menu.redo"), sc_redo, !export_running() && undo.redo_count() > 0)) redo_step();
    ImGui::Separator();
    if (entry(t("menu.edit_world"), "")) open_world_edit();
    ImGui::EndMenu();
  }
  bar_separator();
  if (ImGui::BeginMenu(t("menu.view").c_str())) {
    if (entry(t("menu.fullscreen"), sc_full)) host.set_fullscreen(!host.fullscreen());
    ImGui::Separator();
    if (entry(t(host.dark_theme() ? "menu.theme_light" : "menu.theme_dark"), "")) toggle_theme(host);
    ImGui::Separator();
    const std::pair<const char*, bool*> boxes[] = {
        {"menu.show_3d_view", &options.show_3d_view},         {"menu.show_fov_view", &options.show_fov_view},
        {"menu.show_minimap", &options.show_minimap},         {"menu.show_nodes_panel", &options.show_nodes_panel},
        {"menu.show_render_settings", &options.show_render_settings}, {"menu.show_tools_panel", &options.show_tools_panel}};
    for (const auto& [key, flag] : boxes) {
      // A check box leaves the menu open, so several can be set in one visit.
      if (ImGui::Checkbox(t(key).c_str(), flag)) options.save();
    }
    ImGui::EndMenu();
  }
  bar_separator();
  if (ImGui::BeginMenu(t("menu.import").c_str())) {
    const auto hint = [&](std::string_view key) {
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t(key).c_str());
    };
    if (entry(t("menu.import_heightmap"), "") && !guard_dirty(pending::ImportHeightmap{})) pick_heightmap_png();
    if (entry(t("menu.import_colormap"), "")) open_posterize_dialog();
    const bool jar = entry(t("menu.import_jar"), "");
    hint("menu.import_jar_hint");
    if (jar) pick_jar_file();
    const bool pack = entry(t("menu.import_texture_pack"), "");
    hint("menu.import_texture_pack_hint");
    if (pack) pick_texture_pack_zip();
    ImGui::Separator();
    if (entry(t("menu.import_layers"), "")) import_layers_from_files();
    if (entry(t("menu.import_project_layers"), "")) import_layers_from_project();
    ImGui::Separator();
    const bool world = entry(t("menu.import_worldpainter"), "");
    hint("menu.import_worldpainter_hint");
    if (world && !guard_dirty(pending::ImportWorldPainter{})) pick_worldpainter_world();
    ImGui::Separator();
    if (entry(t("menu.import_schematics"), "")) import_schematics_to_library();
    if (entry(t("menu.import_models"), "")) open_model_import();
    ImGui::EndMenu();
  }
  bar_separator();
  if (ImGui::BeginMenu(t("menu.export_map").c_str())) {
    if (entry(t("menu.export_minecraft"), sc_export)) export_anvil_dialog();
    if (entry(t("menu.export_heightmap"), "")) export_heightmap_dialog();
    if (entry(t("menu.export_colormap"), "")) dialogs.export_colormap_request = true;
    ImGui::EndMenu();
  }
  bar_separator();
  if (ImGui::Button(t("menu.view_library").c_str())) open_library(std::nullopt);
  if (ImGui::Button(t("menu.view_layer_library").c_str())) open_layer_library();
  bar_separator();
  if (ImGui::Button(t("menu.mods_and_texturepack").c_str())) dialogs.show_sources = true;
  bar_separator();
  if (ImGui::BeginMenu(t("menu.help").c_str())) {
    if (entry(t("menu.about"), "")) run_command(host, Command::of(Command::Kind::About));
    if (entry(t("menu.keybindings"), "")) dialogs.keymap_window = new_keymap_window();
    if (entry(t("menu.documentation"), "")) run_command(host, Command::of(Command::Kind::Documentation));
    // The update check stays idle: the entry starts nothing yet.
    (void)entry(t("menu.check_update"), "", !update_busy());
    if (entry(t("menu.report_bug"), "")) run_command(host, Command::of(Command::Kind::ReportBug));
    if (entry(t("menu.donate"), "")) run_command(host, Command::of(Command::Kind::Donate));
    ImGui::Separator();
    if (entry(t("menu.reset_layout"), "")) reset_layout();
    if (entry(t("menu.reset_options"), "")) reset_options(host);
    ImGui::EndMenu();
  }

  // The right end: the title, then the command bar 8 points to its left.
  const std::string marker = dirty ? t("general.unsaved_marker") : std::string();
  const std::string title = locale.getf("general.window_title_dirty", {marker, project->name});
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
