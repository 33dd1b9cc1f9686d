// The Layers tab's pictures (the rows' and menus' edit, delete, copy, export and eraser icons, the
// category filter's funnel, the list and grid switches) and its flag buttons: the visible flag (an
// eye, crossed out in red when hidden), the solo flag (an amber disc when on, a white ring when
// off) and the layer library. Each flag button is the
// kit's `icon_button`, shows its tooltip on hover and carries it as its accessible name; the
// caller reacts to the click. The drawings are built in (data/icons/) and rasterized into the
// interface's textures on first use. UI thread only, inside a frame.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/kit_icons.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::layers {

// The built-in drawings, named as their files ("eye_visible.svg").
extern const std::span<const widgets::KitIconFile> LAYER_ICON_FILES;

enum class LayerIcon : uint8_t {
  EyeVisible,
  EyeHidden,
  SoloActive,
  SoloInactive,
  Library,
  Edit,
  Delete,
  Copy,
  Export,
  Eraser,
  Filter,
  ViewGrid,
  ViewList,
  Apply,
};

// The file name ("solo_active.svg") and the image URI ("bytes://../../assets/icons/solo_active.svg").
std::string_view layer_icon_file(LayerIcon icon);
std::string layer_icon_uri(LayerIcon icon);
// The icon rasterized into `store` on first use; none without a store or a drawing.
widgets::Icon layer_icon(render::UiTextureStore* store, LayerIcon icon);

// The button's ImGui id does not change with `on`, so a press survives the flag flipping.
widgets::Response eye_icon(render::UiTextureStore* textures, bool on, std::string_view tooltip);
widgets::Response solo_icon(render::UiTextureStore* textures, bool on, std::string_view tooltip);
widgets::Response library_icon(render::UiTextureStore* textures, std::string_view tooltip);

}  // namespace quarrend::app::layers
