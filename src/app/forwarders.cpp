// The application object's operations that live in a feature, under the names the rest of the
// program, the agent tools and the tests call them by: each hands the feature its state and the
// context.
#include "app/clipboard/eyedropper_popup.hpp"
#include "app/command_palette/palette_window.hpp"
#include "app/export_world/export_window.hpp"
#include "app/heightmap_import/heightmap_import_window.hpp"
#include "app/keymap_editor/keymap_editor_window.hpp"
#include "app/new_project/new_project_window.hpp"
#include "app/quarrend_app.hpp"
#include "app/preferences/preferences_window.hpp"
#include "app/splash/splash_screen.hpp"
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

}  // namespace quarrend::app
