// The view bar's icons.
#include "app/kit/view_kit/view_icons.hpp"

#include <array>

#include "app/kit/widgets/kit_icons.hpp"

namespace quarrend::app::view_icons {
namespace {

constexpr std::array<std::string_view, kIconCount> kFiles = {
    "tools.svg",      "quality.svg", "grid.svg",  "contour.svg", "overlay.svg",   "axes.svg",   "sun.svg",
    "compass.svg",    "viewpoints.svg", "speed.svg", "fov.svg",  "steve.svg",     "steve_inv.svg", "center.svg"};

}  // namespace

std::string_view file_name(Icon icon) { return kFiles[static_cast<size_t>(icon)]; }

std::string uri(Icon icon) { return "bytes://../../assets/icons/" + std::string(file_name(icon)); }

std::string_view svg(Icon icon) {
  for (const IconFile& f : ICON_FILES) {
    if (f.name == file_name(icon)) return f.text;
  }
  return {};
}

std::optional<render::UiTexture> texture(render::UiTextureStore& store, Icon icon, uint32_t side) {
  return widgets::icon_texture(store, uri(icon), svg(icon), side);
}

}  // namespace quarrend::app::view_icons
