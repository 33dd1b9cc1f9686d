// Performing one command on the application object, and the operations the menu bar shares with
// it: tool selection, view recentring, render toggles, the theme switch, the options reset, the
// guarded project actions and the terrain history commands.
//
// Sections: guarded actions · history · views and options · run_command.
#include <chrono>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/kit/commands/tool_def.hpp"
#include "app/kit/document/document.hpp"
#include "app/kit/keymap/labels.hpp"
#include "app/kit/shell/map_write.hpp"
#include "app/panels/nodes_panel/running/bake.hpp"
#include "app/map_tools/paths/path_tool.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/platform/web.hpp"
#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/brush_stroke.hpp"
#include "core/numeric.hpp"

namespace quarrend::app {
namespace {


bool* render_option(Options& o, RenderToggle t) {
  switch (t) {
    case RenderToggle::BlockTextures: return &o.show_block_textures;
    case RenderToggle::Grid: return &o.show_grid;
    case RenderToggle::Contours: return &o.show_contours;
    case RenderToggle::Axes: return &o.show_axes;
    case RenderToggle::Compass: return &o.show_compass;
    case RenderToggle::ViewPoints: return &o.show_view_points;
    case RenderToggle::MoveSpeed: return &o.show_move_speed;
    case RenderToggle::FovSlider: return &o.show_fov_slider;
    case RenderToggle::Spawn: return &o.show_spawn;
    case RenderToggle::DebugOverlay: return &o.show_debug_overlay;
  }
  return nullptr;
}

}  // namespace

// ---- guarded actions --------------------------------------------------------------------------

void QuarrendApp::new_project_guarded() {
  NewProjectSettings settings = default_new_project_settings();
  if (guard_dirty(pending::NewProject{settings})) return;
  new_project_window.dialog = std::move(settings);
}

void QuarrendApp::open_guarded() {
  if (guard_dirty(pending::Open{})) return;
  open_dialog();
}

void QuarrendApp::open_recent_guarded(const std::filesystem::path& path) {
  if (guard_dirty(pending::OpenRecent{path})) return;
  load_and_open(path);
}

void QuarrendApp::quit_guarded(AppHost& host) {
  if (guard_dirty(pending::Quit{})) return;
  host.request_close();
}

// ---- history ------------------------------------------------------------------------------------

void QuarrendApp::push_placed_step(std::vector<core::PlacedObject> before) {
  undo.push_placed(std::move(before), project->placed_objects);
}

void QuarrendApp::take_held_history_steps(AppHost& host) {
  if (held_history_steps.empty()) {
    history_held_since.reset();
    return;
  }
  const platform::TimePoint now = host.clock().now();
  if (!history_held_since) history_held_since = now;
  if (!project_mut()) {
    // A reader that has not let go after a few seconds is no brief one: the presses are dropped,
    // and the status says why the keys did nothing.
    if (now - *history_held_since > std::chrono::seconds(3)) {
      held_history_steps.clear();
      history_held_since.reset();
      set_status(locale.get("status.project_busy").str());
      return;
    }
    host.request_repaint_after(std::chrono::milliseconds(15));
    return;
  }
  const std::vector<bool> steps = std::exchange(held_history_steps, {});
  history_held_since.reset();
  for (const bool forward : steps) history_step(forward);
}

void QuarrendApp::undo_step() { history_step(false); }
void QuarrendApp::redo_step() { history_step(true); }

void QuarrendApp::history_step(bool forward) {
  cancel_float();
  // A chord typed in one burst can come in the frame right after a stroke's release, before the
  // view has ended the stroke: it is ended first, so the step undone is the stroke just drawn.
  tools::end_running_stroke(tools, *this);
  // The path tool and the baked sinks follow the step by its id, taken before the step moves.
  const std::optional<uint64_t> step_id = forward ? undo.next_redo_id() : undo.last_id();
  core::TerrainProject* p = project_mut();
  if (!p) {
    // A job that only reads the project lets go of it within moments: the press waits for it
    // (the preview's run, stale once the step is taken, is cancelled). A job that changes the
    // project keeps it: the press does nothing, as the step's result would meet the job's.
    const bool changing = jobs.erosion || jobs.bake || jobs.world || jobs.heightmap_import || jobs.wp_import ||
                          jobs.load || jobs.world_export || jobs.colormap || jobs.map_write;
    if (!changing && (jobs.save || node_preview.job)) {
      if (node_preview.job && node_preview.job->cancel) node_preview.job->cancel->store(true);
      held_history_steps.push_back(forward);
    }
    return;
  }
  if (undo.begin_write(forward)) {
    // A step over much of a big map takes many frames to write: it is written a share per frame
    // and taken in at its end, while the map is held as by any job that changes it.
    MapWriteJob job;
    job.write = [this](core::TerrainProject& into, std::chrono::nanoseconds budget) {
      return undo.write_share(into, budget);
    };
    job.progress = [this] { return undo.write_progress(); };
    job.done = [this, forward, step_id](core::TerrainProject& into) {
      if (std::optional<core::StepResult> step = undo.end_write(into)) take_history_step(into, forward, step_id, *step);
    };
    job.label = locale.get(forward ? "brush_stroke.redoing" : "brush_stroke.undoing").str();
    start_map_write(*this, std::move(job));
    return;
  }
  std::optional<core::StepResult> step = forward ? undo.redo(*p) : undo.undo(*p);
  if (!step) {
    set_status(locale.get(forward ? "brush_stroke.nothing_to_redo" : "brush_stroke.nothing_to_undo").str());
    return;
  }
  // Any step may have moved heights. A step written a share at a time marks the range itself, and
  // only when it wrote heights: a whole-map rescan after a paint of materials would cost the last
  // share most of a tenth of a second on a big map.
  p->range_dirty = true;
  take_history_step(*p, forward, step_id, *step);
}

void QuarrendApp::take_history_step(core::TerrainProject& p, bool forward, std::optional<uint64_t> step_id,
                                    const core::StepResult& step) {
  paths::sync_applied_path(tools.paths, step_id, forward);
  nodes_panel::sync_baked_sinks(*this, nodes_ui.baked_sinks, step_id, forward);
  dirty = true;
  // The renderer and the save notice placed objects by their revision, not by cells.
  if (step.placed_changed) ++p.placed_revision;
  document::mark_changed_area(*this, renderer, step.rect);
  tools::refresh_height_range(*this, p);
  node_inputs_changed = true;
  set_status(locale.get(forward ? "brush_stroke.redo" : "brush_stroke.undo").str());
  // Cells of the step that could not be written back stay as they were: say so rather than let
  // the step pass for complete.
  if (std::string lost = tools::undo_loss_text(*this, step.losses, 0); !lost.empty()) set_status(std::move(lost));
}

// ---- views and options --------------------------------------------------------------------------

void QuarrendApp::toggle_render(RenderToggle toggle) {
  bool* flag = render_option(options, toggle);
  *flag = !*flag;
  if (toggle == RenderToggle::Grid && *flag && options.grid_step == 0) options.grid_step = 128;
  if (toggle == RenderToggle::Contours && *flag && options.contour_step == 0) options.contour_step = 10;
  options_dirty = true;
}

void QuarrendApp::open_web_page(std::string_view page) {
  // Without a desktop opener the click would do nothing at all; the address lets the user open
  // the page by hand.
  const std::string address = core::web::page(page);
  if (!services->open_with_desktop(address)) set_status(locale.getf("status.web_page_not_opened", {address}));
}

std::string QuarrendApp::first_shortcut(const Command& command) const {
  if (!command.action_id()) return {};
  return first_binding_label(keymap, Action(command), locale);
}

void QuarrendApp::toggle_theme(AppHost& host) {
  options.theme = host.dark_theme() ? "light" : "dark";
  host.apply_theme(options.theme);
  options.save();
}

void QuarrendApp::reset_options(AppHost& host) {
  options.reset();
  locale = core::localization::Locale::from_system();
  options.locale.reset();
  options.save();
  // The default theme takes effect now, as the other defaults do.
  host.apply_theme(options.theme);
  host.request_repaint();
}

// ---- run_command ----------------------------------------------------------------------------------

void QuarrendApp::run_command(AppHost& host, const Command& command) {
  using K = Command::Kind;
  const auto view_toggle = [&](bool& flag) {
    flag = !flag;
    options.save();
  };
  switch (command.kind) {
    case K::New: new_project_guarded(); return;
    case K::Open: open_guarded(); return;
    case K::Save: save(); return;
    case K::SaveAs: save_dialog(); return;
    case K::Quit: quit_guarded(host); return;
    case K::ExportMinecraft: export_anvil_dialog(); return;
    case K::ExportHeightmap: export_heightmap_dialog(); return;
    case K::ExportColormap: dialogs.export_colormap_request = true; return;
    case K::Undo:
      if (!export_running()) undo_step();
      return;
    case K::Redo:
      if (!export_running()) redo_step();
      return;
    case K::Preferences: preferences.open = true; return;
    case K::EditWorld: open_world_edit(); return;
    case K::Fullscreen: host.set_fullscreen(!host.fullscreen()); return;
    case K::ToggleTheme: toggle_theme(host); return;
    case K::Show3dView: view_toggle(options.show_3d_view); return;
    case K::ShowFovView: view_toggle(options.show_fov_view); return;
    case K::ShowMinimap: view_toggle(options.show_minimap); return;
    case K::ShowNodesPanel: view_toggle(options.show_nodes_panel); return;
    case K::ShowRenderSettings: view_toggle(options.show_render_settings); return;
    case K::SchematicsLibrary: open_library(std::nullopt); return;
    case K::Sources: dialogs.show_sources = true; return;
    case K::RenderToggle:
      toggle_render(static_cast<RenderToggle>(command.payload));
      host.request_repaint();
      return;
    case K::Recenter:
      recenter(static_cast<RecenterView>(command.payload));
      host.request_repaint();
      return;
    case K::ImportHeightmap:
      if (!guard_dirty(pending::ImportHeightmap{})) pick_heightmap_png();
      return;
    case K::ImportWorldPainter:
      if (!guard_dirty(pending::ImportWorldPainter{})) pick_worldpainter_world();
      return;
    case K::ImportColormap: open_posterize_dialog(); return;
    case K::ImportJar: pick_jar_file(); return;
    case K::ImportTexturePack: pick_texture_pack_zip(); return;
    case K::ImportLayers: import_layers_from_files(); return;
    case K::ImportProjectLayers: import_layers_from_project(); return;
    case K::ImportSchematics: import_schematics_to_library(); return;
    case K::ImportModels: open_model_import(); return;
    case K::About:
      dialogs.about = true;
      dialogs.about_page = AboutPage::Credits;
      return;
    case K::Documentation: open_web_page(core::web::kDocsPage); return;
    case K::ReportBug: open_web_page(core::web::kBugReportPage); return;
    case K::Donate: open_web_page(core::web::kDonatePage); return;
    case K::ResetLayout: reset_layout(); return;
    case K::ResetOptions: reset_options(host); return;
    case K::KeyBindings: keymap_editor.window = new_keymap_window(); return;
    case K::Tool: select_tool(static_cast<uint8_t>(command.payload)); return;
    case K::ClearCategory:
      if (command.payload < kPanelCategoryCount) {
        dialogs.pending_layer_clear = layer_clear::Category{static_cast<PanelCategory>(command.payload)};
      }
      return;
  }
}

}  // namespace quarrend::app
