// The heightmap import window: the picker (nothing while an import runs), the picked files decoded
// together, then the window on one picture or on the tiles (the size-mismatch message when they
// differ; a failed decode opens nothing and says why on the status line). Import (wins when valid)
// or Cancel closes it; Import starts the resampling job. Free functions over the window's state
// and the application's context.
// UI thread only.
#pragma once

#include <filesystem>
#include <vector>

#include "app/windows/heightmap_import/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"

namespace quarrend::app::heightmap_import {

void pick_files(HeightmapImportState& state, AppContext& ctx);
// A dropped picture opens the window even while an import runs.
void open(HeightmapImportState& state, AppContext& ctx, const std::vector<std::filesystem::path>& paths);
void draw_window(HeightmapImportState& state, AppContext& ctx, AppHost& host);
void answer(HeightmapImportState& state, AppContext& ctx, bool import, bool cancel);
// Starts the import worker for the dialog's settings (the window has closed), replacing a running
// import unjoined. A target beyond 65536 a side is refused with a status line, one that does not
// fit in memory with the low-memory message; nothing starts then.
void start_job(AppContext& ctx, HeightmapImportDialog dialog);

}  // namespace quarrend::app::heightmap_import
