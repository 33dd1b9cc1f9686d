// Tile grid: the pictures (block textures, schematic thumbnails), the tile and the add tile, then
// the grid with its mouse actions.
#include "app/panels/layers_panel/tab/tile_grid.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/panels/layers_panel/tab/layer_menus.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/map_tools/tools/tool_and_layer.hpp"
#include "render/terrain/thumbnail_arrays.hpp"

namespace quarrend::app::layers_panel {
namespace {

constexpr float kRounding = 5.0f;
constexpr float kGap = 3.0f;
constexpr float kNameSize = 10.0f;   // the small text style (11) less one
constexpr float kBadgeSize = 9.0f;
constexpr float kPlusSize = 24.3f;

ImU32 rgb_u32(core::Rgb c) { return IM_COL32(c[0], c[1], c[2], 255); }
core::Rgb rgb_of(theme::Color32 c) { return {c.r, c.g, c.b}; }

ImVec2 text_size(ImFont* font, float size, std::string_view text) {
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

// The text cut with "…" to fit `max_width`, whole UTF-8 characters at a time.
std::string fit_text(ImFont* font, float size, std::string_view text, float max_width) {
  if (text_size(font, size, text).x <= max_width) return std::string(text);
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  size_t end = text.size();
  while (end > 0) {
    do {
      --end;
    } while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    std::string cut = std::string(text.substr(0, end)) + std::string(kEllipsis);
    if (text_size(font, size, cut).x <= max_width) return cut;
  }
  return std::string(kEllipsis);
}

// The first block of a layer's list, for its tile's picture.
std::optional<std::string_view> first_block(const core::ProjectDefinitions& p, const ActiveLayer& layer) {
  if (const auto* m = std::get_if<active::Material>(&layer)) {
    if (m->index < p.materials.size() && !p.materials[m->index].blocks.empty()) return p.materials[m->index].blocks[0].block;
    return std::nullopt;
  }
  if (const auto* s = std::get_if<active::Stack>(&layer); s && s->id > 0) {
    const uint64_t i = s->id - 1;
    if (s->kind == core::LayerKind::GroundCover && i < p.ground_covers.size() && !p.ground_covers[i].blocks.empty()) {
      return p.ground_covers[i].blocks[0].block;
    }
    if (s->kind == core::LayerKind::Resource && i < p.resource_layers.size() && !p.resource_layers[i].blocks.empty()) {
      return p.resource_layers[i].blocks[0].block;
    }
    return std::nullopt;
  }
  if (const auto* l = std::get_if<active::Liquid>(&layer)) {
    return l->id == 0 ? std::string_view("minecraft:water") : std::string_view("minecraft:lava");
  }
  return std::nullopt;
}

// A ground cover or object layer shows its colour only where it has no picture.
bool fill_only_without_picture(const ActiveLayer& layer) {
  const auto* s = std::get_if<active::Stack>(&layer);
  return s && (s->kind == core::LayerKind::GroundCover || s->kind == core::LayerKind::Object);
}

ImTextureID texture_id(const render::UiTexture& t) { return reinterpret_cast<ImTextureID>(t.id); }

}  // namespace

// ---- pictures -----------------------------------------------------------------------------------

core::Rgb average_color(std::span<const uint8_t> rgba) {
  uint64_t r = 0, g = 0, b = 0, a = 0;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const uint64_t w = rgba[i + 3];
    r += rgba[i] * w;
    g += rgba[i + 1] * w;
    b += rgba[i + 2] * w;
    a += w;
  }
  if (a == 0) return {128, 128, 128};
  return {static_cast<uint8_t>(r / a), static_cast<uint8_t>(g / a), static_cast<uint8_t>(b / a)};
}

bool dark_text_on(core::Rgb c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2] > 140.0; }

