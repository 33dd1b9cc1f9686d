// The heightmap export window: a file name, a destination folder and the encoder's two switches.
// Export closes the window whatever the outcome and remembers the folder only after a successful
// write. A small map is encoded and written at once on this thread; a big one on a worker (its
// progress on the status line), since gathering and encoding a 4096² map's heights held the
// window for seconds. Free
// functions over the window's record and the application's context.
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "app/windows/export_heightmap/state.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::export_heightmap {

// Opens the window (replacing any record) with the project's name and the remembered folder.
void open(std::optional<ExportHeightmapDialog>& dialog, const AppContext& ctx);
// The window, drawn while the record is present.
void draw_window(std::optional<ExportHeightmapDialog>& dialog, AppContext& ctx);
// Maps of at most this many cells are exported in the call.
inline constexpr uint64_t kInCallCells = uint64_t{1024} * 1024;

// Encodes the project's heights and writes the PNG: in the call for a map of at most
// `in_call_cells` cells, else as the heightmap export job; the outcome on the status line.
void export_now(AppContext& ctx, ExportHeightmapDialog dialog, uint64_t in_call_cells = kInCallCells);
// Once per frame while the job is in its slot: its progress, and once it ends its outcome taken in.
void step_job(AppContext& ctx);

}  // namespace quarrend::app::export_heightmap
