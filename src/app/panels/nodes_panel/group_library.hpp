// The node-group library as the node editor shows it: the toolbar's library button with its popup
// (search by title, insert with a click, rename in place, delete, open the folder) and the
// question before a group file is erased.
//
// The popup's answers of one frame are gathered as `LibraryActions` and carried out after it,
// so the model runs without drawing. The scan is kept between frames and dropped when a group is
// saved; it is read again when the popup opens, after a rename and after a delete.
// UI thread only.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/panels/nodes_panel/frames/group_remap.hpp"
#include "app/panels/nodes_panel/drawing/node_icons.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::nodes_panel {

// Where the toolbar puts an inserted group: 48 canvas units right of and below the visible
// canvas's top-left corner.
std::array<float, 2> library_insert_point(std::array<float, 2> pan, float zoom);

// The entries whose title contains the search, both in Unicode lower case, in scan order.
std::vector<size_t> filter_groups(const std::vector<io::node_library::GroupEntry>& entries, std::string_view search);

// The popup opening: a fresh scan, no rename in progress, an empty search.
void open_library_popup(LibraryState& lib);

// What the popup asked for in one frame, carried out after it in this order.
struct LibraryActions {
  bool close = false;  // a click outside the popup and its button, or Escape
  std::optional<std::filesystem::path> start_rename;
  std::optional<std::pair<std::filesystem::path, std::string>> commit_rename;
  std::optional<std::filesystem::path> delete_target;
  std::optional<std::filesystem::path> insert;
};
void apply_library_actions(AppContext& ctx, NodesUiState& ui, const LibraryActions& actions, std::array<float, 2> at,
                           const std::vector<ScriptChoice>& scripts);

// Renames the group file to the trimmed text (an empty one only ends the edit), reports a failure
// and scans again.
void commit_group_rename(AppContext& ctx, LibraryState& lib, const std::filesystem::path& path, std::string_view text);
// The confirmed delete: erases the file, reports a failure, scans again.
void delete_group_file(AppContext& ctx, LibraryState& lib, const std::filesystem::path& path);

// The button and, while open, the popup, with the actions carried out; `at` is where an inserted
// group goes.
void draw_library_button(AppContext& ctx, NodesUiState& ui, render::UiTextureStore* textures, std::array<float, 2> at,
                         const std::vector<ScriptChoice>& scripts);
// The delete question while a file waits for it.
void draw_library_delete_dialog(AppContext& ctx, NodesUiState& ui);

}  // namespace quarrend::app::nodes_panel
