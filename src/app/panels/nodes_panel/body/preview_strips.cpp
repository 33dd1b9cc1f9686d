// The Preview and noise strips of node boxes (preview_strips.hpp).
#include "app/panels/nodes_panel/body/preview_strips.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/panels/nodes_panel/body/inputs_sync.hpp"
#include "app/panels/nodes_panel/running/preview.hpp"

namespace quarrend::app::nodes_panel {

namespace {

using K = core::NodeKindIndex;

// The side of a strip's square: the height left under its top, at most the box's inner width, at
// least 8·s. fmin/fmax: a NaN length loses to the other.
float square_side(float height_left, float box_width, float s) {
  return std::fmax(std::fmin(height_left, box_width - 16.0f * s), 8.0f * s);
}

void place_square(StripPlan& plan, ImVec2 bmin, ImVec2 bmax, float top, float side) {
  const float cx = bmin.x + (bmax.x - bmin.x) * 0.5f;
  plan.square_min = ImVec2(cx - side * 0.5f, top);
  plan.square_max = ImVec2(cx + side * 0.5f, top + side);
}

StripPlan preview_plan(StripDeps& d, const core::Node& node, ImVec2 bmin, ImVec2 bmax, float s, float y_e) {
  StripPlan plan;
  plan.separator_y = bmin.y + (y_e + 2.0f) * s;
  const core::NodeGraph& g = d.ctx.node_graph;
  const auto wire = std::find_if(g.connections.begin(), g.connections.end(),
                                 [&](const core::Connection& c) { return c.to == node.id && c.to_port == 0; });
  if (wire != g.connections.end()) plan.swatch = static_output_color(g, d.ui.posterize_colors, wire->from, wire->from_port);
  float t = 0.0f;
  if (!plan.swatch) {
    if (const auto it = d.ui.field_stats.find(node.id); it != d.ui.field_stats.end()) {
      const FieldStats& st = it->second;
      plan.stats = d.ctx.locale.getf("nodes.field_stats", {format_stat(st.min), format_stat(st.max), format_stat(st.mean)});
      plan.stats_at = ImVec2(bmin.x + (bmax.x - bmin.x) * 0.5f, plan.separator_y + 2.0f * s);
      t = 13.0f * s;
    }
    if (const auto it = d.ui.preview_textures.find(node.id); it != d.ui.preview_textures.end()) plan.texture = it->second;
  }
  const float side = square_side(bmax.y - plan.separator_y - t - 10.0f * s, bmax.x - bmin.x, s);
  place_square(plan, bmin, bmax, plan.separator_y + t + 4.0f * s, side);
  return plan;
}

StripPlan noise_plan(StripDeps& d, const core::Node& node, ImVec2 bmin, ImVec2 bmax, float s, float y_e) {
  StripPlan plan;
  const bool zone = node.kind.kind() == K::NoiseZone;
  // A zone's strip sits below its threshold bar.
  plan.separator_y = bmin.y + (zone ? y_e + 42.0f : y_e) * s;
  const auto thumb = zone ? d.ui.preview_textures.end() : d.ui.preview_textures.find(node.id);
  plan.texture = thumb != d.ui.preview_textures.end() ? std::optional(thumb->second) : noise_texture(d.ui, d.textures, node);
  const float side = square_side(bmax.y - plan.separator_y - 10.0f * s, bmax.x - bmin.x, s);
  place_square(plan, bmin, bmax, plan.separator_y + 4.0f * s, side);
  return plan;
}

}  // namespace

std::optional<std::string> noise_texture(NodesUiState& ui, render::UiTextureStore* store, const core::Node& node) {
  const uint64_t key = noise_cache_key(node.kind).value_or(0);
  const auto it = ui.noise_previews.find(node.id);
  if (it != ui.noise_previews.end() && it->second.second == key) return it->second.first;
  const std::string name = "np_" + std::to_string(node.id);
  if (it != ui.noise_previews.end()) {
    // The new picture takes the same name and replaces the pixels in place: retiring the name
    // would release the new texture at the next frame's start.
    if (it->second.first != name) ui.retired_textures.push_back(it->second.first);
    ui.noise_previews.erase(it);
  }
  if (!store) return std::nullopt;
  const core::image::Rgba8Image img = noise_preview_image(node.kind);
  if (!store->set(name, img.width, img.height, img.pixels, render::TextureFilter::Nearest)) return std::nullopt;
  ui.noise_previews[node.id] = {name, key};
  return name;
}

std::optional<StripPlan> plan_node_strip(StripDeps& d, const core::Node& node, ImVec2 bmin, ImVec2 bmax, float s,
                                         float y_e) {
  if (node.collapsed || !(40.0f * s < bmax.y - bmin.y)) return std::nullopt;
  std::optional<StripPlan> plan;
  switch (node.kind.kind()) {
    case K::Preview: plan = preview_plan(d, node, bmin, bmax, s, y_e); break;
    case K::NoiseField: case K::NoiseZone: plan = noise_plan(d, node, bmin, bmax, s, y_e); break;
    default: return std::nullopt;
  }
  plan->separator_x0 = bmin.x + 8.0f * s;
  plan->separator_x1 = bmax.x - 8.0f * s;
  return plan;
}

void paint_node_strip(const StripPlan& plan, render::UiTextureStore* textures, const theme::ThemeTokens& tk,
                      ImFont* font, float s) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddLine(ImVec2(plan.separator_x0, plan.separator_y), ImVec2(plan.separator_x1, plan.separator_y), tk.border.u32(),
              1.0f);
  if (plan.stats) {
    ImFont* f = font ? font : ImGui::GetFont();
    const float size = 9.0f * s;
    const ImVec2 extent = f->CalcTextSizeA(size, FLT_MAX, 0.0f, plan.stats->c_str());
    dl->AddText(f, size, ImVec2(plan.stats_at.x - extent.x * 0.5f, plan.stats_at.y), tk.text_muted.u32(),
                plan.stats->c_str());
  }
  if (plan.swatch) {
    const auto& c = *plan.swatch;
    dl->AddRectFilled(plan.square_min, plan.square_max, IM_COL32(c[0], c[1], c[2], 255), 3.0f);
    return;
  }
  if (!plan.texture || !textures) return;
  const std::optional<render::UiTexture> t = textures->find(*plan.texture);
  if (!t) return;
  dl->AddImage(reinterpret_cast<ImTextureID>(t->id), plan.square_min, plan.square_max, ImVec2(0, 0), ImVec2(1, 1),
               IM_COL32_WHITE);
}

}  // namespace quarrend::app::nodes_panel
