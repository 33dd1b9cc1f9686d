// Sections: the layer lists · NoiseField ports · labels and prepared values · the scaled style ·
// the body editor.
#include "app/panels/nodes_panel/body/body.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/panels/nodes_panel/drawing/canvas_layer.hpp"
#include "app/panels/nodes_panel/editing/geometry.hpp"
#include "app/panels/nodes_panel/body/inputs_sync.hpp"
#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/layers/annotations.hpp"
#include "core/layers/constraint_set_names.hpp"

namespace quarrend::app::nodes_panel {

using K = core::NodeKindIndex;

// ---- the layer lists ------------------------------------------------------------------------------

namespace {

template <class Def>
void append_defs(LayerChoices& out, core::LayerCat c, const std::vector<Def>& defs, size_t first) {
  // Indexes are 8-bit: definitions past 255 cannot be named by a reference.
  const size_t count = std::min(defs.size(), size_t{256} - first);
  for (size_t i = 0; i < count; ++i) out.emplace_back(core::LayerRef{c, static_cast<uint8_t>(i + first)}, defs[i].name);
}

}  // namespace

LayerChoices project_layer_choices(const core::TerrainProject* project, core::LayerCat category) {
  using C = core::LayerCat;
  LayerChoices out;
  if (category == C::Annotation) {
    for (size_t i = 0; i < core::ANNOTATION_PALETTE.size(); ++i) {
      out.emplace_back(core::LayerRef{C::Annotation, static_cast<uint8_t>(i + 1)},
                       std::string(core::ANNOTATION_PALETTE[i].name));
    }
    return out;
  }
  if (!project) return out;
  switch (category) {
    case C::Material: append_defs(out, category, project->materials, 0); break;
    case C::Biome: append_defs(out, category, project->biome_defs, 0); break;
    case C::Cover: append_defs(out, category, project->ground_covers, 1); break;
    case C::Object: append_defs(out, category, project->object_layers, 1); break;
    case C::Resource: append_defs(out, category, project->resource_layers, 1); break;
    case C::Feature: append_defs(out, category, project->feature_layers, 1); break;
    case C::Combined: append_defs(out, category, project->combined_layers, 1); break;
    case C::Annotation: break;
  }
  return out;
}

LayerLists build_layer_lists(const core::TerrainProject* project) {
  auto list = [&](core::LayerCat c) {
    U8Entries out;
    for (auto& [ref, name] : project_layer_choices(project, c)) out.emplace_back(ref.index, std::move(name));
    return out;
  };
  using C = core::LayerCat;
  return LayerLists{list(C::Material), list(C::Cover),    list(C::Biome),   list(C::Object),
                    list(C::Resource), list(C::Feature), list(C::Combined)};
}

// ---- NoiseField ports -------------------------------------------------------------------------------

std::span<const NoiseSlot> noise_port_slots(core::NoiseType type) {
  using S = NoiseSlot;
  static constexpr std::array<S, 1> kWhite = {S::Seed};
  static constexpr std::array<S, 3> kSimplex = {S::Scale, S::Octaves, S::Seed};
  static constexpr std::array<S, 3> kVoronoi = {S::Scale, S::Jitter, S::Seed};
  static constexpr std::array<S, 4> kRidged = {S::Scale, S::Octaves, S::Sharpness, S::Seed};
  switch (type) {
    case core::NoiseType::White: return kWhite;
    case core::NoiseType::Simplex: return kSimplex;
    case core::NoiseType::Voronoi: return kVoronoi;
    case core::NoiseType::Ridged: return kRidged;
  }
  return {};
}

namespace {

std::vector<bool> wired_inputs(const core::NodeGraph& g, const core::Node* n) {
  std::vector<bool> wired(n ? n->kind.input_count() : 0, false);
  for (const core::Connection& c : g.connections) {
    if (n && c.to == n->id && c.to_port < wired.size()) wired[c.to_port] = true;
  }
  return wired;
}

std::array<bool, 5> slots_of(const core::Node* n, const std::vector<bool>& wired) {
  std::array<bool, 5> free{true, true, true, true, true};
  const auto* f = n ? n->kind.get<core::kinds::NoiseField>() : nullptr;
  if (!f) return free;
  const std::span<const NoiseSlot> table = noise_port_slots(f->noise_type);
  for (size_t i = 0; i < table.size(); ++i) free[static_cast<size_t>(table[i])] = !(i < wired.size() && wired[i]);
  return free;
}

}  // namespace

std::array<bool, 5> free_noise_slots(const core::NodeGraph& graph, uint32_t node) {
  const core::Node* n = graph.node(node);
  return slots_of(n, wired_inputs(graph, n));
}

// ---- labels and prepared values ---------------------------------------------------------------------

std::span<const std::string_view> body_label_keys() {
  static constexpr std::array<std::string_view, kBodyLabelCount> kKeys = {
      "nodes.min", "nodes.max", "nodes.water_exclude", "nodes.selection_exclude", "nodes.scale", "nodes.octaves",
      "nodes.seed", "nodes.random_seed", "nodes.value", "nodes.water_depth", "nodes.distance_signed",
      "nodes.remap_from", "nodes.remap_to", "nodes.amount", "nodes.radius", "dialog_erosion.strength",
      "dialog_erosion.smoothing", "dialog_erosion.concavity", "dialog_erosion.deposition", "nodes.normalize",
      "nodes.export_btn", "nodes.jitter", "nodes.sharpness", "nodes.distance", "constraints.within",
      "constraints.beyond", "constraints.exclude_target", "nodes.near_water", "nodes.portal_channel",
      "constraints.set_none", "nodes.remove_all", "nodes.choose_image", "nodes.image_missing", "nodes.colors",
      "nodes.threshold", "scripts.run", "nodes.script_pick", "nodes.script_missing", "scripts.no_undo",
      "scripts.iterations", "nodes.script_stale", "nodes.script_never_run", "scripts.iter_pause",
      "scripts.iter_resume", "scripts.iter_step", "scripts.iter_stop"};
  return kKeys;
}

BodyValues prepare_body_values(const AppContext& ctx, const NodesUiState& ui, uint32_t node) {
  BodyValues v;
  const core::NodeGraph& g = ctx.node_graph;
  const core::Node* n = g.node(node);
  const std::span<const std::string_view> keys = body_label_keys();
  auto resolve = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) v.labels[i] = ctx.locale.get(keys[i]).str();
  };
  if (ctx.project) v.height_limits = {ctx.project->min_height, ctx.project->max_height};
  resolve(0, 21);
  if (const auto it = ui.export_ranges.find(node); it != ui.export_ranges.end()) v.export_range = it->second;
  v.wired = wired_inputs(g, n);
  v.free_slots = slots_of(n, v.wired);
  resolve(21, 30);
  v.set_names = core::sorted_constraint_set_names(ctx.constraint_presets.get());
  for (core::LayerCat c : core::kLayerCats) {
    LayerCategory cat{c, ctx.locale.get(core::kLayerCatLabelKeys[core::index_of(c)]).str(),
                      project_layer_choices(ctx.project.get(), c)};
    for (const auto& [ref, name] : cat.layers) v.all_layers.emplace_back(ref, cat.name + " \u2014 " + name);
    v.categories.push_back(std::move(cat));
  }
  resolve(30, 31);
  static constexpr std::array<std::string_view, 4> kNoiseKeys = {"node.noise_type.white", "node.noise_type.simplex",
                                                                 "node.noise_type.voronoi", "node.noise_type.ridged"};
  for (size_t i = 0; i < 4; ++i) v.noise_names[i] = ctx.locale.get(kNoiseKeys[i]).str();
  resolve(31, 35);
  resolve(35, kBodyLabelCount);
  return v;
}

