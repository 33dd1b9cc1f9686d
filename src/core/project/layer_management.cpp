#include "core/project/layer_management.hpp"

#include <string>
#include <variant>
#include <vector>

#include "core/layers/annotations.hpp"
#include "core/store/dense_planes.hpp"

namespace quarrend::core {

uint64_t layer_count(const TerrainProject& project, LayerKind kind) {
  switch (kind) {
    case LayerKind::GroundCover: return project.ground_covers.size();
    case LayerKind::Object: return project.object_layers.size();
    case LayerKind::Resource: return project.resource_layers.size();
    case LayerKind::Feature: return project.feature_layers.size();
    case LayerKind::Combined: return project.combined_layers.size();
    case LayerKind::Annotation: return ANNOTATION_PALETTE.size();
  }
  return 0;
}

namespace {

// Runs `rule` on a copy of every non-empty stack of the kind's grid and writes back the stacks it
// changed; blocks left with 256 equal short stacks turn uniform again.
template <class Rule>
void rewrite_grid(TerrainProject& project, LayerKind kind, Rule&& rule) {
  StackGrid& grid = project.stack_grid_mut(kind);
  if (!grid.allocated()) {
    grid.adjust_entries(-static_cast<int64_t>(grid.entries()));
    return;
  }
  const size_t blocks = grid.blocks().size();
  const uint32_t per_row = grid.blocks_per_row();
  uint64_t total = 0;
  for (size_t b = 0; b < blocks; ++b) {
    if (grid.blocks()[b].len() == 0) continue;
    const uint32_t cell = static_cast<uint32_t>((b % per_row) * StackGrid::kBlockSide +
                                                (b / per_row) * StackGrid::kBlockSide * uint64_t{grid.width()});
    Block& block = grid.block_mut(cell).first;
    for (uint32_t i = 0; i < 256; ++i) {
      const StackSpan before = block.get(static_cast<uint8_t>(i));
      if (before.empty()) continue;
      LayerStack stack(before);
      rule(stack);
      if (!std::equal(stack.begin(), stack.end(), before.begin(), before.end())) {
        block.set(static_cast<uint8_t>(i), stack.span());
      }
    }
    block.try_uniform();
  }
  for (const Block& block : grid.blocks()) total += block.len();
  grid.adjust_entries(static_cast<int64_t>(total) - static_cast<int64_t>(grid.entries()));
}

void drop_id(LayerStack& stack, uint8_t id, bool renumber) {
  LayerStack kept;
  for (const LayerInst& inst : stack) {
    if (inst.id == id) continue;
    kept.push_back(renumber && inst.id > id ? LayerInst{static_cast<uint8_t>(inst.id - 1), inst.alpha} : inst);
  }
  stack = std::move(kept);
}

// Visits every cell in tile order (tile rows, tile columns, then the tile's rows and columns).
template <class F>
void tile_order_walk(const TerrainProject& project, F&& f) {
  const uint64_t w = project.width, d = project.depth;
  if (w == 0 || d == 0) return;
  for (uint64_t tz = 0; tz < tiles_along(d); ++tz) {
    for (uint64_t tx = 0; tx < tiles_along(w); ++tx) {
      const uint64_t z_end = std::min(tz * Tile::kSide + Tile::kSide, d);
      const uint64_t x_end = std::min(tx * Tile::kSide + Tile::kSide, w);
      for (uint64_t z = tz * Tile::kSide; z < z_end; ++z) {
        for (uint64_t x = tx * Tile::kSide; x < x_end; ++x) f(x + z * w);
      }
    }
  }
}

// Fails when tiles could not be loaded since `faults_before`.
Status check_faults(const TerrainProject& project, uint64_t faults_before, std::string_view operation) {
  const uint64_t failed = project.paging_faults() - faults_before;
  if (failed == 0) return ok();
  return Error(ErrorKind::Io, std::string(operation) + " : " + std::to_string(failed) +
                                  " chargement(s) de tuile en echec, une partie de la carte est inchangee");
}

template <Plane P>
Status reset_plane(TerrainProject& project, std::optional<uint8_t> index, std::string_view operation) {
  const uint64_t before = project.paging_faults();
  tile_order_walk(project, [&](uint64_t c) {
    const uint8_t v = project.planes.get<P>(c);
    if (v == 0 || (index && v != *index)) return;
    project.planes.set<P>(c, 0);
  });
  return check_faults(project, before, operation);
}

// Moves every cell of the plane off position `removed`: that index becomes 0, higher ones move
// down by one.
template <Plane P>
Status remove_plane_index(TerrainProject& project, uint8_t removed, std::string_view operation) {
  const uint64_t before = project.paging_faults();
  tile_order_walk(project, [&](uint64_t c) {
    const uint8_t v = project.planes.get<P>(c);
    if (v < removed) return;
    project.planes.set<P>(c, v == removed ? 0 : static_cast<uint8_t>(v - 1));
  });
  return check_faults(project, before, operation);
}

}  // namespace

void clear_stack_kind(TerrainProject& project, LayerKind kind) { project.stack_grid_mut(kind).clear(); }

void remove_layer_def(TerrainProject& project, LayerKind kind, uint8_t id) {
  rewrite_grid(project, kind, [id](LayerStack& s) { drop_id(s, id, true); });
}

void clear_stack_layer(TerrainProject& project, LayerKind kind, uint8_t id) {
  rewrite_grid(project, kind, [id](LayerStack& s) { drop_id(s, id, false); });
}

Status clear_local_water(TerrainProject& project) {
  project.water_level = project.min_height;
  const uint64_t before = project.paging_faults();
  tile_order_walk(project, [&](uint64_t c) {
    if (project.tile_water_at(c) != Tile::kNoWater) project.set_tile_water_at(c, Tile::kNoWater);
    if (project.fluid_at(c) != 0) project.set_fluid_at(c, 0);
  });
  return check_faults(project, before, "clear_local_water");
}

Status clear_biome_from_map(TerrainProject& project, std::optional<uint8_t> index) {
  return reset_plane<Plane::Biome>(project, index, "clear_biome_from_map");
}

Status clear_material_from_map(TerrainProject& project, std::optional<uint8_t> index) {
  return reset_plane<Plane::Surface>(project, index, "clear_material_from_map");
}

Status remove_material_index(TerrainProject& project, uint8_t index) {
  return remove_plane_index<Plane::Surface>(project, index, "remove_material_index");
}

Status remove_biome_index(TerrainProject& project, uint8_t index) {
  return remove_plane_index<Plane::Biome>(project, index, "remove_biome_index");
}

Status fold_combined_into_components(TerrainProject& project) {
  StackGrid& combined_grid = project.stacks[index_of(LayerKind::Combined)];
  if (combined_grid.entries() == 0) return ok();
  std::vector<CellStack> cells;
  for (const GridCell& c : combined_grid.iter()) cells.push_back({c.cell, LayerStack(c.stack)});
  const std::vector<CombinedLayer> defs = project.combined_layers;
  const size_t counts[kLayerKindCount] = {project.ground_covers.size(), project.object_layers.size(),
                                          project.resource_layers.size(), project.feature_layers.size(), 0, 0};
  const uint64_t map_cells = project.cells();
  const uint64_t before = project.paging_faults();

  for (const CellStack& cs : cells) {
    for (const LayerInst& inst : cs.stack) {
      if (inst.id == 0 || inst.id > defs.size()) continue;
      for (const CombinedRef& ref : defs[inst.id - 1].components) {
        if (const auto* m = std::get_if<combined_ref::Material>(&ref)) {
          if (inst.alpha != 0 && m->index < project.materials.size() && cs.cell < map_cells) {
            project.set_surface_at(cs.cell, m->index);
          }
        } else if (const auto* b = std::get_if<combined_ref::Biome>(&ref)) {
          if (inst.alpha != 0 && b->index < project.biome_defs.size() && cs.cell < map_cells) {
            project.set_biome_at(cs.cell, b->index);
          }
        } else if (const auto* s = std::get_if<combined_ref::Stack>(&ref)) {
          // Combined layers do not nest, and annotations are no definitions to fold into.
          if (s->kind == LayerKind::Combined || s->kind == LayerKind::Annotation) continue;
          if (s->id == 0 || s->id > counts[index_of(s->kind)] || cs.cell >= map_cells) continue;
          project.stack_grid_mut(s->kind).add_layer(cs.cell, s->id, inst.alpha);
        }
      }
    }
  }
  clear_stack_kind(project, LayerKind::Combined);
  return check_faults(project, before, "fold_combined_into_components");
}

}  // namespace quarrend::core
