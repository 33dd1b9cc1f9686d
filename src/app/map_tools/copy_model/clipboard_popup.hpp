// The copy popup's state and its frame logic, apart from drawing: Ctrl+click marks entries, a plain
// click chooses one, the copy button copies what is marked, the opening click never closes the
// popup and a later click outside it closes it without copying. The draw code feeds each frame's
// clicks in and carries out the outcome.
//
// Interface thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/edit/clipboard/clipboard.hpp"
#include "core/edit/undo/patch.hpp"

namespace quarrend::app {

struct ClipboardState {
  std::vector<core::ClipboardPopupEntry> entries;
  std::vector<bool> marks;  // one per entry, all clear at opening
  float screen_x = 0.0f;
  float screen_y = 0.0f;
  bool armed = false;  // set after the first frame, so the click that opened it does not close it
};

// What happened in the popup this frame.
struct ClipboardPopupInput {
  std::optional<size_t> clicked_entry;  // the entry button clicked
  bool ctrl = false;                    // Ctrl was held during that click
  bool copy_clicked = false;            // the copy button was clicked
  bool clicked_outside = false;         // a pointer button was clicked away from the popup
};

struct ClipboardPopupOutcome {
  enum class Kind { Stay, Copy, Close } kind = Kind::Stay;
  std::vector<core::ClipboardEntry> to_copy;  // for Copy: the marked entries in list order
};

// The popup state after one frame of input, and what the caller must do. Copy and Close leave
// the state to be dropped by the caller.
ClipboardPopupOutcome clipboard_popup_frame(ClipboardState& state, const ClipboardPopupInput& input);

// The copy button's text: the label and the number of marked entries, none when nothing is
// marked (the button is then not shown).
std::optional<std::string> clipboard_copy_button(const ClipboardState& state, std::string_view label);

// A copy popup over the selection's bounding box, all marks clear, not armed.
ClipboardState open_clipboard_popup(const core::TerrainProject& project, const core::CellRect& box,
                                    const core::SelectionMask& selection, const std::array<std::string, 4>& labels,
                                    float screen_x, float screen_y);

// The copy a popup outcome asks for, and the system-clipboard text that goes with it.
struct ClipboardCopy {
  std::shared_ptr<const core::ClipboardData> data;
  std::string system_text;  // "Quarrend terrain {w}×{d}"
};
ClipboardCopy clipboard_copy(const core::TerrainProject& project, const core::CellRect& box,
                             const core::SelectionMask& selection, const std::vector<core::ClipboardEntry>& entries);

}  // namespace quarrend::app
