// The application object's operations that live in a feature, under the names the rest of the
// program, the agent tools and the tests call them by: each hands the feature its state and the
// context.
#include <chrono>

#include "app/windows/about/about_window.hpp"
#include "app/agent/door/door.hpp"
#include "app/windows/block_sources/source_import.hpp"
#include "app/windows/block_sources/sources_window.hpp"
#include "app/panels/brushes_panel/brushes_panel.hpp"
#include "app/map_tools/eyedropper/eyedropper_popup.hpp"
#include "app/windows/colormap_export/colormap_export.hpp"
#include "app/kit/command_palette/palette_window.hpp"
#include "app/panels/constraints_panel/constraints_panel.hpp"
#include "app/kit/document/device_lost.hpp"
#include "app/kit/document/document.hpp"
#include "app/kit/document/project_dialogs.hpp"
#include "app/windows/export_heightmap/export_heightmap_window.hpp"
#include "app/kit/dock/dock_area.hpp"
#include "app/kit/dock/dock_style.hpp"
#include "app/windows/export_world/export_window.hpp"
#include "app/windows/file_drop/file_drop.hpp"
#include "app/windows/heightmap_import/heightmap_import_window.hpp"
#include "app/windows/heightmap_import/import_job.hpp"
#include "app/windows/keymap_editor/keymap_editor_window.hpp"
#include "app/kit/layer_exchange/layer_exchange.hpp"
#include "app/windows/layer_library_window/library_ops.hpp"
#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/panels/layers_panel/tab/layers_tab.hpp"
#include "app/panels/layers_panel/tab/tile_grid.hpp"
#include "app/panels/nodes_panel/editing/arrange.hpp"
#include "app/panels/nodes_panel/drawing/capture.hpp"
#include "app/panels/nodes_panel/drawing/capture_gpu.hpp"
#include "app/panels/nodes_panel/frames/group_remap.hpp"
#include "app/panels/nodes_panel/editing/node_history.hpp"
#include "app/panels/nodes_panel/panel.hpp"
#include "app/kit/new_project/new_project_window.hpp"
#include "app/map_tools/paths/path_tool.hpp"
#include "app/map_tools/tools/path_options.hpp"
#include "app/windows/posterize/posterize_dialog.hpp"
#include "app/windows/posterize/posterize_window.hpp"
#include "app/quarrend_app.hpp"
#include "app/windows/script_editor/editor_dialog.hpp"
#include "app/panels/scripts_panel/script_nodes.hpp"
#include "app/panels/scripts_panel/scripts_panel.hpp"
#include "app/root_steps.hpp"
#include "app/windows/preferences/preferences_window.hpp"
#include "app/kit/shell/lock_file.hpp"
#include "app/kit/splash/splash_screen.hpp"
#include "app/kit/splash/start_screen_choices.hpp"
#include "app/kit/status_bar/status_bar.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/map_tools/tools/tool_entry.hpp"
#include "app/map_tools/tools/tools_panel.hpp"
#include "app/views/fov/fov_view.hpp"
#include "app/views/hover.hpp"
#include "app/views/map2d/map2d_view.hpp"
#include "app/views/orbit3d/orbit3d_view.hpp"
#include "app/views/render_3d_png.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "app/views/render_settings_tab.hpp"
#include "app/views/view_bar_panels.hpp"
#include "app/windows/world_edit/world_edit_window.hpp"
#include "app/windows/worldpainter_import/wp_import_window.hpp"
#include "core/platform/app_dirs.hpp"

