// Palette meshing: the full cube, the items' texture cells and entries, and joined meshes.
#include "render/block_model_mesh.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>

namespace quarrend::render::block_model_mesh {
namespace {

namespace bm = core::block_model;

// A shape already pushed during one build: its texture references and its range.
struct Registered {
  // One cell is pushed per name, in this order, so a quad's texture slot k lands on layer
  // base_layer + k. Slabs leave the list empty and push their two cells themselves.
  std::vector<std::string> textures;
  uint32_t range = 0;
};

// Builds one mesh: the registered shapes by key and the cells within the budget.
class Builder {
 public:
  Builder(BlockProvider& provider, uint32_t budget) : provider_(provider), budget_(budget) {
    // The full cube has to be pushed before any item: the entries below write range 0 for it
    // without a lookup.
    push_shape(mesh_, truncated_cube(1, 1).quads);
  }

  // Adds exactly one entry whatever the item is or the budget allows, so entries[i] keeps matching
  // palette index i.
  void add(const PaletteItem& item) {
    std::visit([this](const auto& it) { mesh_.entries.push_back(entry_of(it)); }, item);
  }

  // Moves the mesh out, so the builder is spent afterwards. The added cell ignores the budget:
  // even with a budget of 0, layer 0 exists for the entries that fall back to it.
  PaletteMesh finish() && {
    if (mesh_.cells.empty()) mesh_.cells.push_back(block_textures::missing_cell());
    return std::move(mesh_);
  }

 private:
  // Cells are granted all or nothing per item. With a budget of 5 and 4 cells used, an item
  // needing two is refused while a later one needing a single cell still fits.
  bool room_for(uint64_t n) const { return mesh_.cells.size() + n <= budget_; }
  uint32_t next_layer() const { return static_cast<uint32_t>(mesh_.cells.size()); }
  // Appends one cell even when the lookup gave none; skipping it would shift the layers of the
  // cells that follow.
  void push(std::optional<block_textures::Cell> cell) {
    mesh_.cells.push_back(cell ? std::move(*cell) : block_textures::missing_cell());
  }

  PaletteEntry entry_of(const AirItem&) { return {0, 0}; }

  PaletteEntry entry_of(const SolidItem& solid) {
    if (!room_for(2)) return {0, 0};
    // The layer is read before the pushes, because next_layer is the current cell count.
    const PaletteEntry entry{0, next_layer()};
    // The cube reads slot 0 on its sides and slot 1 on its top, so the one colour has to fill two
    // layers.
    mesh_.cells.push_back(block_textures::solid_cell(solid.color));
    mesh_.cells.push_back(block_textures::solid_cell(solid.color));
    return entry;
  }

  PaletteEntry entry_of(const SlabItem& slab) {
    // Slabs share the map with record shapes, hence the prefix. The key is the fraction as
    // written: 1/2 and 2/4 get separate ranges of equal geometry.
    const std::string key = "__slab " + std::to_string(slab.num) + "/" + std::to_string(slab.den);
    auto it = registered_.find(key);
    if (it == registered_.end()) {
      it = registered_.emplace(key, Registered{{}, push_shape(mesh_, truncated_cube(slab.num, slab.den).quads)}).first;
    }
    if (!room_for(2)) return {0, 0};
    const PaletteEntry entry{it->second.range, next_layer()};
    push(provider_.cell_for_block(slab.name));
    push(provider_.cell_for_top(slab.name));
    return entry;
  }

  PaletteEntry entry_of(const NamedItem& named) {
    const BlockTextureEntry* record = provider_.entry(named.name);
    if (!record || !record->shape) return cube(named.name);
    const std::string key = *record->shape;  // the record may not outlive the next call
    auto it = registered_.find(key);
    if (it == registered_.end()) {
      // The shape pointer lasts only until the next provider call, so its texture names are copied
      // and its quads pushed before any cell is asked for.
      const bm::Shape* shape = provider_.shape_for(named.name);
      if (!shape) return cube(named.name);
      it = registered_.emplace(key, Registered{shape->textures, push_shape(mesh_, shape->quads)}).first;
    }
    const Registered& shape = it->second;
    // A shape that does not fit may still draw as a cube. With a budget of 10 and 7 cells used,
    // four textures would make 11, but the cube's two make 9.
    if (!room_for(shape.textures.size())) return cube(named.name);
    const PaletteEntry entry{shape.range, next_layer()};
    for (const std::string& reference : shape.textures) {
      // An unbound reference takes the block's side cell, and push turns a missing side cell into
      // the missing cell, so the slots stay aligned.
      std::optional<block_textures::Cell> cell = provider_.cell_for_face(named.name, reference);
      if (!cell) cell = provider_.cell_for_block(named.name);
      push(std::move(cell));
    }
    return entry;
  }

  // The full cube with the block's side and top cells.
  PaletteEntry cube(std::string_view name) {
    if (!room_for(2)) return {0, 0};
    const PaletteEntry entry{0, next_layer()};
    push(provider_.cell_for_block(name));
    push(provider_.cell_for_top(name));
    return entry;
  }

