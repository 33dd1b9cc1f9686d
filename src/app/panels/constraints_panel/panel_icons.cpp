#include "app/panels/constraints_panel/panel_icons.hpp"

#include <imgui.h>

#include <array>
#include <cmath>

namespace quarrend::app::constraints_panel {
namespace {

constexpr std::array<std::string_view, 5> kFiles = {"folder.svg", "refresh.svg", "plus.svg", "minus.svg",
                                                    "cross.svg"};

// Rasterized once at the drawings' own 24-point box, as the kit's icons are, and drawn smaller.
constexpr float kRasterPoints = 24.0f;

}  // namespace

std::string panel_icon_uri(PanelIcon icon) {
  return "bytes://../../assets/icons/" + std::string(kFiles[static_cast<size_t>(icon)]);
}

widgets::Icon panel_icon(render::UiTextureStore* store, PanelIcon icon) {
  if (store == nullptr) return std::nullopt;
  std::string_view svg;
  for (const widgets::KitIconFile& f : PANEL_ICON_FILES) {
    if (f.name == kFiles[static_cast<size_t>(icon)]) svg = f.text;
  }
  const auto side = static_cast<uint32_t>(std::ceil(kRasterPoints * widgets::px_per_point()));
  const auto tex = widgets::icon_texture(*store, panel_icon_uri(icon), svg, side);
  if (!tex) return std::nullopt;
  return reinterpret_cast<ImTextureID>(tex->id);
}

widgets::Response panel_icon_button(render::UiTextureStore* store, PanelIcon icon, std::string_view id,
                                    std::string_view tooltip, std::string_view name) {
  widgets::Response r = widgets::icon_button(panel_icon(store, icon), id);
  if (r.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
  return widgets::named(r, name.empty() ? tooltip : name);
}

}  // namespace quarrend::app::constraints_panel