std::optional<TileTexture> tile_texture(LayersTab& tab, std::string_view block) {
  LayersPanelState& panel = tab.panel;
  const uint64_t generation = tab.sources.generation ? tab.sources.generation() : 0;
  if (generation != panel.tile_textures_generation) {
    // The block sources were reloaded: every picture is made again from the new ones.
    if (tab.textures) {
      for (const auto& [id, entry] : panel.tile_textures) {
        if (entry) tab.textures->release("layer_tile_" + id);
      }
    }
    panel.tile_textures.clear();
    panel.tile_textures_generation = generation;
  }
  if (auto it = panel.tile_textures.find(block); it != panel.tile_textures.end()) return it->second;
  // Without a texture store or a picture source nothing can be shown; try again once there is.
  if (!tab.textures || !tab.sources.block_cell) return std::nullopt;
  const std::optional<render::block_textures::Cell> cell = tab.sources.block_cell(block);
  std::optional<TileTexture> made;
  if (cell && cell->size() == render::block_textures::kCellBytes) {
    const auto side = static_cast<uint32_t>(render::block_textures::kCellSide);
    const Result<render::UiTexture> tex =
        tab.textures->set("layer_tile_" + std::string(block), side, side, *cell, render::TextureFilter::Nearest);
    if (tex) made = TileTexture{*tex, average_color(*cell)};
  }
  panel.tile_textures.emplace(std::string(block), made);
  return made;
}

std::optional<render::UiTexture> object_thumbnail(LayersTab& tab, const core::ObjectLayer& layer) {
  if (layer.schematics.empty()) return std::nullopt;
  const core::SchematicEntry& first = layer.schematics.front();
  std::map<std::string, render::UiTexture, std::less<>>& cache = tab.panel.object_thumbnails;
  if (auto it = cache.find(first.source_path); it != cache.end()) return it->second;
  // Not loaded, or nothing to draw with: no thumbnail this frame, tried again on the next.
  if (!first.schematic || !tab.sources.thumbnail || !tab.textures) return std::nullopt;
  const std::optional<render::Thumbnail> shot = tab.sources.thumbnail(*first.schematic);
  if (!shot) return std::nullopt;
  const Result<render::UiTexture> tex = tab.textures->set("layer_thumb:" + first.source_path, shot->width,
                                                          shot->height, shot->rgba, render::TextureFilter::Linear);
  if (!tex) return std::nullopt;
  cache.emplace(first.source_path, *tex);
  return *tex;
}

std::optional<render::Thumbnail> render_schematic_thumbnail(render::RenderState& state, const core::Schematic& schematic) {
  const render::BillboardSnapshotJob job = render::billboard::snapshot_job(schematic);
  if (job.mesh.indices.empty() || job.mesh.cells.empty()) return std::nullopt;
  // The snapshot renderer's own thumbnail camera, as every other object and block thumbnail.
  render::SnapshotRenderer renderer = render::SnapshotRenderer::make(state.device);
  Result<render::Thumbnail> shot = renderer.render_thumbnail(state.device, state.queue, job);
  if (!shot || shot->width == 0 || shot->height == 0) return std::nullopt;
  return std::move(*shot);
}

std::optional<uint64_t> tile_count(const core::ProjectDefinitions& p, const ActiveLayer& layer) {
  const auto* s = std::get_if<active::Stack>(&layer);
  uint64_t n = 0;
  if (const auto* m = std::get_if<active::Material>(&layer)) {
    if (m->index < p.materials.size()) n = p.materials[m->index].blocks.size();
  } else if (s && s->id > 0) {
    const uint64_t i = s->id - 1;
    switch (s->kind) {
      case core::LayerKind::GroundCover: n = i < p.ground_covers.size() ? p.ground_covers[i].blocks.size() : 0; break;
      case core::LayerKind::Object: n = i < p.object_layers.size() ? p.object_layers[i].schematics.size() : 0; break;
      case core::LayerKind::Resource: n = i < p.resource_layers.size() ? p.resource_layers[i].blocks.size() : 0; break;
      case core::LayerKind::Feature: n = i < p.feature_layers.size() ? p.feature_layers[i].batches.size() : 0; break;
      case core::LayerKind::Combined:
        n = i < p.combined_layers.size() ? p.combined_layers[i].components.size() : 0;
        break;
      case core::LayerKind::Annotation: break;
    }
  }
  if (n < 2) return std::nullopt;
  return n;
}

// ---- tiles --------------------------------------------------------------------------------------

