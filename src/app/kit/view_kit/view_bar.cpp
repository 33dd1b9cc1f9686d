// The view bar's buttons and popovers.
//
// Sections: view kinds · colours · the bar button · popovers.
#include "app/kit/view_kit/view_bar.hpp"

#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "app/kit/theme/fonts.hpp"

namespace quarrend::app {

// ---- view kinds --------------------------------------------------------------------------------

std::string_view view_kind_text(ViewKind kind) {
  switch (kind) {
    case ViewKind::TwoD: return "2d";
    case ViewKind::ThreeD: return "3d";
    case ViewKind::Fov: break;
  }
  return "fov";
}

std::optional<ViewKind> view_kind_from_text(std::string_view text) {
  for (ViewKind k : {ViewKind::TwoD, ViewKind::ThreeD, ViewKind::Fov}) {
    if (view_kind_text(k) == text) return k;
  }
  return std::nullopt;
}

namespace view_bar {
namespace {

constexpr float kIcon = 19.0f;
constexpr float kPopoverGap = 6.0f;

ImGuiID open_key(ViewKind kind, std::string_view name) {
  const ImGuiID seed = ImHashStr("view_bar_open");
  const std::string_view text = view_kind_text(kind);
  return ImHashStr(name.data(), name.size(), ImHashStr(text.data(), text.size(), seed));
}

// The item spacing before the innermost change of it on the style stack (the bar's own).
ImVec2 spacing_outside_bar() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int i = g.StyleVarStack.Size - 1; i >= 0; --i) {
    const ImGuiStyleMod& mod = g.StyleVarStack[i];
    if (mod.VarIdx == ImGuiStyleVar_ItemSpacing) return ImVec2(mod.BackupFloat[0], mod.BackupFloat[1]);
  }
  return ImGui::GetStyle().ItemSpacing;
}

}  // namespace

// The body font is baked at 12.5 points times the content scale.
float pt() {
  const ImGuiIO& io = ImGui::GetIO();
  const ImFont* body = io.Fonts != nullptr && !io.Fonts->Fonts.empty() ? io.Fonts->Fonts[0] : nullptr;
  return body != nullptr && body->FontSize > 0.0f ? body->FontSize / 12.5f : 1.0f;
}

// ---- colours -------------------------------------------------------------------------------------

theme::Color32 faded(theme::Color32 c, float f) {
  const auto scale = [f](float v) { return static_cast<uint8_t>(std::clamp(std::trunc(v * f + 0.5f), 0.0f, 255.0f)); };
  const float a = c.a / 255.0f;
  // Premultiplied, scaled, then back to straight alpha.
  const uint8_t pa = scale(static_cast<float>(c.a));
  const uint8_t pr = scale(std::round(c.r * a));
  const uint8_t pg = scale(std::round(c.g * a));
  const uint8_t pb = scale(std::round(c.b * a));
  if (pa == 0) return {0, 0, 0, 0};
  const auto straight = [pa](uint8_t v) { return static_cast<uint8_t>(std::min(255.0f, std::round(v * 255.0f / pa))); };
  return {straight(pr), straight(pg), straight(pb), pa};
}

float luminance(theme::Color32 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

ButtonLook button_look(const theme::ThemeTokens& t, bool selected, bool hovered, bool has_second_icon) {
  ButtonLook look;
  // The theme's selection fill is the accent, its hovered weak fill bg_hover.
  if (selected) {
    look.fill = t.accent;
    look.tint = t.on_accent;
  } else if (hovered) {
    look.fill = t.bg_hover;
    look.tint = t.text;
  } else {
    look.tint = t.text_muted;
  }
  if (look.fill && *look.fill == theme::Color32{0, 0, 0, 0}) look.fill.reset();
  const theme::Color32 behind = look.fill.value_or(t.bg_panel);
  look.second_icon = has_second_icon && luminance(behind) > luminance(look.tint);
  return look;
}

std::string window_name(ViewKind kind) { return "##view_bar_" + std::string(view_kind_text(kind)); }

ImVec2 bar_position(ImVec2 view_min, ImVec2 view_max) {
  const float s = pt();
  return ImVec2(std::max(view_max.x - 44.0f * s, view_min.x), view_min.y + 8.0f * s);
}

// ---- the bar button ---------------------------------------------------------------------------------

widgets::Response bar_button_shaded(render::UiTextureStore& textures, Icon icon, std::optional<Icon> second,
                                    std::string_view tooltip, bool selected) {
  const float s = pt();
  const std::string id = "##" + view_icons::uri(icon);
  // A primary click (released over the button it was pressed on) or a keyboard activation.
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(kButton * s, kButton * s), ImGuiButtonFlags_MouseButtonLeft);
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  r.secondary_clicked = r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);

  const ButtonLook look = button_look(theme::tk(), selected, r.hovered, second.has_value());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (look.fill) dl->AddRectFilled(r.min, r.max, look.fill->u32(), 4.0f * s);
  const Icon shown = look.second_icon && second ? *second : icon;
  const auto side = static_cast<uint32_t>(std::ceil(kIcon * s * 2.0f));
  if (auto tex = view_icons::texture(textures, shown, side)) {
    const ImVec2 c((r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f);
    const float h = kIcon * 0.5f * s;
    dl->AddImage(reinterpret_cast<ImTextureID>(tex->id), ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), ImVec2(0, 0),
                 ImVec2(1, 1), look.tint.u32());
  }
  if (r.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
  return widgets::named(r, tooltip);
}

