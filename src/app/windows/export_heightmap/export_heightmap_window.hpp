// The heightmap export window: a file name, a destination folder and the encoder's two switches.
// Export encodes and writes at once on this thread (no job, no progress display), closes the
// window whatever the outcome, and remembers the folder only after a successful write. Free
// functions over the window's record and the application's context.
// UI thread only.
#pragma once

#include <optional>

#include "app/windows/export_heightmap/state.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::export_heightmap {

// Opens the window (replacing any record) with the project's name and the remembered folder.
void open(std::optional<ExportHeightmapDialog>& dialog, const AppContext& ctx);
// The window, drawn while the record is present.
void draw_window(std::optional<ExportHeightmapDialog>& dialog, AppContext& ctx);
// Encodes the project's heights and writes the PNG; the outcome on the status line.
void export_now(AppContext& ctx, ExportHeightmapDialog dialog);

}  // namespace quarrend::app::export_heightmap
