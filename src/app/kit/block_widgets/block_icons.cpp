// The block widgets' icons.
#include "app/kit/block_widgets/block_icons.hpp"

#include <imgui.h>

#include <array>
#include <cmath>

namespace quarrend::app::block_widgets {
namespace {

constexpr std::array<std::string_view, 2> kFiles = {"delete.svg", "grid.svg"};
// The textures' names: the delete cross is the same drawing the Layers tab embeds, so both
// rasterize to one texture.
constexpr std::array<std::string_view, 2> kUris = {"bytes://../../assets/icons/delete.svg",
                                                   "bytes://../../assets/icons/grid.svg"};

// Rasterized once at the drawings' own 24-point box, as the kit's icons are, and drawn smaller.
constexpr float kRasterPoints = 24.0f;

}  // namespace

std::string block_icon_uri(BlockIcon icon) { return std::string(kUris[static_cast<size_t>(icon)]); }

widgets::Icon block_icon(render::UiTextureStore* store, BlockIcon icon) {
  if (store == nullptr) return std::nullopt;
  std::string_view svg;
  for (const widgets::KitIconFile& f : BLOCK_ICON_FILES) {
    if (f.name == kFiles[static_cast<size_t>(icon)]) svg = f.text;
  }
  const auto side = static_cast<uint32_t>(std::ceil(kRasterPoints * widgets::px_per_point()));
  const auto tex = widgets::icon_texture(*store, block_icon_uri(icon), svg, side);
  if (!tex) return std::nullopt;
  return reinterpret_cast<ImTextureID>(tex->id);
}

widgets::Response delete_button(render::UiTextureStore* store, std::string_view id, std::string_view tooltip,
                                std::string_view name) {
  widgets::Response r = widgets::icon_button(block_icon(store, BlockIcon::Delete), id);
  if (r.hovered && !tooltip.empty()) ImGui::SetTooltip("%.*s", static_cast<int>(tooltip.size()), tooltip.data());
  return widgets::named(r, name);
}

}  // namespace quarrend::app::block_widgets
