// A palette composer tile (palette_tile.hpp).
#include "app/windows/palette_browser/palette_tile.hpp"

#include <algorithm>
#include <cmath>

#include "app/panels/layers_editors/block_names.hpp"
#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"

namespace quarrend::app::palette_browser {

TileMetrics tile_metrics(float avail_w, float avail_h, float scrollbar, float small_text) {
  TileMetrics m;
  m.tile_width = (avail_w - scrollbar - 36.0f) / 10.0f;
  m.row_height = avail_h / 5.0f - 4.0f;
  const float fit = std::min(m.tile_width - 8.0f, m.row_height - 8.0f - small_text);
  m.thumb_side = std::max(64.0f, std::isnan(fit) ? m.tile_width - 8.0f : fit);
  // A window too small for any tile still lays out one pixel, so the clipper's rows stay apart.
  m.tile_width = std::max(m.tile_width, 1.0f);
  m.row_height = std::max(m.row_height, 1.0f);
  return m;
}

widgets::Response block_tile(ImDrawList* painter, const std::string& id, bool picked, object_previews::BlockThumbs& thumbs,
                             const TileMetrics& m) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool pressed = ImGui::InvisibleButton("##tile", ImVec2(m.tile_width, m.row_height),
                                              ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  widgets::Response r = widgets::last_item();
  const ImGuiIO& io = ImGui::GetIO();
  r.clicked = pressed && io.MouseReleased[ImGuiMouseButton_Left];
  r.secondary_clicked = pressed && io.MouseReleased[ImGuiMouseButton_Right];
  if (!ImGui::IsItemVisible()) return r;

  const theme::ThemeTokens tk = theme::tk();
  ImFont* small = theme::font_of(theme::TextStyleId::Small);
  const float text_h = small->FontSize;
  const float side = m.thumb_side;
  const ImVec2 sq_min(at.x + (m.tile_width - side) * 0.5f,
                      at.y + std::max(0.0f, (m.row_height - side - 4.0f - text_h) * 0.5f));
  const ImVec2 sq_max(sq_min.x + side, sq_min.y + side);
  painter->AddRectFilled(sq_min, sq_max, tk.bg_raised.u32(), 4.0f);
  if (const std::optional<render::UiTexture>* entry = thumbs.find(id); entry && *entry) {
    painter->AddImage(reinterpret_cast<ImTextureID>((*entry)->id), ImVec2(sq_min.x + 2.0f, sq_min.y + 2.0f),
                      ImVec2(sq_max.x - 2.0f, sq_max.y - 2.0f));
  }
  thumbs.request(id);
  if (picked) painter->AddRect(sq_min, sq_max, tk.accent.u32(), 4.0f, 0, 2.0f);
  // The name is cut at the tile's edges rather than wrapped: one line keeps the rows even.
  const std::string name = layers_editors::block_friendly_name(id);
  const ImVec2 size = small->CalcTextSizeA(text_h, FLT_MAX, 0.0f, name.c_str());
  const ImVec2 text_at(at.x + std::max(0.0f, (m.tile_width - size.x) * 0.5f), sq_max.y + 4.0f);
  const ImVec4 clip(at.x, text_at.y, at.x + m.tile_width, at.y + m.row_height);
  painter->AddText(small, text_h, text_at, picked ? tk.accent.u32() : tk.text_muted.u32(), name.c_str(), nullptr, 0.0f,
                   &clip);
  return r;
}

}  // namespace quarrend::app::palette_browser