TileResponse layer_tile(const TileLook& look) {
  const float s = widgets::px_per_point();
  const theme::ThemeTokens t = theme::tk();
  TileResponse out;
  const std::string id = "##tile_" + std::string(look.name);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(kTileWidth * s, kTileHeight * s));
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  r.secondary_clicked = r.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  out.double_clicked = r.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  out.response = widgets::named(r, look.name);
  if (!ImGui::IsItemVisible()) return out;

  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a = r.min, b = r.max;
  const float round = kRounding * s;
  const core::Rgb bg = look.fill ? *look.fill : rgb_of(t.bg_raised);
  dl->AddRectFilled(a, b, rgb_u32(bg), round);
  if (look.texture) dl->AddImageRounded(texture_id(*look.texture), a, b, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, round);

  // The name on a plate that contrasts with what lies under it.
  ImFont* font = theme::font_of(theme::TextStyleId::Section);
  const float name_size = kNameSize * s;
  const std::string name = fit_text(font, name_size, look.name, (kTileWidth - 6.0f) * s);
  const ImVec2 ts = text_size(font, name_size, name);
  const bool dark = dark_text_on(look.fill ? look.contrast : rgb_of(t.bg_raised));
  const ImU32 text_col = dark ? IM_COL32(0, 0, 0, 255) : IM_COL32(255, 255, 255, 255);
  // The light plate is white at alpha 150 (150 per channel premultiplied); the GUI blends straight alpha.
  const ImU32 plate_col = dark ? IM_COL32(255, 255, 255, 150) : IM_COL32(0, 0, 0, 150);
  const ImVec2 centre((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
  const ImVec2 pa(centre.x - (ts.x + 6.0f * s) * 0.5f, centre.y - (ts.y + 2.0f * s) * 0.5f);
  const ImVec2 pb(centre.x + (ts.x + 6.0f * s) * 0.5f, centre.y + (ts.y + 2.0f * s) * 0.5f);
  dl->PushClipRect(a, b, true);
  dl->AddRectFilled(pa, pb, plate_col, round);
  dl->AddText(font, name_size, ImVec2(centre.x - ts.x * 0.5f, pa.y + 1.0f * s), text_col, name.c_str());
  dl->PopClipRect();

  if (look.hidden) dl->AddRectFilled(a, b, IM_COL32(0, 0, 0, 150), round);
  if (look.selected) dl->AddRectFilled(a, b, t.accent_tint.u32(), round);
  if (look.selected || look.active) {
    const float w = 2.0f * s;
    dl->AddRect(ImVec2(a.x + w * 0.5f, a.y + w * 0.5f), ImVec2(b.x - w * 0.5f, b.y - w * 0.5f), t.accent.u32(), round, 0, w);
  } else {
    const float w = 1.0f * s;
    const ImU32 col = r.hovered ? t.border_strong.u32() : t.border.u32();
    dl->AddRect(ImVec2(a.x + w * 0.5f, a.y + w * 0.5f), ImVec2(b.x - w * 0.5f, b.y - w * 0.5f), col, round, 0, w);
  }

  bool over_badge = false;
  if (look.count) {
    const std::string count = std::to_string(*look.count);
    const float size = kBadgeSize * s;
    const ImVec2 cs = text_size(font, size, count);
    const float h = cs.y + 2.0f * s;
    const float w = std::max(cs.x + 6.0f * s, h);
    const ImVec2 bb(b.x - 3.0f * s, a.y + 3.0f * s);
    const ImVec2 ba(bb.x - w, bb.y);
    const ImVec2 bmax(bb.x, bb.y + h);
    dl->AddRectFilled(ba, bmax, t.accent.u32(), std::clamp(std::round(h * 0.5f), 0.0f, 255.0f));
    dl->AddText(font, size, ImVec2(ba.x + (w - cs.x) * 0.5f, ba.y + (h - cs.y) * 0.5f), t.on_accent.u32(), count.c_str());
    over_badge = ImGui::IsMouseHoveringRect(ba, bmax);
    // The badge is named by its tooltip, so that it can be found like a control.
    widgets::Response badge;
    badge.min = ba;
    badge.max = bmax;
    widgets::named(badge, look.count_tooltip);
  }
  if (r.hovered) {
    const std::string tip(over_badge ? look.count_tooltip : look.name);
    ImGui::SetTooltip("%s", tip.c_str());
  }
  return out;
}

widgets::Response add_tile(std::string_view label) {
  const float s = widgets::px_per_point();
  const theme::ThemeTokens t = theme::tk();
  const std::string id = "##add_tile_" + std::string(label);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(kTileWidth * s, kTileHeight * s));
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  if (r.hovered) ImGui::SetTooltip("%.*s", static_cast<int>(label.size()), label.data());
  if (ImGui::IsItemVisible()) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float round = kRounding * s, w = 1.0f * s;
    dl->AddRectFilled(r.min, r.max, t.bg_raised.u32(), round);
    const ImU32 col = r.hovered ? t.accent.u32() : t.border_strong.u32();
    dl->AddRect(ImVec2(r.min.x + w * 0.5f, r.min.y + w * 0.5f), ImVec2(r.max.x - w * 0.5f, r.max.y - w * 0.5f), col,
                round, 0, w);
    ImFont* font = theme::font_of(theme::TextStyleId::Body);
    const float size = kPlusSize * s;
    const ImVec2 ps = text_size(font, size, "+");
    const ImVec2 at((r.min.x + r.max.x - ps.x) * 0.5f, (r.min.y + r.max.y - ps.y) * 0.5f);
    dl->AddText(font, size, at, r.hovered ? t.accent.u32() : t.text_muted.u32(), "+");
  }
  return widgets::named(r, label);
}

