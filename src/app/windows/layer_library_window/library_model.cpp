#include "app/windows/layer_library_window/library_model.hpp"

#include <algorithm>
#include <set>

#include "app/windows/layer_library_window/signatures.hpp"
#include "io/project_file/library_paths.hpp"

namespace quarrend::app::layer_library_window {

void refresh_layer_library(LayerLibraryState& lib) {
  auto [folders, layers] = io::layer_library::scan_dir(lib.dir);
  lib.folders = std::move(folders);
  lib.layers = std::move(layers);
  if (lib.selected && *lib.selected >= lib.layers.size()) lib.selected.reset();
  std::set<std::filesystem::path> listed;
  for (const io::layer_library::LayerEntry& e : lib.layers) listed.insert(e.path);
  std::erase_if(lib.thumbs, [&](const auto& kv) { return !listed.contains(kv.first); });
}

void layer_lib_show_dir(LayerLibraryState& lib, const std::filesystem::path& rel) {
  lib.dir = rel;
  lib.selected.reset();
  lib.multi.clear();
  lib.rename.reset();
  refresh_layer_library(lib);
}

std::string lower(std::string_view text) { return io::library::sort_key(text); }

std::vector<std::pair<uint8_t, std::vector<size_t>>> filtered_library_layers(const LayerLibraryState& lib,
                                                                              const std::string& lower_search) {
  std::array<std::vector<size_t>, kCategoryCount> by_cat;
  for (size_t i = 0; i < lib.layers.size(); ++i) {
    const uint8_t cat = category_of(lib.layers[i].header.kind);
    if (!lib.cats[cat]) continue;
    if (!lower_search.empty() && lower(lib.layers[i].header.name).find(lower_search) == std::string::npos) continue;
    by_cat[cat].push_back(i);
  }
  std::vector<std::pair<uint8_t, std::vector<size_t>>> out;
  for (uint8_t cat : kShownCategories) {
    if (!by_cat[cat].empty()) out.emplace_back(cat, std::move(by_cat[cat]));
  }
  return out;
}

std::vector<size_t> filtered_library_folders(const LayerLibraryState& lib, const std::string& lower_search) {
  std::vector<size_t> out;
  for (size_t i = 0; i < lib.folders.size(); ++i) {
    if (lower_search.empty() || lower(lib.folders[i].name).find(lower_search) != std::string::npos) out.push_back(i);
  }
  return out;
}

void toggle_category(LayerLibraryState& lib, uint8_t cat) {
  if (cat >= kCategoryCount) return;
  lib.cats[cat] = !lib.cats[cat];
  if (std::none_of(kShownCategories.begin(), kShownCategories.end(), [&](uint8_t c) { return lib.cats[c]; })) {
    for (uint8_t c : kShownCategories) lib.cats[c] = true;
  }
}

void isolate_category(LayerLibraryState& lib, uint8_t cat) {
  if (cat >= kCategoryCount) return;
  const bool alone = std::all_of(kShownCategories.begin(), kShownCategories.end(),
                                 [&](uint8_t c) { return lib.cats[c] == (c == cat); });
  if (alone) {
    for (uint8_t c : kShownCategories) lib.cats[c] = true;
    return;
  }
  for (size_t c = 0; c < kCategoryCount; ++c) lib.cats[c] = c == cat;
}

void ctrl_click(LayerLibraryState& lib, size_t index) {
  if (lib.multi.empty() && lib.selected) lib.multi.insert(*lib.selected);
  if (!lib.multi.erase(index)) lib.multi.insert(index);
}

std::vector<size_t> batch_or_single(const LayerLibraryState& lib, size_t index) {
  if (lib.multi.contains(index) && lib.multi.size() > 1) return {lib.multi.begin(), lib.multi.end()};
  return {index};
}

std::vector<std::filesystem::path> drag_paths(const LayerLibraryState& lib, size_t index) {
  std::vector<std::filesystem::path> out;
  for (size_t i : batch_or_single(lib, index)) {
    if (i < lib.layers.size()) out.push_back(lib.layers[i].path);
  }
  return out;
}

void go_to_folder(LayerLibraryState& lib, const std::filesystem::path& target) {
  if (target != lib.dir) {
    if (lib.history.empty()) {
      lib.history.push_back(lib.dir);
      lib.history_pos = 0;
    }
    lib.history.resize(std::min(lib.history.size(), lib.history_pos + 1));
    lib.history.push_back(target);
    lib.history_pos = lib.history.size() - 1;
  }
  layer_lib_show_dir(lib, target);
}

void history_step(LayerLibraryState& lib, bool forward) {
  if (forward) {
    if (lib.history_pos + 1 >= lib.history.size()) return;
    ++lib.history_pos;
  } else {
    if (lib.history_pos == 0 || lib.history.empty()) return;
    --lib.history_pos;
  }
  const std::filesystem::path target = lib.history[lib.history_pos];
  layer_lib_show_dir(lib, target);
}

}  // namespace quarrend::app::layer_library_window
