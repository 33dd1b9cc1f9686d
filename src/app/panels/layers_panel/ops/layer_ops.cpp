#include "app/panels/layers_panel/ops/layer_ops.hpp"

#include <algorithm>
#include <string>

#include "app/kit/document/document.hpp"
#include "app/panels/layers_panel/layer_selection.hpp"
#include "app/map_tools/tools/tool_and_layer.hpp"
#include "core/layers/annotations.hpp"
#include "core/project/layer_management.hpp"
#include "core/project/layer_references.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::app::layers {

namespace {

using core::LayerKind;

// The project for a structural change, or none with "busy" on the status line.
core::TerrainProject* exclusive(AppContext& ctx) {
  core::TerrainProject* p = ctx.project_mut();
  if (!p) ctx.set_status(ctx.locale.get("status.project_busy").str());
  return p;
}

// Calls `f` with the definition list and the display-order list of a stacked kind with
// definitions (none for annotations).
template <class F>
bool with_stack_lists(core::ProjectDefinitions& p, LayerKind kind, F&& f) {
  switch (kind) {
    case LayerKind::GroundCover: f(p.ground_covers, p.cover_order); return true;
    case LayerKind::Object: f(p.object_layers, p.object_order); return true;
    case LayerKind::Resource: f(p.resource_layers, p.resource_order); return true;
    case LayerKind::Feature: f(p.feature_layers, p.feature_order); return true;
    case LayerKind::Combined: f(p.combined_layers, p.combined_order); return true;
    case LayerKind::Annotation: return false;
  }
  return false;
}

// The whole map changed: the renderer redraws it and every save region is written again.
void mark_whole_map(LayerOpsDeps& d, const core::TerrainProject& p) {
  const uint64_t x1 = p.width == 0 ? 0 : p.width - 1, z1 = p.depth == 0 ? 0 : p.depth - 1;
  if (d.renderer) d.renderer->mark_dirty_rect(0, 0, x1, z1);
  document::mark_regions_dirty(d.ctx, 0, 0, x1, z1);
}

void push_flags(render::LayerGroupState& g) {
  g.eye.push_back(true);
  g.only.push_back(false);
}

void erase_flags(render::LayerGroupState& g, uint64_t position) {
  if (position < g.eye.size()) g.eye.erase(g.eye.begin() + static_cast<ptrdiff_t>(position));
  if (position < g.only.size()) g.only.erase(g.only.begin() + static_cast<ptrdiff_t>(position));
}

void drop_from_order(std::vector<uint64_t>& order, uint64_t position) {
  std::erase(order, position);
  for (uint64_t& v : order) {
    if (v > position) --v;
  }
}

// The steps every addition ends with: flags, active layer, editor, tool, unsaved mark.
void finish_add(LayerOpsDeps& d, render::LayerGroupState& flags, ActiveLayer added, bool picks_paint) {
  push_flags(flags);
  d.tools.active_layer = added;
  open_layer_editor(d.editors, added);
  if (picks_paint && !is_painting_tool(d.tools.tool)) d.tools.tool = Tool::Paint;
  d.ctx.dirty = true;
}

template <class T>
bool has_room(AppContext& ctx, const std::vector<T>& list, size_t limit) {
  if (list.size() < limit) return true;
  ctx.set_status(ctx.locale.get("status.layer_limit").str());
  return false;
}

std::string numbered(std::string_view prefix, size_t count) { return std::string(prefix) + std::to_string(count + 1); }

core::GroundCover default_cover(size_t count) {
  core::GroundCover c;
  c.name = numbered("Cover ", count);
  c.color = {120, 160, 90};
  c.blocks = {core::BlockMix{"minecraft:moss_block", 1.0F, {}}};
  return c;
}

core::ObjectLayer default_object_layer(size_t count) {
  core::ObjectLayer o;
  o.name = numbered("Schematics ", count);
  o.color = {90, 140, 200};
  o.density = 0.5F;
  return o;
}

// The reference the renumbering of names and requests uses for a deleted layer.
core::LayerRef removed_ref(const ActiveLayer& layer) {
  if (const auto* m = std::get_if<active::Material>(&layer)) return core::LayerRef::Material(static_cast<uint8_t>(m->index));
  if (const auto* b = std::get_if<active::Biome>(&layer)) return core::LayerRef::Biome(static_cast<uint8_t>(b->index));
  const auto& s = std::get<active::Stack>(layer);
  return {core::layer_cat(s.kind), static_cast<uint8_t>(s.id)};
}

// Whether `layer` names a deletable layer of the project.
bool deletable(const core::ProjectDefinitions& p, const ActiveLayer& layer) {
  if (const auto* m = std::get_if<active::Material>(&layer)) return m->index > 0 && m->index < p.materials.size();
  if (const auto* b = std::get_if<active::Biome>(&layer)) return b->index > 0 && b->index < p.biome_defs.size();
  if (const auto* s = std::get_if<active::Stack>(&layer)) {
    if (s->id == 0 || s->kind == LayerKind::Annotation) return false;
    size_t count = 0;
    with_stack_lists(const_cast<core::ProjectDefinitions&>(p), s->kind,
                     [&](auto& list, auto&) { count = list.size(); });
    return s->id <= count;
  }
  return false;
}

// Moves an active layer of the deleted layer's kind at or above it down by one (not below 0).
void follow_active(ActiveLayer& active, const ActiveLayer& deleted) {
  if (auto* m = std::get_if<active::Material>(&active)) {
    const auto* d = std::get_if<active::Material>(&deleted);
    if (d && m->index >= d->index && m->index > 0) --m->index;
  } else if (auto* b = std::get_if<active::Biome>(&active)) {
    const auto* d = std::get_if<active::Biome>(&deleted);
    if (d && b->index >= d->index && b->index > 0) --b->index;
  } else if (auto* s = std::get_if<active::Stack>(&active)) {
    const auto* d = std::get_if<active::Stack>(&deleted);
    if (d && d->kind == s->kind && s->id >= d->id && s->id > 0) --s->id;
  }
}

// The key a deletion request sorts by: the position, and the kind so that equal positions of
// different kinds stay apart.
std::pair<uint64_t, int> request_key(const ActiveLayer& l) {
  if (const auto* m = std::get_if<active::Material>(&l)) return {m->index, 0};
  if (const auto* b = std::get_if<active::Biome>(&l)) return {b->index, 1};
  if (const auto* s = std::get_if<active::Stack>(&l)) return {s->id, 2 + static_cast<int>(s->kind)};
  if (const auto* q = std::get_if<active::Liquid>(&l)) return {q->id, 10};
  return {0, 11};
}

}  // namespace