namespace quarrend::app {

// ---- Minecraft export (export_world/) ---------------------------------------------------------

void QuarrendApp::export_anvil_dialog() { export_world::open(export_world, *this); }
void QuarrendApp::press_export() { export_world::press_export(export_world, *this); }
void QuarrendApp::answer_export_overwrite(bool yes) { export_world::answer_overwrite(export_world, *this, yes); }
// The result of the start call is dropped on purpose, which the cast to void states. The dialog
// comes by value and is moved on, so the caller's window record can change or close without
// touching the settings of this export.
void QuarrendApp::start_export(ExportDialog dialog) { (void)export_world::start(*this, std::move(dialog)); }

// ---- world edit (world_edit/) -----------------------------------------------------------------

void QuarrendApp::open_world_edit() { world_edit::open(world_edit, *this); }
void QuarrendApp::answer_world_edit(bool apply, bool cancel) { world_edit::answer(world_edit, *this, apply, cancel); }

// ---- heightmap import (heightmap_import/) -----------------------------------------------------

void QuarrendApp::pick_heightmap_png() { heightmap_import::pick_files(heightmap_import, *this); }
// One dropped picture is wrapped in a list of one path, so it takes the same way through the
// feature as several files handed to open_heightmap_import, and there is one window to maintain
// for both.
void QuarrendApp::import_dropped_heightmap(const std::filesystem::path& path) {
  heightmap_import::open(heightmap_import, *this, {path});
}
void QuarrendApp::open_heightmap_import(const std::vector<std::filesystem::path>& paths) {
  heightmap_import::open(heightmap_import, *this, paths);
}
void QuarrendApp::answer_heightmap_import(bool import, bool cancel) {
  heightmap_import::answer(heightmap_import, *this, import, cancel);
}
// The dialog is a copy that is moved into the job's start. Later edits to the window's own record
// therefore do not reach the import that was asked for.
void QuarrendApp::start_heightmap_import(HeightmapImportDialog dialog) {
  heightmap_import::start_job(*this, std::move(dialog));
}

// ---- new project (new_project/) ---------------------------------------------------------------

void QuarrendApp::answer_new_project(bool confirm, bool cancel) {
  // The answer yields settings only when a project is to be made. An empty result ends here and
  // new_project is not called, so drawing the window again and again without a decision leaves the
  // open map alone.
  if (auto settings = new_project::answer(new_project_window, *this, confirm, cancel)) new_project(*settings);
}
NewProjectSettings QuarrendApp::default_new_project_settings() const { return new_project::default_settings(*this); }

// ---- preferences (preferences/) ---------------------------------------------------------------

void QuarrendApp::close_preferences() { preferences::close(preferences, *this); }
std::string QuarrendApp::undo_steps_label() const { return preferences::undo_steps_label(*this); }
bool QuarrendApp::choose_language(const std::string& code) { return preferences::choose_language(*this, code); }
void QuarrendApp::set_telemetry(bool on) { preferences::set_telemetry(*this, on); }
void QuarrendApp::copy_mcp_token() { agent::copy_token(agent_calls); }

// ---- key-binding editor (keymap_editor/) --------------------------------------------------------

KeymapWindow QuarrendApp::new_keymap_window() const { return keymap_editor::new_window(*this); }
// The requests are taken by value and moved on, while the edited key map is passed by reference
// and stays the caller's. The flag tells the editor whether that copy holds changes that are not
// applied yet.
void QuarrendApp::apply_keymap_requests(const Keymap& copy, bool unapplied, KeymapRequests req) {
  keymap_editor::apply_requests(keymap_editor, *this, copy, unapplied, std::move(req));
}

// ---- start screen (splash/) ------------------------------------------------------------------

void QuarrendApp::close_splash() {
  // The retired textures are handed over because the screen's pictures may still be named by the
  // frame being drawn. Closing the screen this way also records the changelog as seen in the next
  // step; leave_start_screen calls the same close without that step.
  splash::close(splash, retired_textures);
  about::note_changelog_seen(*this, update_busy());
}
void QuarrendApp::apply_splash_action(AppHost& host, const SplashAction& action) {
  // The targets are rebuilt for each action and their lambdas hold a plain pointer to the
  // application. New, open and recent go through the guarded operations, so a choice made on the
  // start screen meets the same question about unsaved changes as one made elsewhere.
  splash::ChoiceTargets targets;
  targets.close = [this] { close_splash(); };
  targets.new_project = [this] { new_project_guarded(); };
  targets.open_project = [this] { open_guarded(); };
  targets.open_recent = [this](const std::filesystem::path& path) { open_recent_guarded(path); };
  targets.show_changelog = [this] {
    // Both fields are needed: the first opens the window and the second picks its page. With the
    // first alone, the window would show whichever page was chosen last.
    dialogs.about = true;
    dialogs.about_page = AboutPage::Changelog;
  };
  splash::apply_choice(splash, *this, host, action, targets);
}

// ---- command palette (command_palette/) ----------------------------------------------------------

void QuarrendApp::open_palette() { command_palette::open(palette); }
void QuarrendApp::draw_command_palette(AppHost& host) {
  // The window only reports which command was chosen; it is run here, after the palette has
  // finished drawing. A frame without a choice returns nothing and no command runs.
  if (auto chosen = command_palette::draw_window(palette, *this, host, export_running())) run_command(host, *chosen);
}

// ---- terrain views and tools (views/, tools/, eyedropper/) --------------------------------------

ViewDeps QuarrendApp::view_deps() {
  // The set is put together anew for each view that is drawn. The export flag, the layer
  // visibility and the preparing state come from calls made at this moment, so a set kept from an
  // earlier frame would describe an older state.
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
                  .preparing = root::start_terrain_preparing(*this),
                  .hovered_cell = hovered_cell,
                  .hovered_view = hovered_view,
                  .pointer_pos = pointer_pos,
                  .fallback_input = view_input_fallback};
}
void QuarrendApp::draw_render_settings_panel() { render_settings::draw_tab(*this); }
void QuarrendApp::draw_view_bar(ImVec2 view_min, ImVec2 view_max, ViewKind kind) {
  // The bar draws itself and returns true when the user asks for the view to be centred. The bar
  // does not move a camera itself; that is left to recenter, which knows where each view keeps its
  // position.
  if (view_bar::draw_bar(*this, ui_textures, view_min, view_max, kind)) {
    // Only the flat and the first-person view are tested by name, and whatever remains is treated
    // as the 3D view. A further view kind would thus centre the orbit camera until it gets its own
    // branch.
    recenter(kind == ViewKind::TwoD ? RecenterView::View2d : kind == ViewKind::Fov ? RecenterView::ViewFov : RecenterView::View3d);
  }
}
void QuarrendApp::draw_hover_hud(ImDrawList* painter, ImVec2 view_min, ImVec2 view_max) {
  // The project is dereferenced without a check, so a project must be open when the hover display
  // is drawn.
  hover::draw_hud(*project, locale, hovered_cell, painter, view_min, view_max);
}
void QuarrendApp::draw_2d_viewport() { map2d::draw_view(map2d, *this, view_deps()); }
void QuarrendApp::draw_minimap() { map2d::draw_minimap(map2d, *this, view_deps()); }
void QuarrendApp::draw_3d_viewport() { orbit3d::draw_view(orbit3d, *this, view_deps()); }
void QuarrendApp::draw_fov_viewport(AppHost& host, ImVec2 min, ImVec2 max) {
  fov::draw_view(fov, *this, view_deps(), host, min, max);
}
void QuarrendApp::release_fov_pointer(AppHost& host) { fov::release_pointer(fov, host); }
// The flat view is centred through its own state alone, while the two cameras are placed with the
// help of the project, which must therefore be open. There is no default branch: a new enumerator
// needs a case, or the call does nothing.
void QuarrendApp::recenter(RecenterView view) {
  switch (view) {
    case RecenterView::View2d: map2d::recenter(map2d); return;
    case RecenterView::View3d: orbit3d::recenter(orbit_camera, *project); return;
    case RecenterView::ViewFov: fov::recenter(fp_camera, *project); return;
  }
}
// The device flag goes along with the renderer, so the feature can tell a lost device from a
// working one before it draws. Saves reach this method through the thumbnail hook in
// document_hooks.
ThumbnailSteps QuarrendApp::save_thumbnail() {
  return views::save_thumbnail(*this, {renderer, render_state, callback_resources}, device_lost);
}
void QuarrendApp::cancel_float() { selection::cancel_float(tools.content, *this, &renderer); }

