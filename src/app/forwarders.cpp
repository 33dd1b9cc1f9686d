// The application object's operations that live in a feature, under the names the rest of the
// program, the agent tools and the tests call them by: each hands the feature its state and the
// context.
#include "app/clipboard/eyedropper_popup.hpp"
#include "app/command_palette/palette_window.hpp"
#include "app/dock/dock_area.hpp"
#include "app/dock/dock_style.hpp"
#include "app/export_world/export_window.hpp"
#include "app/heightmap_import/heightmap_import_window.hpp"
#include "app/keymap_editor/keymap_editor_window.hpp"
#include "app/new_project/new_project_window.hpp"
#include "app/quarrend_app.hpp"
#include "app/preferences/preferences_window.hpp"
#include "app/shell/lock_file.hpp"
#include "app/splash/splash_screen.hpp"
#include "app/splash/start_screen_choices.hpp"
#include "app/status_bar/status_bar.hpp"
#include "app/tools/tool_entry.hpp"
#include "app/world_edit/world_edit_window.hpp"

namespace quarrend::app {

// ---- Minecraft export (export_world/) ---------------------------------------------------------

void QuarrendApp::export_anvil_dialog() { export_world::open(export_world, *this); }
void QuarrendApp::draw_export_dialog(AppHost&) { export_world::draw_window(export_world, *this); }
void QuarrendApp::draw_export_overwrite_dialog(AppHost&) { export_world::draw_overwrite_question(export_world, *this); }
void QuarrendApp::press_export() { export_world::press_export(export_world, *this); }
void QuarrendApp::answer_export_overwrite(bool yes) { export_world::answer_overwrite(export_world, *this, yes); }
void QuarrendApp::start_export(ExportDialog dialog) { (void)export_world::start(*this, std::move(dialog)); }
void QuarrendApp::step_export_job(AppHost&) {
  if (auto done = export_world::step_job(*this)) mcp_job_done(McpJob::Export, done->ok ? mcp_ok(done->text) : McpReply(done->text));
}

// ---- world edit (world_edit/) -----------------------------------------------------------------

void QuarrendApp::open_world_edit() { world_edit::open(world_edit, *this); }
void QuarrendApp::draw_world_edit_dialog(AppHost& host) { world_edit::draw_window(world_edit, *this, host); }
void QuarrendApp::answer_world_edit(bool apply, bool cancel) { world_edit::answer(world_edit, *this, apply, cancel); }
void QuarrendApp::start_world_edit(WorldEditRequest request, bool geometry) {
  world_edit::start_job(*this, std::move(request), geometry);
}

// ---- heightmap import (heightmap_import/) -----------------------------------------------------

void QuarrendApp::pick_heightmap_png() { heightmap_import::pick_files(heightmap_import, *this); }
void QuarrendApp::import_dropped_heightmap(const std::filesystem::path& path) {
  heightmap_import::open(heightmap_import, *this, {path});
}
void QuarrendApp::open_heightmap_import(const std::vector<std::filesystem::path>& paths) {
  heightmap_import::open(heightmap_import, *this, paths);
}
void QuarrendApp::draw_heightmap_import_dialog(AppHost& host) {
  heightmap_import::draw_window(heightmap_import, *this, host);
}
void QuarrendApp::answer_heightmap_import(bool import, bool cancel) {
  heightmap_import::answer(heightmap_import, *this, import, cancel);
}
void QuarrendApp::start_heightmap_import(HeightmapImportDialog dialog) {
  heightmap_import::start_job(*this, std::move(dialog));
}

// ---- new project (new_project/) ---------------------------------------------------------------

void QuarrendApp::draw_new_project_dialog(AppHost&) {
  if (auto settings = new_project::draw_window(new_project_window, *this)) new_project(*settings);
}
void QuarrendApp::answer_new_project(bool confirm, bool cancel) {
  if (auto settings = new_project::answer(new_project_window, *this, confirm, cancel)) new_project(*settings);
}
NewProjectSettings QuarrendApp::default_new_project_settings() const { return new_project::default_settings(*this); }

// ---- preferences (preferences/) ---------------------------------------------------------------

void QuarrendApp::draw_preferences_dialog(AppHost& host) {
  if (preferences.open) preferences::draw_window(preferences, *this, host);
}
void QuarrendApp::close_preferences() { preferences::close(preferences, *this); }
std::string QuarrendApp::undo_steps_label() const { return preferences::undo_steps_label(*this); }
bool QuarrendApp::choose_language(const std::string& code) { return preferences::choose_language(*this, code); }
void QuarrendApp::set_telemetry(bool on) { preferences::set_telemetry(*this, on); }

// ---- key-binding editor (keymap_editor/) --------------------------------------------------------

KeymapWindow QuarrendApp::new_keymap_window() const { return keymap_editor::new_window(*this); }
void QuarrendApp::draw_keymap_window(AppHost& host) {
  if (keymap_editor.window) keymap_editor::draw_window(keymap_editor, *this, host);
}
void QuarrendApp::apply_keymap_requests(const Keymap& copy, bool unapplied, KeymapRequests req) {
  keymap_editor::apply_requests(keymap_editor, *this, copy, unapplied, std::move(req));
}

// ---- start screen (splash/) ------------------------------------------------------------------

void QuarrendApp::draw_splash_screen(AppHost& host) {
  const splash::Frame frame = splash::draw_window(splash, *this, host, update_busy(), [&] {
    if (!about_logo) about_logo = load_about_logo(host);
    return about_logo;
  });
  if (frame.dismissed) close_splash();
  if (frame.choice) apply_splash_action(host, *frame.choice);
}
void QuarrendApp::close_splash() {
  splash::close(splash, retired_textures);
  note_changelog_seen();
}
std::vector<SplashRecent> QuarrendApp::load_splash_recents(AppHost& host) { return splash::load_recents(*this, host); }
void QuarrendApp::load_splash_image(AppHost& host) {
  splash::load_image(splash, host, [&] {
    if (!about_logo) about_logo = load_about_logo(host);
    return about_logo;
  });
}
void QuarrendApp::drop_splash_recents(AppHost& host) { splash::drop_recents(splash, host); }
void QuarrendApp::apply_splash_action(AppHost& host, const SplashAction& action) {
  splash::ChoiceTargets targets;
  targets.close = [this] { close_splash(); };
  targets.new_project = [this] { new_project_guarded(); };
  targets.open_project = [this] { open_guarded(); };
  targets.open_recent = [this](const std::filesystem::path& path) { open_recent_guarded(path); };
  targets.show_changelog = [this] {
    dialogs.about = true;
    dialogs.about_page = AboutPage::Changelog;
  };
  splash::apply_choice(splash, *this, host, action, targets);
}

// ---- command palette (command_palette/) ----------------------------------------------------------

void QuarrendApp::open_palette() { command_palette::open(palette); }
void QuarrendApp::draw_command_palette(AppHost& host) {
  if (auto chosen = command_palette::draw_window(palette, *this, host, export_running())) run_command(host, *chosen);
}
void QuarrendApp::draw_command_bar(AppHost&) { command_palette::draw_command_bar(palette, *this); }

// ---- eyedropper (clipboard/) ------------------------------------------------------------------

void QuarrendApp::draw_eyedropper_popup() {
  if (auto entry = app::draw_eyedropper_popup(eyedropper_pick, project.get())) pick_eyedropper_entry(*entry);
}

// ---- tool entry points the terrain views call (tools/) ------------------------------------------
// Until the tools arrive these keep their final signatures and change nothing.

void QuarrendApp::apply_brush_stroke(int64_t /*x*/, int64_t /*z*/, bool /*secondary*/) {}
void QuarrendApp::finish_stroke() {}
bool QuarrendApp::handle_brush_wheel() { return brush_wheel_hook ? brush_wheel_hook() : false; }
ImU32 QuarrendApp::brush_color() const { return IM_COL32(200, 200, 200, 255); }
const core::brush::Brush* QuarrendApp::current_brush() const {
  return tools::current_brush(brush_groups, brush_group_index, brush_index);
}
void QuarrendApp::handle_symmetry_input(const ViewResponse&, std::optional<ImVec2>, std::optional<ImVec2>) {}
void QuarrendApp::draw_tools_overlay(ImVec2, ImVec2, ViewKind) {}
void QuarrendApp::draw_tool_options_overlay(ImVec2, ImVec2, ViewKind) {}
void QuarrendApp::handle_select_input(const ViewResponse&, const ViewContext&) {}
void QuarrendApp::handle_float_input(const ViewResponse&, const ViewContext&) {}
void QuarrendApp::handle_path_input(const ViewResponse&, const ViewContext&, const CellToScreen&,
                                    std::optional<std::array<float, 2>>) {}
void QuarrendApp::handle_place_object_input_2d(const ViewResponse&, float, float, float) {}
void QuarrendApp::handle_place_object_input_3d(const ViewResponse&, const render::math::Mat4&, ImVec2, ImVec2) {}
void QuarrendApp::handle_annotation_input(const ViewResponse&) {}
void QuarrendApp::handle_overlay_input_2d(const ViewResponse&, float, float, float) {}
void QuarrendApp::draw_path_overlay(Painter&, const ViewContext&, const CellToScreen&) {}
void QuarrendApp::draw_float_overlay(Painter&, const ViewContext&) {}

// ==== the window's shell: dock, status bar, menu bar, commands, agent calls, lock file ===========

// ---- dock (dock/) -----------------------------------------------------------------------------

dock_area::PanelBodies QuarrendApp::panel_bodies() {
  dock_area::PanelBodies bodies;
  bodies.body = [this](Tab tab, ImVec2 min, ImVec2 max) {
    switch (tab) {
      case Tab::RenderSettings: draw_render_settings_panel(); return true;
      case Tab::View2D: draw_2d_viewport(); return true;
      case Tab::MiniMap: draw_minimap(); return true;
      case Tab::View3D: draw_3d_viewport(); return true;
      case Tab::ViewFov:
        if (!frame_host) return false;
        draw_fov_viewport(*frame_host, min, max);
        return true;
      default: return false;
    }
  };
  bodies.view_chrome = [this](Tab tab, ImVec2 min, ImVec2 max) {
    std::optional<ViewKind> view;
    if (tab == Tab::View2D) view = ViewKind::TwoD;
    if (tab == Tab::View3D) view = ViewKind::ThreeD;
    if (tab == Tab::ViewFov) view = ViewKind::Fov;
    if (!view) return;
    draw_hover_hud(ImGui::GetWindowDrawList(), min, max);
    draw_view_bar(min, max, *view);
  };
  return bodies;
}
void QuarrendApp::draw_dock_area() {
  dock_area::draw_area(dock_area, *this, panel_bodies(), dock::dock_style(), status_bar_height);
}
void QuarrendApp::restore_hidden_tab(dock::DockState& state, Tab tab) { dock_area::restore_hidden_tab(dock_area, state, tab); }
void QuarrendApp::show_ejected_windows() { dock_area::show_ejected_windows(dock_area, *this, panel_bodies()); }
void QuarrendApp::dock_back(const dock::EjectedEntry& entry) { dock_area::dock_back(dock_area, entry); }
bool QuarrendApp::panel_placed(const dock::DockState& state, Tab tab) const {
  return dock_area::panel_placed(dock_area, state, tab);
}
void QuarrendApp::reset_layout() { dock_area::reset_layout(dock_area); }
void QuarrendApp::load_layout() { dock_area::load_layout(dock_area); }
void QuarrendApp::save_layout() { dock_area::save_layout(dock_area); }

// ---- status bar (status_bar/) -----------------------------------------------------------------

void QuarrendApp::draw_status_bar(AppHost& host) { status_bar_height = status_bar::draw(*this, host, hovered_cell); }

// ---- lock file (shell/) -----------------------------------------------------------------------

std::filesystem::path QuarrendApp::lock_path(const std::filesystem::path& project_path) {
  return lock_file::lock_path(project_path);
}
void QuarrendApp::create_lock() { lock_file::create(*this); }
void QuarrendApp::clean_lock() { lock_file::clean(*this); }
std::optional<std::string> QuarrendApp::join_save() { return lock_file::join_save(*this); }

// ---- agent calls (agent/) ---------------------------------------------------------------------

void QuarrendApp::step_agent_call(AppHost& host) {
  agent::step_call(
      agent_calls, *this, host, nodes_ui, stroke.active,
      [this](const std::string& tool, const core::json::Value& args) {
        return exec_mcp_tool ? exec_mcp_tool(*this, tool, args)
                             : McpOutcome(McpReply(std::string("Unknown tool: ") + tool));
      },
      [this](std::optional<uint64_t> mark, const std::string& tool, McpReply& answer) {
        if (label_mcp_step) label_mcp_step(*this, mark, tool, answer);
      });
}
void QuarrendApp::mcp_job_done(McpJob kind, McpReply reply) { agent::job_done(agent_calls, kind, std::move(reply)); }

}  // namespace quarrend::app
