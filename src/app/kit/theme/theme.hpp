// The interface's colours, text styles and spacing in a dark and a light variant.
//
//   tokens_for / tk     the 24 named colours of a variant / of the style being drawn with
//   style_for           the GUI style of a variant: ImGui's fields plus what ImGui has no field
//                       for (interaction size, per-state text colours, ...), read by our widgets
//   apply / sync        install fonts and both styles and choose the variant from the `theme`
//                       option; sync keeps the context on the variant in force (the desktop's
//                       when following it) and the fonts on the content scale. A change asked
//                       for inside a frame (a menu, the palette) waits for the next sync: ImGui
//                       locks the font atlas and reads the style until the frame is rendered
//
// Colours are 8-bit RGBA with straight alpha, as ImGui stores them. UI thread only; apply and sync
// act on the current ImGui context.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "app/kit/theme/fonts.hpp"

namespace quarrend::app::theme {

struct Color32 {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  ImVec4 vec4() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
  ImU32 u32() const { return IM_COL32(r, g, b, a); }
  friend bool operator==(const Color32&, const Color32&) = default;
};

// The 24 colour tokens, in this order.
struct ThemeTokens {
  Color32 hue_slate, hue_blue, hue_purple, hue_green;
  Color32 bg_inset, bg_base, bg_panel, bg_raised, bg_hover;
  Color32 border, border_strong;
  Color32 text, text_muted, text_strong;
  Color32 accent, accent_hover, accent_pressed, on_accent, accent_bg, accent_tint;
  Color32 warning, error, success, neutral;
  friend bool operator==(const ThemeTokens&, const ThemeTokens&) = default;
};

enum class Variant { Dark, Light };
// The `theme` option's choice.
enum class Preference { Dark, Light, System };

ThemeTokens tokens_for(Variant variant);
// The variant a style draws in: dark when its window fill is dark. Follows colours pushed onto
// the current style, so a region drawn light gets light tokens inside a dark window.
Variant variant_of(const ImGuiStyle& style);
// The tokens of the current ImGui context's style (pushed colours included).
ThemeTokens tk();
ThemeTokens tk(const ImGuiStyle& style);

// One of the five widget states: fill, weak fill (buttons), outline and text colours.
struct WidgetColors {
  Color32 fill, weak_fill, outline, text;
};

struct Style {
  ImGuiStyle imgui;
  std::array<TextStyle, kTextStyleCount> text_styles = kTextStyles;
  // What ImGui has no field for; our own widgets read these.
  ImVec2 interact_size{40, 22};
  float menu_margin = 6;
  float slider_width = 120;
  float slider_rail_height = 4;
  float slider_handle_aspect = 0.45f;  // handle width over height
  bool slider_trailing_fill = true;    // the rail before the handle drawn in the selection fill
  float icon_width = 14;
  float icon_inner_width = 8;
  bool striped_rows = true;
  bool indent_line = false;            // no vertical line along indented regions
  bool button_frames = true;
  bool collapsing_header_frames = false;
  WidgetColors noninteractive, inactive, hovered, active, open;
  Color32 weak_text, selection_fill, selection_stroke, hyperlink, faint_bg, extreme_bg;
  Color32 warn_text, error_text, window_fill, window_stroke, panel_fill;
};

Style style_for(Variant variant);

// "light" -> Light, "system" -> System, anything else (including "dark", "Dark", "") -> Dark.
Preference preference_from_name(std::string_view name);
// The variant in force: the desktop's when following it and it is known, else dark.
Variant resolve(Preference preference, std::optional<Variant> desktop);

// What apply installs and sync maintains. Owned by the application next to its ImGui context.
struct ThemeState {
  Style dark = style_for(Variant::Dark);
  Style light = style_for(Variant::Light);
  Preference preference = Preference::Dark;
  std::optional<Variant> installed;  // the variant whose style the context holds
  float installed_scale = 0.0f;      // the content scale that style and fonts were made for
  std::optional<Preference> pending;  // chosen inside a frame; sync installs it before the next
  Fonts fonts;
};

// Builds the fonts at the content scale (an atlas already baked at it is kept), installs both styles and sets the preference from the
// theme name, then installs the variant in force. Between NewFrame and Render (the font atlas
// locked) it only records the preference as pending, and the next sync installs it; the variant
// in force until then stays the old one.
void apply(ThemeState& state, std::string_view name, float content_scale, std::optional<Variant> desktop);
// Once per frame before ImGui::NewFrame: takes a pending preference, installs the variant in
// force if it changed and
// rebuilds the font atlas when the content scale changed or a font size was asked for
// (`Fonts::sized`). True when the atlas was rebuilt (the renderer must upload it again).
bool sync(ThemeState& state, float content_scale, std::optional<Variant> desktop);
// The variant the context draws in now.
Variant current_variant(const ThemeState& state);

}  // namespace quarrend::app::theme
