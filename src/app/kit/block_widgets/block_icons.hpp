// The block widgets' icons: the delete cross of list rows and entries, and the palette grid.
// Built in (data/icons/), rasterized into the interface's textures on first use and tinted in the
// theme's text colour when drawn. UI thread only, inside a frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/kit_icons.hpp"

namespace quarrend::app::block_widgets {

// The built-in drawings, named as their files ("delete.svg").
extern const std::span<const widgets::KitIconFile> BLOCK_ICON_FILES;

enum class BlockIcon : uint8_t { Delete, Grid };

// The image URI ("bytes://../../assets/icons/delete.svg").
std::string block_icon_uri(BlockIcon icon);
// The icon rasterized into `store` on first use; none without a store or a drawing.
widgets::Icon block_icon(render::UiTextureStore* store, BlockIcon icon);

// The kit's icon button with the delete cross, `tooltip` shown on hover (none when empty) and
// `name` recorded as its accessible name.
widgets::Response delete_button(render::UiTextureStore* store, std::string_view id, std::string_view tooltip,
                                std::string_view name);

}  // namespace quarrend::app::block_widgets
