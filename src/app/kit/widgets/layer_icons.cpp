#include "app/kit/widgets/layer_icons.hpp"

#include <imgui.h>

#include <array>
#include <cmath>

namespace quarrend::app::layers {
namespace {

constexpr std::array<std::string_view, 14> kFiles = {
    "eye_visible.svg", "eye_hidden.svg",       "solo_active.svg",  "solo_inactive.svg", "library.svg",
    "edit.svg",        "delete.svg",           "copy.svg",         "clipboard_export.svg",
    "layer_eraser.svg", "filter.svg",          "view_grid.svg",    "view_list.svg",     "apply.svg"};

// Rasterized once at the drawings' own 24-point box, as the kit's icons are, and drawn smaller.
constexpr float kRasterPoints = 24.0f;

widgets::Response with_tooltip(widgets::Response r, std::string_view tooltip) {
  if (r.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
  return widgets::named(r, tooltip);
}

}  // namespace

std::string_view layer_icon_file(LayerIcon icon) { return kFiles[static_cast<size_t>(icon)]; }

std::string layer_icon_uri(LayerIcon icon) { return "bytes://../../assets/icons/" + std::string(layer_icon_file(icon)); }

widgets::Icon layer_icon(render::UiTextureStore* store, LayerIcon icon) {
  if (store == nullptr) return std::nullopt;
  std::string_view svg;
  for (const widgets::KitIconFile& f : LAYER_ICON_FILES) {
    if (f.name == layer_icon_file(icon)) svg = f.text;
  }
  const auto side = static_cast<uint32_t>(std::ceil(kRasterPoints * widgets::px_per_point()));
  const auto tex = widgets::icon_texture(*store, layer_icon_uri(icon), svg, side);
  if (!tex) return std::nullopt;
  return reinterpret_cast<ImTextureID>(tex->id);
}

widgets::Response eye_icon(render::UiTextureStore* textures, bool on, std::string_view tooltip) {
  const LayerIcon icon = on ? LayerIcon::EyeVisible : LayerIcon::EyeHidden;
  return with_tooltip(widgets::icon_button(layer_icon(textures, icon), "##eye"), tooltip);
}

widgets::Response solo_icon(render::UiTextureStore* textures, bool on, std::string_view tooltip) {
  const LayerIcon icon = on ? LayerIcon::SoloActive : LayerIcon::SoloInactive;
  return with_tooltip(widgets::icon_button(layer_icon(textures, icon), "##solo"), tooltip);
}

widgets::Response library_icon(render::UiTextureStore* textures, std::string_view tooltip) {
  return with_tooltip(widgets::icon_button(layer_icon(textures, LayerIcon::Library), "##library"), tooltip);
}

}  // namespace quarrend::app::layers
