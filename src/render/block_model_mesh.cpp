// Palette meshing: the full cube, the items' texture cells and entries, and joined meshes.
#include "render/block_model_mesh.hpp"

#include <array>

namespace quarrend::render::block_model_mesh {
namespace {

// One face of the unit cube: its normal and its four corners, counter-clockwise seen from outside.
struct CubeFace {
  std::array<float, 3> normal;
  std::array<std::array<float, 3>, 4> corners;
  uint32_t tex_slot;  // 0 the side cell, 1 the top cell; the bottom shows the side
};

// Faces in the order down, east, north, south, up, west.
constexpr std::array<CubeFace, 6> kCubeFaces{{
    {{0, -1, 0}, {{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}}, 0},
    {{1, 0, 0}, {{{1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}}}, 0},
    {{0, 0, -1}, {{{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}}}, 0},
    {{0, 0, 1}, {{{0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}}}, 0},
    {{0, 1, 0}, {{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}}, 1},
    {{-1, 0, 0}, {{{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}}}, 0},
}};
constexpr std::array<std::array<float, 2>, 4> kCornerUv{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};

// Range 0: 24 vertices, 36 indices, shaded, untinted.
void push_full_cube(PaletteMesh& mesh) {
  const auto start = static_cast<uint32_t>(mesh.indices.size());
  for (const CubeFace& face : kCubeFaces) {
    const auto b = static_cast<uint32_t>(mesh.vertices.size());
    for (size_t k = 0; k < 4; ++k) {
      MeshVertex v;
      for (size_t a = 0; a < 3; ++a) {
        v.pos[a] = face.corners[k][a];
        v.normal[a] = face.normal[a];
      }
      v.uv[0] = kCornerUv[k][0];
      v.uv[1] = kCornerUv[k][1];
      v.tex_slot = face.tex_slot;
      v.flags = FLAG_SHADE;
      mesh.vertices.push_back(v);
    }
    for (uint32_t i : {b, b + 1, b + 2, b, b + 2, b + 3}) mesh.indices.push_back(i);
  }
  mesh.ranges.emplace_back(start, static_cast<uint32_t>(mesh.indices.size()));
}

}  // namespace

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
  PaletteMesh mesh;
  push_full_cube(mesh);
  auto room_for = [&](uint64_t n) { return mesh.cells.size() + n <= cell_budget; };
  auto first_new_layer = [&] { return static_cast<uint32_t>(mesh.cells.size()); };
  for (const PaletteItem& item : items) {
    if (std::holds_alternative<AirItem>(item) || !room_for(2)) {
      mesh.entries.push_back({0, 0});
      continue;
    }
    const PaletteEntry entry{0, first_new_layer()};
    if (const auto* solid = std::get_if<SolidItem>(&item)) {
      mesh.cells.push_back(block_textures::solid_cell(solid->color));
      mesh.cells.push_back(block_textures::solid_cell(solid->color));
    } else {
      // Without block shapes every named block takes the cube with its side and top cells.
      const std::string_view name = std::get<NamedItem>(item).name;
      mesh.cells.push_back(provider.cell_for_block(name).value_or(block_textures::missing_cell()));
      mesh.cells.push_back(provider.cell_for_top(name).value_or(block_textures::missing_cell()));
    }
    mesh.entries.push_back(entry);
  }
  if (mesh.cells.empty()) mesh.cells.push_back(block_textures::missing_cell());
  return mesh;
}

PaletteOffsets append(PaletteMesh& destination, const PaletteMesh& source) {
  const PaletteOffsets offsets{static_cast<uint32_t>(destination.cells.size()),
                               static_cast<uint32_t>(destination.ranges.size())};
  const auto v = static_cast<uint32_t>(destination.vertices.size());
  const auto i = static_cast<uint32_t>(destination.indices.size());
  destination.vertices.insert(destination.vertices.end(), source.vertices.begin(), source.vertices.end());
  for (uint32_t index : source.indices) destination.indices.push_back(index + v);
  for (const auto& [start, end] : source.ranges) destination.ranges.emplace_back(start + i, end + i);
  destination.cells.insert(destination.cells.end(), source.cells.begin(), source.cells.end());
  return offsets;
}

std::vector<std::array<uint32_t, 3>> model_draw_list(std::span<const VoxelInstance> instances) {
  std::vector<std::array<uint32_t, 3>> draws;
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
