// The model and picture import window: the source and its voxelized preview side by side in one
// shared orbit, the resolution, orientation and colour settings, the error line and the buttons.
// The dialog host steps it every frame while its state exists: the debounced preview first, then
// the window, then what was pressed (Import takes the state and imports; Cancel or the close box
// drops it; otherwise it stays).
//
// Without a GPU render state or the pane's renderer the source pane of a model stays empty and the
// voxelized pane shows its "Voxelizing…" placeholder.
//
// UI thread only; the panes render offscreen inside the frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/windows/model_import/model.hpp"
#include "app/windows/model_import/ops.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "render/mesh_preview.hpp"
#include "render/object_preview.hpp"
#include "render/render_state.hpp"

namespace quarrend::app::model_import {

struct WindowDeps {
  AppContext& ctx;
  AppHost& host;
  render::UiTextureStore* textures = nullptr;
  render::RenderState* gpu = nullptr;
  render::MeshPreview* mesh_preview = nullptr;
  render::ObjectPreview* object_preview = nullptr;
  // Where the picture texture's name goes when the window closes, released next frame.
  std::vector<std::string>* retired_textures = nullptr;
};

enum class WindowOutcome : uint8_t { Stay, Import, Close };

// The window's widgets for this frame, with the orbit and setting changes applied.
WindowOutcome draw_window(ModelImportState& state, const WindowDeps& d);

// The whole frame step: preview, picture texture, window, outcome.
void step_window(std::optional<ModelImportState>& slot, const WindowDeps& d, const ImportDeps& import);

}  // namespace quarrend::app::model_import
