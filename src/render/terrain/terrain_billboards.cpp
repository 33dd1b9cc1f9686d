// The renderer's billboards: the rebuild of kinds, atlas, instance lists and spawn marker when
// their sources changed, the clearing when a view stops asking for them, and the per-view
// selection with its cache.
//
// Sections: signatures and change tests · rebuild · clear and cull.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/codec/record_fixed.hpp"
#include "core/numeric.hpp"
#include "core/objects/project_scatter.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

using core::LayerKind;

// ---- signatures and change tests ----------------------------------------------------------------

void hash_group(core::rec::Fnv1a& h, const LayerVisibility& v, LayerKind kind) {
  h.boolean(v.show_kinds[core::index_of(kind)]);
  const std::vector<bool>& mask = v.kinds[core::index_of(kind)];
  h.u64(mask.size());
  for (bool b : mask) h.boolean(b);
}

// Everything the placements and their visibility come from.
uint64_t source_signature(const core::TerrainProject& project, const LayerVisibility& visibility) {
  core::rec::Fnv1a h;
  h.u64(project.width);
  h.u64(project.depth);
  hash_group(h, visibility, LayerKind::Object);
  hash_group(h, visibility, LayerKind::Combined);
  for (const core::CombinedLayer& c : project.combined_layers) {
    for (const core::CombinedRef& ref : c.components) {
      const auto* stack = std::get_if<core::combined_ref::Stack>(&ref);
      if (stack && stack->kind == LayerKind::Object) h.u8(stack->id);
    }
    h.u8(0xFF);  // ends one combined layer's ids
  }
  for (const core::ObjectLayer& layer : project.object_layers) {
    h.f32(layer.density);
    h.boolean(layer.random_rotation);
    for (const core::SchematicEntry& e : layer.schematics) {
      h.boolean(e.schematic != nullptr);
      h.f32(e.weight);
      h.boolean(e.trunk_variation.enabled);
      h.u8(e.trunk_variation.max_extra);
      if (!e.schematic) continue;
      for (uint16_t v : e.schematic->size) h.u16(v);
      for (int32_t v : e.schematic->origin) h.i32(v);
      h.u64(e.schematic->palette.size());
      for (const std::string& name : e.schematic->palette) h.string(name);
    }
  }
  return h.value();
}

// The ordinal-th loaded schematic of object layer `layer_id`, if there is one.
const core::Schematic* kind_schematic(const core::TerrainProject& project, uint8_t layer_id, uint64_t ordinal) {
  if (layer_id == 0 || layer_id > project.object_layers.size()) return nullptr;
  for (const core::SchematicEntry& e : project.object_layers[layer_id - 1].schematics) {
    if (!e.schematic) continue;
    if (ordinal-- == 0) return e.schematic.get();
  }
  return nullptr;
}

uint64_t kind_signature(const core::TerrainProject& project, const std::vector<BillboardKind>& kinds,
                        const SpawnState& spawn) {
  core::rec::Fnv1a h;
  for (const BillboardKind& k : kinds) {
    h.u8(k.layer_id);
    h.u64(k.ordinal);
    h.u8(k.trunk);
    for (uint8_t c : project.object_layers[k.layer_id - 1].color) h.u8(c);
    const core::Schematic& s = *kind_schematic(project, k.layer_id, k.ordinal);
    for (uint16_t v : s.size) h.u16(v);
    for (int32_t v : s.origin) h.i32(v);
    h.u64(block_textures::palette_signature(s.palette));
  }
  h.boolean(spawn.cell.has_value());
  h.boolean(spawn.alt);
  return h.value();
}

bool intersects(const CellRect& a, const CellRect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.z0 <= b.z1 && b.z0 <= a.z1;
}

