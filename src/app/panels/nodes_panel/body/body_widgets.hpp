// The small widgets a node body's parameter rows are made of, at every canvas draw scale: a
// labelled slider that shares its row fairly, a seed row with a die for a fresh seed, combo boxes
// over (id, name) lists and over the sixteen annotation colours, and the popup they open.
//
// A body is drawn inside the canvas layer (drawing/canvas_layer.hpp): its widgets live in drawing
// coordinates and react there. Popups are separate ImGui windows on the screen, so `body_popup`
// places them under their box on the screen and hands ImGui the screen pointer while their
// contents are drawn. Outside a canvas (`BodyArea::layer` none) drawing and screen coincide.
//
// Every widget returns true when it changed its bound value this frame. Controls are named
// (widgets::named) so that tests and tools find them: a combo's box by its salt and node id
// ("nftype#7"), its entries by their texts. UI thread only, inside a frame.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/ui_textures.hpp"

namespace quarrend::app::nodes_panel {

class CanvasLayer;

// Where a body draws: the canvas layer (none: the screen), the draw scale and the scaled sizes
// its rows use.
struct BodyArea {
  const CanvasLayer* layer = nullptr;
  float s = 1.0f;
  float combo_width = 160.0f;  // drawing units
  float popup_height = 300.0f;  // drawing units, the popup's greatest height before it scrolls
  float interact_height = 18.0f;  // the least height of a row's control
  render::UiTextureStore* textures = nullptr;
  ImVec2 to_screen(ImVec2 d) const;
};

// The width of "0" in the body text style, through the font's glyph table.
float slider_value_width();

// The widths of a labelled slider's row of `available` width: the value box, the label and the
// slider, given the digit width `digit`, the button padding, the least interactive width and the
// item spacing (all horizontal).
struct SliderRowWidths {
  float value_box = 0.0f;
  float label = 0.0f;
  float slider = 0.0f;
};
SliderRowWidths slider_row_widths(float available, float digit, float padding, float min_interact, float spacing,
                                  float s);

// The label, elided to its share, then the slider `slider` draws at the width set for it (through
// SetNextItemWidth). The slider is named `label`.
bool labeled_slider(const BodyArea& area, std::string_view label, const std::function<bool()>& slider);

// A fresh seed from the clock: the clock seed of new noise nodes (nanoseconds since the epoch);
// 1,000,000,000 when the clock is before the epoch or unknown.
uint32_t random_seed(std::optional<unsigned __int128> unix_nanos);

// The label, the die (a fresh seed from `unix_nanos`; named `tooltip`), then a drag value over the
// seed (named `label`).
bool seed_row(const BodyArea& area, std::string_view label, std::string_view tooltip, uint32_t& seed,
              std::optional<unsigned __int128> unix_nanos);

// A popup under the rectangle [`box_min`, `box_max`] (drawing units) while ImGui holds it open
// under `popup_id` in the current id stack; `contents` draws inside it with the screen pointer.
void body_popup(const BodyArea& area, const char* popup_id, ImVec2 box_min, ImVec2 box_max,
                const std::function<void()>& contents);

// A closed combo box `area.combo_width` wide showing `preview`, its popup filled by `contents`
// (which returns whether an entry was clicked, the popup then closing). Its ids come from
// (`salt`, `node`).
bool body_combo(const BodyArea& area, std::string_view salt, uint32_t node, std::string_view preview,
                const std::function<bool()>& contents);

using U8Entries = std::vector<std::pair<uint8_t, std::string>>;
// The name of the first entry of id `value`, or "-".
std::string u8_entry_name(uint8_t value, const U8Entries& entries);
bool combo_u8(const BodyArea& area, std::pair<std::string_view, uint32_t> salt, uint8_t& value,
              const U8Entries& entries);

// The closed text of an annotation picker: the name of colour max(value, 1), "-" above 16.
std::string_view annotation_entry_name(uint8_t value);
bool combo_annotation(const BodyArea& area, std::pair<std::string_view, uint32_t> salt, uint8_t& value);

}  // namespace quarrend::app::nodes_panel
