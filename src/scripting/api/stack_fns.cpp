// The layer stack functions of the map API: add or remove a layer in one cell's stack of one of
// the five layer kinds, and paint or clear a cell's annotation. Two shared bodies serve the five
// kinds; each call holds the project lock for its own duration.
#include <string>

#include "core/edit/paint_ops.hpp"
#include "scripting/api/fns.hpp"

namespace quarrend::scripting::api {

namespace {

size_t definitions_of(const core::TerrainProject& p, core::LayerKind kind) {
  switch (kind) {
    case core::LayerKind::GroundCover: return p.ground_covers.size();
    case core::LayerKind::Object: return p.object_layers.size();
    case core::LayerKind::Resource: return p.resource_layers.size();
    case core::LayerKind::Feature: return p.feature_layers.size();
    case core::LayerKind::Combined: return p.combined_layers.size();
    case core::LayerKind::Annotation: return 16;
  }
  return 0;
}

void add_stack(SharedProject& shared, core::LayerKind kind, INT x, INT z, INT id, INT strength) {
  ProjectLock lock(shared);
  core::TerrainProject& p = shared.project;
  auto i = cell_index(p, x, z);
  // Ids are one byte in the stacks: a list longer than 255 still names no id past 255.
  if (!i || id < 1 || id > 255 || static_cast<size_t>(id) > definitions_of(p, kind)) return;
  p.stack_grid_mut(kind).add_layer(static_cast<uint32_t>(*i), static_cast<uint8_t>(id),
                                   static_cast<uint8_t>(clamp_int(strength, 0, 255)));
}

void remove_stack(SharedProject& shared, core::LayerKind kind, INT x, INT z, INT id) {
  ProjectLock lock(shared);
  core::TerrainProject& p = shared.project;
  auto i = cell_index(p, x, z);
  if (!i || id < 1 || id > 255) return;
  p.stack_grid_mut(kind).remove_layer(static_cast<uint32_t>(*i), static_cast<uint8_t>(id));
}

}  // namespace

void register_stack_fns(rhai::Engine& engine) {
  struct Family {
    const char* name;
    core::LayerKind kind;
  };
  const Family families[] = {{"cover", core::LayerKind::GroundCover},
                             {"object", core::LayerKind::Object},
                             {"resource", core::LayerKind::Resource},
                             {"feature", core::LayerKind::Feature},
                             {"combined", core::LayerKind::Combined}};
  for (const Family& f : families) {
    const core::LayerKind kind = f.kind;
    add_fn(engine, std::string("add_") + f.name,
           [kind](const MapHandle& m, INT x, INT z, INT id, INT strength) { add_stack(*m.project, kind, x, z, id, strength); });
    add_fn(engine, std::string("add_") + f.name,
           [kind](const MapHandle& m, INT x, INT z, INT id) { add_stack(*m.project, kind, x, z, id, 255); });
    add_fn(engine, std::string("remove_") + f.name,
           [kind](const MapHandle& m, INT x, INT z, INT id) { remove_stack(*m.project, kind, x, z, id); });
  }
  add_fn(engine, "add_annotation", [](const MapHandle& m, INT x, INT z, INT id) {
    ProjectLock lock(*m.project);
    core::TerrainProject& p = m.project->project;
    if (id < 1 || id > 16 || !cell_index(p, x, z)) return;
    core::paint_ops::annotation_paint_cell(p, static_cast<uint64_t>(x), static_cast<uint64_t>(z), static_cast<uint8_t>(id), false);
  });
  add_fn(engine, "remove_annotation", [](const MapHandle& m, INT x, INT z) {
    ProjectLock lock(*m.project);
    core::TerrainProject& p = m.project->project;
    if (!cell_index(p, x, z)) return;
    // Erasing ignores the id: every annotation of the cell goes.
    core::paint_ops::annotation_paint_cell(p, static_cast<uint64_t>(x), static_cast<uint64_t>(z), 1, true);
  });
}

}  // namespace quarrend::scripting::api
