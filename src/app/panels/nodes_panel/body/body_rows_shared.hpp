// Row helpers the body row families share: a named check box, a labelled drag value, combo boxes
// over enum values and over the layer lists, the annotation picker and the colour button.
// UI thread only, inside a body (body.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/panels/nodes_panel/body/body.hpp"

namespace quarrend::app::nodes_panel {

// A check box named `label`; true when toggled.
bool named_checkbox(std::string_view label, bool& value);
// `label`, then the drag value `drag` draws over the rest of the row (named `label`).
bool drag_row(RowContext& rc, std::string_view label, const std::function<bool()>& drag);

// A combo over the values of an enum, shown with the locale texts of `keys` (in value order).
bool enum_combo_index(RowContext& rc, std::string_view salt, size_t& index, std::span<const std::string_view> keys);
template <class E>
bool enum_combo(RowContext& rc, std::string_view salt, E& value, std::span<const std::string_view> keys) {
  size_t i = static_cast<size_t>(value);
  const bool clicked = enum_combo_index(rc, salt, i, keys);
  if (clicked) value = static_cast<E>(i);
  return clicked;
}

// The label of `ref` among all layers; empty when it names none.
const std::string& all_layers_label(const RowContext& rc, const core::LayerRef& ref);

// The layer picker of the one-index kinds: raises the changed flag on a pick.
void layer_picker(RowContext& rc, std::string_view salt, uint8_t& id, const U8Entries& entries);
void annotation_picker(RowContext& rc, std::string_view salt, uint8_t& id);

// An sRGB colour button `size` large with its picker popup; bytes round-trip exactly.
bool color_button(RowContext& rc, const char* id, std::array<uint8_t, 3>& rgb, ImVec2 size);

}  // namespace quarrend::app::nodes_panel
