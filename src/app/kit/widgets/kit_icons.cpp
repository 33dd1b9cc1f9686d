// The kit's built-in icons.
#include "app/kit/widgets/kit_icons.hpp"

#include <array>
#include <bit>
#include <cmath>

#include "app/kit/platform/icon.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::widgets {
namespace {

constexpr std::array<std::string_view, 3> kFiles = {"paint.svg", "convert.svg", "settings.svg"};

// Rasterized once at this size and drawn smaller: a size per button would replace the texture
// every time two buttons of different sizes share an icon in one frame.
constexpr float kRasterPoints = 24.0f;

}  // namespace

std::string_view kit_icon_file(KitIcon icon) { return kFiles[static_cast<size_t>(icon)]; }

std::string kit_icon_uri(KitIcon icon) { return "bytes://../../assets/icons/" + std::string(kit_icon_file(icon)); }

std::string_view kit_icon_svg(KitIcon icon) {
  for (const KitIconFile& f : KIT_ICON_FILES) {
    if (f.name == kit_icon_file(icon)) return f.text;
  }
  return {};
}

Icon kit_icon(render::UiTextureStore* store, KitIcon icon) {
  if (store == nullptr) return std::nullopt;
  const auto side = static_cast<uint32_t>(std::ceil(kRasterPoints * px_per_point()));
  const std::optional<render::UiTexture> tex = icon_texture(*store, kit_icon_uri(icon), kit_icon_svg(icon), side);
  if (!tex) return std::nullopt;
  return reinterpret_cast<ImTextureID>(tex->id);
}

uint32_t raster_side(uint32_t side) {
  if (side < 2) return side;
  const uint64_t down = std::bit_floor(side), up = down * 2;
  // Nearer by ratio: `side` / down against up / `side`.
  return static_cast<uint32_t>(uint64_t{side} * side < down * up ? down : up);
}

std::optional<render::UiTexture> icon_texture(render::UiTextureStore& store, const std::string& uri,
                                              std::string_view svg, uint32_t asked) {
  const uint32_t side = raster_side(asked);
  if (auto existing = store.find(uri); existing && existing->width == side) return existing;
  const auto image = platform::rasterize_svg(
      std::span(reinterpret_cast<const unsigned char*>(svg.data()), svg.size()), side, true);
  if (!image) return std::nullopt;
  auto stored = store.set(uri, image->width, image->height, image->rgba, render::TextureFilter::Linear);
  if (!stored) return std::nullopt;
  return *stored;
}

}  // namespace quarrend::app::widgets
