// The heightmap import window: the picker (nothing while an import runs), the picked files decoded
// together (big ones on a worker beside the frames), then the window on one picture or on the tiles (the size-mismatch message when they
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

// Pictures up to this many pixels in all are decoded in the call; bigger ones on a worker.
inline constexpr uint64_t kInCallPixels = uint64_t{1} << 20;

// Nothing while an import runs; the busy text while pictures are being decoded.
void pick_files(HeightmapImportState& state, AppContext& ctx);
// Decodes the pictures and opens the window on them. Pictures of more than `in_call_pixels` (as
// their headers tell) are decoded on a worker, their progress on the status line, and the window
// opens in the frame that takes the result in (`step_decode`). A dropped picture opens the window
// even while an import runs; any picture gets the busy text while others are being decoded.
void open(HeightmapImportState& state, AppContext& ctx, const std::vector<std::filesystem::path>& paths,
          uint64_t in_call_pixels = kInCallPixels);
// Polls the decode (which must be running): its progress, then the window, the failure or the
// size-mismatch message, as a decode in the call shows them.
void step_decode(HeightmapImportState& state, AppContext& ctx, AppHost& host);
void draw_window(HeightmapImportState& state, AppContext& ctx, AppHost& host);
void answer(HeightmapImportState& state, AppContext& ctx, bool import, bool cancel);
// Starts the import worker for the dialog's settings (the window has closed), replacing a running
// import unjoined. A target beyond 65536 a side is refused with a status line, one that does not
// fit in memory with the low-memory message; nothing starts then.
void start_job(AppContext& ctx, HeightmapImportDialog dialog);

}  // namespace quarrend::app::heightmap_import