bool bar_toggle(render::UiTextureStore& textures, Icon icon, std::string_view tooltip, bool& value) {
  if (!bar_button_shaded(textures, icon, std::nullopt, tooltip, value).clicked) return false;
  value = !value;
  return true;
}

bool bar_toggle_shaded(render::UiTextureStore& textures, Icon icon, Icon second, std::string_view tooltip, bool& value) {
  if (!bar_button_shaded(textures, icon, second, tooltip, value).clicked) return false;
  value = !value;
  return true;
}

// ---- popovers ----------------------------------------------------------------------------------------

void popover(render::UiTextureStore& textures, ViewKind kind, std::string_view name, Icon icon, std::string_view tooltip,
             const std::function<void()>& content) {
  const float s = pt();
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID key = open_key(kind, name);
  const bool was_open = storage->GetBool(key, false);
  const widgets::Response button = bar_button_shaded(textures, icon, std::nullopt, tooltip, was_open);
  const std::string popup_id = "##popover_" + std::string(name);
  if (button.clicked && !was_open) ImGui::OpenPopup(popup_id.c_str());
  const bool close_request = button.clicked && was_open;

  const theme::ThemeTokens t = theme::tk();
  // Left of the button, top edges aligned; to its right when last frame's panel would not fit.
  const float last_width = storage->GetFloat(key + 1, 0.0f);
  if (button.min.x - kPopoverGap * s - last_width < 0.0f) {
    ImGui::SetNextWindowPos(ImVec2(button.max.x + kPopoverGap * s, button.min.y), ImGuiCond_Always, ImVec2(0.0f, 0.0f));
  } else {
    ImGui::SetNextWindowPos(ImVec2(button.min.x - kPopoverGap * s, button.min.y), ImGuiCond_Always, ImVec2(1.0f, 0.0f));
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(190.0f * s, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, faded(t.bg_panel, 0.75f).vec4());
  ImGui::PushStyleColor(ImGuiCol_Border, faded(t.border, 0.75f).vec4());
  ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 8.0f * s);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6.0f * s, 6.0f * s));
  const bool shown = ImGui::BeginPopup(popup_id.c_str());
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (shown) {
    // The panel lays out with the spacing in force before the bar tightened it.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing_outside_bar());
    ImGui::PushItemWidth(150.0f * s);
    // Choosing in the panel keeps it open; only a click outside, the button or Escape close it.
    ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
    content();
    ImGui::PopItemFlag();
    ImGui::PopItemWidth();
    ImGui::PopStyleVar();
    storage->SetFloat(key + 1, ImGui::GetWindowWidth());
    if (close_request || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  storage->SetBool(key, shown);
}

bool popover_open(ViewKind kind, std::string_view name) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr) return false;
  const std::string needle = "/" + window_name(kind) + "_";
  for (const ImGuiWindow* w : g->Windows) {
    if (w->Name != nullptr && std::string_view(w->Name).find(needle) != std::string_view::npos) {
      return w->StateStorage.GetBool(open_key(kind, name), false);
    }
  }
  return false;
}

void popover_title(std::string_view text) {
  ImFont* font = theme::font_of(theme::TextStyleId::Section);
  ImGui::PushFont(font);
  // The "ui-medium" family at the body size.
  const float body = theme::kTextStyles[static_cast<size_t>(theme::TextStyleId::Body)].size;
  const float section = theme::kTextStyles[static_cast<size_t>(theme::TextStyleId::Section)].size;
  ImGui::SetWindowFontScale(body / section);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
}

void accent_separator() {
  ImGui::PushStyleColor(ImGuiCol_Separator, theme::tk().accent.vec4());
  ImGui::Separator();
  ImGui::PopStyleColor();
}

}  // namespace view_bar

}  // namespace quarrend::app
