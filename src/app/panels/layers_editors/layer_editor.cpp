#include "app/panels/layers_editors/layer_editor.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cfloat>

#include "app/kit/block_widgets/block_keys.hpp"
#include "app/kit/block_widgets/blocks_editor.hpp"
#include "app/panels/layers_editors/block_names.hpp"
#include "app/panels/layers_editors/editor_common.hpp"
#include "app/panels/layers_editors/editor_keys.hpp"
#include "app/panels/layers_editors/other_forms.hpp"
#include "app/panels/layers_editors/preview_split.hpp"
#include "app/kit/widgets/color_hex.hpp"
#include "app/kit/widgets/icon_buttons.hpp"
#include "app/kit/widgets/kit_icons.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/preview/scene_builders.hpp"

namespace quarrend::app::layers_editors {


using namespace detail;

namespace {

constexpr float kPaneMin = 200.0f;

// The smoothing checkbox, "Smooth (<property>)", and its settings button.
void smoothing_row(const EditorTexts& texts, bool& smooth, const std::string& prop, std::string_view tooltip,
                   render::UiTextureStore* textures, WindowAsks& asks) {
  std::string_view trimmed = prop;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
  const std::string label = texts.smooth + " (" + std::string(trimmed) + ")##smooth";
  if (widgets::named_item(ImGui::Checkbox(label.c_str(), &smooth), "smooth")) asks.changed = true;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(tooltip).c_str());
  ImGui::SameLine();
  const widgets::Response cfg =
      widgets::named(widgets::icon_button(widgets::kit_icon(textures, widgets::KitIcon::Settings), "##smooth_cfg"),
                     "smooth_cfg");
  if (cfg.hovered) ImGui::SetTooltip("%s", texts.smooth_cfg_tooltip.c_str());
  if (cfg.clicked) asks.smooth_cfg = true;
}

block_widgets::BlockListSetup block_list_setup(const EditorFrame& frame, LayerEditorDeps& deps, bool several) {
  block_widgets::BlockListSetup setup;
  setup.catalogue = &frame.catalogue;
  setup.title = frame.texts.blocks_weighted;
  setup.add_label = frame.texts.add_block;
  setup.props_tooltip = frame.texts.props_tooltip;
  setup.palette_label = frame.texts.palette;
  setup.show_weights = several;
  setup.textures = deps.textures;
  return setup;
}

// The name and colour a single-block layer takes after its block changed to `id`; none when the
// block has no display name.
struct BlockLook {
  std::string name;
  std::optional<core::Rgb> color;
};
std::optional<BlockLook> block_look(LayerEditorDeps& deps, std::string_view id) {
  BlockLook look{block_friendly_name(id), std::nullopt};
  if (look.name.empty()) return std::nullopt;
  if (deps.block_lab) {
    if (std::optional<core::color::Lab> lab = deps.block_lab(id)) look.color = core::color::lab_to_srgb(*lab);
  }
  return look;
}

// Renames and recolours a layer whose only block was `before` and whose first block now differs.
template <class T>
void follow_single_block(LayerEditorDeps& deps, T& layer, const std::optional<std::string>& before, WindowAsks& asks) {
  if (!before || layer.blocks.empty() || layer.blocks.front().block == *before) return;
  const std::optional<BlockLook> look = block_look(deps, layer.blocks.front().block);
  if (!look) return;
  layer.name = look->name;
  if (look->color) layer.color = *look->color;
  asks.changed = true;
}

void distribution_section(const EditorTexts& texts, core::Disposition& distribution, WindowAsks& asks) {
  ImGui::Separator();
  ImGui::TextUnformatted(texts.distribution.c_str());
  core::Disposition copy = distribution;
  if (block_widgets::disposition_combo(copy, texts.disposition)) {
    distribution = copy;
    asks.changed = true;
  }
}

std::optional<PreviewRequest> material_form(LayerEditorDeps& deps, EditorFrame& frame, const LayerEditTarget& target,
                                            WindowAsks& asks) {
  const EditorTexts& texts = frame.texts;
  core::Material* found = form_layer<core::Material>(deps, target, texts);
  if (!found) return std::nullopt;
  core::Material& m = *found;
  form_head(texts, m, asks);
  m.smooth_blocks.resize(m.blocks.size());
  const bool smooth_before = m.smooth;
  smoothing_row(texts, m.smooth, m.smooth_prop, texts.material_smooth_tooltip, deps.textures, asks);
  if (!smooth_before && m.smooth) {
    for (size_t i = 0; i < m.blocks.size(); ++i) {
      if (m.smooth_blocks[i].empty()) {
        m.smooth_blocks[i] = block_widgets::pick_cover_block(m.blocks[i].block, frame.blocks.ids);
      }
    }
  }
  const bool several = m.blocks.size() >= 2;
  const std::optional<std::string> single =
      m.blocks.size() == 1 ? std::optional<std::string>(m.blocks.front().block) : std::nullopt;
  block_widgets::BlockListSetup setup = block_list_setup(frame, deps, several);
  setup.smooth_tooltip = texts.smooth_block;
  setup.default_id = "minecraft:stone";
  setup.suggest = block_widgets::SuggestFrom::AltIds;
  if (block_widgets::blocks_editor_impl(m.blocks, m.smooth ? &m.smooth_blocks : nullptr, setup, asks.props_row,
                                        &asks.palette)) {
    asks.changed = true;
  }
  if (!several) follow_single_block(deps, m, single, asks);
  if (several) distribution_section(texts, m.distribution, asks);
  return PreviewRequest{material_identity(target), material_editor_key(m, key_index(target)),
                        [copy = m] { return core::preview::material_scene(copy); }};
}

bool int16_drag(const char* id, std::string_view label, int16_t& value, int min, int max) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(70.0f);
  int v = value;
  const bool changed =
      widgets::named_item(ImGui::DragInt(id, &v, 1.0f, min, max, "%d", ImGuiSliderFlags_AlwaysClamp), id + 2);
  if (changed) value = static_cast<int16_t>(std::clamp(v, min, max));
  return changed;
}