// The number is turned into a tool, floating content is settled, and only then is the tool
// changed. The result says what is left to do: nothing, a question to raise, or the layer library
// to open so that something can be picked for placing.
void QuarrendApp::select_tool(uint8_t number) {
  const Tool tool = tool_of(number);
  // Floating content is given up before the switch, while the old tool is still active. The global
  // painter is left out because choosing it may end in a question instead of a change of tool, and
  // the float should survive until that is answered.
  if (tool != Tool::GlobalPainter) cancel_float();
  switch (tools::select_tool(tools, *this, tool)) {
    case tools::Selected::Done: return;
    // Nothing more happens here than raising the question.
    case tools::Selected::AskGlobalPainter: dialogs.global_paint_confirm = true; return;
    case tools::Selected::OpenLibrary:
      // Opening clears the pick flag; the window is opened to pick here.
      open_library(std::nullopt);
      tools.library_for_placing = true;
      return;
  }
}
// A primary click goes through select_tool, with all its questions and clean-up. A secondary click
// puts the tool down, provided drops_tool agrees for the tool that was clicked; otherwise it has
// no effect.
void root::palette_click(QuarrendApp& app, const PaletteClick& click) {
  if (!click.secondary) {
    // The tool is turned into its number and back again inside select_tool, so tool_number and
    // tool_of must stay inverses of each other. If they drift apart, a click selects a different
    // tool from the one shown.
    app.select_tool(tool_number(click.tool));
    return;
  }
  if (!tools::drops_tool(app.tools, click.tool)) return;
  // The float is cancelled before the tool is cleared, in the same order as in select_tool, so the
  // clean-up still sees the tool that the floating content belongs to.
  app.cancel_float();
  app.tools.tool = Tool::None;
}
void QuarrendApp::draw_eyedropper_popup() {
  if (auto entry = app::draw_eyedropper_popup(tools.eyedropper_pick, project.get())) pick_eyedropper_entry(*entry);
}
void QuarrendApp::pick_eyedropper_entry(const EyedropperEntry& entry) {
  // Here the order is the reverse of select_tool: the entry is picked first, and its result
  // decides whether the float has to go. A pick that returns false leaves floating content where
  // it is.
  if (tools::pick_eyedropper_entry(tools, *this, entry)) cancel_float();
}

// ==== dialogs and project workflows: heightmap export, WorldPainter import, block sources,
// ==== colour-map export, dropped files, layer exchange, document =================================

// ---- heightmap export (export_heightmap/) -------------------------------------------------------

void QuarrendApp::export_heightmap_dialog() { export_heightmap::open(dialogs.heightmap_export, *this); }
void QuarrendApp::export_heightmap_now(ExportHeightmapDialog dialog) {
  export_heightmap::export_now(*this, std::move(dialog));
}

// ---- WorldPainter import (worldpainter_import/) ---------------------------------------------------

void QuarrendApp::pick_worldpainter_world() { worldpainter_import::pick_world(dialogs.wp_import, *this); }
void QuarrendApp::open_wp_import_dialog(const std::filesystem::path& path) {
  worldpainter_import::open(dialogs.wp_import, *this, path);
}
// The request is passed by reference, since the window's record remains the caller's. The reader
// is the application's own and is handed in, which lets it be replaced without a change to the
// feature.
void QuarrendApp::start_wp_import(const WpImportDialog& request) {
  worldpainter_import::start(*this, wp_reader, request);
}

// ---- block-source import (block_sources/) -------------------------------------------------------

void QuarrendApp::pick_jar_file() { block_sources::pick_jar(*this, block_importers); }
void QuarrendApp::pick_texture_pack_zip() { block_sources::pick_pack(*this, block_importers); }
void QuarrendApp::start_jar_import(std::filesystem::path path) {
  block_sources::start_jar(*this, block_importers, std::move(path));
}
void QuarrendApp::start_pack_import(std::filesystem::path path) {
  block_sources::start_pack(*this, block_importers, std::move(path));
}
void QuarrendApp::draw_palette_browser() {
  // The block provider is dereferenced here, so it must exist before the browser is drawn. The
  // library's edit entry is fetched again on each draw instead of being kept.
  palette_browser::ComposerDeps deps{{*this, layer_library_window::edit_entry(layer_library)},
                                     dialogs.layer_editors, *block_provider, block_thumbs};
  palette_browser::draw(palette_browser, deps);
}
void QuarrendApp::draw_sources_window() {
  // The window gets its actions as callbacks, so it needs no knowledge of how a file is picked or
  // how blocks are redrawn. The list of sources is moved through both lambda and method, so it is
  // not copied on the way.
  block_sources::step_window(*this, dialogs.show_sources,
                             {[this] { pick_jar_file(); }, [this] { pick_texture_pack_zip(); },
                              [this](std::vector<core::SourceRef> refs) { refresh_block_appearance(std::move(refs)); }});
}
void QuarrendApp::refresh_block_appearance(std::vector<core::SourceRef> refs) {
  block_sources::refresh_block_appearance(*this, renderer, *block_provider, std::move(refs));
}

// ---- colour-map export (colormap_export/) -------------------------------------------------------

