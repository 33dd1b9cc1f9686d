// What the layers library window does to the library and the project: opening the window,
// loading a library layer for preview and editing and writing it back, saving project layers
// into the library, where a library layer stands in the project, the name-clash queue and its
// answers, adding to the project, moving, creating folders, importing, and the confirmed delete
// and clear. Every failure ends as a status message ("Library error: …", "Unreadable layer: …").
//
// UI thread only; file reads and writes are synchronous.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/windows/layer_library_window/state.hpp"
#include "app/panels/layers_editors/editor_deps.hpp"
#include "app/kit/shell/active_layer.hpp"
#include "app/panels/layers_panel/edit_target.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/layers/exported_layer.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::layer_library_window {

struct LibraryDeps {
  AppContext& ctx;
  LayerLibraryState& lib;
  LayerEditors& editors;
  render::TerrainRenderer& renderer;
  // Drops the layer-editor preview's cached scene (unset: there is no such preview).
  std::function<void()> invalidate_preview{};
};

// `tag`: the layer-file kind of the layers panel's section (pick mode on its category); none
// from the menu (every category, the window stays after an add).
void open_layer_library(const LibraryDeps& d, std::optional<uint8_t> tag);

// Writes the loaded library copy back to its file when it changed; a failure keeps it pending.
void flush_library_layer(const LibraryDeps& d);
// Loads the listed file as the single selection (the loaded copy of the same index stays as it is).
void select_library_layer(const LibraryDeps& d, size_t index);
// The loaded copy and its changed mark, as the layer editors edit a library target (empty while
// none is loaded).
layers_editors::LibraryEntry edit_entry(LayerLibraryState& lib);
// The edit action: loads the index and opens the editor of its kind on the library copy.
void edit_library_layer(const LibraryDeps& d, size_t index);

struct ProjectSlot {
  enum class Kind : uint8_t { None, Identical, Clash };
  Kind kind = Kind::None;
  ActiveLayer layer = active::NoLayer{};
};
// The project layer of the same kind and exactly the same name, and whether it is the same layer.
ProjectSlot project_slot(const AppContext& ctx, const core::ExportedLayer& layer);

void push_name_clash(LayerLibraryState& lib, core::ExportedLayer layer, ClashTarget target);
enum class ClashChoice : uint8_t { Copy, Overwrite, Cancel };
// Answers the first queued clash and removes it.
void answer_name_clash(const LibraryDeps& d, ClashChoice choice);

// The Layers tab's "Save to library": a new file in the folder shown, "saved" for an identical
// file anywhere, or a queued clash.
void save_layer_to_library(const LibraryDeps& d, const ActiveLayer& layer);

void add_to_project(const LibraryDeps& d, size_t index);
// Moves each item into the folder; a pending edit is written back first, then the copy dropped.
void move_items(const LibraryDeps& d, const std::vector<std::filesystem::path>& items,
                const std::filesystem::path& destination);
void create_library_folder(const LibraryDeps& d);
// Imports the chosen files: projects without layers already known, layer files as they are.
void import_paths(const LibraryDeps& d, const std::vector<std::filesystem::path>& paths);
// Asks for files, then imports them.
void import_layers(const LibraryDeps& d);
// The confirmed delete of `pending_delete` and the confirmed clear.
void delete_pending(const LibraryDeps& d);
void clear_library(const LibraryDeps& d);

// The label of a delete confirmation for the pending paths.
std::string delete_body(const AppContext& ctx, const LayerLibraryState& lib);

}  // namespace quarrend::app::layer_library_window