std::optional<PreviewRequest> cover_form(LayerEditorDeps& deps, EditorFrame& frame, const LayerEditTarget& target,
                                         WindowAsks& asks) {
  const EditorTexts& texts = frame.texts;
  core::GroundCover* found = form_layer<core::GroundCover>(deps, target, texts);
  if (!found) return std::nullopt;
  core::GroundCover& c = *found;
  form_head(texts, c, asks);
  if (int16_drag("##offset", texts.offset, c.offset, -255, 255)) asks.changed = true;
  ImGui::SameLine();
  if (int16_drag("##thickness", texts.thickness, c.thickness, 1, 255)) asks.changed = true;

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(texts.placement.c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90.0f);
  float percent = c.placement * 100.0f;
  if (widgets::named_item(ImGui::DragFloat("##placement", &percent, 0.1f, 0.0f, 100.0f, "%.2f%%"), "placement")) {
    c.placement = std::clamp(percent / 100.0f, 0.0f, 1.0f);
    asks.changed = true;
  }
  smoothing_row(texts, c.smooth, c.smooth_prop, texts.smooth_tooltip, deps.textures, asks);
  if (c.thickness == 2) {
    if (widgets::named_item(ImGui::Checkbox((texts.tall + "##tall").c_str(), &c.tall), "tall")) asks.changed = true;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", texts.tall_tooltip.c_str());
  }
  const bool several = c.blocks.size() >= 2;
  const std::optional<std::string> single =
      c.blocks.size() == 1 ? std::optional<std::string>(c.blocks.front().block) : std::nullopt;
  block_widgets::BlockListSetup setup = block_list_setup(frame, deps, several);
  setup.default_id = "minecraft:poppy";
  setup.suggest = block_widgets::SuggestFrom::Ids;
  if (block_widgets::blocks_editor_impl(c.blocks, nullptr, setup, asks.props_row, &asks.palette)) asks.changed = true;
  if (!several) follow_single_block(deps, c, single, asks);
  if (several) distribution_section(texts, c.distribution, asks);
  return PreviewRequest{stack_identity(core::LayerKind::GroundCover, target), cover_editor_key(c, key_index(target)),
                        [blocks = c.blocks, distribution = c.distribution, offset = c.offset, thickness = c.thickness,
                         placement = std::clamp(c.placement, 0.0f, 1.0f)] {
                          return core::preview::cover_scene(blocks, distribution, offset, thickness, placement);
                        }};
}

