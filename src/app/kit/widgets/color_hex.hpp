// A colour field: ImGui's colour button (a swatch that opens a picker) and a "#RRGGBB" text
// field side by side, both editing one 8-bit sRGB colour.
//
// The field remembers, per enclosing ID scope, the text being typed and the colour that text was
// last made from, so a partial text survives while the colour stays the same, and a colour
// changed elsewhere (undo, another widget) replaces the text on the next frame. The memory lives
// as long as the ImGui context and is never saved; a caller with two fields in one scope pushes
// an id around each. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/layers/rgb.hpp"

namespace quarrend::app::widgets {

inline constexpr float kHexFieldWidth = 62.0f;  // points

// "#" and the three bytes as upper-case hex digit pairs: (10, 127, 255) gives "#0A7FFF".
std::string hex_text(const core::Rgb& rgb);
// Typed text read as a colour: white space trimmed at both ends, every leading "#" removed, then
// exactly six hex digits (either case). None otherwise.
std::optional<core::Rgb> read_hex(std::string_view typed);

// What the field remembers between frames.
struct HexField {
  std::string text;
  std::optional<core::Rgb> synced;  // the colour `text` was last synchronised with
};
// Start of a frame: a colour other than the one synchronised with replaces the text.
void sync_hex(HexField& field, const core::Rgb& rgb);
// The picker set `rgb`: the text shows it.
void pick_hex(HexField& field, const core::Rgb& rgb);
// The user changed the text to `typed`: kept as typed; when it reads as a colour that colour is
// written to `rgb` and remembered, and the result is true.
bool type_hex(HexField& field, std::string_view typed, core::Rgb& rgb);

// Draws the row. True when either control changed `rgb` this frame.
bool color_edit_with_hex(core::Rgb& rgb);

}  // namespace quarrend::app::widgets
