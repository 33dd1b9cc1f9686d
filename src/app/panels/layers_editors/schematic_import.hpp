// Schematic files added to an object layer: the object editor's add button leaves a request
// (`LayerEditors::schematic_import`), and the dialog host takes it here. The request's layer must
// be one the interface may change: a project layer while the interface holds the project alone, or
// the library's loaded object layer.
// Then a multi-file picker opens on every schematic format, and each chosen file is loaded and
// appended to the layer, its outcome shown in the status line. A cancelled picker or an invalid
// target changes nothing. Dropped schematics build their entries with the same helper.
//
// UI thread only (the picker is modal).
#pragma once

#include <filesystem>

#include "app/panels/layers_editors/editor_deps.hpp"
#include "app/panels/layers_panel/edit_target.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/job_slots.hpp"
#include "core/layers/objects.hpp"
#include "core/schematic/schematic.hpp"

namespace quarrend::app::layers_editors {

// The entry of a schematic read from `path`: named by the file's stem ("schematic" when it has
// none or it is not UTF-8), its source the path as text, weight 1, trunk variation off with 3.
core::SchematicEntry imported_entry(const std::filesystem::path& path, core::Schematic schematic);

// The status text of an imported entry: "status.schem_imported" with its name and size.
std::string imported_status(const AppContext& ctx, const core::SchematicEntry& entry);

// Takes the request (it runs once) and performs it once the picker answers, which may be frames
// later. A library target names the layer `library` gives (none while the library has no object
// layer loaded), asked again when the answer comes; an answer whose target layer went or changed
// its name meanwhile imports nothing.
void run_schematic_import(AppContext& ctx, LayerEditors& editors, std::function<LibraryEntry()> library,
                          const SchematicLoader& load);

}  // namespace quarrend::app::layers_editors
