// Placed objects as block models: one mesh range per palette entry of every schematic in use,
// and one instance per solid block of every placed object, rebuilt only when the objects, the
// schematics' palettes or the highlight change.
#include <algorithm>

#include "core/codec/record_fixed.hpp"
#include "core/objects/project_scatter.hpp"
#include "render/terrain/terrain_renderer.hpp"

namespace quarrend::render {
namespace {

// The most texture layers the placed objects' joined mesh takes.
constexpr uint32_t MESH_LAYER_BUDGET = 2048;

// Null covers both an index past the list and an entry whose schematic is not loaded, so callers
// need one check. The pointer is borrowed from the project.
const core::Schematic* loaded(const core::TerrainProject& project, uint32_t index) {
  if (index >= project.placed_schematics.size()) return nullptr;
  return project.placed_schematics[index].schematic.get();
}

// Schematic indices in order of first use by the placed objects, loaded ones only.
std::vector<uint32_t> used_schematics(const core::TerrainProject& project) {
  std::vector<uint32_t> used;
  for (const core::PlacedObject& o : project.placed_objects) {
    // The linear search keeps first-use order, which later fixes both the order in the joined mesh
    // and the mesh signature.
    if (loaded(project, o.schem_idx) && std::find(used.begin(), used.end(), o.schem_idx) == used.end()) {
      used.push_back(o.schem_idx);
    }
  }
  return used;
}

// Hashing whether a highlight exists before its value keeps no highlight distinct from a highlight
// on object 0. Objects are hashed in list order, so reordering them also counts as a change.
uint64_t instance_signature(const core::TerrainProject& project, std::optional<uint64_t> highlight) {
  core::rec::Fnv1a h;
  h.boolean(highlight.has_value());
  if (highlight) h.u64(*highlight);
  for (const core::PlacedObject& o : project.placed_objects) {
    h.u32(o.schem_idx);
    h.i32(o.x);
    h.i32(o.z);
    h.i32(o.y_offset);
    h.u8(o.rotation);
  }
  return h.value();
}

// Expects indices from used_schematics: the result of loaded is dereferenced without a check. The
// index goes in beside the palette because placed_offsets and placed_entries are keyed by it.
uint64_t mesh_signature(const core::TerrainProject& project, const std::vector<uint32_t>& used) {
  core::rec::Fnv1a h;
  for (uint32_t index : used) {
    h.u32(index);
    h.u64(block_textures::palette_signature(loaded(project, index)->palette));
  }
  return h.value();
}

// The instances of one placed object's solid blocks, appended to `out` until it holds `cap`.
void emit_object(const core::Schematic& s, const core::PlacedObject& o, int64_t ground, const float tint[4],
                 PaletteOffsets offsets, const std::vector<PaletteEntry>& entries, size_t cap,
                 std::vector<VoxelInstance>& out) {
  // Blocks run x first, then z, then y: with w = 4 and l = 3, block (1, y 1, z 2) is 1 + 2 × 4 + 1
  // × 12 = 21.
  const size_t w = s.size[0], h = s.size[1], l = s.size[2];
  // Positions are summed wide: coordinates, offsets and anchors are 32-bit values from the file.
  const int64_t bx = int64_t{o.x} - s.origin[0];
  // Subtracting the origin puts the anchor block on the object's own position: for o.x = 10 and
  // origin 3, the block at x = 3 lands on 10.
  const int64_t by = ground + o.y_offset - s.origin[1];
  const int64_t bz = int64_t{o.z} - s.origin[2];
  for (size_t y = 0; y < h; ++y) {
    for (size_t z = 0; z < l; ++z) {
      for (size_t x = 0; x < w; ++x) {
        const size_t i = x + z * w + y * w * l;
        // A block list shorter than the size reads as palette index 0 for the rest.
        const uint16_t p = i < s.blocks.size() ? s.blocks[i] : 0;
        if (!s.is_solid_index(p)) continue;
        // `out` is shared by all objects, so the cap limits their total and later blocks are
        // dropped.
        if (out.size() >= cap) return;
        const PaletteEntry e = p < entries.size() ? entries[p] : PaletteEntry{};
        VoxelInstance v;
        v.ipos[0] = static_cast<float>(bx + static_cast<int64_t>(x));
        v.ipos[1] = static_cast<float>(by + static_cast<int64_t>(y));
        v.ipos[2] = static_cast<float>(bz + static_cast<int64_t>(z));
        // Entries count from the start of their own schematic's mesh; the offsets move them to its
        // place in the joined mesh.
        v.base_layer = e.base_layer + offsets.layer_offset;
        v.range = e.range + offsets.range_offset;
        std::copy(tint, tint + 4, v.tint);
        out.push_back(v);
      }
    }
  }
}

}  // namespace

void TerrainRenderer::set_placed_voxels(const core::TerrainProject& project, std::optional<uint64_t> highlight_index) {
  highlight = highlight_index && *highlight_index < project.placed_objects.size() ? highlight_index : std::nullopt;
  const std::vector<uint32_t> used = used_schematics(project);
  const uint64_t instances_hash = instance_signature(project, highlight);
  const uint64_t mesh_hash = mesh_signature(project, used);
  // A changed palette alone must also rebuild the instances, since their layers and ranges come
  // from the new offsets.
  if (instances_hash == placed_instance_signature && mesh_hash == placed_mesh_signature) return;
  placed_instance_signature = instances_hash;

  if (mesh_hash != placed_mesh_signature) {
    placed_mesh_signature = mesh_hash;
    placed_offsets.clear();
    placed_entries.clear();
    auto provider = block_provider();
    PaletteMesh joined;
    for (uint32_t index : used) {
      const std::vector<PaletteItem> items = block_model_mesh::schematic_items(*loaded(project, index));
      // Clamped so that the subtraction below cannot wrap: 2000 cells leave a budget of 48, 2100
      // leave 0.
      const auto held = static_cast<uint32_t>(std::min<size_t>(joined.cells.size(), MESH_LAYER_BUDGET));
      PaletteMesh mesh = block_model_mesh::build(items, *provider, MESH_LAYER_BUDGET - held);
      placed_offsets[index] = block_model_mesh::append(joined, mesh);
      placed_entries[index] = std::move(mesh.entries);
    }
    // Held only for the handover, as the mesh is joined before it; released at the end of this
    // block, before the second lock below.
    std::lock_guard lock(shared->mutex);
    shared->shared.placed_mesh.mesh = std::move(joined);
    ++shared->shared.placed_mesh.generation;
  }

  std::vector<VoxelInstance> instances;
  constexpr float kPlain[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  constexpr float kHighlit[4] = {1.4f, 1.4f, 1.1f, 1.0f};
  for (size_t j = 0; j < project.placed_objects.size(); ++j) {
    const core::PlacedObject& o = project.placed_objects[j];
    const core::Schematic* s = loaded(project, o.schem_idx);
    const auto offsets = placed_offsets.find(o.schem_idx);
    const auto entries = placed_entries.find(o.schem_idx);
    if (!s || offsets == placed_offsets.end() || entries == placed_entries.end()) continue;
    // Only the low two bits count: rotation 5 turns like 1, and 4 not at all.
    const uint8_t turns = o.rotation & 3;
    // `turned` must outlive `shape`, which may refer to it. The palette entries come from the
    // unturned schematic, so turning has to keep the palette indices.
    const core::Schematic turned = turns != 0 ? s->rotated(turns) : core::Schematic{};
    const core::Schematic& shape = turns != 0 ? turned : *s;
    const int64_t ground = core::objects::ground_height(o, project);
    emit_object(shape, o, ground, highlight == j ? kHighlit : kPlain, offsets->second, entries->second,
                max_instances, instances);
  }
  // Instances of one mesh range end up side by side. Sorting comes after the cap, so what is cut
  // depends on object order, not on range.
  std::sort(instances.begin(), instances.end(), [](const VoxelInstance& a, const VoxelInstance& b) { return a.range < b.range; });
  std::lock_guard lock(shared->mutex);
  // Replaced even when empty, so removing the last object clears the previous instances.
  shared->shared.placed_instances.items = std::move(instances);
  ++shared->shared.placed_instances.generation;
}

}  // namespace quarrend::render
