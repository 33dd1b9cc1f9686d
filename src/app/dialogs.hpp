// The small windows and questions of the application that the dialog host draws when their record
// is set: the WorldPainter import window, the dropped-picture question, the heightmap export, the
// locked-file and unsaved-changes questions, About, the sources window, the colour-map export's
// request, the global painter's question, the layer deletion and erasure questions, the layer
// editors' requests, the layer export and the script editor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/windows/about/state.hpp"
#include "app/kit/document/pending_action.hpp"
#include "app/windows/export_heightmap/state.hpp"
#include "app/windows/file_drop/state.hpp"
#include "app/panels/layers_editors/editor_state.hpp"
#include "app/kit/shell/active_layer.hpp"
#include "app/panels/layers_panel/edit_target.hpp"
#include "app/panels/layers_panel/layer_requests.hpp"
#include "app/windows/posterize/posterize_dialog.hpp"
#include "app/windows/script_editor/editor_dialog.hpp"
#include "app/windows/worldpainter_import/state.hpp"

namespace quarrend::app {

struct Dialogs {
  std::optional<WpImportDialog> wp_import;
  // A dropped picture waiting for the question whether it is a heightmap or a colour map.
  std::optional<std::filesystem::path> dropped_image;
  // The posterize window's state while it is open.
  std::optional<PosterizeDialog> posterize;
  std::optional<ExportHeightmapDialog> heightmap_export;
  std::optional<std::filesystem::path> locked_path;
  std::optional<PendingAction> pending_action;
  bool about = false;
  AboutPage about_page = AboutPage::Credits;
  bool show_sources = false;          // the block and texture sources window
  bool export_colormap_request = false;
  bool global_paint_confirm = false;  // the global painter's question
  // The layers waiting for the deletion question (stored in deletion order), and the erasure
  // from the map waiting for its question.
  std::optional<std::vector<ActiveLayer>> pending_layer_delete;
  std::optional<LayerClearRequest> pending_layer_clear;
  // The layer editors' windows and their smaller dialogs.
  LayerEditors layer_editors;
  layers_editors::EditorWindowsState layer_editor_windows;
  // The layers chosen for export to layer files; taken by the dialog host (runs once).
  std::optional<std::vector<ActiveLayer>> layer_export;
  // The script editor while it is open; the dialog host takes it out for its step.
  std::optional<script_editor::ScriptEditorDialog> script_editor;
};

}  // namespace quarrend::app
