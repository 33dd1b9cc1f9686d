// The themed controls the whole interface draws with. Free functions called once per frame inside
// some window; none keeps state of its own, except the names `named` records for the frame.
// UI thread only.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrend::app::widgets {

// What a control did this frame, for controls we draw ourselves.
struct Response {
  ImGuiID id = 0;
  ImVec2 min{}, max{};
  bool hovered = false;
  bool clicked = false;            // primary click, or activation from the keyboard
  bool secondary_clicked = false;
  bool changed = false;            // the control changed the value it is bound to
  bool enabled = true;
};

// A control's name as `named` recorded it in the current frame.
struct NamedControl {
  std::string label;
  ImVec2 min{}, max{};
  bool enabled = true;
};

// A selectable button as wide as `width` (0: as wide as its text) and as high as `height` (0: the
// text's height): its frame drawn at all times in the selection colours while `selected`,
// otherwise only while hovered, pressed or focused; never an outline. True when clicked.
bool toggle_label(bool selected, std::string_view text, float width = 0.0f, float height = 0.0f);

// Gives a control that shows only an icon or a picture its name. ImGui has no accessibility
// output, so the name is recorded for the frame (`named_controls`) where tests and tools find it.
Response named(Response response, std::string_view label);
// The response of the item just added: its id, rectangle and hover state.
Response last_item();

// The selectable button for one value of `current`: selected while `current == value`; a click
// on it writes `value` when it differs, and only then is the response marked changed.
template <class T>
Response toggle_value(T& current, const T& value, std::string_view label) {
  const bool clicked = toggle_label(current == value, label);
  Response r = last_item();
  r.clicked = clicked;
  if (r.clicked && !(current == value)) {
    current = value;
    r.changed = true;
  }
  return named(r, label);
}

// Names the item just added (see `named`); its change report passes through.
bool named_item(bool changed, std::string_view label);

// A section's heading: a label in the theme's "section" text style, coloured `text_strong`.
Response section_header(std::string_view text);

// The controls named so far in the current frame, in drawing order.
const std::vector<NamedControl>& named_controls();
// The last control named `label` in the current frame.
std::optional<NamedControl> find_named(std::string_view label);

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

}  // namespace quarrend::app::widgets
