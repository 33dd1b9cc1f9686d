// The dialog host pass, a frame step of the composition root: every window of the application in
// one fixed order, and at their places the completion of background jobs, each drawn or stepped by
// its feature. Then the held actions: what the unsaved-changes question runs once answered.
//
// The order: 1 detached panels' windows · 2 new-project dialog · 3 heightmap import window · 4 its
// job · 5 WorldPainter import window · 6 its job · 7 block-source import job · 8 Minecraft export
// window · 9 its overwrite question · 10 heightmap export window · 11–12 colour-map export · 13
// Minecraft export job · 14 project load job · 15 world job · 16 project save job · 17 node-graph
// bake job · 18 whole-map erosion job · 19 layer editors · 20 block properties · 21 palette
// composer · 22 world edit window · 23 global-paint question · 24 dropped-picture question · 25
// posterize window · 26 preferences · 27 key-binding editor · 28 riverbed profile · 29 biome editor
// · 30–31 layer deletion and erasure questions · 32 smoothing settings · 33 object layer editor ·
// 34 schematics library · 35–36 layers library and its name-clash question · 37 block sources
// window · 38 model import window · 39 script editor · 40 autosave · 41 command palette · 42 start
// screen · 43 About · 44 update dialog · 45 message dialog · 46 unsaved-changes dialog · 47
// eyedropper popup · 48 copy popup · 49 schematic file import · 50 layer export · 51 layout file.
// The world job's step comes before the world edit window, so a job that window starts is first
// looked at in the next frame.
#include <chrono>

#include "app/windows/about/about_window.hpp"
#include "app/map_tools/copy_paste/copy_popup_draw.hpp"
#include "app/windows/block_sources/source_import.hpp"
#include "app/map_tools/eyedropper/eyedropper_popup.hpp"
#include "app/kit/document/document.hpp"
#include "app/map_tools/paths/profile_editor.hpp"
#include "app/kit/document/project_dialogs.hpp"
#include "app/windows/export_heightmap/export_heightmap_window.hpp"
#include "app/windows/export_world/export_window.hpp"
#include "app/windows/file_drop/file_drop.hpp"
#include "app/panels/global_paint/global_paint.hpp"
#include "app/windows/heightmap_import/heightmap_import_window.hpp"
#include "app/windows/heightmap_import/import_job.hpp"
#include "app/windows/keymap_editor/keymap_editor_window.hpp"
#include "app/kit/layer_exchange/layer_exchange.hpp"
#include "app/windows/layer_library_window/library_ops.hpp"
#include "app/panels/layers_panel/ops/layer_ops.hpp"
#include "app/panels/layers_editors/layer_editor.hpp"
#include "app/panels/layers_editors/object_editor.hpp"
#include "app/views/layer_preview/layer_preview.hpp"
#include "app/panels/layers_editors/schematic_import.hpp"
#include "app/panels/layers_editors/small_dialogs.hpp"
#include "app/kit/new_project/new_project_window.hpp"
#include "app/windows/preferences/preferences_window.hpp"
#include "app/windows/script_editor/editor_window.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/platform/app_dirs.hpp"
#include "scripting/script_engine.hpp"
#include "app/quarrend_app.hpp"
#include "app/root_steps.hpp"
#include "app/kit/splash/splash_screen.hpp"
#include "app/windows/world_edit/world_edit_window.hpp"
#include "app/windows/worldpainter_import/wp_import_window.hpp"
#include "render/block_provider.hpp"

