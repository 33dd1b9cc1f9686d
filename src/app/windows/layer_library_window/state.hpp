// The layers library window's state, kept between frames: the folder shown and its listing, the
// filter, the selections, the folder history, the pending confirmations and folder rename, the
// library layer loaded for preview and editing, object thumbnails, and the queue of name clashes
// waiting for the user's choice.
//
// Category numbers are the layers panel's: 0 liquids, 1 materials, 2 ground covers, 3 schematics,
// 4 resources, 5 features, 6 combined, 7 biomes, 8 annotations. The window lists 1 to 7.
//
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/kit/shell/active_layer.hpp"
#include "core/layers/exported_layer.hpp"
#include "io/project_file/layer_library.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::layer_library_window {

inline constexpr size_t kCategoryCount = 9;
// The categories the window lists, in display order.
inline constexpr std::array<uint8_t, 7> kShownCategories = {1, 2, 3, 4, 5, 6, 7};
inline constexpr std::array<std::string_view, kCategoryCount> kCategoryLabelKeys = {
    "layer.liquids",   "layer.materials", "layer.ground_covers", "layer.objects",    "layer.resources",
    "layer.features",  "layer.combined",  "layer.biomes",        "layer.annotations"};

// The library layer loaded for preview and editing.
struct OpenLibLayer {
  std::filesystem::path path;
  core::ExportedLayer layer;
};

// Where a clashing layer of the same kind and name lives: a library file (a project layer being
// saved to the library) or a project layer (a library layer being added to the project).
using ClashTarget = std::variant<std::filesystem::path, ActiveLayer>;

struct LayerNameClash {
  ClashTarget target;
  core::ExportedLayer layer;
  uint8_t category = 1;
};

struct LayerLibraryState {
  bool open = false;
  bool raise = false;
  std::filesystem::path dir;  // relative to the library root; empty: the root
  std::vector<io::layer_library::FolderEntry> folders;
  std::vector<io::layer_library::LayerEntry> layers;
  std::string search;
  std::array<bool, kCategoryCount> cats = {true, true, true, true, true, true, true, true, true};
  std::optional<uint8_t> pick;
  std::optional<size_t> selected;
  std::set<size_t> multi;
  std::vector<std::filesystem::path> history;
  size_t history_pos = 0;
  std::vector<std::filesystem::path> pending_delete;
  bool clear_pending = false;
  std::optional<std::pair<std::filesystem::path, std::string>> rename;
  bool rename_focus = false;
  float split = 0.45f;
  std::optional<OpenLibLayer> edit;
  bool edit_dirty = false;
  // The file the 3D preview's camera was last framed for: another file frames it anew.
  std::filesystem::path scene_for;
  // Object thumbnails by file path: no entry not tried yet, an entry without texture tried in vain.
  std::map<std::filesystem::path, std::optional<render::UiTexture>> thumbs;
  // Clashes waiting for the user, first in first out; the dialog shows the first.
  std::deque<LayerNameClash> name_clashes;
};

}  // namespace quarrend::app::layer_library_window
