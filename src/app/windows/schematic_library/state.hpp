// The schematics library window's state, kept between frames and while the window is closed: the
// folder shown and its listing, the search, the selections, the folder history, the rename and
// the delete waiting for confirmation, the thumbnail and schematic caches, the body's split and
// the details preview's orbit camera. Whether the window picks the placement tool's schematic is
// the tools' `library_for_placing`, not a field here: one flag for both.
//
// `LibraryRequests` is one frame's record of what the widgets asked for; the window fills it while
// it is drawn and the requests are carried out after it, in the order of its fields.
//
// UI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/layers_panel/edit_target.hpp"
#include "core/schematic/schematic.hpp"
#include "io/import/asset_library/asset_library.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::schematic_library {

using LibraryEntry = io::asset_library::LibraryEntry;
// Where "Add to layer" adds: a project object layer by index, or the layers library's layer open
// for editing (counted only while that holds an object layer).
using LibraryTarget = LayerEditTarget;

struct SchematicLibraryState {
  bool open = false;
  bool raise = false;
  std::optional<LibraryTarget> target;
  std::filesystem::path dir;  // relative to the schematics folder; empty: the folder itself
  std::vector<LibraryEntry> entries;
  std::string search;
  std::optional<size_t> selected;  // the primary selection, anchor of Shift ranges
  std::set<size_t> multi;
  std::vector<std::filesystem::path> history;
  size_t history_pos = 0;
  std::optional<std::pair<std::filesystem::path, std::string>> rename;
  bool rename_focus = false;
  std::optional<std::vector<std::filesystem::path>> pending_delete;
  // By full path: no key not tried yet, a key without texture tried in vain.
  std::map<std::filesystem::path, std::optional<render::UiTexture>> thumbs;
  // By full path: a null value marks a file that could not be read.
  std::map<std::filesystem::path, std::shared_ptr<const core::Schematic>> schems;
  float split = 0.5f;
  float preview_yaw = 0.7853982f;
  float preview_pitch = 0.5f;
  float preview_distance = 0.0f;  // 0 or less: the preview frames the schematic on its next draw
  std::array<float, 3> preview_pan{};
};

enum class HistoryStep : uint8_t { Back, Forward };

// One frame's requests; a request set twice keeps the last value.
struct LibraryRequests {
  std::optional<std::optional<size_t>> select;  // inner none: select nothing
  bool import_schematics = false;
  bool import_models = false;
  bool import_image = false;
  std::optional<std::vector<size_t>> add_to_layer;
  std::optional<size_t> place;
  std::optional<std::vector<std::filesystem::path>> remove;  // the delete request
  std::optional<std::filesystem::path> navigate;
  std::optional<HistoryStep> history_step;
  bool create_folder = false;
  std::optional<std::pair<std::filesystem::path, std::string>> start_rename;
  bool cancel_rename = false;
  std::optional<std::pair<std::filesystem::path, std::string>> commit_rename;
  std::optional<std::pair<std::vector<std::filesystem::path>, std::filesystem::path>> move_entries;
  std::optional<std::pair<std::vector<size_t>, std::string>> convert;
  bool close = false;
};

}  // namespace quarrend::app::schematic_library
