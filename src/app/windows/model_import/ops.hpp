// Opening the import window for a model or a picture, and the import that stores the result in
// the schematic library as a blueprint with its thumbnail and selects it there.
//
// Opening asks for a file with the native picker; a cancelled picker changes nothing. A file that
// cannot be loaded says "Schematic error: …" with the whole chain and opens no window. A new
// window replaces any open one.
//
// Importing voxelizes again only when no preview exists; voxelizing and saving failures end as
// "Schematic error: …". The name is the source file's stem, "model" when the stem is not UTF-8.
//
// UI thread only; loading, voxelizing and writing are synchronous.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/windows/model_import/model.hpp"
#include "app/windows/schematic_library/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/bytes.hpp"
#include "io/import/asset_library/asset_library.hpp"

namespace quarrend::app::model_import {

struct OpenDeps {
  AppContext& ctx;
  std::optional<ModelImportState>& slot;
  platform::TimePoint now;
  // Hands a loaded mesh to the source pane's renderer (unset without one).
  std::function<void(const io::models::Mesh&)> show_mesh{};
};

// The picker filtered to the model formats; the window opens on `folder` of the library.
void open_model(const OpenDeps& d, const std::filesystem::path& folder);
// The picker filtered to pictures; the window opens on `folder` of the library.
void open_image(const OpenDeps& d, const std::filesystem::path& folder);

struct ImportDeps {
  AppContext& ctx;
  schematic_library::SchematicLibraryState& lib;
  // The thumbnail PNG of a structure; none without a GPU (the blueprint then gets a placeholder).
  std::function<std::optional<Bytes>(const core::Schematic&)> thumbnail{};
  std::function<void()> refresh_library{};
  std::function<void(std::filesystem::path folder)> library_navigate{};
  io::asset_library::BlueprintWriter writer = io::schems::save_blueprint_with_thumbnail;
};

// The file name a source saves under: its stem, or "model" when that is not UTF-8.
std::string import_name(const std::filesystem::path& source);

// Writes the structure into the state's target folder, says "1 schematic(s) added to the library",
// shows that folder in the library (rescanned, or navigated to) and selects the new entry alone.
void import_into_library(const ModelImportState& state, const ImportDeps& d);

}  // namespace quarrend::app::model_import
