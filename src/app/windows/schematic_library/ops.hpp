// What the schematics library does to the library folder and the project: importing schematic
// files, adding schematics to an object layer, choosing the placement tool's schematic, creating,
// renaming, moving and deleting entries, converting between formats, and carrying out one frame's
// requests in their fixed order. Failures end as the status "Schematic error: …" with the error's
// whole chain; file operations go through the asset library with its root checks.
//
// A conversion never replaces a file: the converted file takes the first free name in the folder
// ("tree (1).bp" beside an existing "tree.bp"), as imports do.
//
// UI thread only; file reads, writes and thumbnail renders are synchronous.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/panels/layers_editors/editor_deps.hpp"
#include "app/windows/schematic_library/state.hpp"
#include "app/windows/schematic_library/thumbnails.hpp"
#include "app/kit/shell/app_context.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::schematic_library {

struct LibraryDeps {
  AppContext& ctx;
  SchematicLibraryState& lib;
  // The tools' flag: the window picks the placement tool's schematic.
  bool& for_placing;
  render::UiTextureStore* textures = nullptr;
  ThumbGpu gpu{};
  // The layers library's layer open for editing, the target of `edit_target::Library`.
  layers_editors::LibraryEntry library_layer{};
  // Makes the placed-schematic index the placement tool's, the tool current, any float cancelled.
  std::function<void(uint64_t index)> choose_for_placing{};
  // The model and picture imports, built elsewhere (unset: nothing happens).
  std::function<void()> open_model_import{};
  std::function<void(const std::filesystem::path& folder)> open_image_import{};
  std::function<void()> request_repaint{};
};

// The new entry for a library file: its stem, its path as text, the schematic when it loaded,
// weight 1 and trunk variation off with 3 extra blocks.
core::SchematicEntry library_schematic_entry(const LibraryEntry& entry);

// Asks for files and copies each into the folder shown; a cancelled dialog changes nothing.
void import_schematics_to_library(const LibraryDeps& d);
// Imports the given files into the folder shown, reports and rescans.
void import_paths(const LibraryDeps& d, const std::vector<std::filesystem::path>& paths);
void add_to_layer(const LibraryDeps& d, const std::vector<size_t>& indexes);
// True when the placement tool took the file (the window is then closed).
bool place(const LibraryDeps& d, size_t index);
void create_folder(const LibraryDeps& d);
void commit_rename(const LibraryDeps& d, const std::filesystem::path& path, const std::string& text);
void move_entries(const LibraryDeps& d, const std::vector<std::filesystem::path>& paths,
                  const std::filesystem::path& destination);
void convert(const LibraryDeps& d, const std::vector<size_t>& indexes, const std::string& extension);
// The confirmed delete of the pending paths; the confirmation closes.
void confirm_delete(const LibraryDeps& d);

// Carries out the frame's requests in their order (select, the imports, add to layer, place,
// delete, navigate or else history step, create folder, the rename steps, move, convert), then
// the close request.
void carry_out(const LibraryDeps& d, LibraryRequests& req);

// The confirmation's text for the pending paths, and the file names listed under it (more than
// one path only).
std::string delete_question(const AppContext& ctx, const std::vector<std::filesystem::path>& paths);
std::vector<std::string> delete_list(const std::vector<std::filesystem::path>& paths);

}  // namespace quarrend::app::schematic_library
