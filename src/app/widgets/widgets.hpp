// The themed controls the whole interface draws with. Free functions called once per frame inside
// some window; none keeps state of its own. UI thread only.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <string_view>

namespace quarrend::widgets {

// A selectable button as wide as `width` (0: as wide as its text): its frame drawn at all times in
// the selection colours while `selected`, otherwise only while hovered, pressed or focused; never
// an outline. True when clicked.
bool toggle_label(bool selected, std::string_view text, float width = 0.0f);

// One form row: `label` on the left, then the control `control_width` points wide against the
// right edge of the available area (next to the label when the row is too narrow). `control`
// draws the control at the prepared position and width; its result is returned.
template <class Control>
auto input_row(std::string_view label, float control_width, Control&& control) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - control_width));
  ImGui::SetNextItemWidth(control_width);
  return control();
}

}  // namespace quarrend::widgets
