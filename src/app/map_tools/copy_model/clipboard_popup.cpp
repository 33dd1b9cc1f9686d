// The copy popup's frame logic.
#include "app/map_tools/copy_model/clipboard_popup.hpp"

#include <algorithm>

namespace quarrend::app {

ClipboardPopupOutcome clipboard_popup_frame(ClipboardState& state, const ClipboardPopupInput& input) {
  std::vector<bool> marks = state.marks;
  marks.resize(state.entries.size(), false);
  bool chosen = false;
  if (input.clicked_entry && *input.clicked_entry < marks.size()) {
    if (input.ctrl) {
      marks[*input.clicked_entry] = !marks[*input.clicked_entry];
    } else {
      marks[*input.clicked_entry] = true;
      chosen = true;
    }
  }
  const bool any = std::ranges::find(marks, true) != marks.end();
  if (chosen || (input.copy_clicked && any)) {
    ClipboardPopupOutcome out{ClipboardPopupOutcome::Kind::Copy, {}};
    for (size_t i = 0; i < marks.size(); ++i) {
      if (marks[i]) out.to_copy.push_back(state.entries[i].entry);
    }
    return out;
  }
  if (state.armed && input.clicked_outside) return {ClipboardPopupOutcome::Kind::Close, {}};
  state.armed = true;
  state.marks = std::move(marks);
  return {};
}

std::optional<std::string> clipboard_copy_button(const ClipboardState& state, std::string_view label) {
  const auto n = std::ranges::count(state.marks, true);
  if (n == 0) return std::nullopt;
  return std::string(label) + " (" + std::to_string(n) + ")";
}

ClipboardState open_clipboard_popup(const core::TerrainProject& project, const core::CellRect& box,
                                    const core::SelectionMask& selection, const std::array<std::string, 4>& labels,
                                    float screen_x, float screen_y) {
  ClipboardState s;
  s.entries = core::ClipboardData::available_entries(project, box.x0, box.z0, box.x1, box.z1, &selection, labels);
  s.marks.assign(s.entries.size(), false);
  s.screen_x = screen_x;
  s.screen_y = screen_y;
  return s;
}

ClipboardCopy clipboard_copy(const core::TerrainProject& project, const core::CellRect& box,
                             const core::SelectionMask& selection, const std::vector<core::ClipboardEntry>& entries) {
  auto data = std::make_shared<const core::ClipboardData>(
      core::ClipboardData::snapshot(project, box.x0, box.z0, box.x1, box.z1, entries, &selection));
  std::string text = "Quarrend terrain " + std::to_string(data->width) + "\xC3\x97" + std::to_string(data->depth);
  return {std::move(data), std::move(text)};
}

}  // namespace quarrend::app