  BlockProvider& provider_;
  uint32_t budget_;
  PaletteMesh mesh_;
  std::unordered_map<std::string, Registered> registered_;
};

}  // namespace

bm::Shape truncated_cube(uint8_t num, uint8_t den) {
  // Height in sixteenths of a block: 1/2 gives 8, 3/1 gives 48 and is cut to 16, 1/32 gives 0.5
  // and is raised to 1. A zero on either side counts as 1, which also avoids dividing by zero.
  const float h = std::clamp(static_cast<float>(std::max<uint8_t>(num, 1)) * 16.0f / static_cast<float>(std::max<uint8_t>(den, 1)),
                             1.0f, 16.0f);
  bm::Element box;
  box.from = {0.0f, 0.0f, 0.0f};
  box.to = {16.0f, h, 16.0f};
  for (const char* name : {"down", "east", "north", "south", "up", "west"}) {
    box.faces[name].texture = std::string_view(name) == "up" ? "#top" : "#side";
  }
  return bm::bake(std::span(&box, 1));
}

uint32_t push_shape(PaletteMesh& mesh, std::span<const bm::Quad> quads) {
  const auto start = static_cast<uint32_t>(mesh.indices.size());
  for (const bm::Quad& quad : quads) {
    // Each quad gets four vertices of its own, since normal, slot and flags differ per face; b is
    // the first of them.
    const auto b = static_cast<uint32_t>(mesh.vertices.size());
    for (size_t k = 0; k < 4; ++k) {
      MeshVertex v;
      for (size_t a = 0; a < 3; ++a) {
        v.pos[a] = quad.positions[k][a];
        v.normal[a] = quad.normal[a];
      }
      v.uv[0] = quad.uvs[k][0];
      v.uv[1] = quad.uvs[k][1];
      v.tex_slot = quad.texture;
      v.flags = (quad.tint ? FLAG_TINT : 0u) | (quad.shade ? FLAG_SHADE : 0u);
      mesh.vertices.push_back(v);
    }
    // Two triangles split along the diagonal from corner 0 to corner 2, both in corner order so
    // they wind the same way.
    for (uint32_t i : {b, b + 1, b + 2, b, b + 2, b + 3}) mesh.indices.push_back(i);
  }
  mesh.ranges.emplace_back(start, static_cast<uint32_t>(mesh.indices.size()));
  return static_cast<uint32_t>(mesh.ranges.size() - 1);
}

std::vector<PaletteItem> schematic_items(const core::Schematic& schematic) {
  std::vector<PaletteItem> items;
  items.reserve(schematic.palette.size());
  for (size_t i = 0; i < schematic.palette.size(); ++i) {
    // Palette indices are 16-bit in the blocks, so the mask is read at the index as 16 bits.
    const auto index = static_cast<uint16_t>(i);
    if (schematic.is_solid_index(index)) {
      items.emplace_back(NamedItem{schematic.palette[i]});
    } else {
      items.emplace_back(AirItem{});
    }
  }
  return items;
}

PaletteMesh build(std::span<const PaletteItem> items, BlockProvider& provider, uint32_t cell_budget) {
  Builder builder(provider, cell_budget);
  for (const PaletteItem& item : items) builder.add(item);
  return std::move(builder).finish();
}

PaletteOffsets append(PaletteMesh& destination, const PaletteMesh& source) {
  // Taken before anything is inserted. With 10 cells and 3 ranges already there, a source entry of
  // range 1 and layer 4 becomes range 4 and layer 14. The source must be a different mesh, as the
  // vectors grow while it is read.
  const PaletteOffsets offsets{static_cast<uint32_t>(destination.cells.size()),
                               static_cast<uint32_t>(destination.ranges.size())};
  const auto v = static_cast<uint32_t>(destination.vertices.size());
  const auto i = static_cast<uint32_t>(destination.indices.size());
  destination.vertices.insert(destination.vertices.end(), source.vertices.begin(), source.vertices.end());
  // Indices shift by the old vertex count, ranges by the old index count. After one cube (24
  // vertices, 36 indices), index 5 becomes 29 and range (0, 36) becomes (36, 72).
  for (uint32_t index : source.indices) destination.indices.push_back(index + v);
  for (const auto& [start, end] : source.ranges) destination.ranges.emplace_back(start + i, end + i);
  destination.cells.insert(destination.cells.end(), source.cells.begin(), source.cells.end());
  return offsets;
}

std::vector<std::array<uint32_t, 3>> model_draw_list(std::span<const VoxelInstance> instances) {
  std::vector<std::array<uint32_t, 3>> draws;
  // Only neighbours merge, so the caller sorts by range to get few draws. Ranges 2, 2, 0, 2 give
  // (2, 0, 2), (0, 2, 3) and (2, 3, 4). Differing base layers do not split a run.
  for (uint32_t i = 0; i < instances.size(); ++i) {
    if (!draws.empty() && draws.back()[0] == instances[i].range) {
      ++draws.back()[2];
      continue;
    }
    draws.push_back({instances[i].range, i, i + 1});
  }
  return draws;
}

}  // namespace quarrend::render::block_model_mesh