// ---- the scaled style ---------------------------------------------------------------------------------

namespace {
constexpr float kTextFieldWidth = 120.0f;
constexpr float kPopupHeight = 300.0f;
constexpr float kIconSpacing = 4.0f;
}  // namespace

BodyStyle body_style(ImVec2 item_spacing, ImVec2 frame_padding, ImVec2 interact_size, float font_size, float s,
                     float body_width) {
  const theme::Style base = theme::style_for(theme::Variant::Dark);
  BodyStyle st;
  st.item_spacing = ImVec2(item_spacing.x * s, item_spacing.y * s);
  st.frame_padding = ImVec2(frame_padding.x * s, frame_padding.y * s);
  st.interact_size = ImVec2(interact_size.x * s, interact_size.y * s);
  st.text_width = kTextFieldWidth * s;
  st.icon_width = base.icon_width * s;
  st.inner_icon_width = base.icon_inner_width * s;
  st.icon_spacing = kIconSpacing * s;
  st.popup_height = kPopupHeight * s;
  const float t = std::round(4.0f * s) / 4.0f;
  st.font_size = std::max(std::round(font_size * t), 1.0f);
  st.slider_width = body_width - 44.0f * s;
  st.combo_width = body_width;
  return st;
}

float body_font_size(float s) {
  const float t = std::round(4.0f * s) / 4.0f;
  return std::max(std::round(ImGui::GetFontSize() / widgets::px_per_point() * t), 1.0f);
}