namespace {

colormap_export::MapDrawing map_drawing(QuarrendApp& app) {
  return {app.renderer, app.render_state, app.callback_resources, app.texture_limit_override,
          app.colormap_tile_renderer, app.colormap_prepare_budget};
}

}  // namespace

void QuarrendApp::step_colormap_export(AppHost& host) {
  // The view settings are passed as a function instead of a value. They are read at the moment the
  // export step calls for them, not on each frame in which the step merely looks whether there is
  // anything to do.
  colormap_export::step(dialogs.export_colormap_request, *this, host, map_drawing(*this), [this] {
    return colormap_export::ViewSettings{layer_visibility(), live_preview, tools.tool};
  });
}

// ---- layer exchange (layer_exchange/) -----------------------------------------------------------

std::optional<core::ExportedLayer> QuarrendApp::exported_layer_for(const ActiveLayer& layer) const {
  return layer_exchange::exported_layer_for(*this, layer);
}
bool QuarrendApp::has_layer_named(const core::ExportedLayer& layer) const {
  return layer_exchange::has_layer_named(*this, layer);
}
bool QuarrendApp::add_imported_layer(core::ExportedLayer layer) {
  return layer_exchange::add_imported_layer(*this, std::move(layer));
}
// Replacing needs the renderer in addition to what adding needs, because the target layer may
// already be drawn on the map. The imported layer is moved in, so the caller must not use its copy
// afterwards.
bool QuarrendApp::replace_imported_layer(const ActiveLayer& target, core::ExportedLayer layer) {
  return layer_exchange::replace_imported_layer(*this, renderer, target, std::move(layer));
}
// The file access object is dereferenced here and in the project variant below, so it has to be
// set before either operation is offered.
void QuarrendApp::import_layers_from_files() { layer_exchange::import_from_files(*this, *layer_files); }
void QuarrendApp::import_layers_from_project() { layer_exchange::import_from_project(*this, *layer_files); }
uint64_t QuarrendApp::import_project_layers_common(io::ProjectLayers layers) {
  return layer_exchange::import_project_layers(*this, std::move(layers));
}

// ---- dropped files (file_drop/) -----------------------------------------------------------------

namespace {

// These are the ways a dropped file can go on. The lambdas hold the application by reference, so
// the set must not outlive it; both callers build one for a single call.
file_drop::DropTargets drop_targets(QuarrendApp& app) {
  using Path = std::filesystem::path;
  return {.open_project =
              [&app](const Path& path) {
                // A true result means the action is held back until the user has answered for the
                // unsaved changes. The path travels inside the pending action, so the opening can
                // go on later without the drop being repeated. Example: with a changed project,
                // the drop leaves OpenRecent with this path waiting, and load_and_open is not
                // reached.
                if (app.guard_dirty(pending::OpenRecent{path})) return;
                app.load_and_open(path);
              },
          .open_world =
              [&app](const Path& path) {
                // The same rule in the opposite form: the import window opens at once only when
                // the guard does not hold the action back. Otherwise the pending action carries
                // the path.
                if (!app.guard_dirty(pending::ImportDroppedWorld{path})) app.open_wp_import_dialog(path);
              },
          .import_heightmap =
              [&app](const Path& path) {
                if (!app.guard_dirty(pending::ImportDroppedHeightmap{path})) app.import_dropped_heightmap(path);
              },
          .import_jar = [&app](const Path& path) { app.drop_jar(path); },
          .layer_files = *app.layer_files,
          .schematic_loader = app.schematic_loader};
}

}  // namespace

void QuarrendApp::route_dropped_files(const std::vector<std::filesystem::path>& paths) {
  // A picture cannot be told apart as heightmap or colour map by its file alone, so it is put into
  // the dropped-image record and waits there. The later answer reads the same record.
  file_drop::route(paths, *this, dialogs.dropped_image, drop_targets(*this));
}
void QuarrendApp::answer_dropped_image(DroppedImageChoice choice) {
  // The targets are built again for the answer, so a picture declared a heightmap passes the guard
  // for unsaved changes just like a direct import. The posterize record is passed as well because
  // a colour map continues in that window.
  file_drop::answer_picture(choice, *this, dialogs.dropped_image, dialogs.posterize, drop_targets(*this));
}
// A jar goes straight to the import without the guard, unlike the dropped project, world and
// heightmap: it adds a source of blocks and does not replace the open map.
void QuarrendApp::drop_jar(const std::filesystem::path& path) { start_jar_import(path); }

// ---- posterize window (posterize/) ----------------------------------------------------------------

void QuarrendApp::open_posterize_dialog() {
  // The extensions are given without a dot, and both spellings of the JPEG and TIFF endings are
  // listed because the filter compares endings, not formats.
  const platform::FileFilter filter{locale.get("dialog_posterize.file_filter").str(),
                                    {"png", "jpg", "jpeg", "bmp", "tiff", "tif"}};
  // The picture is painted onto the project the picker was asked for, or onto none.
  (void)services->pick_open_file_later(locale.get("menu.import_colormap").str(), {filter},
                                       for_this_document(*this, [this](std::optional<std::filesystem::path> path) {
                                         // An empty path means the picker was closed without a
                                         // choice, and the posterize record then stays as it was.
                                         if (path) posterize::open_picture(*this, dialogs.posterize, *path);
                                       }));
}

void QuarrendApp::draw_posterize_dialog() {
  // The record doubles as the open state of the window: while it is empty, neither the clock nor
  // the block pictures are touched.
  if (!dialogs.posterize) return;
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // The count is signed, so a clock set before 1970 gives a negative number. The draw call below
  // turns that into 0, because a direct cast of -1 to an unsigned 64-bit value would give
  // 18446744073709551615.
  const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // This must come before the view of the thumbnails is taken in the draw call. In the other order
  // the window would be given pictures that are dropped a moment later.
  block_thumbs.invalidate_if_stale();
  posterize::draw_window(dialogs.posterize, {*this, renderer, layers_panel.layer_display.materials, ui_textures,
                                             block_thumbs.view(),
                                             retired_textures, nanos > 0 ? static_cast<uint64_t>(nanos) : 0,
                                             block_provider.get()});
}

