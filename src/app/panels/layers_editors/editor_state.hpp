// What the layer editor windows keep between frames (not saved): the form's share of every
// editor body and the resource preview's two toggles.
#pragma once

#include <cstdint>

namespace quarrend::app::layers_editors {

struct EditorWindowsState {
  float layer_editor_split = 0.5f;
  bool resource_preview_hide_above = true;
  bool resource_preview_biome_specific = false;
};

}  // namespace quarrend::app::layers_editors
