#include "app/panels/layers_editors/editor_common.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "app/kit/widgets/color_hex.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::layers_editors {

namespace detail {

EditorTexts::EditorTexts(const core::localization::Locale& l)
    : edit_material(l.get("layer_editor.edit_material").str()),
      edit_cover(l.get("layer_editor.edit_cover").str()),
      edit_resource(l.get("layer_editor.edit_resource").str()),
      edit_feature(l.get("layer_editor.edit_feature").str()),
      edit_combined(l.get("layer_editor.edit_combined").str()),
      not_found(l.get("layer_editor.not_found").str()),
      name(l.get("layer_editor.name").str()),
      color(l.get("layer_editor.color").str()),
      smooth(l.get("layer_editor.smooth").str()),
      material_smooth_tooltip(l.get("layer_editor.material_smooth_tooltip").str()),
      smooth_tooltip(l.get("layer_editor.smooth_tooltip").str()),
      smooth_cfg_tooltip(l.get("layer_editor.smooth_cfg_tooltip").str()),
      blocks_weighted(l.get("layer_editor.blocks_weighted").str()),
      add_block(l.get("layer_editor.add_block").str()),
      smooth_block(l.get("layer_editor.smooth_block").str()),
      props_tooltip(l.get("block_props.button_tooltip").str()),
      palette(l.get("palette_browser.button").str()),
      distribution(l.get("preview.title").str()),
      offset(l.get("layer_editor.offset").str()),
      thickness(l.get("layer_editor.thickness").str()),
      placement(l.get("layer_editor.placement").str()),
      tall(l.get("layer_editor.tall").str()),
      tall_tooltip(l.get("layer_editor.tall_tooltip").str()),
      hide_above_terrain(l.get("resource_block.hide_above_terrain").str()),
      show_biome_specific(l.get("resource_block.show_biome_specific").str()),
      disposition(block_widgets::disposition_texts(l)),
      resource(block_widgets::resource_texts(l)),
      feature(block_widgets::feature_texts(l)),
      combined(block_widgets::combined_texts(l)) {}

void mark_changed(LayerEditorDeps& deps, const LayerEditTarget& target) {
  if (std::holds_alternative<edit_target::Project>(target)) {
    deps.ctx.dirty = true;
    return;
  }
  const LibraryEntry entry = library_entry(deps);
  if (entry.layer && entry.changed) *entry.changed = true;
}

void redraw_whole_map(LayerEditorDeps& deps) {
  if (!deps.renderer || !deps.ctx.project) return;
  const uint64_t w = deps.ctx.project->width;
  const uint64_t d = deps.ctx.project->depth;
  deps.renderer->mark_dirty_rect(0, 0, w > 0 ? w - 1 : 0, d > 0 ? d - 1 : 0);
}

bool name_row(std::string_view label, std::string& name) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x, 80.0f));
  return widgets::named_item(ImGui::InputText("##layer_name", &name), "layer_name");
}

bool color_row(std::string_view label, core::Rgb& color) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.data(), label.data() + label.size());
  ImGui::SameLine();
  ImGui::PushID("layer_color");
  const bool changed = widgets::color_edit_with_hex(color);
  ImGui::PopID();
  return changed;
}

void place_next_window(float half_w, float half_h) {
  const ImVec2 centre = ImGui::GetMainViewport()->GetWorkCenter();
  ImGui::SetNextWindowPos(ImVec2(centre.x - half_w, centre.y - half_h), ImGuiCond_FirstUseEver);
}

}  // namespace detail

}  // namespace quarrend::app::layers_editors
