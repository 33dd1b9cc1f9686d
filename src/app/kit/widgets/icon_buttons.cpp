// The kit's buttons with pictures.
#include "app/kit/widgets/icon_buttons.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"

namespace quarrend::app::widgets {
namespace {

// How one button is laid out, in pixels.
struct Look {
  float icon = 0.0f;       // the icon's side
  ImVec2 padding{};        // y is 0 for the compact form
  ImVec2 min_size{};
  float width = 0.0f;      // exactly this wide when not 0
  float height = 0.0f;     // exactly this high when not 0
};

// The text ImGui shows for a label: what stands before "##".
std::string_view shown(std::string_view label) { return label.substr(0, label.find("##")); }

// Draws the button; its frame takes the theme's button colours of the state it is in.
Response paint_button(const Icon& icon, std::string_view label, const Look& look) {
  const std::string_view text = shown(label);
  const ImVec2 text_size = text.empty() ? ImVec2(0, 0) : ImGui::CalcTextSize(text.data(), text.data() + text.size());
  const float gap = text.empty() ? 0.0f : ImGui::GetStyle().ItemInnerSpacing.x;
  const ImVec2 content(look.icon + gap + text_size.x, std::max(look.icon, text_size.y));
  ImVec2 size(std::max(content.x + 2 * look.padding.x, look.min_size.x),
              std::max(content.y + 2 * look.padding.y, look.min_size.y));
  if (look.width > 0.0f) size.x = look.width;
  if (look.height > 0.0f) size.y = look.height;

  const std::string id(label);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), size, ImGuiButtonFlags_MouseButtonLeft);
  Response r = last_item();
  r.clicked = clicked;
  r.secondary_clicked = r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);

  const theme::Style style = theme::style_for(theme::variant_of(ImGui::GetStyle()));
  const theme::WidgetColors& colors =
      ImGui::IsItemActive() ? style.active : (r.hovered ? style.hovered : style.inactive);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float rounding = ImGui::GetStyle().FrameRounding;
  dl->AddRectFilled(r.min, r.max, colors.weak_fill.u32(), rounding);
  dl->AddRect(r.min, r.max, colors.outline.u32(), rounding, 0, px_per_point());

  // The content is centred in the button.
  const ImVec2 at(r.min.x + std::floor((size.x - content.x) * 0.5f), r.min.y + (size.y - content.y) * 0.5f);
  if (icon && look.icon > 0.0f) {
    const float top = at.y + (content.y - look.icon) * 0.5f;
    dl->AddImage(*icon, ImVec2(at.x, top), ImVec2(at.x + look.icon, top + look.icon), ImVec2(0, 0), ImVec2(1, 1),
                 theme::tk().text.u32());
  }
  if (!text.empty()) {
    const ImVec2 text_at(at.x + look.icon + gap, at.y + (content.y - text_size.y) * 0.5f);
    dl->AddText(text_at, ImGui::GetColorU32(ImGuiCol_Text), text.data(), text.data() + text.size());
  }
  return r;
}

// The compact form: the padding in force across, none up and down.
Look compact(float icon_points) {
  Look look;
  look.icon = icon_points * px_per_point();
  look.padding = ImVec2(ImGui::GetStyle().FramePadding.x, 0.0f);
  return look;
}

// The small square buttons: padding 2 across, icon 12, at least 20 × 20.
Look small_square() {
  const float pt = px_per_point();
  Look look;
  look.icon = 12.0f * pt;
  look.padding = ImVec2(2.0f * pt, 0.0f);
  look.min_size = ImVec2(20.0f * pt, 20.0f * pt);
  return look;
}

}  // namespace

float icon_side_for(float factor, float h) { return std::max(std::round(factor * h), 6.0f); }

float inline_padding(float h) { return std::max(0.18f * h, 1.0f); }

float button_row_height() { return theme::font_of(theme::TextStyleId::Button)->FontSize / px_per_point(); }

Response icon_button(const Icon& icon, std::string_view id) { return paint_button(icon, id, small_square()); }

Response props_button(render::UiTextureStore* textures, uint32_t count, std::string_view id) {
  std::string label = count == 0 ? std::string() : std::to_string(count);
  label += "###";
  label += id;
  return paint_button(kit_icon(textures, KitIcon::Settings), label, small_square());
}

Response inline_icon_button(const Icon& icon, std::string_view id) {
  const float h = button_row_height();
  Look look = compact(inline_icon_side(h));
  look.padding.x = inline_padding(h) * px_per_point();
  return paint_button(icon, id, look);
}

Response menu_button(const Icon& icon, std::string_view text) {
  return paint_button(icon, text, compact(menu_icon_side(button_row_height())));
}

Response action_button(const Icon& icon, std::string_view text, float width) {
  const theme::Style style = theme::style_for(theme::variant_of(ImGui::GetStyle()));
  Look look;
  look.icon = action_icon_side(button_row_height()) * px_per_point();
  look.padding = ImGui::GetStyle().FramePadding;
  look.width = std::max(width, 1.0f);
  look.height = style.interact_size.y * px_per_point();
  return paint_button(icon, text, look);
}

bool inside_menu() {
  const ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (w == nullptr) return false;
  if (w->DC.MenuBarAppending) return true;
  if ((w->Flags & (ImGuiWindowFlags_Modal | ImGuiWindowFlags_Tooltip)) != 0) return false;
  return (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0;
}

IconMenu begin_icon_menu(const Icon& icon, std::string_view label) {
  IconMenu menu;
  const float side = menu_icon_side(button_row_height()) * px_per_point();
  const std::string name(label);
  if (!inside_menu()) {
    const Response button = menu_button(icon, label);
    const std::string popup = name + "##icon_menu";
    if (button.clicked) ImGui::OpenPopup(popup.c_str());
    menu.popup = true;
    menu.open = ImGui::BeginPopup(popup.c_str());
    return menu;
  }
  // ImGui reserves a column for a menu entry's text icon: spaces as wide as the picture keep its
  // place, and the picture is painted over them.
  const float space = std::max(ImGui::CalcTextSize(" ").x, 1.0f);
  const std::string room(static_cast<size_t>(std::ceil(side / space)), ' ');
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float line = ImGui::GetTextLineHeight();
  menu.open = ImGui::BeginMenuEx(name.c_str(), room.c_str());
  if (icon) {
    const float top = at.y + (line - side) * 0.5f;
    dl->AddImage(*icon, ImVec2(at.x, top), ImVec2(at.x + side, top + side), ImVec2(0, 0), ImVec2(1, 1),
                 theme::tk().text.u32());
  }
  return menu;
}

void end_icon_menu(const IconMenu& menu) {
  if (!menu.open) return;
  if (menu.popup) {
    ImGui::EndPopup();
  } else {
    ImGui::EndMenu();
  }
}

}  // namespace quarrend::app::widgets