// ---- document windows and the device loss (document/) -------------------------------------------

void QuarrendApp::answer_message(MessageChoice choice) {
  // The path under question was stored in the locked-path record by load_and_open. The callback
  // carries out the choice to open the project in spite of its lock.
  document::answer_message(*this, dialogs.locked_path, choice, [this](const std::filesystem::path& path) {
    std::error_code ignored;
    // The lock file goes first, since loading with it in place would lead back to the same
    // question. The overload with an error code does not throw on a file system error, so a lock
    // that has already vanished does not stop the load.
    std::filesystem::remove(lock_path(path), ignored);
    load_and_open(path);
  });
}
void QuarrendApp::handle_device_lost() {
  // The flag is set before anything else. The handler may save the project, and a save comes back
  // through the thumbnail hook to save_thumbnail, which passes this flag on.
  device_lost = true;
  // The handler receives saving, waiting for the save and quitting as separate steps. The last one
  // takes an optional argument list, which when present asks for a restart.
  document::handle_device_lost(
      *this, {.save_to_path = [this](const std::filesystem::path& path) { save_to_path(path); },
              .join_save = [this] { return join_save(); },
              .quit = [this](const std::optional<std::vector<std::string>>& restart) { root::quit_sequence(*this, restart); }});
}

// ---- document (document/) -----------------------------------------------------------------------

namespace {

// A project installed by any way but the start screen's own choices (a finished load, the agent's
// new or opened project, an import that replaces the map) is the editor the user now works in: the
// start screen over it would only hide it. Nothing was chosen on the screen, so the changelog is
// not marked as seen.
void leave_start_screen(QuarrendApp& app) {
  // The test makes this a no-op once the screen is gone, so it can follow each installation of a
  // project without closing the screen twice.
  if (app.splash.show) splash::close(app.splash, app.retired_textures);
}

// The hooks are how the document code reaches the rest of the application. They are built anew for
// each operation, and their lambdas refer to the application directly. State that belongs to one
// project, such as selections, undo entries or node ids, needs a forget hook here, or it would be
// applied to the next project.
document::Hooks document_hooks(QuarrendApp& app) {
  return {.renderer = app.renderer,
          .project_loader = app.project_loader,
          .save_writer = app.save_writer,
          .backup_next_save = app.backup_next_save,
          .lock_path = [](const std::filesystem::path& path) { return QuarrendApp::lock_path(path); },
          .create_lock = [&app] { app.create_lock(); },
          .clean_lock = [&app] { app.clean_lock(); },
          .thumbnail = [&app] { return app.save_thumbnail(); },
          .reframe_views = [&app] { root::reframe_views(app); },
          .end_stroke =
              [&app] {
                // Both parts of the stroke are cleared: the flag that says one is running, and the
                // view it was started in. A leftover view would tie the next stroke to the wrong
                // window.
                app.tools.stroke.active = false;
                app.tools.stroke.view.reset();
              },
          .forget_pick =
              [&app] {
                // A drag's list belongs to the project it began on.
                app.tools.placed_selected.reset();
                app.tools.place_before.reset();
              },
          .forget_node_history =
              [&app] {
                app.nodes_ui.undo.reset();
                // Another graph's node ids: an old entry would switch unrelated nodes on undo.
                app.nodes_ui.baked_sinks.clear();
                // A pending rewiring names nodes by id: in another graph it would rewire strangers.
                app.nodes_ui.library.remap.reset();
                // The new document is previewed afresh, whatever the old key was.
                app.node_preview.key.reset();
              },
          .forget_hover = [&app] { app.hovered_cell.reset(); },
          .forget_symmetry = [&app] { app.tools.symmetry = SymmetryState{}; },
          .forget_ruler = [&app] { ruler::clear(app.tools.ruler); },
          .forget_clipboard = [&app] { app.tools.content.clear(); },
          .forget_imports = [&app] { app.heightmap_import.decode.reset(); },
          .adopt_paths = [&app] { paths::adopt_project_paths(app.tools.paths, *app.project); },
          .live_paths =
              [&app] {
                // The river and curve tools keep separate paths, and the set is read when the hook
                // is called, so it reflects edits made after the hooks were built.
                return document::LivePaths{paths::live_set(app.tools.paths.river), paths::live_set(app.tools.paths.curve)};
              }};
}

}  // namespace

Result<Bytes> QuarrendApp::render_3d_png(const render::Camera3D& camera, uint32_t width, uint32_t height, bool cover) {
  // A save under way works with the same renderer through its hooks, so it is moved on before the
  // picture is drawn and the two do not interleave.
  document::advance_save(*this, document_hooks(*this), true);
  return views::render_3d_png(*this, {renderer, render_state, callback_resources}, camera, width, height, cover);
}

