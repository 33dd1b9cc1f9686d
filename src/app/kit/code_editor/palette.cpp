// The Gruvbox colours as the scheme publishes them (dark: bg0 #282828 ... fg1 #ebdbb2 and the
// bright accents; light: bg0 #fbf1c7 ... fg1 #3c3836 and the faded accents), given roles in code.
#include "app/kit/code_editor/palette.hpp"

namespace quarrend::app::code_editor {
namespace {

constexpr Rgba8 hex(uint32_t rgb, uint8_t alpha = 255) {
  return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), alpha};
}

// Token colours in TokenKind's order: default, keyword, API word, special, comment, string,
// number, punctuation.
const CodePalette kDark = {
    "Gruvbox",
    hex(0x282828),  // bg0
    hex(0x3c3836),  // bg1
    hex(0x504945),  // bg2
    hex(0x7c6f64),  // bg4
    hex(0xbdae93),  // fg3
    hex(0xebdbb2),  // fg1
    hex(0x3c3836),  // bg1
    hex(0x665c54),  // bg3
    {hex(0xebdbb2), hex(0xfb4934), hex(0xfabd2f), hex(0xd3869b), hex(0x928374), hex(0xb8bb26), hex(0xd3869b), hex(0xa89984)},
};

const CodePalette kLight = {
    "Gruvbox Light",
    hex(0xfbf1c7),  // bg0
    hex(0xebdbb2),  // bg1
    hex(0xd5c4a1),  // bg2
    hex(0xa89984),  // bg4
    hex(0x665c54),  // fg3
    hex(0x3c3836),  // fg1
    hex(0xebdbb2),  // bg1
    hex(0xbdae93),  // bg3
    {hex(0x3c3836), hex(0x9d0006), hex(0xb57614), hex(0x8f3f71), hex(0x928374), hex(0x79740e), hex(0x8f3f71), hex(0x7c6f64)},
};

}  // namespace

const CodePalette& gruvbox_palette() { return kDark; }
const CodePalette& gruvbox_light_palette() { return kLight; }

std::optional<CodePalette> palette_named(std::string_view name) {
  if (name == kDark.name) return kDark;
  if (name == kLight.name) return kLight;
  return std::nullopt;
}

}  // namespace quarrend::app::code_editor