void add_material(LayerOpsDeps d) {
  core::TerrainProject* p = exclusive(d.ctx);
  if (!p || !has_room(d.ctx, p->materials, kMaxPlaneLayers)) return;
  core::Material m;
  m.name = numbered("Material ", p->materials.size());
  m.color = {160, 120, 90};
  m.blocks = {core::BlockMix{"minecraft:stone", 1.0F, {}}};
  const uint64_t position = p->materials.size();
  p->materials.push_back(std::move(m));
  p->material_order.push_back(position);
  finish_add(d, d.panel.layer_display.materials, active::Material{position}, false);
}

void add_biome(LayerOpsDeps d) {
  core::TerrainProject* p = exclusive(d.ctx);
  if (!p || !has_room(d.ctx, p->biome_defs, kMaxPlaneLayers)) return;
  const uint64_t position = p->biome_defs.size();
  p->biome_defs.push_back(core::BiomeDef{numbered("Biome ", position), "minecraft:plains", {100, 200, 100}});
  p->biome_order.push_back(position);
  finish_add(d, d.panel.layer_display.biomes, active::Biome{position}, true);
}

void add_stack_layer(LayerOpsDeps d, LayerKind kind) {
  core::TerrainProject* p = exclusive(d.ctx);
  if (!p) return;
  with_stack_lists(*p, kind, [&](auto& list, std::vector<uint64_t>& order) {
    if (!has_room(d.ctx, list, kMaxStackLayers)) return;
    using T = typename std::decay_t<decltype(list)>::value_type;
    const size_t n = list.size();
    if constexpr (std::is_same_v<T, core::GroundCover>) {
      list.push_back(default_cover(n));
    } else if constexpr (std::is_same_v<T, core::ObjectLayer>) {
      list.push_back(default_object_layer(n));
      d.ctx.layers_changed = true;
    } else if constexpr (std::is_same_v<T, core::ResourceLayer>) {
      list.push_back(core::ResourceLayer::make(numbered("Resource ", n), {180, 150, 70}, "minecraft:iron_ore"));
    } else if constexpr (std::is_same_v<T, core::FeatureLayer>) {
      list.push_back(core::FeatureLayer::make(numbered("Cave ", n), {110, 90, 150}, static_cast<uint32_t>(n)));
    } else {
      list.push_back(core::CombinedLayer{numbered("Combined ", n), {200, 120, 180}, {}});
    }
    order.push_back(n);
    finish_add(d, d.panel.layer_display.kinds[core::index_of(kind)], active::Stack{kind, n + 1}, true);
  });
}

