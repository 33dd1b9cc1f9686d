// The user's layer library: the folder "layers" of the data folder, a tree of layer files
// (".quarrendl", any case) in folders the user arranges. Listing reads only each file's header;
// saving never overwrites an entry (names are numbered "Rock (1)"); edited layers are written
// back, their file renamed when the name changed; folders are created, renamed and moved.
//
// Nothing outside the library root is created, written, renamed or moved through a relative
// folder or a name: a relative folder must stay inside the root (no "..", not absolute) and a
// folder name may not be "." or ".." ("chemin invalide"). Operations that take full paths act on
// the paths given (callers pass paths taken from scan results).
//
// Messages (plain texts): "dossier de bibliotheque indisponible", "le nom ne peut pas etre vide",
// "chemin invalide", "destination interdite", "« <stem> » existe deja"; file-system errors pass
// through unchanged. Scans never fail: what cannot be read is left out.
//
// No state, no locks; callers run these on the interface thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/layers/exported_layer.hpp"
#include "core/result.hpp"
#include "io/project_file/layer_file.hpp"

namespace quarrend::io::layer_library {

struct LayerEntry {
  std::filesystem::path path;
  LayerHeader header;
};

struct FolderEntry {
  std::string name;  // "folder" when the name is not UTF-8
  std::filesystem::path path;
  size_t count = 0;  // direct children that are folders or layer files (headers not read)
};

// Whether the extension is "quarrendl", ASCII case ignored.
bool is_layer_ext(const std::filesystem::path& path);
// The library root (data folder / "layers"), or nothing without a data folder. Creates nothing.
std::optional<std::filesystem::path> root();
// The path without the root in front; unchanged when it does not lie under the root.
std::filesystem::path rel_path(const std::filesystem::path& path);

// Every layer file at any depth, sorted by layer name (Unicode lower case, then listing order).
// Links to folders are followed; a folder reached twice (a link to an ancestor) is listed once.
std::vector<LayerEntry> scan_all();
// One folder's sub-folders and layer files, each sorted by name.
std::pair<std::vector<FolderEntry>, std::vector<LayerEntry>> scan_dir(const std::filesystem::path& rel_folder);

// A new file in the folder for the layer, named after `core::app_dirs::safe_stem` of its name.
[[nodiscard]] Result<std::filesystem::path> save_entry_in(const std::filesystem::path& rel_folder,
                                                          const core::ExportedLayer& layer);
// Writes the layer over its library file, then renames the file when the layer's stem changed.
[[nodiscard]] Result<std::filesystem::path> save_edited(const std::filesystem::path& path,
                                                        const core::ExportedLayer& layer);
[[nodiscard]] Result<std::filesystem::path> create_folder(const std::filesystem::path& rel_parent,
                                                          std::string_view name);
[[nodiscard]] Result<std::filesystem::path> rename_folder(const std::filesystem::path& folder, std::string_view name);
[[nodiscard]] Result<std::filesystem::path> move_into_folder(const std::filesystem::path& item,
                                                             const std::filesystem::path& destination);

// Deletes one file, or one folder with all it holds, strictly inside the root ("chemin invalide"
// for the root itself or anything outside it; a link is removed, never what it points to).
[[nodiscard]] Status delete_item(const std::filesystem::path& item);
// Deletes every layer file of the tree, then every folder left empty (deepest first). Any other
// file stays, and so do the folders that hold one; links are not followed. The failures, each
// naming its path; none when everything went.
std::vector<Error> clear_library();

}  // namespace quarrend::io::layer_library
