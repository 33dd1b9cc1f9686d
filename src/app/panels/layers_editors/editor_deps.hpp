// What the layer editor windows and their small dialogs reach beside the project, filled by the
// application each frame: its context and editor requests, the renderer, the block thumbnail
// cache, and hooks for what lives elsewhere (the block catalogue and colours, the layer-library
// entry under edit, the palette browser, the 3D preview pane).
//
// UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/panels/layers_editors/editor_preview.hpp"
#include "app/panels/layers_editors/editor_state.hpp"
#include "app/panels/layers_panel/edit_target.hpp"
#include "app/views/object_previews/block_thumbs.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/color/lab.hpp"
#include "core/layers/exported_layer.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::layers_editors {

// The known blocks of this frame: every id, and the ids with a known average colour.
struct BlockCatalogue {
  std::vector<std::string> ids;
  std::vector<std::string> colored_ids;
};

// The layer-library entry under edit and its changed mark; both none while there is none.
struct LibraryEntry {
  core::ExportedLayer* layer = nullptr;
  bool* changed = nullptr;
};

struct LayerEditorDeps {
  AppContext& ctx;
  LayerEditors& editors;
  EditorWindowsState& windows;
  render::TerrainRenderer* renderer = nullptr;
  render::UiTextureStore* textures = nullptr;
  // The application's block thumbnails (none: the rows show no pictures).
  object_previews::BlockThumbs* thumbs = nullptr;
  // Each may be unset: the editors then know no block source, no colour, no library entry, no
  // palette browser and draw an empty preview pane.
  std::function<BlockCatalogue()> catalogue{};
  std::function<std::optional<core::color::Lab>(std::string_view id)> block_lab{};
  std::function<LibraryEntry()> library_entry{};
  std::function<void()> flush_library_layer{};
  std::function<void(core::LayerCat cat, const LayerEditTarget& target)> open_palette_browser{};
  DrawLayerPreview draw_preview{};
};

}  // namespace quarrend::app::layers_editors
