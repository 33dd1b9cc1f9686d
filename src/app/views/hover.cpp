// The hovered-cell read-out.
#include "app/views/hover.hpp"

#include <cmath>

#include "app/kit/status_bar/status_line.hpp"
#include "core/project/terrain_project.hpp"
#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/view_kit/view_bar.hpp"
#include "core/layers/annotations.hpp"

namespace quarrend::app::hover {
namespace {

constexpr float kRow = 16.0f;

// One row per instance of a layer stack whose id names an entry of `list`.
template <class List>
void stack_rows(std::vector<HoverRow>& out, const core::TerrainProject& p, core::LayerKind kind, uint32_t cell,
                const List& list, std::string_view key) {
  for (const core::LayerInst& inst : p.stack_at(kind, cell)) {
    if (inst.id == 0 || inst.id > list.size()) continue;
    const auto& def = list[inst.id - 1];
    out.push_back(HoverRow{def.name, key, true, inst.alpha, def.color});
  }
}

}  // namespace

std::optional<Liquid> liquid(int16_t water, const std::function<uint8_t()>& fluid_kind, int16_t water_level, float height) {
  // The status bar's surface rule: the effective level against the rounded ground.
  if (!water_surface(water, water_level, height)) return std::nullopt;
  if (water == -32768) return Liquid::Water;
  return fluid_kind() == 1 ? Liquid::Lava : Liquid::Water;
}

std::vector<HoverRow> rows(const core::TerrainProject& p, const core::localization::Locale& locale, int64_t x,
                           int64_t z) {
  std::vector<HoverRow> out;
  if (x < 0 || z < 0 || static_cast<uint64_t>(x) >= p.width || static_cast<uint64_t>(z) >= p.depth) return out;
  const uint64_t i = static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * p.width;
  const auto cell = static_cast<uint32_t>(i);
  if (const uint8_t m = p.surface_at(i); m < p.materials.size()) {
    out.push_back(HoverRow{p.materials[m].name, "info.material", false, 0, p.materials[m].color});
  }
  if (auto l = liquid(p.tile_water_at(i), [&] { return p.fluid_at(i); }, p.water_level, p.height_at(i))) {
    const bool lava = *l == Liquid::Lava;
    out.push_back(HoverRow{locale.get(lava ? "info.lava" : "info.water").str(), "info.fluid", false, 0,
                           lava ? kLavaColour : kWaterColour});
  }
  stack_rows(out, p, core::LayerKind::GroundCover, cell, p.ground_covers, "info.ground_cover");
  stack_rows(out, p, core::LayerKind::Object, cell, p.object_layers, "info.objects");
  if (const uint8_t b = p.biome_at(i); b < p.biome_defs.size()) {
    out.push_back(HoverRow{p.biome_defs[b].name, "info.biome", false, 0, p.biome_defs[b].color});
  }
  stack_rows(out, p, core::LayerKind::Resource, cell, p.resource_layers, "info.resources");
  stack_rows(out, p, core::LayerKind::Feature, cell, p.feature_layers, "info.features");
  stack_rows(out, p, core::LayerKind::Combined, cell, p.combined_layers, "info.combined");
  for (const core::LayerInst& inst : p.stack_at(core::LayerKind::Annotation, cell)) {
    if (inst.id < 1 || inst.id > core::ANNOTATION_PALETTE.size()) continue;
    const auto& entry = core::ANNOTATION_PALETTE[inst.id - 1];
    out.push_back(HoverRow{std::string(entry.name), "info.annotation", false, 0, entry.color});
  }
  return out;
}

int alpha_percent(uint8_t alpha) { return static_cast<int>(std::lround(alpha / 255.0 * 100.0)); }

std::string label_text(const HoverRow& row, const core::localization::Locale& locale) {
  std::string text = locale.get(row.label_key).str();
  if (row.shows_alpha) text += " \xC2\xB7 " + std::to_string(alpha_percent(row.alpha)) + "%";
  return text;
}

Panel panel_rect(ImVec2 view_min, ImVec2 view_max, size_t n, float widest, float s) {
  const float width = (widest + 29.0f * s);
  const float height = (kRow * static_cast<float>(n) + 14.0f) * s;
  const float left = (view_min.x + view_max.x) * 0.5f - width * 0.5f;
  const float top = view_min.y + 12.0f * s;
  return {ImVec2(left, top), ImVec2(left + width, top + height)};
}

void draw_hud(const core::TerrainProject& project, const core::localization::Locale& locale,
              const std::optional<std::pair<int64_t, int64_t>>& hovered_cell, ImDrawList* painter, ImVec2 view_min,
              ImVec2 view_max) {
  if (!hovered_cell) return;
  const std::vector<HoverRow> rows = hover::rows(project, locale, hovered_cell->first, hovered_cell->second);
  if (rows.empty()) return;
  const theme::ThemeTokens t = theme::tk();
  ImFont* font = theme::font_of(theme::TextStyleId::Body);
  const float s = font->FontSize / theme::kTextStyles[static_cast<size_t>(theme::TextStyleId::Body)].size;
  const float value_size = 12.0f * s;
  const float label_size = 10.0f * s;
  std::vector<std::string> labels;
  std::vector<ImVec2> value_sizes, label_sizes;
  float widest = 0.0f;
  for (const HoverRow& row : rows) {
    labels.push_back(label_text(row, locale));
    value_sizes.push_back(font->CalcTextSizeA(value_size, FLT_MAX, 0.0f, row.value.c_str()));
    label_sizes.push_back(font->CalcTextSizeA(label_size, FLT_MAX, 0.0f, labels.back().c_str()));
    widest = std::max(widest, value_sizes.back().x + label_sizes.back().x + 6.0f * s);
  }
  const Panel panel = panel_rect(view_min, view_max, rows.size(), widest, s);
  painter->AddRectFilled(panel.min, panel.max, view_bar::faded(t.bg_panel, 0.82f).u32(), 5.0f * s);
  painter->AddRect(panel.min, panel.max, view_bar::faded(t.border, 0.82f).u32(), 5.0f * s, 0, 1.0f);
  for (size_t k = 0; k < rows.size(); ++k) {
    const float y = panel.min.y + (7.0f + 16.0f * static_cast<float>(k)) * s;
    const ImVec2 swatch(panel.min.x + 7.0f * s, y + 3.5f * s);
    const core::Rgb& c = rows[k].colour;
    painter->AddRectFilled(swatch, ImVec2(swatch.x + 9.0f * s, swatch.y + 9.0f * s), IM_COL32(c[0], c[1], c[2], 255), 2.0f * s);
    const float value_x = panel.min.x + 22.0f * s;
    painter->AddText(font, value_size, ImVec2(value_x, y + (16.0f * s - value_sizes[k].y) * 0.5f), t.text.u32(),
                     rows[k].value.c_str());
    painter->AddText(font, label_size,
                     ImVec2(value_x + value_sizes[k].x + 6.0f * s, y + (16.0f * s - label_sizes[k].y) * 0.5f),
                     t.text_muted.u32(), labels[k].c_str());
  }
}

}  // namespace quarrend::app::hover
