// The copy and paste state: the copy popup while it is open, and the last copy with the floating
// content. Interface thread only.
#pragma once

#include <optional>

#include "app/map_tools/copy_model/clipboard_popup.hpp"
#include "app/map_tools/select_tool/float_content.hpp"

namespace quarrend::app {

struct CopyPasteState {
  std::optional<ClipboardState> clipboard_popup;
  FloatContent content;
};

}  // namespace quarrend::app
