// The view bar's icons: white SVG drawings built into the program (data/icons/), rasterized into
// the interface's textures under fixed image URIs and tinted when drawn.
//
// UI thread only (the texture store is the window's).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app::view_icons {

// One built-in drawing, named as its file ("tools.svg").
struct IconFile {
  std::string_view name;
  std::string_view text;
};
extern const std::span<const IconFile> ICON_FILES;

enum class Icon : uint8_t {
  Tools, Quality, Grid, Contour, Overlay, Axes, Sun, Compass, ViewPoints, Speed, Fov, Steve, SteveInv, Center
};
inline constexpr size_t kIconCount = 14;

// The file name ("tools.svg") and the image URI ("bytes://../../assets/icons/tools.svg").
std::string_view file_name(Icon icon);
std::string uri(Icon icon);
// The drawing's SVG text.
std::string_view svg(Icon icon);

// The icon's texture, rasterized at `side` pixels into `store` under its URI on first use (and
// again when a different side is asked). None when the drawing cannot be rasterized or stored.
std::optional<render::UiTexture> texture(render::UiTextureStore& store, Icon icon, uint32_t side);

}  // namespace quarrend::app::view_icons
