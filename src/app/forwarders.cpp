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
#include "app/views/fov/fov_view.hpp"
#include "app/views/hover.hpp"
#include "app/views/map2d/map2d_view.hpp"
#include "app/views/orbit3d/orbit3d_view.hpp"
#include "app/views/render_3d_png.hpp"
#include "app/views/render_settings_tab.hpp"
#include "app/views/view_bar_panels.hpp"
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

// ---- terrain views and tools (views/, tools/, clipboard/) ---------------------------------------

ViewDeps QuarrendApp::view_deps() {
  return ViewDeps{.host = frame_host,
                  .renderer = renderer,
                  .paint_queue = paint_queue,
                  .render_state = render_state,
                  .ui_textures = ui_textures,
                  .tools = tools,
                  .orbit_camera = orbit_camera,
                  .fp_camera = fp_camera,
                  .visibility = layer_visibility(),
                  .governor_level = governor.level,
                  .export_running = export_running(),
                  .live_preview = live_preview,
                  .fov_placed = fov.placed,
                  .hovered_cell = hovered_cell,
                  .hovered_view = hovered_view,
                  .pointer_pos = pointer_pos,
                  .fallback_input = view_input_fallback};
}
void QuarrendApp::draw_render_settings_panel() { render_settings::draw_tab(*this); }
void QuarrendApp::draw_view_bar(ImVec2 view_min, ImVec2 view_max, ViewKind kind) {
  if (view_bar::draw_bar(*this, ui_textures, view_min, view_max, kind)) {
    recenter(kind == ViewKind::TwoD ? RecenterView::View2d : kind == ViewKind::Fov ? RecenterView::ViewFov : RecenterView::View3d);
  }
}
void QuarrendApp::draw_hover_hud(ImDrawList* painter, ImVec2 view_min, ImVec2 view_max) {
  hover::draw_hud(*project, locale, hovered_cell, painter, view_min, view_max);
}
void QuarrendApp::draw_2d_viewport() { map2d::draw_view(map2d, *this, view_deps()); }
void QuarrendApp::draw_minimap() { map2d::draw_minimap(map2d, *this, view_deps()); }
void QuarrendApp::draw_3d_viewport() { orbit3d::draw_view(orbit3d, *this, view_deps()); }
void QuarrendApp::draw_fov_viewport(AppHost& host, ImVec2 min, ImVec2 max) {
  fov::draw_view(fov, *this, view_deps(), host, min, max);
}
void QuarrendApp::capture_fov_pointer(AppHost& host) { fov::capture_pointer(fov, host); }
void QuarrendApp::release_fov_pointer(AppHost& host) { fov::release_pointer(fov, host); }
void QuarrendApp::recenter(RecenterView view) {
  switch (view) {
    case RecenterView::View2d: map2d::recenter(map2d); return;
    case RecenterView::View3d: orbit3d::recenter(orbit_camera, *project); return;
    case RecenterView::ViewFov: fov::recenter(fp_camera, *project); return;
  }
}
Result<Bytes> QuarrendApp::render_3d_png(const render::Camera3D& camera, uint32_t width, uint32_t height, bool cover) {
  return views::render_3d_png(*this, {renderer, render_state, callback_resources}, camera, width, height, cover);
}
std::optional<Bytes> QuarrendApp::save_thumbnail() {
  return views::save_thumbnail(*this, {renderer, render_state, callback_resources}, device_lost);
}
void QuarrendApp::select_tool(uint8_t number) {
  const Tool tool = tool_of(number);
  if (tool != Tool::GlobalPainter) cancel_float();
  switch (tools::select_tool(tools, tool)) {
    case tools::Selected::Done: return;
    case tools::Selected::AskGlobalPainter: dialogs.global_paint_confirm = true; return;
    case tools::Selected::OpenLibrary: open_library(std::nullopt); return;
  }
}
void QuarrendApp::draw_eyedropper_popup() {
  if (auto entry = app::draw_eyedropper_popup(tools.eyedropper_pick, project.get())) pick_eyedropper_entry(*entry);
}
void QuarrendApp::pick_eyedropper_entry(const EyedropperEntry& entry) {
  if (tools::pick_eyedropper_entry(tools, *this, entry)) cancel_float();
}

}  // namespace quarrend::app