namespace quarrend::app {
namespace {

void step_wp_import_job(QuarrendApp& app) {
  const auto adopt = [&app](std::shared_ptr<core::TerrainProject> made) { app.adopt_new_project(std::move(made)); };
  if (auto reply = worldpainter_import::step_job(app, adopt)) app.mcp_job_done(McpJob::WorldImport, std::move(*reply));
}

void step_export_job(QuarrendApp& app) {
  if (auto done = export_world::step_job(app)) {
    app.mcp_job_done(McpJob::Export, done->ok ? mcp_ok(done->text) : McpReply(done->text));
  }
}

void step_heightmap_import_job(QuarrendApp& app, AppHost& host) {
  const auto reframe = [&app] {
    root::reframe_views(app);
    app.tools.placed_selected.reset();
    app.tools.place_before.reset();
  };
  heightmap_import::step_job(app, host, {app.renderer, reframe});
}

void step_source_import_job(QuarrendApp& app) {
  if (auto reply = block_sources::step_job(app, app.renderer, *app.block_provider, app.dialogs.show_sources)) {
    app.mcp_job_done(McpJob::BlockImport, std::move(*reply));
  }
}

void step_bake_job(QuarrendApp& app) {
  if (auto reply = document::step_bake_job(app, app.renderer, app.nodes_ui.baked_sinks)) {
    app.mcp_job_done(McpJob::NodeBake, std::move(*reply));
  }
}

void step_layer_export(QuarrendApp& app) {
  const std::vector<ActiveLayer> chosen = std::move(*app.dialogs.layer_export);
  app.dialogs.layer_export.reset();
  layer_exchange::export_layers(app, *app.layer_files, chosen);
}

// What the layer editors reach: the application's fields, the renderer's block thumbnails, the
// block provider's ids and colours, and the 3D panes (each window's slot, empty until the preview
// renderers exist, when the pane draws nothing).
layers_editors::LayerEditorDeps layer_editor_deps(QuarrendApp& app, AppHost& host) {
  layers_editors::LayerEditorDeps deps{app, app.dialogs.layer_editors, app.dialogs.layer_editor_windows};
  deps.catalogue = [&app] { return layers_editors::block_catalogue(*app.block_provider); };
  deps.block_lab = [&app](std::string_view id) { return layers_editors::block_lab(*app.block_provider, id); };
  deps.draw_preview = [&app, &host](layers_editors::PreviewKind kind, layers_editors::PreviewRequest& request) {
    layer_preview::LayerPreviewSlots& slots = app.layer_previews;
    std::optional<layer_preview::LayerEditorPreview>* slot = nullptr;
    switch (kind) {
      case layers_editors::PreviewKind::Material: slot = &slots.material; break;
      case layers_editors::PreviewKind::Cover: slot = &slots.cover; break;
      case layers_editors::PreviewKind::Resource: slot = &slots.resource; break;
      case layers_editors::PreviewKind::Feature: slot = &slots.feature; break;
    }
    if (slot == nullptr || !slot->has_value()) return;
    layer_preview::draw_layer_preview_3d(app.keymap, host.input(), **slot, request.identity, request.key,
                                         request.build);
  };
  deps.renderer = &app.renderer;
  deps.textures = app.ui_textures;
  deps.thumbs = &app.block_thumbs;
  // A fresh composer replaces any open one.
  deps.open_palette_browser = [&app](core::LayerCat cat, const LayerEditTarget& target) {
    const auto kind = cat == core::LayerCat::Material ? palette_browser::PaletteKind::Material
                                                      : palette_browser::PaletteKind::GroundCover;
    app.palette_browser = palette_browser::open(kind, target);
  };
  deps.library_entry = [&app] { return layer_library_window::edit_entry(app.layer_library); };
  deps.flush_library_layer = [&app] { app.flush_library_layer(); };
  return deps;
}

void draw_splash_screen(QuarrendApp& app, AppHost& host) {
  const splash::Frame frame = splash::draw_window(app.splash, app, host, app.update_busy(), [&] {
    if (!app.about_logo) app.about_logo = about::load_logo(host);
    return app.about_logo;
  });
  // A pending update check is taken up without input: its offer may have to show.
  if (app.update_ui.check_rx) host.request_repaint_after(std::chrono::milliseconds(200));
  if (frame.dismissed) app.close_splash();
  if (frame.choice) app.apply_splash_action(host, *frame.choice);
}

void draw_about_dialog(QuarrendApp& app, AppHost& host) {
  if (!app.dialogs.about) return;
  if (about::draw_window(app.dialogs.about_page, app.about_logo, app, host)) {
    app.dialogs.about = false;
    about::note_changelog_seen(app, app.update_busy());
  }
}

void draw_message_dialog(QuarrendApp& app) {
  if (auto choice = document::draw_message(app, app.dialogs.locked_path.has_value())) app.answer_message(*choice);
}

void step_dirty_dialog(QuarrendApp& app, AppHost& host) {
  // Taken out while the window is drawn; put back while the user has not answered.
  PendingAction action = std::move(*app.dialogs.pending_action);
  app.dialogs.pending_action.reset();
  const DirtyAnswer answer = document::draw_unsaved_question(app);
  app.dialogs.pending_action = std::move(action);
  app.answer_dirty(host, answer);
}

// What the script editor's saves reach: the script engine's check, and after a written file the
// Scripts tab's message and, for "Save & reload", the tab's script list loaded anew.
script_editor::ScriptEditorHooks script_editor_hooks(QuarrendApp& app) {
  script_editor::ScriptEditorHooks hooks;
  hooks.validate = [&app](std::string_view source) -> std::optional<std::string> {
    if (!app.script_engine) return std::string("no script engine");
    return app.script_engine->validate(source);
  };
  // The message goes to the Scripts tab before the reload, which empties it after "Save & reload".
  hooks.saved = [&app](std::string message) {
    app.scripts_tab.script_message = std::move(message);
    app.scripts_tab.script_message_is_error = false;
  };
  hooks.reload_scripts = [&app] { app.reload_scripts(); };
  return hooks;
}

}  // namespace

void root::draw_all_dialogs(QuarrendApp& app, AppHost& host) {
  Dialogs& dialogs = app.dialogs;
  AsyncJobs& jobs = app.jobs;
  // Before anything is drawn: the start screen and About read the update state.
  const bool show_update = app.update_ui.poll();
  // The status bar and the views are drawn before the jobs are stepped here, so a frame in which
  // a job ends still shows it running; the next frame shows its outcome (a loaded project, a
  // status message) without waiting for the user to move the pointer.
  if (jobs.any()) host.request_repaint();
  // 1–2.
  dock_area::show_ejected_windows(app.dock_area, app, root::panel_bodies(app));
  if (app.new_project_window.dialog) {
    if (auto settings = new_project::draw_window(app.new_project_window, app)) app.new_project(*settings);
  }
  // 3–7. A decode that ends opens the window, drawn in the same frame.
  if (app.heightmap_import.decode) heightmap_import::step_decode(app.heightmap_import, app, host);
  if (app.heightmap_import.dialog) heightmap_import::draw_window(app.heightmap_import, app, host);
  if (jobs.heightmap_import) step_heightmap_import_job(app, host);
  if (dialogs.wp_import) {
    if (auto request = worldpainter_import::draw_window(dialogs.wp_import, app)) app.start_wp_import(*request);
  }
  // The jobs that replace the project wait while a whole-map write holds it, and are then taken in.
  const bool writing = jobs.map_write.has_value();
  if (jobs.wp_import && !writing) step_wp_import_job(app);
  if (jobs.source_import) step_source_import_job(app);
  // 8–13.
  if (app.export_world.dialog) export_world::draw_window(app.export_world, app);
  if (app.export_world.overwrite_pending) export_world::draw_overwrite_question(app.export_world, app);
  if (dialogs.heightmap_export) export_heightmap::draw_window(dialogs.heightmap_export, app);
  app.step_colormap_export(host);
  if (jobs.heightmap_export) export_heightmap::step_job(app);
  if (jobs.world_export) step_export_job(app);
  // 14–18.
  if (jobs.load && !writing) root::step_load_job(app);
  if (jobs.world && !writing) root::step_world_job(app);
  if (jobs.save) root::step_save_job(app, host);
  if (jobs.bake) step_bake_job(app);
  if (jobs.erosion) document::step_erosion_job(app, app.renderer);
  // 19–21.
  {
    layers_editors::LayerEditorDeps editors = layer_editor_deps(app, host);
    layers_editors::draw_layer_editor_dialog(editors);
    if (dialogs.layer_editors.block_props_request) layers_editors::draw_block_props_dialog(editors);
  }
  if (app.palette_browser) app.draw_palette_browser();
  // 22–25.
  if (app.world_edit.dialog) world_edit::draw_window(app.world_edit, app, host);
  if (dialogs.global_paint_confirm) {
    global_paint::draw_global_paint_dialog(app, app.tools.active_layer, app.tools, app.renderer, dialogs.global_paint_confirm);
  }
  if (dialogs.dropped_image) app.answer_dropped_image(file_drop::draw_picture_question(*dialogs.dropped_image, app));
  app.draw_posterize_dialog();
  // 26–29.
  if (app.preferences.open) {
    preferences::draw_window(app.preferences, app, host,
                             {[&app](bool on) { app.set_mcp_server(on); }, [&app] { app.copy_mcp_token(); }});
  }
  if (app.keymap_editor.window) keymap_editor::draw_window(app.keymap_editor, app, host);
  river_profile::draw_river_profile_window(app.tools.paths, app.tools.tool == Tool::River, app);
  if (dialogs.layer_editors.biome_editor) {
    layers_editors::LayerEditorDeps editors = layer_editor_deps(app, host);
    layers_editors::draw_biome_editor_dialog(editors);
  }
  // 30–33.
  if (dialogs.pending_layer_delete) layers::draw_delete_layer_dialog(root::layer_ops(app), dialogs.pending_layer_delete);
  if (dialogs.pending_layer_clear) layers::draw_clear_layer_dialog(root::layer_ops(app), dialogs.pending_layer_clear);
  if (dialogs.layer_editors.smooth_cfg_request) {
    layers_editors::LayerEditorDeps editors = layer_editor_deps(app, host);
    layers_editors::draw_smooth_cfg_dialog(editors);
  }
  if (dialogs.layer_editors.object_editor) app.draw_object_editor_dialog(host);
  // 34–39.
  root::draw_schematic_library(app, host);
  root::draw_layer_library(app, host);
  if (dialogs.show_sources) app.draw_sources_window();
  if (app.model_import) app.draw_model_import_window(host);
  if (dialogs.script_editor) app.draw_script_editor_dialog(host);
  // 40–46.
  root::step_autosave(app, host);
  app.draw_command_palette(host);
  if (app.splash.show) draw_splash_screen(app, host);
  draw_about_dialog(app, host);
  if (show_update) app.draw_update_dialog(host);
  if (app.message) draw_message_dialog(app);
  if (dialogs.pending_action) step_dirty_dialog(app, host);
  // 47–50.
  if (app.tools.eyedropper_pick) app.draw_eyedropper_popup();
  if (app.tools.clipboard_popup) selection::draw_copy_popup(app.tools, app);
  if (dialogs.layer_editors.schematic_import) {
    layers_editors::run_schematic_import(
        app, dialogs.layer_editors, [&app] { return layer_library_window::edit_entry(app.layer_library); },
        app.schematic_loader);
  }
  if (dialogs.layer_export) step_layer_export(app);
  // 51.
  dock_area::save_layout(app.dock_area);
}

void QuarrendApp::draw_object_editor_dialog(AppHost& host) {
  const object_editor::ObjectEditorDeps deps{host,
                                             host.input(),
                                             schematic_preview.get(),
                                             ui_textures,
                                             object_editor_split,
                                             layer_library_window::edit_entry(layer_library)};
  const object_editor::ObjectEditorOutcome outcome =
      object_editor::draw_object_editor_dialog(*this, dialogs.layer_editors, deps);
  // "Add to layer" of the schematics library then adds to this editor's layer; a changed library
  // layer is written back.
  if (outcome.library_requested && dialogs.layer_editors.object_editor) open_library(*dialogs.layer_editors.object_editor);
  if (outcome.closed) flush_library_layer();
}

void QuarrendApp::new_script() {
  if (auto made = script_editor::new_script(core::app_dirs::app_data_dir())) dialogs.script_editor = std::move(made);
}

void QuarrendApp::draw_script_editor_dialog(AppHost& host) {
  script_editor::step_window(dialogs.script_editor, locale, script_editor_hooks(*this), host.fonts());
}

// ---- held actions ------------------------------------------------------------------------------
// The unsaved-changes question holds an action of another feature (a quit, a new project, an open,
// an import) until the user answers; the answer runs it through the application, at once or after
// the save it started.

void QuarrendApp::perform_action(AppHost& host, PendingAction action) {
  std::visit(
      [&](auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, pending::Quit>) {
          if (jobs.save) {
            quit_after_save = true;
          } else {
            host.request_close();
          }
        } else if constexpr (std::is_same_v<A, pending::NewProject>) {
          new_project_window.dialog = std::move(a.settings);
        } else if constexpr (std::is_same_v<A, pending::Open>) {
          open_dialog();
        } else if constexpr (std::is_same_v<A, pending::OpenRecent>) {
          load_and_open(a.path);
        } else if constexpr (std::is_same_v<A, pending::ImportHeightmap>) {
          pick_heightmap_png();
        } else if constexpr (std::is_same_v<A, pending::ImportDroppedHeightmap>) {
          import_dropped_heightmap(a.path);
        } else if constexpr (std::is_same_v<A, pending::ImportWorldPainter>) {
          pick_worldpainter_world();
        } else if constexpr (std::is_same_v<A, pending::ImportDroppedWorld>) {
          open_wp_import_dialog(a.path);
        } else if constexpr (std::is_same_v<A, pending::Restart>) {
          // The new release starts with no arguments; an unknown path ends without starting one.
          root::quit_sequence(*this, core::update::relaunch(update_ui.executable));
        } else {
          static_assert(sizeof(A) == 0, "every held action is performed");
        }
      },
      action);
}

