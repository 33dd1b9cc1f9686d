// The small action icons of the Brushes and Tool constraints tabs: a folder, a circular arrow, a
// plus, a minus and a cross. Built in (data/icons/), rasterized into the interface's textures on
// first use and tinted in the theme's text colour when drawn. UI thread only, inside a frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/kit_icons.hpp"

namespace quarrend::app::constraints_panel {

// The built-in drawings, named as their files ("folder.svg").
extern const std::span<const widgets::KitIconFile> PANEL_ICON_FILES;

enum class PanelIcon : uint8_t { Folder, Refresh, Plus, Minus, Cross };

// The image URI ("bytes://../../assets/icons/folder.svg").
std::string panel_icon_uri(PanelIcon icon);
// The icon rasterized into `store` on first use; none without a store or a drawing.
widgets::Icon panel_icon(render::UiTextureStore* store, PanelIcon icon);

// The kit's icon button with the icon, its tooltip shown on hover and `name` recorded as its
// accessible name (the tooltip when `name` is empty).
widgets::Response panel_icon_button(render::UiTextureStore* store, PanelIcon icon, std::string_view id,
                                    std::string_view tooltip, std::string_view name = {});

}  // namespace quarrend::app::constraints_panel
