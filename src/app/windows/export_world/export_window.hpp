// The Minecraft export window: opening it from the project and the saved options, drawing it and
// its overwrite question, the start of the export thread and the adoption of its outcome. Free
// functions over the window's state and the application's context.
//
// An existing world folder is never lost before a new world exists: "Continue" moves the folder
// it asked about aside (a sibling name), the export writes the new world, and the moved folder is
// deleted after a success and moved back when the start is refused or the export fails.
// UI thread only; the worker owns its inputs and shares only its progress pair.
#pragma once

#include <optional>
#include <string>

#include "app/windows/export_world/state.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::export_world {

// Opens the window from the project and the saved options; nothing while an export runs.
void open(ExportWorldState& state, AppContext& ctx);
// The window, drawn while `state.dialog` is present.
void draw_window(ExportWorldState& state, AppContext& ctx);
// The overwrite question, drawn while `state.overwrite_pending`.
void draw_overwrite_question(ExportWorldState& state, AppContext& ctx);
// The window's Export: asks first when the world folder exists, else starts the export.
void press_export(ExportWorldState& state, AppContext& ctx);
// The overwrite question's answer (yes: Continue).
void answer_overwrite(ExportWorldState& state, AppContext& ctx, bool yes);
// Records the settings (project steps; options unless a dry run), then starts the export thread
// in the export slot, unless the memory check refuses. A folder set aside comes back when nothing
// is started; the answer is whether a job was.
bool start(AppContext& ctx, ExportDialog dialog, std::optional<SetAsideWorld> replaced = std::nullopt);

// A finished export: the summary on success, else the text an agent call is answered with.
struct Finished {
  bool ok = false;
  std::string text;
};
// Polls the export slot (which must hold a job): progress while it runs; once finished, the join,
// the set-aside folder dropped or restored and the status line. Answers what finished.
std::optional<Finished> step_job(AppContext& ctx);

}  // namespace quarrend::app::export_world
