#include "app/panels/layers_editors/small_dialogs.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "app/kit/block_widgets/blocks_editor.hpp"
#include "app/kit/block_widgets/id_edit.hpp"
#include "app/panels/layers_editors/editor_common.hpp"
#include "app/kit/theme/fonts.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::layers_editors {

using namespace detail;

namespace {

constexpr ImGuiWindowFlags kSmallWindow =
    ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse;

// The material or ground cover fields the smoothing and property dialogs change.
struct SmoothFields {
  std::string* prop = nullptr;
  uint8_t* steps = nullptr;
  std::vector<core::BlockMix>* blocks = nullptr;
};

template <class T>
SmoothFields fields_of(T* def) {
  return def ? SmoothFields{&def->smooth_prop, &def->smooth_steps, &def->blocks} : SmoothFields{};
}

// The request's definition: Found::Missing when it names nothing of its kind.
Found resolve_smooth(LayerEditorDeps& deps, core::LayerCat cat, const LayerEditTarget& target, SmoothFields& out) {
  if (cat == core::LayerCat::Cover) {
    const Resolved<core::GroundCover> r = resolve<core::GroundCover>(deps, target);
    out = fields_of(r.def);
    return r.found;
  }
  const Resolved<core::Material> r = resolve<core::Material>(deps, target);
  out = fields_of(r.def);
  return r.found;
}

// The row count of the request's definition, readable while a job shares the project.
std::optional<size_t> row_count(LayerEditorDeps& deps, core::LayerCat cat, const LayerEditTarget& target) {
  if (const auto* p = std::get_if<edit_target::Project>(&target)) {
    if (!deps.ctx.project) return std::nullopt;
    const core::TerrainProject& project = *deps.ctx.project;
    if (cat == core::LayerCat::Cover) {
      if (p->index >= project.ground_covers.size()) return std::nullopt;
      return project.ground_covers[p->index].blocks.size();
    }
    if (p->index >= project.materials.size()) return std::nullopt;
    return project.materials[p->index].blocks.size();
  }
  const LibraryEntry entry = library_entry(deps);
  if (cat == core::LayerCat::Cover) {
    const core::GroundCover* c = library_definition<core::GroundCover>(entry);
    return c ? std::optional<size_t>(c->blocks.size()) : std::nullopt;
  }
  const core::Material* m = library_definition<core::Material>(entry);
  return m ? std::optional<size_t>(m->blocks.size()) : std::nullopt;
}

// The block id a row shows, read without writing.
std::string row_block(LayerEditorDeps& deps, core::LayerCat cat, const LayerEditTarget& target, size_t row) {
  const std::vector<core::BlockMix>* blocks = nullptr;
  if (const auto* p = std::get_if<edit_target::Project>(&target)) {
    const core::TerrainProject& project = *deps.ctx.project;
    blocks = cat == core::LayerCat::Cover ? &project.ground_covers[p->index].blocks : &project.materials[p->index].blocks;
  } else if (cat == core::LayerCat::Cover) {
    blocks = &library_definition<core::GroundCover>(library_entry(deps))->blocks;
  } else {
    blocks = &library_definition<core::Material>(library_entry(deps))->blocks;
  }
  return (*blocks)[row].block;
}

void label_cell(const std::string& text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.c_str());
  ImGui::SameLine();
}

}  // namespace

uint32_t biome_id_salt(const LayerEditTarget& target) {
  if (const auto* p = std::get_if<edit_target::Project>(&target)) return static_cast<uint32_t>(1000 + p->index);
  return 999;
}

void draw_biome_editor_dialog(LayerEditorDeps& deps) {
  std::optional<LayerEditTarget>& field = deps.editors.biome_editor;
  if (!field) return;
  const LayerEditTarget target = *field;
  if (!target_exists<core::BiomeDef>(deps, target)) {
    field.reset();
    return;
  }
  const core::localization::Locale& l = deps.ctx.locale;
  const std::string title = l.get("layer_editor.edit_biome").str();
  const BlockCatalogue blocks = deps.catalogue ? deps.catalogue() : BlockCatalogue{};
  const block_widgets::IdCatalogue catalogue{blocks.ids, {}, nullptr};
  place_next_window(150.0f, 100.0f);
  bool open = true;
  bool changed = false;
  if (ImGui::Begin(title.c_str(), &open, kSmallWindow)) {
    if (core::BiomeDef* biome = resolve<core::BiomeDef>(deps, target).def) {
      changed |= name_row(l.get("layer_editor.name"), biome->name);
      changed |= color_row(l.get("layer_editor.color"), biome->color);
      ImGui::Separator();
      label_cell(l.get("layer_editor.minecraft_id").str());
      changed |= block_widgets::namespaced_id_edit(biome->id, catalogue, block_widgets::SuggestFrom::None,
                                                   biome_id_salt(target));
    }
  }
  ImGui::End();
  if (changed) mark_changed(deps, target);
  if (!open) {
    field.reset();
    if (deps.flush_library_layer) deps.flush_library_layer();
  }
}

