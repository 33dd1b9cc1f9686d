// Pictures for the kit's buttons: white SVG drawings built into the program (data/icons/),
// rasterized into the interface's textures under their image URIs and tinted when drawn.
//
// UI thread only (the texture store is the window's).
#pragma once

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "render/ui_textures.hpp"

namespace quarrend::app::widgets {

// One built-in drawing, named as its file ("settings.svg").
struct KitIconFile {
  std::string_view name;
  std::string_view text;
};
extern const std::span<const KitIconFile> KIT_ICON_FILES;

// A picture a kit button draws; none leaves its place empty (no store yet, a drawing that did not
// rasterize), so the button keeps its size and still works.
using Icon = std::optional<ImTextureID>;

// The kit's own icons: a brush, two opposed arrows, a gear.
enum class KitIcon : uint8_t { Paint, Convert, Settings };

// The file name ("convert.svg") and the image URI ("bytes://../../assets/icons/convert.svg").
std::string_view kit_icon_file(KitIcon icon);
std::string kit_icon_uri(KitIcon icon);
// The drawing's SVG text.
std::string_view kit_icon_svg(KitIcon icon);

// The icon rasterized into `store` on first use, at a fixed size large enough for every button
// of the kit at this content scale; none without a store or when the drawing cannot be made.
Icon kit_icon(render::UiTextureStore* store, KitIcon icon);

// The side an icon asked for at `side` pixels is rasterized at: the power of two nearest to it by
// ratio. A software rasterizer compiles a fragment program for each kind of texture a frame
// samples, and whether a side is a power of two makes a kind: so icons share the font atlas' kind,
// and a start compiles one program for the interface's images, not one more per icon size.
uint32_t raster_side(uint32_t side);

// Any drawing: `svg` rasterized at `raster_side(side)` pixels under `uri` into `store`, or the
// texture already there when it has that side.
std::optional<render::UiTexture> icon_texture(render::UiTextureStore& store, const std::string& uri,
                                              std::string_view svg, uint32_t side);

}  // namespace quarrend::app::widgets
