#include "app/panels/layers_panel/edit_target.hpp"

namespace quarrend::app {

namespace {

// The editor field of a stacked kind; none for annotations (no definitions).
std::optional<LayerEditTarget>* stack_editor(LayerEditors& e, core::LayerKind kind) {
  switch (kind) {
    case core::LayerKind::GroundCover: return &e.cover_editor;
    case core::LayerKind::Object: return &e.object_editor;
    case core::LayerKind::Resource: return &e.resource_editor;
    case core::LayerKind::Feature: return &e.feature_editor;
    case core::LayerKind::Combined: return &e.combined_editor;
    case core::LayerKind::Annotation: return nullptr;
  }
  return nullptr;
}

// Moves a project target of the removed position's list; false when it named the removed one.
bool follow(LayerEditTarget& target, uint64_t removed_position) {
  auto* project = std::get_if<edit_target::Project>(&target);
  if (!project) return true;
  if (project->index == removed_position) return false;
  if (project->index > removed_position) --project->index;
  return true;
}

void follow_field(std::optional<LayerEditTarget>& field, uint64_t removed_position) {
  if (field && !follow(*field, removed_position)) field.reset();
}

}  // namespace

void open_layer_editor(LayerEditors& editors, const ActiveLayer& layer) {
  if (const auto* m = std::get_if<active::Material>(&layer)) {
    editors.material_editor = edit_target::Project{m->index};
  } else if (const auto* b = std::get_if<active::Biome>(&layer)) {
    editors.biome_editor = edit_target::Project{b->index};
  } else if (const auto* s = std::get_if<active::Stack>(&layer); s && s->id > 0) {
    std::optional<LayerEditTarget>* field = stack_editor(editors, s->kind);
    if (!field) return;
    *field = edit_target::Project{s->id - 1};
    if (s->kind == core::LayerKind::Object) {
      editors.object_selected_entry = 0;
      editors.orbit_distance = 0.0F;
    }
  }
}

void follow_layer_deletion(LayerEditors& editors, core::LayerRef removed) {
  using core::LayerCat;
  const bool plane = removed.cat == LayerCat::Material || removed.cat == LayerCat::Biome;
  if (!plane && removed.index == 0) return;
  const uint64_t position = plane ? removed.index : removed.index - 1u;
  if (removed.cat == LayerCat::Material || removed.cat == LayerCat::Cover) {
    const LayerCat cat = removed.cat;
    if (editors.smooth_cfg_request && editors.smooth_cfg_request->cat == cat &&
        !follow(editors.smooth_cfg_request->target, position)) {
      editors.smooth_cfg_request.reset();
    }
    if (editors.block_props_request && editors.block_props_request->cat == cat &&
        !follow(editors.block_props_request->target, position)) {
      editors.block_props_request.reset();
    }
  }
  if (removed.cat == LayerCat::Material) return follow_field(editors.material_editor, position);
  if (removed.cat == LayerCat::Biome) return follow_field(editors.biome_editor, position);
  const std::optional<core::LayerKind> kind = core::stack_kind(removed.cat);
  if (!kind) return;
  if (std::optional<LayerEditTarget>* field = stack_editor(editors, *kind)) follow_field(*field, position);
  if (*kind == core::LayerKind::Object) follow_field(editors.schematic_import, position);
}

}  // namespace quarrend::app
