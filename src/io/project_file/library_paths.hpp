// What the layer and schematic libraries share about their folders: the root inside the data
// folder, relative folders that may not leave it, folder names that may not climb out of their
// parent, the free-name probe ("Rock (1)"), the name sort and the child count of a folder.
//
// No state; plain file-system queries on the caller's thread.
#pragma once

#include <filesystem>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quarrend::io::library {

Error unavailable();     // "dossier de bibliotheque indisponible"
Error empty_name();      // "le nom ne peut pas etre vide"
Error invalid_path();    // "chemin invalide"
Error taken(std::string_view name);  // "« <name> » existe deja"
// A file-system error as the system words it, naming the path it concerns.
Error fs_error(int error, const std::filesystem::path& path);

// The folder `name` of the data folder, or nothing without a data folder. Creates nothing.
std::optional<std::filesystem::path> root_named(std::string_view name);

// root / rel; "chemin invalide" when rel is absolute or climbs out of the root ("..", "a/../..").
[[nodiscard]] Result<std::filesystem::path> folder_inside(const std::filesystem::path& root,
                                                          const std::filesystem::path& rel);
// "chemin invalide" for a folder or file name that is empty-looking to the file system: "." and
// "..", and (when `single` is set) one that holds a path separator or is absolute.
[[nodiscard]] Status check_entry_name(std::string_view name, bool single);

// Whether something exists at the path (links followed).
bool exists_following(const std::filesystem::path& path);
// Whether `inner` is `outer` or lies inside it, compared component by component.
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The first free path of "<stem>.<ext>", "<stem> (1).<ext>", ... ("<stem>", "<stem> (1)", ...
// when ext is empty). No upper bound.
std::filesystem::path free_name(const std::filesystem::path& folder, const std::string& stem, const std::string& ext);

// The sort key of a name: its Unicode lower case (full mapping), compared byte by byte.
std::string sort_key(std::string_view name);
// Stable sort of items by the key of their name.
template <class T, class Name>
void sort_by_name(std::vector<T>& items, Name&& name) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keys.emplace_back(sort_key(name(items[i])), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> out;
  out.reserve(items.size());
  for (const auto& k : keys) out.push_back(std::move(items[k.second]));
  items = std::move(out);
}

// Direct children that are folders or whose path `counts` accepts; 0 for a folder that cannot be
// listed.
size_t count_children(const std::filesystem::path& folder, const std::function<bool(const std::filesystem::path&)>& counts);
// Whether the extension, as UTF-8, equals `ext` (without dot) with ASCII case ignored.
bool has_extension(const std::filesystem::path& path, std::string_view ext);

// Moves `item` into `destination` under its own name, numbered while taken (stem "fallback" when
// the name is not UTF-8). Returns the item's path unchanged when it is already there.
[[nodiscard]] Result<std::filesystem::path> move_numbered(const std::filesystem::path& item,
                                                          const std::filesystem::path& destination,
                                                          std::string_view fallback);

}  // namespace quarrend::io::library
