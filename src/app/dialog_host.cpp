// The dialog host pass, a frame step of the composition root: every window of the application in
// its fixed order, and at their places the completion of background jobs, each drawn or stepped by
// its feature through the application's forwarders. Steps whose windows or jobs do not exist yet
// take their numbered place when they land.
//
// Steps present: 1 detached panels' windows · 2 new-project dialog · 8 Minecraft export window · 9
// its overwrite question · the heightmap export window, the dropped-picture question, the WorldPainter
// import window and job · 13 Minecraft export job · 14 project load job · 15 world job · 16 project
// save job · 17 node-graph bake job · 18 whole-map erosion job · the heightmap import window and job · the colour-map export · the block-source import job · 26 preferences · 27 key-binding
// editor · 40 autosave · 41 command palette · 42 start screen · 43 About · 45 message dialog · 46
// unsaved-changes dialog · 50 layer export · 51 layout file.
#include "app/quarrend_app.hpp"

namespace quarrend::app {

void QuarrendApp::draw_all_dialogs(AppHost& host) {
  // The status bar and the views are drawn before the jobs are stepped here, so a frame in which
  // a job ends still shows it running; the next frame shows its outcome (a loaded project, a
  // status message) without waiting for the user to move the pointer.
  if (jobs.any()) host.request_repaint();
  show_ejected_windows();
  if (tools.eyedropper_pick) draw_eyedropper_popup();
  if (new_project_window.dialog) draw_new_project_dialog(host);
  if (export_world.dialog) draw_export_dialog(host);
  if (export_world.overwrite_pending) draw_export_overwrite_dialog(host);
  if (dialogs.heightmap_export) draw_export_heightmap_dialog(host);
  if (dialogs.dropped_image) draw_dropped_image_dialog(host);
  if (dialogs.wp_import) draw_wp_import_dialog(host);
  if (jobs.wp_import) step_wp_import_job(host);
  if (jobs.world_export) step_export_job(host);
  if (world_edit.dialog) draw_world_edit_dialog(host);
  if (jobs.load) step_load_job(host);
  if (jobs.world) step_world_job(host);
  if (jobs.save) step_save_job(host);
  if (jobs.bake) step_bake_job(host);
  if (jobs.erosion) step_erosion_job(host);
  if (heightmap_import.dialog) draw_heightmap_import_dialog(host);
  if (jobs.heightmap_import) step_heightmap_import_job(host);
  step_colormap_export(host);
  if (jobs.source_import) step_source_import_job(host);
  draw_preferences_dialog(host);
  draw_keymap_window(host);
  step_autosave(host);
  draw_command_palette(host);
  if (splash.show) draw_splash_screen(host);
  draw_about_dialog(host);
  if (message) draw_message_dialog(host);
  if (dialogs.pending_action) step_dirty_dialog(host);
  if (dialogs.layer_export) step_layer_export();
  save_layout();
}

void QuarrendApp::step_dirty_dialog(AppHost& host) {
  // Taken out while the window is drawn; put back while the user has not answered.
  PendingAction action = std::move(*dialogs.pending_action);
  dialogs.pending_action.reset();
  const DirtyAnswer answer = draw_dirty_dialog(host);
  dialogs.pending_action = std::move(action);
  answer_dirty(host, answer);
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
    case DirtyAnswer::Save:
      save();
      // The action waits for the save it started: it runs once the save succeeded, and a
      // cancelled picker (no job) or a failed save drops it with the changes still kept.
      if (!jobs.save) return;
      if (std::holds_alternative<pending::Quit>(action)) {
        quit_after_save = true;
      } else {
        action_after_save = std::move(action);
      }
      return;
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
