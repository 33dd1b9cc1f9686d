#include "app/panels/nodes_panel/drawing/node_icons.hpp"

#include <string>

namespace quarrend::app::nodes_panel {

widgets::Icon node_icon(render::UiTextureStore* store, std::string_view file) {
  if (store == nullptr) return std::nullopt;
  std::string_view svg;
  for (const widgets::KitIconFile& f : NODE_ICON_FILES) {
    if (f.name == file) svg = f.text;
  }
  // One size for every use (toolbar and canvas at any zoom share a drawing), large enough for a
  // header at the largest draw scale; the GPU scales it down.
  constexpr uint32_t side = 64;
  const auto tex = widgets::icon_texture(*store, "bytes://../../../assets/icons/" + std::string(file), svg, side);
  if (!tex) return std::nullopt;
  return reinterpret_cast<ImTextureID>(tex->id);
}

}  // namespace quarrend::app::nodes_panel
