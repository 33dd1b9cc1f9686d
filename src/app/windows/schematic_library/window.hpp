// The "Schematics Library" window: a toolbar (library folder, search, reload, the three imports),
// breadcrumbs, then the tile grid of the folder shown beside a details panel with an orbit preview
// of the selected schematic, the two split by a splitter. While the window is drawn its widgets
// only fill the frame's `LibraryRequests`; they are carried out after it (ops.hpp), then the
// delete confirmation shows.
//
// Drags carry library paths as an ImGui payload of type "QRN_SCHEMPATHS" (widgets/path_drag.hpp).
//
// UI thread only, inside a frame.
#pragma once

#include "app/kit/keymap/input_frame.hpp"
#include "app/kit/keymap/keymap.hpp"
#include "app/views/layer_preview/preview_gpu.hpp"
#include "app/windows/schematic_library/ops.hpp"

namespace quarrend::app::schematic_library {

inline constexpr const char* kSchemPathsPayload = "QRN_SCHEMPATHS";

// What the window reads besides the library's own operations; each may be none.
struct WindowHooks {
  const InputFrame* input = nullptr;
  const Keymap* keymap = nullptr;
  layer_preview::PreviewGpu* preview = nullptr;  // the details panel's orbit renderer
};

// The per-frame step: nothing while closed; otherwise thumbnails, the window, its requests, then
// the delete confirmation while paths wait for it.
void draw_library_window(const LibraryDeps& d, const WindowHooks& hooks);
void draw_library_delete_confirm(const LibraryDeps& d);

}  // namespace quarrend::app::schematic_library
