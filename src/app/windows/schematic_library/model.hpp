// The schematics library window's pure model over its state: opening, rescanning, navigation and
// history, the search filter, the grid's measures, the selection rules of clicks and keys, and
// what a tile's context menu acts on, and the one way the window reads a schematic file. Only the
// rescan and that read touch the disk; nothing here touches the project.
//
// Thumbnail textures live in the interface's texture store under "libthumb:<path>"; dropping a
// cache key releases its texture there (a null store releases nothing).
//
// UI thread only.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/windows/schematic_library/state.hpp"
#include "core/result.hpp"
#include "core/schematic/schematic.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::schematic_library {

// Tile measures in points.
inline constexpr float kTile = 96.0f;
inline constexpr float kGap = 8.0f;
inline constexpr float kNameHeight = 22.0f;
inline constexpr float kSplitter = 6.0f;

// The texture name of a file's thumbnail.
std::string thumb_texture_name(const std::filesystem::path& path);
// Drops the path's thumbnail key and releases its texture.
void drop_thumb(SchematicLibraryState& lib, const std::filesystem::path& path, render::UiTextureStore* textures);

// Opens the window at the root with empty history, selection and rename, then rescans; the search
// and the caches stay. `for_placing` is cleared: callers that open to pick set it afterwards.
void open_library(SchematicLibraryState& lib, bool& for_placing, std::optional<LibraryTarget> target,
                  render::UiTextureStore* textures);
// Rescans the folder shown: selections past the new listing go, and so do the thumbnails of paths
// no longer listed. The schematic cache is kept.
void refresh_library(SchematicLibraryState& lib, render::UiTextureStore* textures);
// Shows a folder; one different from the folder shown joins the history (dropping the forward
// part). Either way the selection is cleared and the folder rescanned.
void library_navigate(SchematicLibraryState& lib, std::filesystem::path folder, render::UiTextureStore* textures);
// One step in the history; nothing at either end. The history itself does not change.
void history_step(SchematicLibraryState& lib, HistoryStep step, render::UiTextureStore* textures);

// The whole file parsed by the reader its name's extension chooses ("schematic" stands in for a
// name that is not representable); a read error is passed up.
[[nodiscard]] Result<core::Schematic> load_library_schematic(const std::filesystem::path& path);

// The path with the schematics folder stripped from its front; any other path (or every path
// without a data folder) unchanged.
std::filesystem::path rel_path(const std::filesystem::path& path);

// The name a tile shows and the search matches: the file name with its extension, or the entry's
// name when the file name is not UTF-8.
std::string display_name(const LibraryEntry& entry);
// Unicode lower case, as the search compares.
std::string lower(std::string_view text);
// The indexes the search shows, in listing order.
std::vector<size_t> shown_indexes(const SchematicLibraryState& lib);

// The grid's width for the body's available width W, and its column count.
float grid_width(float split, float available);
size_t grid_columns(float grid_w);
// The split a splitter drag of `delta` leaves, from the grid width it started at.
float dragged_split(float grid_w, float delta, float available);

struct ClickMods {
  bool shift = false;
  bool ctrl = false;
};
// A primary click on a tile: Shift selects the shown range from the anchor, Ctrl toggles the
// index in the set, a plain click selects it alone or, on the primary tile, deselects.
void tile_click(SchematicLibraryState& lib, size_t index, ClickMods mods, LibraryRequests& req);
// A double click: a folder is entered; a file is placed when picking, otherwise added to the
// target (and the window closed when there is one).
void tile_double_click(const SchematicLibraryState& lib, bool for_placing, size_t index, LibraryRequests& req);
// The paths a drag from the tile carries: the whole set when the tile is in it, else the tile's.
std::vector<std::filesystem::path> drag_paths(const SchematicLibraryState& lib, size_t index);

// Key presses of one frame, without modifiers, taken while no widget has keyboard focus.
struct LibraryKeys {
  bool del = false;
  bool backspace = false;
  bool enter = false;
};
void library_keys(const SchematicLibraryState& lib, bool for_placing, LibraryKeys keys, LibraryRequests& req);

// A select request carried out: a new primary selection re-frames the preview.
void apply_select(SchematicLibraryState& lib, std::optional<size_t> index);

// What the tile menu offers for a secondary click on `index`.
struct TileMenu {
  std::vector<size_t> targets;  // the set sorted when the tile is in it, else the tile alone
  std::vector<size_t> files;    // the targets that are files
  bool add_to_layer = false;
  bool place = false;
  bool rename = false;
  std::vector<std::string> convert_to;  // empty: no convert submenu
};
TileMenu tile_menu(const SchematicLibraryState& lib, size_t index);

}  // namespace quarrend::app::schematic_library