void QuarrendApp::load_and_open(const std::filesystem::path& path) {
  document::load_and_open(*this, dialogs.locked_path, document_hooks(*this), path);
}
void QuarrendApp::apply_path_tool() { tools::apply_path_tool(tools, *this, export_running()); }
void QuarrendApp::open_dialog() {
  document::open_dialog(*this, dialogs.locked_path, document_hooks(*this), dialogs.pending_action);
}
void QuarrendApp::apply_load_result(io::LoadedProject loaded, const std::filesystem::path& path) {
  document::apply_load_result(*this, document_hooks(*this), std::move(loaded), path);
  // This follows the installation, so the start screen is still up while the loaded project is
  // being put in place.
  leave_start_screen(*this);
}
void QuarrendApp::save() { document::save(*this, document_hooks(*this)); }
void QuarrendApp::save_dialog(std::function<void()> then) {
  document::save_dialog(*this, document_hooks(*this), std::move(then));
}
void QuarrendApp::save_to_path(const std::filesystem::path& path) {
  document::save_to_path(*this, document_hooks(*this), path);
}
// This is the ordinary save with two options added: a full write and a waiter that the caller
// shares ownership of. Unlike save_to_path, it hands back the result, so a caller can avoid
// waiting for a save that was not started.
bool QuarrendApp::save_whole_for(const std::filesystem::path& path, std::shared_ptr<SaveWaiter> waiter) {
  return document::save_to_path(*this, document_hooks(*this), path, {.waiter = std::move(waiter), .full = true});
}
// The start screen is not touched here, in contrast to adopt_new_project, because this is the
// route of the user's own choice in the new-project window.
void QuarrendApp::new_project(const NewProjectSettings& settings) {
  document::new_project(*this, document_hooks(*this), settings);
}
void QuarrendApp::adopt_new_project(std::shared_ptr<core::TerrainProject> made) {
  document::adopt_new_project(*this, document_hooks(*this), std::move(made));
  leave_start_screen(*this);
}
void QuarrendApp::draw_update_dialog(AppHost& host) {
  // The order of the two tests matters. The guard is asked only after the user has pressed
  // restart; asked first, it would raise the question about unsaved changes on every frame.
  if (update::draw_dialog(update_ui, *this, host).restart && !guard_dirty(pending::Restart{})) {
    perform_action(host, pending::Restart{});
  }
}
// True means the caller must stop, as the action now waits for the user's answer; false means it
// may go on at once. The callers in the drop targets and the update dialog rely on this sense.
bool QuarrendApp::guard_dirty(PendingAction action) {
  return document::guard_dirty(*this, dialogs.pending_action, std::move(action));
}
void root::step_autosave(QuarrendApp& app, AppHost& host) {
  document::step_autosave(app, host, app.last_autosave, document_hooks(app));
}
void root::step_load_job(QuarrendApp& app) {
  // The start screen is left only on the step that reports a finished load. Steps without a result
  // leave it up.
  if (document::step_load_job(app, document_hooks(app))) leave_start_screen(app);
}
void root::step_world_job(QuarrendApp& app) { document::step_world_job(app, document_hooks(app)); }
// The result has three states. Empty means no save has ended in this step, false means one failed,
// and true means one succeeded. Only the last lets a waiting close or follow-up action proceed.
void root::step_save_job(QuarrendApp& app, AppHost& host) {
  const std::optional<bool> saved = document::step_save_job(app, document_hooks(app));
  if (!saved) return;
  if (!*saved) {
    // After a failure both intentions are dropped. Otherwise a later, unrelated save that succeeds
    // would suddenly close the program or replace the project.
    app.quit_after_save = false;
    app.action_after_save.reset();
    return;
  }
  if (app.quit_after_save) {
    // The flag is cleared before the close is requested, so one save asks for one close even if
    // the window stays open.
    app.quit_after_save = false;
    host.request_close();
  }
  // The slot is emptied before the action runs. If the action queues another one to follow a save,
  // that new entry is kept; clearing the slot afterwards would erase it.
  if (auto action = std::exchange(app.action_after_save, std::nullopt)) app.perform_action(host, std::move(*action));
}


// ==== the window's shell: dock, status bar, menu bar, commands, agent calls, lock file ===========

// ---- dock (dock/) -----------------------------------------------------------------------------

// ---- layers (layers_panel/) --------------------------------------------------------------------

layers::LayerOpsDeps root::layer_ops(QuarrendApp& app) {
  return {app, app.layers_panel, app.tools, app.dialogs.layer_editors, &app.renderer};
}

// What the Layers tab reaches: the application's fields, the block pictures of the application's
// provider, thumbnails on the window's device, and the operations it forwards to.
layers_panel::LayersTab root::layers_tab(QuarrendApp& app) {
  // The tab object borrows the application's fields and is cheap to build, so the panel makes a
  // new one for each draw. Changes such as the end of the waiting below therefore show without any
  // notice being sent.
  layers_panel::LayersTab tab{app,
                              app.layers_panel,
                              app.tools,
                              app.dialogs.layer_editors,
                              app.dialogs.pending_layer_delete,
                              app.dialogs.pending_layer_clear,
                              app.dialogs.layer_export};
  tab.textures = app.ui_textures;
  tab.renderer = &app.renderer;
  // The tiles' pictures wait for the start's map to be drawn (its tiles show their colours): their
  // blocks' models and textures are read on the way, and their pixel-art sampling is one more
  // program for a software GPU to build before the map is shown.
  const bool pictures_wait = app.gpu_pending || app.previews_pending;
  if (!pictures_wait) {
    // This source stays unset while the pictures wait, and an unset source is what tells the tab
    // to do without them. The provider is dereferenced at the time of the request, so it has to
    // exist once the waiting is over.
    tab.sources.block_cell = [&app](std::string_view block) {
      return render::representative_cell(*app.block_provider, block);
    };
  }
  // The generation is supplied even while the pictures wait. It is a static count of the provider
  // and needs neither the device nor a loaded block.
  tab.sources.generation = [] { return render::DiskBlockProvider::generation(); };
  // The thumbnails wait for it too, as the block thumbnails do: the snapshot renderer's programs
  // are compiled on the way.
  if (app.render_state && !pictures_wait) {
    // The render state is tested when the tab is built but dereferenced when a thumbnail is asked
    // for. The tab should therefore not be kept beyond the draw it was made for.
    tab.sources.thumbnail = [&app](const core::Schematic& schematic) {
      return layers_panel::render_schematic_thumbnail(*app.render_state, schematic);
    };
  }
  tab.import_from_files = [&app] { app.import_layers_from_files(); };
  tab.import_from_project = [&app] { app.import_layers_from_project(); };
  tab.open_layer_library = [&app](uint8_t category) { app.open_layer_library(category); };
  tab.save_to_library = [&app](const ActiveLayer& layer) { app.save_layer_to_library(layer); };
  tab.cancel_float = [&app] { app.cancel_float(); };
  return tab;
}

