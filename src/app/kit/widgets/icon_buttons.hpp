// The kit's buttons with pictures: compact icon buttons of three sizes, menu entries, a button of
// fixed width, and the two icon submenus.
//
//   icon_button          the icon alone at 12 × 12 points, at least 20 × 20
//   props_button         the settings icon and, when not zero, a count after it
//   inline_icon_button   an icon as high as a line of text needs, no minimum size
//   menu_button          icon and text, for context menus and menu-like popups
//   action_button        icon and text at a given width and the interaction height
//   menu_color_sub /     an entry with the paint / convert icon that opens the caller's contents:
//   menu_convert_sub     a submenu inside a menu, a popup opened by a click elsewhere
//
// A compact button has no vertical padding and is not raised to the interaction height. Icons
// are tinted in the theme's `text`. Sizes are in points (times `px_per_point`); h is the row
// height of the button text style. Each button's ImGui id is made from its `id` text (or its
// text), so a caller that draws several alike pushes its own ids. UI thread only, inside a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "app/kit/widgets/kit_icons.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::widgets {

// Icon sides in points for a row height of `h` points: max(round(factor × h), 6).
float icon_side_for(float factor, float h);
inline float inline_icon_side(float h) { return icon_side_for(0.78f, h); }
inline float menu_icon_side(float h) { return icon_side_for(0.72f, h); }
inline float action_icon_side(float h) { return icon_side_for(0.8f, h); }
// The padding of an inline icon button, in points: max(0.18 × h, 1).
float inline_padding(float h);
// The row height of the button text style, in points.
float button_row_height();

Response icon_button(const Icon& icon, std::string_view id);
// The count is left out of the button's ImGui id, so a press survives the count changing.
Response props_button(render::UiTextureStore* textures, uint32_t count, std::string_view id = "props");
Response inline_icon_button(const Icon& icon, std::string_view id);
Response menu_button(const Icon& icon, std::string_view text);
Response action_button(const Icon& icon, std::string_view text, float width);

// Whether the window being drawn is a menu (a popup, a submenu or a menu bar), where the icon
// submenus open as submenus.
bool inside_menu();

// The start and end of an icon submenu; prefer menu_color_sub / menu_convert_sub.
struct IconMenu {
  bool open = false;
  bool popup = false;  // opened as a popup of a menu button, not as a submenu
};
IconMenu begin_icon_menu(const Icon& icon, std::string_view label);
void end_icon_menu(const IconMenu& menu);

// What an icon submenu gives back: whether it is open, and what `contents` returned this frame
// (never for contents returning nothing).
template <class R>
struct MenuResult {
  bool open = false;
  std::optional<R> inner;
};
template <>
struct MenuResult<void> {
  bool open = false;
};

template <class Contents>
auto icon_menu_sub(const Icon& icon, std::string_view label, Contents&& contents) {
  using R = std::invoke_result_t<Contents&>;
  MenuResult<R> result;
  const IconMenu menu = begin_icon_menu(icon, label);
  result.open = menu.open;
  if (!menu.open) return result;
  if constexpr (std::is_void_v<R>) {
    contents();
  } else {
    result.inner = contents();
  }
  end_icon_menu(menu);
  return result;
}

template <class Contents>
auto menu_color_sub(render::UiTextureStore* textures, std::string_view label, Contents&& contents) {
  return icon_menu_sub(kit_icon(textures, KitIcon::Paint), label, std::forward<Contents>(contents));
}

template <class Contents>
auto menu_convert_sub(render::UiTextureStore* textures, std::string_view label, Contents&& contents) {
  return icon_menu_sub(kit_icon(textures, KitIcon::Convert), label, std::forward<Contents>(contents));
}

}  // namespace quarrend::app::widgets
