// The key-binding editor's state and the pure parts of its frame: capturing one input into a
// binding list, the derived groups of rows (search, unassigned filter, category order) and the
// conflict marks. The window itself is drawn by keymap_editor_window.cpp.
//
// The editor works on a private copy of the key map; the application's map changes only on Apply
// or on Save in the close confirmation. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/kit/keymap/keymap.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::app {

// How a capture stores its binding: over one slot (0..2) or after the last binding.
struct CaptureReplace {
  uint8_t slot = 0;
  friend bool operator==(const CaptureReplace&, const CaptureReplace&) = default;
};
struct CaptureAppend {
  friend bool operator==(const CaptureAppend&, const CaptureAppend&) = default;
};
using CaptureMode = std::variant<CaptureReplace, CaptureAppend>;

struct KeymapWindow {
  std::optional<std::pair<std::string, CaptureMode>> capture;  // action id and mode
  bool capture_armed = false;
  std::string search;
  Keymap working;
  bool confirm_close = false;
  bool show_unassigned = false;
};

// What the editor's widgets asked for in one frame, applied in this order after drawing.
struct KeymapRequests {
  std::optional<bool> show_unassigned;
  std::optional<std::string> reset_one;
  std::optional<std::pair<Action, std::vector<Binding>>> replace_list;
  bool reset_all = false;
  bool apply = false;
  std::optional<std::pair<std::string, CaptureMode>> capture;
  bool close = false;
};

// What one frame's input gave a capture: a binding, a cancel (Escape) or nothing yet.
struct CaptureCancel {};
using CaptureResult = std::variant<std::monostate, Binding, CaptureCancel>;

// Reads this frame's input as the capture sees it: the wheel first (without modifiers), then the
// first key press that is not a modifier key (Escape cancels) or pointer press, with the held
// modifiers.
CaptureResult poll_keymap_capture(const InputFrame& input);

// Applies a captured binding to the working copy as the capture step does; false when the list is
// full in append mode (the capture goes on waiting).
bool store_captured(Keymap& working, const std::string& id, const CaptureMode& mode, const Binding& b);

// One frame's capture step on the editor state (arming, cancel, storing).
void step_capture(KeymapWindow& w, const InputFrame& input);

struct KeymapGroup {
  std::string header;
  std::vector<std::pair<Action, std::string>> rows;  // action and its label
};

// The listed groups for the working copy: every action but the debug overlay, without the unbound
// ones unless `show_unassigned`, filtered by the search on label or header, grouped by header
// text and ordered by the category rank of each group's first row.
std::vector<KeymapGroup> keymap_groups(const Keymap& working, std::string_view search, bool show_unassigned,
                                       const core::localization::Locale& loc);

// The ids of both actions of every conflicting pair.
std::vector<std::string> conflict_ids(const Keymap& working);

}  // namespace quarrend::app
