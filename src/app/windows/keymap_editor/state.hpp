// The key-binding editor's state: its window record (working copy, search, capture) while open.
#pragma once

#include <optional>

#include "app/windows/keymap_editor/keymap_editor_model.hpp"

namespace quarrend::app {

struct KeymapEditorState {
  std::optional<KeymapWindow> window;  // absent: the editor is closed
};

}  // namespace quarrend::app