// Whether a non-empty stack of `grid` lies in the rectangle (already clamped to the map): the
// rectangle's cells when they are fewer than the grid's entries, else the grid's non-empty cells.
bool holds_stack(const core::StackGrid& grid, const CellRect& r) {
  if (grid.entries() == 0 || grid.width() == 0) return false;
  const uint64_t w = r.x1 - r.x0 + 1, d = r.z1 - r.z0 + 1;
  if (w * d <= grid.entries()) {
    for (const core::GridCell& c :
         grid.iter_rect(static_cast<uint32_t>(r.x0), static_cast<uint32_t>(w), static_cast<uint32_t>(r.z0), static_cast<uint32_t>(d))) {
      if (!c.stack.empty()) return true;
    }
    return false;
  }
  for (const core::GridCell& c : grid.iter()) {
    const auto [x, z] = grid.split(c.cell);
    if (x >= r.x0 && x <= r.x1 && z >= r.z0 && z <= r.z1 && !c.stack.empty()) return true;
  }
  return false;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

// ---- rebuild ------------------------------------------------------------------------------------

void TerrainRenderer::ensure_billboards(const core::TerrainProject& project, const LayerVisibility& visibility) {
  const std::optional<CellRect> dirty = std::exchange(dirty_rect, std::nullopt);
  const uint64_t source = source_signature(project, visibility);
  const SpawnState spawn{spawn_cell, spawn_skin_alt};
  if (source == billboard_source_signature && spawn == built_spawn) {
    if (!dirty) return;
    const bool near = (billboard_bounds && intersects(*dirty, *billboard_bounds)) ||
                      (spawn_cell && intersects(*dirty, CellRect{spawn_cell->first, spawn_cell->second,
                                                                 spawn_cell->first, spawn_cell->second}));
    if (!near) {
      if (project.width == 0 || project.depth == 0) return;
      const CellRect r{dirty->x0, dirty->z0, std::min(dirty->x1, project.width - 1), std::min(dirty->z1, project.depth - 1)};
      if (r.x0 > r.x1 || r.z0 > r.z1) return;
      if (!holds_stack(project.stacks[core::index_of(LayerKind::Object)], r) &&
          !holds_stack(project.stacks[core::index_of(LayerKind::Combined)], r)) {
        return;
      }
    }
  }
  billboard_source_signature = source;
  built_spawn = spawn;

  // Placements and the kinds of the shown layers that still have their schematic.
  const std::vector<core::objects::Placement> placements = core::objects::placements_with_slots(project).placements;
  std::vector<BillboardKind> found;
  const bool objects_shown = visibility.show_kinds[core::index_of(LayerKind::Object)];
  const std::vector<bool>& mask = visibility.kinds[core::index_of(LayerKind::Object)];
  for (const core::objects::Placement& p : placements) {
    if (p.layer_id == 0 || !LayerVisibility::drawn(objects_shown, mask, p.layer_id - 1u)) continue;
    found.push_back({p.layer_id, p.entry, p.trunk});
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::erase_if(found, [&](const BillboardKind& k) { return !kind_schematic(project, k.layer_id, k.ordinal); });
  kinds = std::move(found);

  const uint64_t kinds_hash = kind_signature(project, kinds, spawn);
  if (kinds_hash != billboard_kind_signature || kind_sizes.size() != kinds.size() || kind_footprints.size() != kinds.size()) {
    billboard_kind_signature = kinds_hash;
    kind_sizes.clear();
    kind_footprints.clear();
    std::unique_ptr<BlockProvider> provider = block_provider();
    BillboardAtlas atlas;
    for (const BillboardKind& k : kinds) {
      const core::Schematic& chosen = *kind_schematic(project, k.layer_id, k.ordinal);
      const core::Schematic s = k.trunk == 0 ? chosen : chosen.with_trunk_extension(k.trunk);
      atlas.snapshot_jobs.push_back(billboard::snapshot_job(s));
      atlas.top_images.push_back(top_image(s, *provider, project.object_layers[k.layer_id - 1].color));
      kind_sizes.push_back({2.0f * atlas.snapshot_jobs.back().radius, std::max<float>(s.size[1], 1.0f) / 2.0f});
      kind_footprints.push_back({std::max<float>(s.size[0], 1.0f), std::max<float>(s.size[2], 1.0f)});
    }
    if (spawn_cell && spawn_skins[spawn_skin_alt ? 1 : 0]) atlas.marker_image = spawn_skins[spawn_skin_alt ? 1 : 0];
    std::lock_guard lock(shared->mutex);
    shared->shared.billboard_atlas.atlas = std::move(atlas);
    ++shared->shared.billboard_atlas.generation;
  }

  // Instances of the placements whose kind is drawn, and the bounds of every placement.
  std::vector<BillboardInstance> in_3d, top;
  float margin = 0.0f;
  for (const auto& [w, l] : kind_footprints) margin = std::max({margin, w, l});
  std::optional<CellRect> bounds;
  for (const core::objects::Placement& p : placements) {
    const uint64_t x = static_cast<uint64_t>(std::max(p.x, 0)), z = static_cast<uint64_t>(std::max(p.z, 0));
    bounds = bounds ? bounds->united({x, z, x, z}) : CellRect{x, z, x, z};
    const BillboardKind key{p.layer_id, p.entry, p.trunk};
    const auto it = std::lower_bound(kinds.begin(), kinds.end(), key);
    if (it == kinds.end() || *it != key) continue;
    const auto k = static_cast<size_t>(it - kinds.begin());
    const auto [w, l] = kind_footprints[k];
    const auto [side, centre] = kind_sizes[k];
    const float ax = static_cast<float>(static_cast<double>(p.x) + w / 2.0), az = static_cast<float>(static_cast<double>(p.z) + l / 2.0);
    BillboardInstance b3{{ax, static_cast<float>(static_cast<double>(p.y) + centre), az}, static_cast<uint32_t>(BILLBOARD_VIEWS * k), {side, side}};
    BillboardInstance bt{{ax, static_cast<float>(p.y), az}, static_cast<uint32_t>(k), {w, l}};
    in_3d.push_back(b3);
    top.push_back(bt);
  }
  if (bounds) {
    const auto m = static_cast<uint64_t>(std::ceil(margin));
    bounds = CellRect{bounds->x0 - std::min(bounds->x0, m), bounds->z0 - std::min(bounds->z0, m),
                      saturating_add(bounds->x1, m), saturating_add(bounds->z1, m)};
  }
  billboard_bounds = bounds;
  billboards_3d = std::move(in_3d);
  top_billboards = std::make_shared<const std::vector<BillboardInstance>>(std::move(top));
  ++billboard_generation;

  // The marker stands on the rounded terrain height of the spawn cell, clamped onto the map.
  spawn_marker.reset();
  if (spawn_cell && spawn_skins[spawn_skin_alt ? 1 : 0]) {
    float h = 0.0f;
    if (project.width > 0 && project.depth > 0) {
      const uint64_t cx = std::min(spawn_cell->first, project.width - 1), cz = std::min(spawn_cell->second, project.depth - 1);
      h = static_cast<float>(std::max<int64_t>(core::round_saturating<int64_t>(project.height_at(cx + cz * project.width)), 0));
    }
    spawn_marker = BillboardInstance{{static_cast<float>(spawn_cell->first) + 0.5f, h, static_cast<float>(spawn_cell->second) + 0.5f},
                                     static_cast<uint32_t>(BILLBOARD_VIEWS * kinds.size()) | BILLBOARD_FIXED, {0.9f, 1.8f}};
  }
}

// ---- clear and cull -----------------------------------------------------------------------------

void TerrainRenderer::clear_billboards() {
  if (billboards_3d.empty() && top_billboards->empty()) return;
  billboards_3d.clear();
  top_billboards = std::make_shared<const std::vector<BillboardInstance>>();
  billboard_bounds.reset();
  billboard_source_signature = 0;
  ++billboard_generation;
  dirty_rect = CellRect::whole_map();
}

std::pair<BillboardList, uint64_t> TerrainRenderer::cull_billboards(uint32_t view, Vec3 eye, float distance, bool on,
                                                                    bool marker) {
  if (!on) return {std::make_shared<const std::vector<BillboardInstance>>(), 0};
  const double snap_x = std::floor(static_cast<double>(eye[0]) / 2.0), snap_z = std::floor(static_cast<double>(eye[2]) / 2.0);
  const std::optional<BillboardInstance> shown =
      view == kViewFirstPerson && marker ? spawn_marker : std::optional<BillboardInstance>{};
  core::rec::Fnv1a h;
  h.u64(billboard_generation);
  h.i64(core::saturating_cast<int64_t>(snap_x));
  h.i64(core::saturating_cast<int64_t>(snap_z));
  h.f32(distance);
  if (shown) {
    for (float a : shown->anchor) h.f32(a);
    h.u32(shown->layer);
  } else {
    h.u8(0);
  }
  const uint64_t key = h.value();
  if (auto it = billboard_views.find(view); it != billboard_views.end() && it->second.key == key) {
    return {it->second.list, it->second.version};
  }
  std::vector<BillboardInstance> list =
      select_near(billboards_3d, static_cast<float>(2.0 * snap_x), static_cast<float>(2.0 * snap_z), distance);
  if (shown) list.push_back(*shown);
  const uint64_t version = ++next_billboard_version;
  BillboardView& entry = billboard_views[view];
  entry = {std::make_shared<const std::vector<BillboardInstance>>(std::move(list)), key, version};
  return {entry.list, version};
}

}  // namespace quarrend::render
