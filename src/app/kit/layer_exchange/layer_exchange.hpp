// Layer definitions leaving and entering the project: the record of one layer (with what a
// combined layer needs to be rebuilt elsewhere), the name test, adding and replacing records, the
// two import commands (layer files, another project's layers) and the layer export. Free
// functions over the application's context and the layer file reader and writer.
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/kit/shell/active_layer.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/layers/exported_layer.hpp"
#include "io/project_file/layer_files.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::layer_exchange {

// The record of one layer of the project with everything it needs elsewhere (a combined layer's
// components by name and their records); none for what has no definition. Reads only.
std::optional<core::ExportedLayer> exported_layer_for(const AppContext& ctx, const ActiveLayer& layer);
// Whether the project has a definition of the record's kind with its name, byte for byte.
bool has_layer_named(const AppContext& ctx, const core::ExportedLayer& layer);
// Appends the record as a new definition, shown last; a combined record first adds the
// dependencies the project lacks by name and resolves its components by name. False when the kind
// is full or a job shares the project (dependencies added before that test stay).
bool add_imported_layer(AppContext& ctx, core::ExportedLayer layer);
// Overwrites the target with a record of its kind, keeping its position and every cell that refers
// to it; false for a kind mismatch, a target past its list or a shared project. A material whose
// smoothing now raises the terrain differently redraws the whole map.
bool replace_imported_layer(AppContext& ctx, render::TerrainRenderer& renderer, const ActiveLayer& target,
                            core::ExportedLayer layer);
// The File menu's two layer imports: pickers, reads, merge, one status line.
void import_from_files(AppContext& ctx, const io::LayerFiles& layer_files);
void import_from_project(AppContext& ctx, const io::LayerFiles& layer_files);
// Adds every definition of another project that this one lacks by name (defaults never come in);
// the number added.
uint64_t import_project_layers(AppContext& ctx, io::ProjectLayers layers);
// One layer to a chosen file, several into a chosen folder (same names numbered); each failure on
// the status line, the others still written.
void export_layers(AppContext& ctx, const io::LayerFiles& layer_files, const std::vector<ActiveLayer>& chosen);

}  // namespace quarrend::app::layer_exchange
