// The code editor's colour schemes: "Gruvbox" (dark) and "Gruvbox Light", taken from the
// published Gruvbox palette. Pure data; the widget turns the colours into ImGui's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/kit/code_editor/syntax.hpp"

namespace quarrend::app::code_editor {

struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

struct CodePalette {
  std::string_view name;
  Rgba8 background;
  Rgba8 current_line;  // behind the cursor's line
  Rgba8 selection;
  Rgba8 line_number;
  Rgba8 current_line_number;
  Rgba8 cursor;
  Rgba8 popup_background;  // the completion list
  Rgba8 popup_selected;
  std::array<Rgba8, 8> tokens;  // by TokenKind

  Rgba8 token(TokenKind kind) const { return tokens[static_cast<size_t>(kind)]; }
};

const CodePalette& gruvbox_palette();
const CodePalette& gruvbox_light_palette();
// "Gruvbox" or "Gruvbox Light"; none for other names.
std::optional<CodePalette> palette_named(std::string_view name);

}  // namespace quarrend::app::code_editor
