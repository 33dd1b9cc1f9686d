// The render settings' widgets and rules: the segmented choice row, the mode combo, the slider that
// fills its cell, the chunk-distance row, and the value texts they show. The "Render options" tab
// (render_settings_tab.hpp) and the view bar's popovers are built from them.
//
// UI thread only, inside an ImGui window; the pure helpers run anywhere.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::render_settings {

template <class T>
struct Choice {
  T value;
  std::string label;
};

// Removes trailing ':' characters, spaces and no-break spaces ("Azimuth:" -> "Azimuth").
std::string trim_label(std::string_view text);
// `text` usable as an ImGui format that prints itself: every '%' doubled.
std::string literal_format(std::string_view text);

// A distance in cells edited as whole chunks of 16 cells: at least one chunk, halves rounded away
// from zero.
float chunks_of(float cells);
// Back from chunks to cells: a whole number of cells, at least 16.
float cells_of(float chunks);

// Value texts: the azimuth truncated and zero-padded to 3 digits ("045"), the time in ticks
// zero-padded to 5 ("06000"), and the clock time of a tick count (0 -> "06:00", 18000 -> "00:00").
std::string azimuth_digits(float degrees);
std::string tick_digits(uint32_t ticks);
std::string clock_text(uint32_t ticks);

// A value with at most two decimals and no trailing zeros ("0", "3.5", "3.47"), for sliders whose
// value moves continuously but mostly rests on whole numbers.
std::string decimal_text(float value);

// How a row of `count` equal buttons fills `available` points with `spacing` between them:
// `per_row` buttons to a row, each `width` points wide.
struct SegmentLayout {
  size_t per_row = 0;
  float width = 0.0f;
  friend bool operator==(const SegmentLayout&, const SegmentLayout&) = default;
};
// One row while the widest label (`widest`, padding included) fits its share; otherwise the
// fewest rows in which it does, and one full-width button a row (its label clipped) when not
// even that leaves room. A button is never narrower than one point: ImGui reads a zero width as
// "up to the region's edge", which made neighbours overlap.
SegmentLayout segment_layout(float available, float spacing, size_t count, float widest);

// Selectable buttons sharing the available width, one per choice, the one equal to `value` shown
// selected; a row too narrow for its labels wraps (see segment_layout). A click on another choice
// writes it; true when `value` changed.
template <class T>
bool segmented(T& value, std::span<const Choice<T>> choices) {
  if (choices.empty()) return false;
  const ImGuiStyle& style = ImGui::GetStyle();
  float widest = 0.0f;
  for (const Choice<T>& c : choices) widest = std::max(widest, ImGui::CalcTextSize(c.label.c_str()).x);
  const SegmentLayout layout = segment_layout(ImGui::GetContentRegionAvail().x, style.ItemSpacing.x, choices.size(),
                                              widest + 2.0f * style.FramePadding.x);
  const float width = layout.width;
  bool changed = false;
  ImGui::PushID(&value);
  for (size_t i = 0; i < choices.size(); ++i) {
    if (i % layout.per_row != 0) ImGui::SameLine();
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = widgets::toggle_label(value == choices[i].value, choices[i].label, width, ImGui::GetFrameHeight());
    widgets::named_item(clicked, choices[i].label);
    if (clicked && !(value == choices[i].value)) {
      value = choices[i].value;
      changed = true;
    }
    ImGui::PopID();
  }
  ImGui::PopID();
  return changed;
}

// A combo box as wide as the available width whose face shows the current value's label (empty
// when none matches) and whose list offers every choice; true when a pick changed `value`.
template <class T>
bool mode_combo(std::string_view id_salt, T& value, std::span<const Choice<T>> choices) {
  std::string face;
  for (const Choice<T>& c : choices) {
    if (c.value == value) face = c.label;
  }
  const std::string id = "##" + std::string(id_salt);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  bool changed = false;
  const bool open = ImGui::BeginCombo(id.c_str(), face.c_str());
  widgets::named_item(false, id_salt);
  if (open) {
    for (size_t i = 0; i < choices.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      changed |= widgets::toggle_value(value, choices[i].value, choices[i].label).changed;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return changed;
}

// Adds the slider `add` makes with the slider width set so that its track fills the cell (at
// least 40 points); its change report. ImGui writes the value text inside the track, so no room
// is kept for it beside the track.
template <class F>
bool fill_slider(F&& add) {
  ImGui::PushItemWidth(std::max(ImGui::GetContentRegionAvail().x, 40.0f));
  const bool changed = add();
  ImGui::PopItemWidth();
  return changed;
}

// One two-cell table row editing `distance` (cells) as 1 to 100 whole chunks; greyed out and
// inert when not `enabled`. The distance is written back as whole chunks every time the row is
// drawn; true only when the user moved the slider. Ends the table row itself.
bool chunk_distance_row(std::string_view label, bool enabled, float& distance, std::string_view chunks_suffix);

}  // namespace quarrend::app::render_settings