// One editor window: its frame, the form in the left pane and, unless `kind` is none, the
// preview split with the pane. `pane_head` draws above the 3D view (the resource toggles).
template <class Form>
bool editor_window(LayerEditorDeps& deps, const std::string& title, const char* id, std::optional<PreviewKind> kind,
                   Form&& form, const std::function<void()>& pane_head = {}) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  place_next_window(450.0f, 225.0f);
  ImGui::SetNextWindowSize(ImVec2(900.0f, 450.0f), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f),
                                      ImVec2(FLT_MAX, std::max(viewport->WorkSize.y - 80.0f, 200.0f)));
  bool open = true;
  const std::string full = title + "###" + id;
  if (ImGui::Begin(full.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    float& split = deps.windows.layer_editor_split;
    const float left = preview_split_left(split, avail.x, kPaneMin, kPaneMin);
    std::optional<PreviewRequest> request;
    ImGui::BeginChild("##editor_form", ImVec2(left, avail.y));
    request = form();
    ImGui::EndChild();
    if (kind) {
      float share = split;
      draw_preview_split(
          share,
          [&](float, float) {
            if (pane_head) pane_head();
            if (request && deps.draw_preview) deps.draw_preview(*kind, *request);
          },
          avail.x, avail.y, left);
      split = share;
    }
  }
  ImGui::End();
  return open;
}

void apply_asks(LayerEditorDeps& deps, core::LayerCat cat, const LayerEditTarget& target, const WindowAsks& asks) {
  if (asks.smooth_cfg) deps.editors.smooth_cfg_request = SmoothConfigRequest{cat, target};
  if (asks.props_row) deps.editors.block_props_request = BlockPropsRequest{cat, target, *asks.props_row};
  if (asks.palette && deps.open_palette_browser) deps.open_palette_browser(cat, target);
}

void close_editor(LayerEditorDeps& deps, std::optional<LayerEditTarget>& field) {
  field.reset();
  if (deps.flush_library_layer) deps.flush_library_layer();
}

// Whether the material a target names raises the terrain by its smoothing (false when missing).
bool raises_terrain(LayerEditorDeps& deps, const LayerEditTarget& target) {
  if (const auto* p = std::get_if<edit_target::Project>(&target)) {
    if (!deps.ctx.project) return false;
    const std::vector<core::Material>& list = deps.ctx.project->materials;
    return p->index < list.size() && list[p->index].smooth_raises_terrain();
  }
  const core::Material* m = library_definition<core::Material>(library_entry(deps));
  return m && m->smooth_raises_terrain();
}

void material_window(LayerEditorDeps& deps, EditorFrame& frame) {
  const LayerEditTarget target = *deps.editors.material_editor;
  const bool before = raises_terrain(deps, target);
  WindowAsks asks;
  const bool open = editor_window(deps, frame.texts.edit_material, "layer_editor_material", PreviewKind::Material,
                                  [&] { return material_form(deps, frame, target, asks); });
  if (asks.changed) {
    mark_changed(deps, target);
    if (std::holds_alternative<edit_target::Project>(target) && before != raises_terrain(deps, target)) {
      redraw_whole_map(deps);
    }
  }
  apply_asks(deps, core::LayerCat::Material, target, asks);
  if (!open) close_editor(deps, deps.editors.material_editor);
}

void cover_window(LayerEditorDeps& deps, EditorFrame& frame) {
  const LayerEditTarget target = *deps.editors.cover_editor;
  WindowAsks asks;
  const bool open = editor_window(deps, frame.texts.edit_cover, "layer_editor_cover", PreviewKind::Cover,
                                  [&] { return cover_form(deps, frame, target, asks); });
  if (asks.changed) mark_changed(deps, target);
  apply_asks(deps, core::LayerCat::Cover, target, asks);
  if (!open) close_editor(deps, deps.editors.cover_editor);
}