// ---- the grid -----------------------------------------------------------------------------------

bool draw_grid(LayersTab& tab, std::span<const GridItem> items, DeleteRequest& del,
               std::optional<std::string_view> add_label) {
  const float s = widgets::px_per_point();
  const core::ProjectDefinitions& p = *tab.ctx.project;
  const core::localization::Locale& locale = tab.ctx.locale;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kGap * s, kGap * s));
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  // Each tile follows on the same line while it fits, else starts the next. The last tile's right
  // edge is kept here: a tile's menu is a window of its own and leaves no item behind.
  std::optional<float> last_right;
  auto place = [&] {
    if (last_right && *last_right + kGap * s + kTileWidth * s <= right) ImGui::SameLine();
  };
  for (size_t k = 0; k < items.size(); ++k) {
    const GridItem& item = items[k];
    TileLook look;
    look.name = item.name;
    const std::optional<std::string_view> block = first_block(p, item.layer);
    std::optional<TileTexture> tex;
    if (block) tex = tile_texture(tab, *block);
    if (tex) look.texture = tex->texture;
    const auto* stack = std::get_if<active::Stack>(&item.layer);
    if (stack && stack->kind == core::LayerKind::Object && stack->id > 0 && stack->id <= p.object_layers.size()) {
      look.texture = object_thumbnail(tab, p.object_layers[stack->id - 1]);
    }
    if (!fill_only_without_picture(item.layer) || !look.texture) look.fill = item.color;
    look.contrast = tex ? tex->average : item.color;
    look.count = tile_count(p, item.layer);
    const std::string tooltip =
        look.count ? locale.getf("layer.tile_count_tooltip", {std::to_string(*look.count)}) : std::string();
    look.count_tooltip = tooltip;
    look.active = tab.tools.active_layer == item.layer;
    look.hidden = item.hidden;
    look.selected = std::find(tab.panel.layer_selection.begin(), tab.panel.layer_selection.end(), item.layer) !=
                    tab.panel.layer_selection.end();

    place();
    ImGui::PushID(static_cast<int>(k));
    const TileResponse tr = layer_tile(look);
    last_right = tr.response.max.x;
    if (tr.response.clicked) layers::click_layer(tab.panel, tab.tools, ImGui::GetIO().KeyCtrl, item.layer);
    if (tr.double_clicked && !std::holds_alternative<active::Liquid>(item.layer)) {
      open_layer_editor(tab.editors, item.layer);
    }
    if (tr.response.secondary_clicked) ImGui::OpenPopup("layer_menu");
    if (ImGui::BeginPopup("layer_menu")) {
      layer_context_menu(tab, item.layer, del);
      ImGui::EndPopup();
    }
    ImGui::PopID();
  }
  bool add = false;
  if (add_label) {
    place();
    add = add_tile(*add_label).clicked;
  }
  ImGui::PopStyleVar();
  return add;
}

}  // namespace quarrend::app::layers_panel