void duplicate_layer(LayerOpsDeps d, const ActiveLayer& layer, std::string_view suffix) {
  auto copy_into = [&](auto& list, std::vector<uint64_t>& order, render::LayerGroupState& flags, uint64_t i,
                       size_t limit) {
    if (i >= list.size() || !has_room(d.ctx, list, limit)) return;
    auto copy = list[i];
    copy.name += suffix;
    order.push_back(list.size());
    list.push_back(std::move(copy));
    push_flags(flags);
    d.ctx.dirty = true;
  };
  const bool applies = std::holds_alternative<active::Material>(layer) ||
                       std::holds_alternative<active::Biome>(layer) ||
                       (std::holds_alternative<active::Stack>(layer) &&
                        std::get<active::Stack>(layer).kind != LayerKind::Annotation);
  if (!applies) return;
  core::TerrainProject* p = exclusive(d.ctx);
  if (!p) return;
  render::LayerDisplayState& display = d.panel.layer_display;
  if (const auto* m = std::get_if<active::Material>(&layer)) {
    copy_into(p->materials, p->material_order, display.materials, m->index, kMaxPlaneLayers);
  } else if (const auto* b = std::get_if<active::Biome>(&layer)) {
    copy_into(p->biome_defs, p->biome_order, display.biomes, b->index, kMaxPlaneLayers);
  } else if (const auto* s = std::get_if<active::Stack>(&layer); s && s->id > 0) {
    with_stack_lists(*p, s->kind, [&](auto& list, std::vector<uint64_t>& order) {
      copy_into(list, order, display.kinds[core::index_of(s->kind)], s->id - 1, kMaxStackLayers);
    });
    if (s->kind == LayerKind::Object) d.ctx.layers_changed = true;
  }
}

Status delete_layer(LayerOpsDeps d, const ActiveLayer& layer) {
  core::TerrainProject* p = exclusive(d.ctx);
  if (!p) return Error(ErrorKind::Other, d.ctx.locale.get("status.project_busy").str());
  if (!deletable(*p, layer)) return Error(ErrorKind::Other, "delete_layer: no such deletable layer");
  render::LayerDisplayState& display = d.panel.layer_display;
  Status cells = ok();
  uint64_t position = 0;
  if (const auto* m = std::get_if<active::Material>(&layer)) {
    position = m->index;
    cells = core::remove_material_index(*p, static_cast<uint8_t>(position));
    p->materials.erase(p->materials.begin() + static_cast<ptrdiff_t>(position));
    drop_from_order(p->material_order, position);
    erase_flags(display.materials, position);
  } else if (const auto* b = std::get_if<active::Biome>(&layer)) {
    position = b->index;
    cells = core::remove_biome_index(*p, static_cast<uint8_t>(position));
    p->biome_defs.erase(p->biome_defs.begin() + static_cast<ptrdiff_t>(position));
    drop_from_order(p->biome_order, position);
    erase_flags(display.biomes, position);
  } else {
    const auto& s = std::get<active::Stack>(layer);
    position = s.id - 1;
    core::remove_layer_def(*p, s.kind, static_cast<uint8_t>(s.id));
    with_stack_lists(*p, s.kind, [&](auto& list, std::vector<uint64_t>& order) {
      list.erase(list.begin() + static_cast<ptrdiff_t>(position));
      drop_from_order(order, position);
    });
    erase_flags(display.kinds[core::index_of(s.kind)], position);
    if (s.kind == LayerKind::Object) d.ctx.layers_changed = true;
  }
  // Everything else that names layers by position follows, so nothing silently names a neighbour.
  const core::LayerRef removed = removed_ref(layer);
  core::shift_combined_refs(p->combined_layers, removed);
  core::shift_node_refs(d.ctx.node_graph, removed);
  follow_layer_deletion(d.editors, removed);
  follow_active(d.tools.active_layer, layer);

  d.ctx.dirty = true;
  mark_whole_map(d, *p);
  d.ctx.undo.clear();
  ++d.ctx.project_revision;
  if (!cells) {
    d.ctx.set_status(cells.error().to_string());
    return cells;
  }
  d.ctx.set_status(d.ctx.locale.get("status.layer_deleted").str());
  return ok();
}