dock_area::PanelBodies root::panel_bodies(QuarrendApp& app) {
  dock_area::PanelBodies bodies;
  // The return value tells the dock whether a body was drawn for the tab. Tabs without a case here
  // give false, and so does the first-person view when there is no host.
  bodies.body = [&app](Tab tab, ImVec2 min, ImVec2 max) {
    switch (tab) {
      case Tab::RenderSettings: app.draw_render_settings_panel(); return true;
      case Tab::Tools: tools_panel::draw_tools_panel(app.tools, app, app.ui_textures); return true;
      case Tab::Brushes:
        brushes_panel::draw_brushes_panel(app, app.tools, app.brushes_panel, app.ui_textures);
        return true;
      case Tab::ToolConstraints:
        constraints_panel::draw_tool_constraints_panel(app, app.tools, app.constraint_sets, app.ui_textures);
        return true;
      case Tab::View2D: app.draw_2d_viewport(); return true;
      case Tab::NodeEditor: app.draw_nodes_panel(); return true;
      case Tab::MiniMap: app.draw_minimap(); return true;
      case Tab::View3D: app.draw_3d_viewport(); return true;
      case Tab::Layers: {
        // The local tab object hides the switch variable of the same name, which is why this case
        // has its own braces.
        layers_panel::LayersTab tab = layers_tab(app);
        layers_panel::draw_layers_panel(tab);
        return true;
      }
      case Tab::Scripts: app.draw_scripts_panel(); return true;
      case Tab::ViewFov:
        // This is the one body that needs the host itself, since the first-person view takes hold
        // of the pointer; the reference can only be formed when the pointer is set.
        if (!app.frame_host) return false;
        app.draw_fov_viewport(*app.frame_host, min, max);
        return true;
      default: return false;
    }
  };
  // The hover display and the view bar lie over the three terrain views only. Any other tab, such
  // as the minimap, leaves the view empty and returns before drawing.
  bodies.view_chrome = [&app](Tab tab, ImVec2 min, ImVec2 max) {
    std::optional<ViewKind> view;
    if (tab == Tab::View2D) view = ViewKind::TwoD;
    if (tab == Tab::View3D) view = ViewKind::ThreeD;
    if (tab == Tab::ViewFov) view = ViewKind::Fov;
    if (!view) return;
    // The draw list is that of the current ImGui window, so this must run while the view's window
    // is being built. The hover display comes before the bar.
    app.draw_hover_hud(ImGui::GetWindowDrawList(), min, max);
    app.draw_view_bar(min, max, *view);
  };
  return bodies;
}
void QuarrendApp::dock_back(const dock::EjectedEntry& entry) { dock_area::dock_back(dock_area, entry); }
void QuarrendApp::reset_layout() { dock_area::reset_layout(dock_area); }

// ---- lock file (shell/) -----------------------------------------------------------------------

std::filesystem::path QuarrendApp::lock_path(const std::filesystem::path& project_path) {
  return lock_file::lock_path(project_path);
}
void QuarrendApp::create_lock() { lock_file::create(*this); }
void QuarrendApp::clean_lock() { lock_file::clean(*this); }
std::optional<std::string> QuarrendApp::join_save() { return lock_file::join_save(*this); }

// ---- scripts (scripts_panel/) -----------------------------------------------------------------

void QuarrendApp::reload_scripts() {
  // Without a script engine there is nothing to compile with, and the list of scripts stays as it
  // is.
  if (script_engine) scripts_panel::reload_scripts(scripts_tab, *script_engine, core::app_dirs::app_data_dir());
}
void QuarrendApp::run_selected_script_async(size_t index) {
  scripts_panel::run_selected_script_async(*this, scripts_tab, script_deps(), index);
}
void QuarrendApp::launch_script_pass() { scripts_panel::launch_script_pass(*this, scripts_tab, script_deps()); }
scripts_panel::ScriptSelection QuarrendApp::script_selection() const {
  return scripts_panel::script_selection(tools, *this);
}
scripts_panel::ScriptDeps QuarrendApp::script_deps() {
  scripts_panel::ScriptDeps deps;
  // The dependencies hold raw pointers into the application, so a copy kept by a script run is
  // valid only as long as the application is.
  deps.renderer = &renderer;
  deps.tools = &tools;
  deps.job_done = [this](McpJob kind, McpReply reply) { mcp_job_done(kind, std::move(reply)); };
  deps.repaint = [this] {
    // The host pointer is read when the repaint is asked for, not when the lambda is made. A run
    // that ends while there is no host simply asks for nothing.
    if (frame_host) frame_host->request_repaint();
  };
  return deps;
}
void QuarrendApp::draw_scripts_panel() {
  scripts_panel::PanelDeps deps{script_deps(), script_engine.get(), core::app_dirs::app_data_dir(), ui_textures};
  scripts_panel::draw_scripts_panel(*this, scripts_tab, deps);
  // The request is taken out of its slot before it is answered. It is thus handled once, and a
  // request made while the editor opens is kept for the next draw.
  if (std::optional<scripts_panel::ScriptEditorRequest> request = std::exchange(scripts_tab.editor_request, std::nullopt)) {
    answer_script_editor_request(*request);
  }
}
void QuarrendApp::answer_script_editor_request(const scripts_panel::ScriptEditorRequest& request) {
  if (request.kind == scripts_panel::ScriptEditorRequest::Kind::New) {
    new_script();
  } else {
    // The index counts into the current list of scripts and has meaning only for an existing
    // script; a request for a new one does not look at it.
    script_editor::open_script_editor(dialogs.script_editor, scripts_tab.scripts, request.index);
  }
}

