// What the layer editor windows keep between frames (not saved): the form's share of every
// editor body, the resource preview's two toggles, and the block-source generation the block
// thumbnail cache was filled under.
#pragma once

#include <cstdint>

namespace quarrend::app::layers_editors {

struct EditorWindowsState {
  float layer_editor_split = 0.5f;
  bool resource_preview_hide_above = true;
  bool resource_preview_biome_specific = false;
  uint64_t thumbs_generation = 0;
};

}  // namespace quarrend::app::layers_editors