void draw_smooth_cfg_dialog(LayerEditorDeps& deps) {
  std::optional<SmoothConfigRequest>& field = deps.editors.smooth_cfg_request;
  if (!field) return;
  const SmoothConfigRequest request = *field;
  SmoothFields f;
  const Found found = resolve_smooth(deps, request.cat, request.target, f);
  if (found == Found::Missing) {
    field.reset();
    return;
  }
  const core::localization::Locale& l = deps.ctx.locale;
  const std::string title = l.get("smooth_cfg.title").str() + "###smooth_cfg_dialog";
  place_next_window(180.0f, 90.0f);
  bool open = true;
  bool changed = false;
  if (ImGui::Begin(title.c_str(), &open, kSmallWindow) && found == Found::Yes) {
    label_cell(l.get("smooth_cfg.property").str());
    ImGui::SetNextItemWidth(140.0f);
    changed |= widgets::named_item(ImGui::InputTextWithHint("##smooth_prop", "layers", f.prop), "smooth_prop");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", l.get("smooth_cfg.property_hint").str().c_str());
    label_cell(l.get("smooth_cfg.steps").str());
    ImGui::SetNextItemWidth(80.0f);
    int steps = *f.steps;
    if (widgets::named_item(ImGui::DragInt("##smooth_steps", &steps, 1.0f, 1, 16, "%d", ImGuiSliderFlags_AlwaysClamp),
                            "smooth_steps")) {
      *f.steps = static_cast<uint8_t>(std::clamp(steps, 1, 16));
      changed = true;
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", l.get("smooth_cfg.steps_hint").str().c_str());
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    const std::string reset = l.get("smooth_cfg.reset").str();
    if (widgets::named_item(ImGui::SmallButton(reset.c_str()), "smooth_reset")) {
      *f.prop = "layers";
      *f.steps = 8;
      changed = true;
    }
  }
  ImGui::End();
  if (changed) {
    mark_changed(deps, request.target);
    if (std::holds_alternative<edit_target::Project>(request.target)) redraw_whole_map(deps);
  }
  if (!open) field.reset();
}

void draw_block_props_dialog(LayerEditorDeps& deps) {
  std::optional<BlockPropsRequest>& field = deps.editors.block_props_request;
  if (!field) return;
  const BlockPropsRequest request = *field;
  const std::optional<size_t> rows = row_count(deps, request.cat, request.target);
  if (!rows || request.row >= *rows) {
    field.reset();
    return;
  }
  SmoothFields f;
  const Found found = resolve_smooth(deps, request.cat, request.target, f);
  const std::string block = row_block(deps, request.cat, request.target, request.row);
  const core::localization::Locale& l = deps.ctx.locale;
  const std::string title = l.get("block_props.title").str() + "###block_props_dialog";
  const block_widgets::BlockPropsTexts texts = block_widgets::block_props_texts(l);
  place_next_window(220.0f, 120.0f);
  bool open = true;
  bool changed = false;
  if (ImGui::Begin(title.c_str(), &open, kSmallWindow)) {
    ImGui::PushFont(theme::font_of(theme::TextStyleId::Monospace));
    ImGui::TextUnformatted(block.c_str());
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (found == Found::Yes) {
      // A height-driven value follows the terrain's fractional height, which only covers place.
      const bool allow_height = request.cat == core::LayerCat::Cover;
      changed = block_widgets::block_properties_editor((*f.blocks)[request.row].properties, texts, allow_height,
                                                       deps.textures);
    }
  }
  ImGui::End();
  if (changed) mark_changed(deps, request.target);
  if (!open) field.reset();
}

}  // namespace quarrend::app::layers_editors
