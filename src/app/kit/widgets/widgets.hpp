// The themed controls the whole interface draws with. Free functions called once per frame inside
// some window; none keeps state of its own, except the names `named` records for the frame.
// UI thread only.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cfloat>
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

// Pixels per point: the content scale the fonts were baked at (1 until they are).
float px_per_point();

// A selectable button as wide as `width` (0: as wide as its text) and as high as `height` (0: the
// text's height): its frame drawn at all times in the selection colours (the accent fill, text in
// `on_accent`) while `selected`, otherwise only while hovered, pressed or focused; never an
// outline. True when clicked (primary button, or activated from the keyboard).
bool toggle_label(bool selected, std::string_view text, float width = 0.0f, float height = 0.0f);

// An integer slider whose number can also be typed: Ctrl+click (the toolkit's own) or a
// double-click turns it into a text field, as the toolkit's drag fields do. The first press of a
// double-click has already moved the value to the pointer; the second puts it back, so the field
// starts from the value the user saw. True when the value changed, as ImGui::SliderInt.
bool slider_int(const char* id, int& value, int min, int max, const char* format = "%d", ImGuiSliderFlags flags = 0);

// A filter chip: a small button with its own frame, filled in the theme's `accent_bg` with
// `text_strong` while `on`, unfilled with `text_muted` while off, so that a row of chips all on
// still reads as separate chips. True when clicked.
bool chip(bool on, std::string_view text);

// A single-line text field over a string of any length, its buffer grown as the user types.
// True when the text changed.
bool text_field(const char* id, std::string& text);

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

// A setting's name and value as one text: the name in the body style and the normal text colour,
// then 6 points further the value in the small style and the weak text colour. Callers paint it
// as the text of a button or slider they draw.
inline constexpr float kSliderLabelGap = 6.0f;  // points between name and value
struct SliderLabel {
  std::string name;
  std::string value;
  // Both parts side by side, in pixels.
  ImVec2 size() const;
  // Paints the text with its top-left corner at `at`.
  void draw(ImDrawList* list, ImVec2 at) const;
};
SliderLabel slider_label(std::string_view name, std::string_view value);

// A progress bar for `fraction` (clamped to 0..1; not a number shows empty) filled in
// `accent_bg`, with `text` in `text_strong` on it, `size` as ImGui::ProgressBar takes it.
Response progress_bar(float fraction, std::string_view text, ImVec2 size = ImVec2(-FLT_MIN, 0.0f));

// A text remembered under `id` for as long as the current ImGui context lives (ImGui's own
// per-widget storage keeps no strings); empty on first use.
std::string& context_text(ImGuiID id);
// Whether a text is remembered under `id`.
bool has_context_text(ImGuiID id);

// A question the user must answer first (a confirmation, a message, a modal dialog) takes the
// keyboard from the editor behind it: its window calls `hold_keyboard` in every frame it stays
// open, and the shortcut pass, which runs before the windows are drawn, asks `keyboard_held`: true
// when a window held it in the last frame or earlier in this one. The pointer stays free.
void hold_keyboard();
bool keyboard_held();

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