void resource_window(LayerEditorDeps& deps, EditorFrame& frame) {
  const LayerEditTarget target = *deps.editors.resource_editor;
  WindowAsks asks;
  // The toggles change only the preview: copied in, written back, never a change of the layer.
  bool hide_above = deps.windows.resource_preview_hide_above;
  bool biome_specific = deps.windows.resource_preview_biome_specific;
  const auto toggles = [&] {
    widgets::named_item(ImGui::Checkbox((frame.texts.hide_above_terrain + "##hide_above").c_str(), &hide_above),
                        "hide_above");
    // The second toggle goes to a line of its own where the pane is too narrow for both (the
    // longer languages).
    const ImGuiStyle& style = ImGui::GetStyle();
    const float second = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x +
                         ImGui::CalcTextSize(frame.texts.show_biome_specific.c_str()).x;
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < second) ImGui::NewLine();
    widgets::named_item(
        ImGui::Checkbox((frame.texts.show_biome_specific + "##biome_specific").c_str(), &biome_specific),
        "biome_specific");
  };
  const bool open = editor_window(
      deps, frame.texts.edit_resource, "layer_editor_resource", PreviewKind::Resource,
      [&] { return resource_form(deps, frame, target, asks); }, toggles);
  deps.windows.resource_preview_hide_above = hide_above;
  deps.windows.resource_preview_biome_specific = biome_specific;
  if (asks.changed) mark_changed(deps, target);
  if (!open) close_editor(deps, deps.editors.resource_editor);
}

void feature_window(LayerEditorDeps& deps, EditorFrame& frame) {
  const LayerEditTarget target = *deps.editors.feature_editor;
  WindowAsks asks;
  const bool open = editor_window(deps, frame.texts.edit_feature, "layer_editor_feature", PreviewKind::Feature,
                                  [&] { return feature_form(deps, frame, target, asks); });
  if (asks.changed) mark_changed(deps, target);
  if (!open) close_editor(deps, deps.editors.feature_editor);
}

void combined_window(LayerEditorDeps& deps, EditorFrame& frame) {
  const LayerEditTarget target = *deps.editors.combined_editor;
  WindowAsks asks;
  const bool open = editor_window(deps, frame.texts.edit_combined, "layer_editor_combined", std::nullopt, [&] {
    combined_form(deps, frame, target, asks);
    return std::optional<PreviewRequest>();
  });
  if (asks.changed) mark_changed(deps, target);
  if (!open) close_editor(deps, deps.editors.combined_editor);
}

}  // namespace

void draw_layer_editor_dialog(LayerEditorDeps& deps) {
  const LayerEditors& e = deps.editors;
  if (!e.material_editor && !e.cover_editor && !e.resource_editor && !e.feature_editor && !e.combined_editor) return;
  if (deps.thumbs) deps.thumbs->invalidate_if_stale();
  EditorFrame frame{EditorTexts(deps.ctx.locale), deps.catalogue ? deps.catalogue() : BlockCatalogue{}, {}, {}};
  if (deps.thumbs) frame.thumbs = deps.thumbs->view();
  frame.catalogue.ids = frame.blocks.ids;
  frame.catalogue.alt_ids = frame.blocks.colored_ids;
  if (deps.thumbs) frame.catalogue.thumbs = &frame.thumbs;
  if (deps.editors.material_editor) material_window(deps, frame);
  if (deps.editors.cover_editor) cover_window(deps, frame);
  if (deps.editors.resource_editor) resource_window(deps, frame);
  if (deps.editors.feature_editor) feature_window(deps, frame);
  if (deps.editors.combined_editor) combined_window(deps, frame);
}

core::Material* edited_material_mut(LayerEditorDeps& deps, const LayerEditTarget& target) {
  return resolve<core::Material>(deps, target).def;
}

core::GroundCover* edited_cover_mut(LayerEditorDeps& deps, const LayerEditTarget& target) {
  return resolve<core::GroundCover>(deps, target).def;
}

BlockCatalogue block_catalogue(render::BlockProvider& provider) {
  BlockCatalogue out{provider.all_ids(), {}};
  const render::block_textures::BlockColors& colors = provider.block_colors();
  out.colored_ids.reserve(colors.size());
  for (const auto& [id, lab] : colors) out.colored_ids.push_back(id);
  return out;
}

std::optional<core::color::Lab> block_lab(render::BlockProvider& provider, std::string_view id) {
  const render::BlockTextureEntry* entry = provider.entry(id);
  if (entry == nullptr || !entry->color) return std::nullopt;
  const auto& [l, a, b] = *entry->color;
  return core::color::Lab{l, a, b};
}

}  // namespace quarrend::app::layers_editors
