// Token tables, the style of each variant and the installation of both into ImGui.
//
//   tokens      the two tables
//   style_for   spacing, the widget-state colours and their mapping onto ImGui's colour slots
//   apply/sync  preference, desktop variant and content scale
#include "app/kit/theme/theme.hpp"

#include <utility>

namespace quarrend::app::theme {
namespace {

constexpr Color32 rgb(uint32_t hex) {
  return {static_cast<uint8_t>(hex >> 16), static_cast<uint8_t>(hex >> 8), static_cast<uint8_t>(hex), 255};
}

constexpr ThemeTokens kDark = {
    rgb(0x5C6470), rgb(0x3070A8), rgb(0x765CA0), rgb(0x3E8254),
    rgb(0x0E1218), rgb(0x141920), rgb(0x1A2028), rgb(0x252C36), rgb(0x313943),
    rgb(0x293037), rgb(0x444C58),
    rgb(0xD6DAE0), rgb(0x8B939E), rgb(0xFFFFFF),
    rgb(0x06BEFA), rgb(0x3FCEFB), rgb(0x049DD1), rgb(0x0A1014), rgb(0x0B4B63), Color32{6, 190, 250, 36},
    rgb(0xE0A93C), rgb(0xE8574A), rgb(0x4FBF6B), rgb(0x3C3C41),
};

constexpr ThemeTokens kLight = {
    rgb(0x5C6470), rgb(0x3070A8), rgb(0x765CA0), rgb(0x3E8254),
    rgb(0xFFFFFF), rgb(0xE8EBF0), rgb(0xEEF0F4), rgb(0xFFFFFF), rgb(0xDCE0E7),
    rgb(0xCBD1D9), rgb(0x9AA1AD),
    rgb(0x1F2328), rgb(0x616A75), rgb(0x000000),
    rgb(0x026F97), rgb(0x0284B2), rgb(0x01597A), rgb(0xFFFFFF), rgb(0xC7DFF0), Color32{2, 134, 180, 30},
    rgb(0x9A6A00), rgb(0xB3261E), rgb(0x1E7B3C), rgb(0x3C3C41),
};

constexpr Color32 kTransparent{0, 0, 0, 0};

// The widget colours on ImGui's colour slots. ImGui draws text in one colour whatever the
// widget's state, so the per-state text colours stay in the Style for our own widgets.
void map_colors(const Style& s, const ThemeTokens& t, ImVec4* c) {
  c[ImGuiCol_Text] = s.inactive.text.vec4();
  c[ImGuiCol_TextDisabled] = s.weak_text.vec4();
  c[ImGuiCol_WindowBg] = s.window_fill.vec4();
  c[ImGuiCol_ChildBg] = kTransparent.vec4();
  c[ImGuiCol_PopupBg] = s.window_fill.vec4();
  c[ImGuiCol_Border] = s.window_stroke.vec4();
  c[ImGuiCol_BorderShadow] = kTransparent.vec4();
  c[ImGuiCol_FrameBg] = s.inactive.fill.vec4();
  c[ImGuiCol_FrameBgHovered] = s.hovered.fill.vec4();
  c[ImGuiCol_FrameBgActive] = s.active.fill.vec4();
  c[ImGuiCol_TitleBg] = s.panel_fill.vec4();
  c[ImGuiCol_TitleBgActive] = s.panel_fill.vec4();
  c[ImGuiCol_TitleBgCollapsed] = s.panel_fill.vec4();
  c[ImGuiCol_MenuBarBg] = s.panel_fill.vec4();
  c[ImGuiCol_ScrollbarBg] = s.extreme_bg.vec4();
  c[ImGuiCol_ScrollbarGrab] = s.inactive.weak_fill.vec4();
  c[ImGuiCol_ScrollbarGrabHovered] = s.hovered.weak_fill.vec4();
  c[ImGuiCol_ScrollbarGrabActive] = s.active.weak_fill.vec4();
  c[ImGuiCol_CheckMark] = s.selection_fill.vec4();
  c[ImGuiCol_SliderGrab] = s.selection_fill.vec4();
  c[ImGuiCol_SliderGrabActive] = s.active.fill.vec4();
  c[ImGuiCol_Button] = s.inactive.weak_fill.vec4();
  c[ImGuiCol_ButtonHovered] = s.hovered.weak_fill.vec4();
  c[ImGuiCol_ButtonActive] = s.active.weak_fill.vec4();
  // Selected rows and open menus share ImGui's header colours.
  c[ImGuiCol_Header] = s.open.weak_fill.vec4();
  c[ImGuiCol_HeaderHovered] = s.hovered.weak_fill.vec4();
  c[ImGuiCol_HeaderActive] = s.active.weak_fill.vec4();
  c[ImGuiCol_Separator] = s.noninteractive.outline.vec4();
  c[ImGuiCol_SeparatorHovered] = t.accent.vec4();
  c[ImGuiCol_SeparatorActive] = t.accent.vec4();
  c[ImGuiCol_ResizeGrip] = s.inactive.outline.vec4();
  c[ImGuiCol_ResizeGripHovered] = t.accent_hover.vec4();
  c[ImGuiCol_ResizeGripActive] = t.accent.vec4();
  c[ImGuiCol_Tab] = t.bg_inset.vec4();
  c[ImGuiCol_TabHovered] = t.bg_base.vec4();
  c[ImGuiCol_TabActive] = t.bg_panel.vec4();
  c[ImGuiCol_TabUnfocused] = t.bg_inset.vec4();
  c[ImGuiCol_TabUnfocusedActive] = t.bg_panel.vec4();
  c[ImGuiCol_PlotLines] = t.accent.vec4();
  c[ImGuiCol_PlotLinesHovered] = t.accent_hover.vec4();
  c[ImGuiCol_PlotHistogram] = t.accent.vec4();
  c[ImGuiCol_PlotHistogramHovered] = t.accent_hover.vec4();
  c[ImGuiCol_TableHeaderBg] = s.panel_fill.vec4();
  c[ImGuiCol_TableBorderStrong] = s.inactive.outline.vec4();
  c[ImGuiCol_TableBorderLight] = s.noninteractive.outline.vec4();
  c[ImGuiCol_TableRowBg] = kTransparent.vec4();
  c[ImGuiCol_TableRowBgAlt] = s.faint_bg.vec4();
  c[ImGuiCol_TextSelectedBg] = t.accent_tint.vec4();
  c[ImGuiCol_DragDropTarget] = t.accent.vec4();
  c[ImGuiCol_NavHighlight] = t.accent.vec4();
}

float luminance(const ImVec4& c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

void install(ThemeState& state, Variant variant, float scale) {
  ImGuiStyle style = (variant == Variant::Dark ? state.dark : state.light).imgui;
  style.ScaleAllSizes(scale);
  ImGui::GetStyle() = style;
  state.installed = variant;
}

}  // namespace

ThemeTokens tokens_for(Variant variant) { return variant == Variant::Dark ? kDark : kLight; }

Variant variant_of(const ImGuiStyle& style) {
  return luminance(style.Colors[ImGuiCol_WindowBg]) < 0.5f ? Variant::Dark : Variant::Light;
}

ThemeTokens tk(const ImGuiStyle& style) { return tokens_for(variant_of(style)); }
ThemeTokens tk() { return tk(ImGui::GetStyle()); }

Style style_for(Variant variant) {
  const ThemeTokens t = tokens_for(variant);
  Style s;
  if (variant == Variant::Dark) {
    ImGui::StyleColorsDark(&s.imgui);
  } else {
    ImGui::StyleColorsLight(&s.imgui);
  }
  //                  fill            weak fill       outline          text
  s.noninteractive = {t.bg_base, t.bg_base, t.border, t.text};
  s.inactive = {t.bg_inset, t.bg_raised, t.border_strong, t.text};
  s.hovered = {t.bg_hover, t.bg_hover, t.border_strong, t.text_strong};
  s.active = {t.accent_pressed, t.accent_pressed, t.accent, t.text_strong};
  s.open = {t.bg_inset, t.bg_hover, t.border_strong, t.text};
  s.weak_text = t.text_muted;
  s.selection_fill = t.accent;
  s.selection_stroke = t.on_accent;
  s.hyperlink = t.accent;
  s.faint_bg = variant == Variant::Dark ? t.bg_panel : t.bg_raised;
  s.extreme_bg = t.bg_inset;
  s.warn_text = t.warning;
  s.error_text = t.error;
  s.window_fill = t.bg_panel;
  s.window_stroke = t.border;
  s.panel_fill = t.bg_base;

  ImGuiStyle& g = s.imgui;
  g.ItemSpacing = {6, 4};
  g.FramePadding = {8, 3};
  g.WindowPadding = {8, 8};
  g.IndentSpacing = 16;
  g.WindowRounding = 6;
  g.PopupRounding = 6;
  g.ChildRounding = 4;
  g.FrameRounding = 4;
  g.GrabRounding = 4;
  g.TabRounding = 4;
  g.ScrollbarRounding = 4;
  g.WindowBorderSize = 1;
  g.PopupBorderSize = 1;
  g.FrameBorderSize = 1;
  g.ChildBorderSize = 1;
  g.TabBorderSize = 0;
  // A slider handle as wide as 0.45 of the interaction height.
  g.GrabMinSize = s.slider_handle_aspect * s.interact_size.y;
  g.ColumnsMinSpacing = 6;
  map_colors(s, t, g.Colors);
  return s;
}

Preference preference_from_name(std::string_view name) {
  if (name == "light") return Preference::Light;
  if (name == "system") return Preference::System;
  return Preference::Dark;
}

Variant resolve(Preference preference, std::optional<Variant> desktop) {
  switch (preference) {
    case Preference::Dark: return Variant::Dark;
    case Preference::Light: return Variant::Light;
    case Preference::System: return desktop.value_or(Variant::Dark);
  }
  return Variant::Dark;
}

void apply(ThemeState& state, std::string_view name, float content_scale, std::optional<Variant> desktop) {
  if (ImGui::GetIO().Fonts->Locked) {
    // Inside a frame: rebuilding the atlas would abort ImGui, and a new style would meet the
    // colours and variables this frame has pushed. The fonts and styles are already installed.
    state.pending = preference_from_name(name);
    return;
  }
  state.pending.reset();
  // The atlas does not depend on the theme: one already baked at this scale is kept.
  if (!state.fonts.keep(*ImGui::GetIO().Fonts, content_scale)) state.fonts.build(*ImGui::GetIO().Fonts, content_scale);
  state.dark = style_for(Variant::Dark);
  state.light = style_for(Variant::Light);
  state.preference = preference_from_name(name);
  install(state, resolve(state.preference, desktop), content_scale);
  state.installed_scale = content_scale;
}

bool sync(ThemeState& state, float content_scale, std::optional<Variant> desktop) {
  if (state.pending) state.preference = *std::exchange(state.pending, std::nullopt);
  const Variant wanted = resolve(state.preference, desktop);
  const bool rescaled = content_scale != state.installed_scale;
  // Sizes asked for during the last frame are baked now, while the atlas is unlocked.
  const bool rebuilt = rescaled || state.fonts.wants_build();
  if (rebuilt) state.fonts.build(*ImGui::GetIO().Fonts, content_scale);
  if (rescaled || state.installed != wanted) install(state, wanted, content_scale);
  state.installed_scale = content_scale;
  return rebuilt;
}

Variant current_variant(const ThemeState& state) { return state.installed.value_or(Variant::Dark); }

}  // namespace quarrend::app::theme
