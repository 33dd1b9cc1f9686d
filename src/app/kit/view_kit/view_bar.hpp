// The view bar: the column of icon buttons floating in the top-right corner of each terrain view,
// its button and toggles, and the popovers that open beside it. The bar and its popovers keep no
// state of their own; the only memory is each popover's "shown last frame" flag, kept in the bar
// window's ImGui storage under ("view_bar_open", view text, popover name).
//
// UI thread only, inside the frame; the pure helpers run anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "app/kit/theme/theme.hpp"
#include "app/kit/view_kit/view_kind.hpp"
#include "app/kit/view_kit/view_icons.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {

// "2d", "3d", "fov".
std::string_view view_kind_text(ViewKind kind);
std::optional<ViewKind> view_kind_from_text(std::string_view text);

namespace view_bar {

using view_icons::Icon;

// The bar's geometry in points: square buttons, the frame's inner margin, the gap between buttons.
inline constexpr float kButton = 28.0f;
inline constexpr float kBarMargin = 6.0f;
inline constexpr float kBarSpacing = 2.0f;
// Screen pixels per point at the current content scale.
float pt();

// `c` made (1 - f) transparent: its premultiplied channels times f, rounded (channel × f + 0.5,
// truncated), given back with straight alpha as ImGui stores colours.
theme::Color32 faded(theme::Color32 c, float f);
// 0.2126 R + 0.7152 G + 0.0722 B on the 8-bit channels.
float luminance(theme::Color32 c);

// How a bar button is painted in one state.
struct ButtonLook {
  std::optional<theme::Color32> fill;  // none: nothing painted
  theme::Color32 tint;
  bool second_icon = false;            // the second icon, when the button has one
};
ButtonLook button_look(const theme::ThemeTokens& t, bool selected, bool hovered, bool has_second_icon);

// The bar window's name and the screen position of its top-left corner for a view rectangle.
std::string window_name(ViewKind kind);
ImVec2 bar_position(ImVec2 view_min, ImVec2 view_max);

// One 28 × 28 bar button with its icon fitted into 19 × 19 points, its tooltip and its name.
widgets::Response bar_button_shaded(render::UiTextureStore& textures, Icon icon, std::optional<Icon> second,
                                    std::string_view tooltip, bool selected);
// A bar button showing `value`; a primary click inverts it. True when it did.
bool bar_toggle(render::UiTextureStore& textures, Icon icon, std::string_view tooltip, bool& value);
bool bar_toggle_shaded(render::UiTextureStore& textures, Icon icon, Icon second, std::string_view tooltip, bool& value);

// A bar button that opens `content` in a panel to its left (6 points away) until it is clicked
// again, the user clicks outside the panel or presses Escape. Must be called inside the bar window.
void popover(render::UiTextureStore& textures, ViewKind kind, std::string_view name, Icon icon, std::string_view tooltip,
             const std::function<void()>& content);
// Whether the popover was shown in the last frame it was drawn (false before the bar exists).
bool popover_open(ViewKind kind, std::string_view name);

// A panel title in the "ui-medium" family at the body size.
void popover_title(std::string_view text);
// A separator line in the theme's accent colour.
void accent_separator();

}  // namespace view_bar
}  // namespace quarrend::app