// ---- the body editor ----------------------------------------------------------------------------------

bool body_fills_box(K kind) {
  return kind == K::ConstantColor || kind == K::NearestBlockColor || kind == K::ImageInput || kind == K::Posterize;
}

std::pair<ImVec2, ImVec2> body_rect(ImVec2 box_min, ImVec2 box_max, float s, uint32_t rows, bool fills) {
  const ImVec2 min(box_min.x + 8.0f * s, box_min.y + 28.0f * s);
  const float bottom = fills ? box_max.y - 8.0f * s : box_min.y + (static_cast<float>(rows) * 26.0f + 38.0f) * s;
  return {min, ImVec2(box_max.x - 8.0f * s, bottom)};
}

bool shows_body(const core::NodeGraph& graph, const core::Node& node, float box_height, float s) {
  if (node.collapsed || box_height <= 36.0f * s) return false;
  return body_fills_box(node.kind.kind()) || body_rows(node.kind, math_extra_rows(graph, node)) > 0;
}

void draw_body_rows(RowContext& rc, core::NodeKind& kind) {
  switch (kind.kind()) {
    case K::Altitude: case K::Slope: case K::Water: case K::Point: case K::MaterialZone: case K::CoverZone:
    case K::BiomeZone: case K::ObjectZone: case K::AnnotationZone: case K::Selection: case K::NearLayer:
    case K::LayerInput: case K::ConstraintSet: case K::MaskDistance: case K::Constant: case K::ConstantColor:
    case K::NearestBlockColor: case K::ConstantMaterial:
      input_rows(rc, kind);
      return;
    case K::NoiseZone: case K::NoiseField: noise_rows(rc, kind); return;
    case K::Combine: case K::Math: case K::Warp: case K::Blur: case K::Erosion: case K::Posterize: case K::Remap:
    case K::Portal: case K::Clamp: case K::Clip: case K::Binarize:
      operator_rows(rc, kind);
      return;
    case K::ApplyMaterial: case K::ApplyCover: case K::ApplyBiome: case K::ApplyObject: case K::ApplyResource:
    case K::ApplyFeature: case K::ApplyCombined: case K::ApplyAnnotation: case K::ApplyHeight: case K::ApplyWater:
    case K::Remove:
      output_rows(rc, kind);
      return;
    case K::ImageInput: case K::ExportHeightmap: file_rows(rc, kind); return;
    case K::Script: script_rows(rc, *kind.get<core::kinds::Script>()); return;
    default: return;
  }
}

namespace {

// The style of the rows at draw scale s, pushed for the region and popped after it.
// The font, baked at the size times the density, is drawn at the size: its scale is set for the
// region and restored after (titles draw the same font with explicit sizes, unaffected).
struct ScaledStyle {
  ScaledStyle(const BodyStyle& st, ImFont* f) : font(f) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, st.item_spacing);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, st.frame_padding);
    if (!font) return;
    saved_scale = font->Scale;
    font->Scale = st.font_size / font->FontSize;
    ImGui::PushFont(font);
  }
  ~ScaledStyle() {
    if (font) {
      ImGui::PopFont();
      font->Scale = saved_scale;
    }
    ImGui::PopStyleVar(2);
  }
  ScaledStyle(const ScaledStyle&) = delete;
  ScaledStyle& operator=(const ScaledStyle&) = delete;
  ImFont* font = nullptr;
  float saved_scale = 1.0f;
};

std::optional<ImTextureID> texture_named(render::UiTextureStore* store, const std::string& name) {
  if (!store) return std::nullopt;
  const std::optional<render::UiTexture> t = store->find(name);
  if (!t) return std::nullopt;
  return reinterpret_cast<ImTextureID>(t->id);
}

// The 25 blocks nearest to the colour wired into a NearestBlockColor node (grey when it is not
// known without evaluating), each with its icon, loaded once per block and kept by id.
void prepare_nearest_blocks(BodyDeps& d, uint32_t node, BodyValues& v) {
  const core::NodeGraph& g = d.ctx.node_graph;
  const core::Node* n = g.node(node);
  if (!n || n->kind.kind() != K::NearestBlockColor) return;
  std::array<uint8_t, 3> color{128, 128, 128};
  for (const core::Connection& c : g.connections) {
    if (c.to != node || c.to_port != 0) continue;
    if (auto known = static_output_color(g, d.ui.posterize_colors, c.from, c.from_port)) color = *known;
    break;
  }
  if (!d.sources.nearest_blocks) return;
  const core::BlockColorsSlot table = d.ctx.script_block_colors();
  for (std::string& id : d.sources.nearest_blocks(table ? *table : std::vector<core::BlockColor>{}, color, 25)) {
    auto icon = d.ui.block_icons.find(id);
    if (icon == d.ui.block_icons.end()) {
      icon = d.ui.block_icons.emplace(id, d.sources.load_block_icon ? d.sources.load_block_icon(id) : std::nullopt).first;
    }
    std::optional<ImTextureID> tex = icon->second ? texture_named(d.textures, *icon->second) : std::nullopt;
    v.nearest_blocks.emplace_back(std::move(id), tex);
  }
}

