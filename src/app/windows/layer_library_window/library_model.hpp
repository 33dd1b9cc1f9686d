// The window's pure model over its state: the listing's refresh and the folder shown, filtering
// and grouping, the category flags, the selections, the action set of a clicked index and the
// folder history. Nothing here touches the project; only the refresh reads the library folder.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/windows/layer_library_window/state.hpp"

namespace quarrend::app::layer_library_window {

// Rescans the folder shown; a selection past the new listing goes, and so do the thumbnails of
// files no longer listed. The multi-selection stays.
void refresh_layer_library(LayerLibraryState& lib);
// Shows another folder: both selections and the rename go, the history and the loaded layer stay.
void layer_lib_show_dir(LayerLibraryState& lib, const std::filesystem::path& rel);

// The full Unicode lower case, as the library sorts names.
std::string lower(std::string_view text);
// The visible groups in display order (category, listing indices), empty groups left out.
std::vector<std::pair<uint8_t, std::vector<size_t>>> filtered_library_layers(const LayerLibraryState& lib,
                                                                              const std::string& lower_search);
std::vector<size_t> filtered_library_folders(const LayerLibraryState& lib, const std::string& lower_search);

// Flips one flag; clearing the last shown category shows categories 1 to 7 again.
void toggle_category(LayerLibraryState& lib, uint8_t cat);
// Shows one category alone, or all of 1 to 7 when it already is alone.
void isolate_category(LayerLibraryState& lib, uint8_t cat);
// Ctrl-click: a single selection joins an empty multi-selection first; the index toggles.
void ctrl_click(LayerLibraryState& lib, size_t index);
// Every index of the multi-selection (ascending) when it holds the index and more; else the index.
std::vector<size_t> batch_or_single(const LayerLibraryState& lib, size_t index);
// The paths of the dragged tiles: the multi-selection's listed files when the tile is among two
// or more, else the tile's own file.
std::vector<std::filesystem::path> drag_paths(const LayerLibraryState& lib, size_t index);

// Go to a folder: a new folder joins the history (dropping the forward entries); the folder is
// shown, the current one rescanned.
void go_to_folder(LayerLibraryState& lib, const std::filesystem::path& target);
// One step back or forward in the history; nothing at either end.
void history_step(LayerLibraryState& lib, bool forward);

}  // namespace quarrend::app::layer_library_window