void request_delete_layers(std::optional<std::vector<ActiveLayer>>& pending, std::vector<ActiveLayer> layers) {
  std::stable_sort(layers.begin(), layers.end(),
                   [](const ActiveLayer& a, const ActiveLayer& b) { return request_key(a) > request_key(b); });
  std::vector<ActiveLayer> unique;
  for (ActiveLayer& l : layers) {
    if (std::find(unique.begin(), unique.end(), l) == unique.end()) unique.push_back(std::move(l));
  }
  pending = std::move(unique);
}

Status erase_from_map(LayerOpsDeps d, const LayerClearRequest& request) {
  if (!d.ctx.can_copy_project()) return Error(ErrorKind::Other, "erase_from_map: no memory for the undo copy");
  core::TerrainProject* p = exclusive(d.ctx);
  if (!p) return Error(ErrorKind::Other, d.ctx.locale.get("status.project_busy").str());
  Result<core::TerrainProject> before = p->clone();
  if (!before) {
    d.ctx.set_status(before.error().to_string());
    return before.error();
  }
  Status st = ok();
  auto keep_first_failure = [&](Status s) {
    if (!s && st) st = std::move(s);
  };
  if (const auto* layers = std::get_if<layer_clear::Layers>(&request)) {
    for (const ActiveLayer& l : layers->layers) {
      if (const auto* m = std::get_if<active::Material>(&l); m && m->index > 0 && m->index < 256) {
        keep_first_failure(core::clear_material_from_map(*p, static_cast<uint8_t>(m->index)));
      } else if (const auto* b = std::get_if<active::Biome>(&l); b && b->index > 0 && b->index < 256) {
        keep_first_failure(core::clear_biome_from_map(*p, static_cast<uint8_t>(b->index)));
      } else if (const auto* s = std::get_if<active::Stack>(&l); s && s->id > 0 && s->id < 256) {
        core::clear_stack_layer(*p, s->kind, static_cast<uint8_t>(s->id));
      } else if (std::holds_alternative<active::Liquid>(l)) {
        keep_first_failure(core::clear_local_water(*p));
      }
    }
  } else {
    switch (std::get<layer_clear::Category>(request).category) {
      case PanelCategory::Liquids: keep_first_failure(core::clear_local_water(*p)); break;
      case PanelCategory::Materials: keep_first_failure(core::clear_material_from_map(*p, std::nullopt)); break;
      case PanelCategory::Biomes: keep_first_failure(core::clear_biome_from_map(*p, std::nullopt)); break;
      case PanelCategory::GroundCovers: core::clear_stack_kind(*p, LayerKind::GroundCover); break;
      case PanelCategory::Objects: core::clear_stack_kind(*p, LayerKind::Object); break;
      case PanelCategory::Resources: core::clear_stack_kind(*p, LayerKind::Resource); break;
      case PanelCategory::Features: core::clear_stack_kind(*p, LayerKind::Feature); break;
      case PanelCategory::Combined: core::clear_stack_kind(*p, LayerKind::Combined); break;
      case PanelCategory::Annotations: core::clear_stack_kind(*p, LayerKind::Annotation); break;
    }
  }
  d.ctx.undo.push_diff(*before, *p);
  d.ctx.dirty = true;
  mark_whole_map(d, *p);
  ++d.ctx.project_revision;
  d.ctx.height_range = p->min_max();
  if (!st) {
    d.ctx.set_status(st.error().to_string());
    return st;
  }
  d.ctx.set_status(d.ctx.locale.get("status.layer_cleared").str());
  return ok();
}

}  // namespace quarrend::app::layers