void QuarrendApp::answer_dirty(AppHost& host, DirtyAnswer answer) {
  if (!dialogs.pending_action || answer == DirtyAnswer::None) return;
  PendingAction action = std::move(*dialogs.pending_action);
  dialogs.pending_action.reset();
  switch (answer) {
    case DirtyAnswer::Save: {
      // The action waits for the save it started: it runs once the save succeeded, and a
      // cancelled picker (no job) or a failed save drops it with the changes still kept. A project
      // without a file is saved once the picker answers, which may be in a later frame.
      auto hold_for_save = [this, action = std::move(action)] {
        if (!jobs.save) return;
        if (std::holds_alternative<pending::Quit>(action)) {
          quit_after_save = true;
        } else {
          action_after_save = action;
        }
      };
      if (project_path) {
        save();
        hold_for_save();
      } else {
        save_dialog(std::move(hold_for_save));
      }
      return;
    }
    case DirtyAnswer::Discard:
      // The changes are discarded only when something replaces them: a quit ends the program now,
      // every other action keeps the project and its unsaved-changes flag until its new project
      // is adopted, so a cancelled picker or a failed open leaves the question to be asked again.
      if (std::holds_alternative<pending::Quit>(action)) dirty = false;
      perform_action(host, std::move(action));
      return;
    case DirtyAnswer::Cancel:
    case DirtyAnswer::None:
      return;
  }
}

}  // namespace quarrend::app