// ---- agent calls (agent/): the tools run through the table the application was handed, behind
// the door the root builds for each call (agent_door_root.cpp) ------------------------------------

McpOutcome QuarrendApp::exec_mcp_tool(const std::string& tool, const core::json::Value& args) {
  return agent::run_tool(agent_calls.tools, agent_door(), tool, args);
}
std::vector<McpToolInfo> QuarrendApp::mcp_tool_list() const {
  // The table's list function may be unset, and calling an empty std::function would throw, so
  // that case gives an empty list.
  return agent_calls.tools.list ? agent_calls.tools.list() : std::vector<McpToolInfo>{};
}
void QuarrendApp::label_mcp_step(std::optional<uint64_t> before, const std::string& tool, McpReply& result) {
  agent::label_step(agent_calls, undo, before, tool, result);
}
void QuarrendApp::mcp_job_done(McpJob kind, McpReply reply) {
  // The labelling is passed in as a callback, so a job that ends later gets its undo step labelled
  // in the same way as a call that finishes at once.
  agent::job_done(agent_calls, kind, std::move(reply),
                  [this](std::optional<uint64_t> before, const std::string& tool, McpReply& result) {
                    label_mcp_step(before, tool, result);
                  });
}
void QuarrendApp::after_external_edit(uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1) {
  agent::after_external_edit(*this, renderer, x0, z0, x1, z1);
}
std::optional<core::TerrainProject> QuarrendApp::mcp_baked_copy(const core::json::Value& args) {
  return agent::baked_copy(*this, args);
}
void QuarrendApp::set_mcp_server(bool on) { agent::set_server(agent_calls, *this, on); }

// ---- node editor (nodes_panel/) ---------------------------------------------------------------

void QuarrendApp::draw_nodes_panel() {
  nodes_panel::BodySources sources;
  sources.scripts = &scripts_tab.scripts;
  // The node panel knows nothing of the scripts panel. The state of a node's script is asked for
  // by node id through this callback, and requests go back the same way below.
  sources.script_state = [this](uint32_t id) { return scripts_panel::script_node_state(*this, scripts_tab, id); };
  sources.script_requests = [this](uint32_t id, const nodes_panel::ScriptRequests& req) {
    scripts_panel::carry_out_script_requests(*this, scripts_tab, script_deps(), id, req);
  };
  sources.script_run_open = [this] { return scripts_tab.script_run.has_value(); };
  sources.nearest_blocks = [](const std::vector<core::BlockColor>& table, std::array<uint8_t, 3> color, size_t n) {
    return posterize_panel::nearest_blocks(table, color, n);
  };
  // An empty result means there is no picture to show: textures or provider are absent, or the
  // block could not be loaded. Otherwise the name of the texture is returned, for example
  // poster_blk_minecraft:stone for minecraft:stone. The prefix must match the one load_block_tex
  // registers under.
  sources.load_block_icon = [this](const std::string& id) -> std::optional<std::string> {
    if (!ui_textures || !block_provider) return std::nullopt;
    if (!posterize_panel::load_block_tex(*ui_textures, *block_provider, id)) return std::nullopt;
    return "poster_blk_" + id;
  };
  // The render state is optional, so it is passed as a pointer that is null while there is none.
  // The preview refresh is a callback, leaving the panel to decide when it is due.
  nodes_panel::draw_nodes_panel(*this, nodes_ui, frame_host, view_input_fallback, ui_textures, live_preview,
                                render_state ? &*render_state : nullptr,
                                [this] { nodes_panel::refresh_node_preview(*this, node_preview); }, std::move(sources));
}
void QuarrendApp::copy_graph_capture(nodes_panel::CaptureShapes shapes) {
  nodes_panel::copy_graph_capture(*this, shapes, nodes_panel::graph_capture_services(*this, render_state ? &*render_state : nullptr));
}
void QuarrendApp::nodes_undo() { nodes_panel::nodes_undo(*this, nodes_ui); }
void QuarrendApp::nodes_redo() { nodes_panel::nodes_redo(*this, nodes_ui); }
void QuarrendApp::after_nodes_history_change() { nodes_panel::after_nodes_history_change(*this, nodes_ui); }
void QuarrendApp::drop_node_textures(uint32_t id) { nodes_panel::drop_node_textures(nodes_ui, id); }
void QuarrendApp::auto_arrange_nodes() {
  nodes_panel::arrange::auto_arrange_nodes(node_graph);
  // Node positions are part of the project, so moving them counts as a change to be saved.
  // auto_place_node below does not set this flag itself.
  dirty = true;
}
void QuarrendApp::auto_place_node(uint32_t id) { nodes_panel::arrange::auto_place_node(node_graph, id); }
void QuarrendApp::insert_node_group(core::NodeGroup group, std::array<float, 2> at) {
  (void)nodes_panel::insert_node_group(*this, nodes_ui, group, at, {});
}
nodes_panel::MissingRefs QuarrendApp::missing_refs(const std::vector<uint32_t>& nodes) const {
  return nodes_panel::missing_refs(*this, nodes, {});
}
// The project is passed as a pointer, which is null while none is open, rather than dereferenced
// as in the hover display.
std::optional<core::LayerRef> QuarrendApp::project_layer_named(core::LayerCat category, std::string_view name) const {
  return nodes_panel::project_layer_named(project.get(), category, name);
}

}  // namespace quarrend::app