bool is_script(const core::NodeGraph& g, uint32_t node) {
  const core::Node* n = g.node(node);
  return n && n->kind.kind() == K::Script;
}

}  // namespace

bool edit_node_body(BodyDeps& d, ImVec2 body_min, ImVec2 body_max, uint32_t node, float s, const LayerLists& lists) {
  // A Script node's ports follow its script before anything reads them.
  if (d.sources.scripts && is_script(d.ctx.node_graph, node) &&
      sync_script_node(d.ctx.node_graph, *d.sources.scripts, node)) {
    d.ctx.node_inputs_changed = true;
  }
  BodyValues v = prepare_body_values(d.ctx, d.ui, node);
  if (d.sources.script_state && is_script(d.ctx.node_graph, node)) v.script = d.sources.script_state(node);
  prepare_nearest_blocks(d, node, v);
  if (const auto it = d.ui.posterize_textures.find(node); it != d.ui.posterize_textures.end()) {
    v.posterize_picture = texture_named(d.textures, it->second);
  }
  prepare_file_values(d, node, v);
  return run_node_body(d, body_min, body_max, node, s, lists, v);
}

bool run_node_body(BodyDeps& d, ImVec2 body_min, ImVec2 body_max, uint32_t node, float s, const LayerLists& lists,
                   const BodyValues& v) {
  core::NodeGraph& g = d.ctx.node_graph;
  BodyRequests req;
  const float width = std::max(body_max.x - body_min.x, 1.0f);
  const theme::Style base = theme::style_for(theme::variant_of(ImGui::GetStyle()));
  const float px = widgets::px_per_point();
  // Canvas sizes are in drawing units, which the canvas layer maps to the screen: the theme's
  // sizes in points, not in pixels.
  const BodyStyle st = body_style(base.imgui.ItemSpacing, base.imgui.FramePadding, base.interact_size,
                                  ImGui::GetFontSize() / px, s, width);
  ImFont* font = d.fonts ? d.fonts->sized(theme::FontFamily::Proportional, st.font_size * d.font_density) : nullptr;
  BodyArea area{.layer = d.layer,
                .s = s,
                .combo_width = st.combo_width,
                .popup_height = st.popup_height,
                .interact_height = st.interact_size.y,
                .textures = d.textures};
  {
    // The region: the canvas window's clip narrowed to the body, so that rows neither draw nor
    // react outside it.
    ImGui::PushClipRect(body_min, body_max, true);
    ImGui::PushID("node_body");
    ImGui::PushID(static_cast<int>(node));
    ScaledStyle scaled(st, font);
    ImGui::SetCursorScreenPos(body_min);
    ImGui::BeginGroup();
    ImGui::PushItemWidth(st.slider_width);
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const float saved_work_max = w->WorkRect.Max.x;
    const float saved_content_max = w->ContentRegionRect.Max.x;
    w->WorkRect.Max.x = body_max.x;
    w->ContentRegionRect.Max.x = body_max.x;
    auto it = std::find_if(g.nodes.begin(), g.nodes.end(), [&](const core::Node& n) { return n.id == node; });
    if (it != g.nodes.end()) {
      RowContext rc{area, d.ctx.locale, lists, v, req, node,
                    d.ctx.services ? d.ctx.services->unix_nanos() : std::nullopt};
      draw_body_rows(rc, it->kind);
    }
    w->WorkRect.Max.x = saved_work_max;
    w->ContentRegionRect.Max.x = saved_content_max;
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopClipRect();
  }
  if (req.ports_changed) g.prune_invalid_outputs();
  if (req.noise_old != 255 && req.noise_old != req.noise_new) {
    g.remap_noise_field_inputs(node, static_cast<core::NoiseType>(req.noise_old),
                               static_cast<core::NoiseType>(req.noise_new));
  }
  if (d.sources.script_requests && is_script(d.ctx.node_graph, node)) d.sources.script_requests(node, req.script);
  if (carry_out_file_requests(d, node, req)) return true;
  return req.changed;
}

}  // namespace quarrend::app::nodes_panel
