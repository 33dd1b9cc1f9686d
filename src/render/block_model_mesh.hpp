// Per-palette block geometry for instanced voxel drawing: `PaletteItem`, one palette entry to
// draw; `PaletteMesh`, the vertices, indices, shape ranges, entries and texture cells of a whole
// palette; `build`, which meshes a list of items through a block provider within a cell budget;
// `append`, which joins the meshes of several palettes; `schematic_items`, the items of a
// schematic's palette.
//
// Geometry is stored once per shape and texture cells once per palette entry; a voxel is then an
// instance naming a range and a first texture layer. A named block is drawn with its element
// shape (one cell per texture reference of the shape), or as the full cube (range 0) with its
// side and top cells when it has no shape; blocks sharing a shape key share its range.
//
// Pure functions over the caller's values; the provider is used by the calling thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/block_model/shape.hpp"
#include "core/layers/rgb.hpp"
#include "core/schematic/schematic.hpp"
#include "render/block_provider.hpp"
#include "render/block_textures.hpp"

namespace quarrend::render {

inline constexpr uint32_t FLAG_TINT = 1;   // the face takes the grass tint
inline constexpr uint32_t FLAG_SHADE = 2;  // the face takes directional shading

// The GPU vertex of a block model: 40 bytes, fields packed in this order.
struct MeshVertex {
  float pos[3] = {0.0f, 0.0f, 0.0f};     // within the voxel's cell, 0 to 1 for a full block
  float normal[3] = {0.0f, 0.0f, 0.0f};  // unit face normal
  float uv[2] = {0.0f, 0.0f};
  uint32_t tex_slot = 0;  // texture layer relative to the entry's base_layer
  uint32_t flags = 0;     // FLAG_TINT | FLAG_SHADE
  friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};
static_assert(sizeof(MeshVertex) == 40);

// How to draw one palette index: the shape's range and the first of its texture layers.
struct PaletteEntry {
  uint32_t range = 0;
  uint32_t base_layer = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// Where one palette's part of a joined mesh starts: added to its entries' layers and ranges.
struct PaletteOffsets {
  uint32_t layer_offset = 0;
  uint32_t range_offset = 0;
  friend bool operator==(const PaletteOffsets&, const PaletteOffsets&) = default;
};

struct PaletteMesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;                       // triangle list into `vertices`
  std::vector<std::pair<uint32_t, uint32_t>> ranges;   // half-open index ranges; 0 is the full cube
  std::vector<PaletteEntry> entries;                   // one per item
  std::vector<block_textures::Cell> cells;             // texture layer i is cells[i]
};

// One palette entry to draw. A `Named` name must outlive the `build` call.
struct AirItem {};
struct NamedItem {
  std::string_view name;
};
struct SolidItem {
  core::Rgb color{};
};
// A box of full width num/den of a block high, with the block's side and top cells.
struct SlabItem {
  std::string_view name;
  uint8_t num = 1;
  uint8_t den = 1;
};
using PaletteItem = std::variant<AirItem, NamedItem, SolidItem, SlabItem>;

// One drawn block of a block-model mesh: 36 bytes, the per-instance attributes of the block-model
// pipeline.
struct VoxelInstance {
  float ipos[3] = {0.0f, 0.0f, 0.0f};  // minimum corner of the block cell
  uint32_t base_layer = 0;             // first texture-array layer of the block's cells
  float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // colour multiplier; w above 1.5 marks a plain-colour marker
  uint32_t range = 0;                  // index range of its model in the mesh; the sort key
  friend bool operator==(const VoxelInstance&, const VoxelInstance&) = default;
};
static_assert(sizeof(VoxelInstance) == 36);

namespace block_model_mesh {

// One item per palette entry, in order: `Air` where the air mask marks it (or does not reach it),
// else `Named` with the palette name (which the schematic keeps alive).
std::vector<PaletteItem> schematic_items(const core::Schematic& schematic);

// The mesh of the items, taking at most `cell_budget` texture cells (and always at least one: the
// missing cell when nothing else was added). Never fails; blocks the provider lacks show the
// missing cell, and items past the budget draw as range 0 at layer 0.
PaletteMesh build(std::span<const PaletteItem> items, BlockProvider& provider, uint32_t cell_budget);

// A box of full width and height max(num, 1) / max(den, 1) of a block (between 1/16 and 1),
// baked: six quads, "#side" (texture 0) on all but the top, "#top" (texture 1) on the top.
core::block_model::Shape truncated_cube(uint8_t num, uint8_t den);

// Adds the quads as vertices and indices (corner k at uv k, flags from tint and shade) and
// registers their index range; its index.
uint32_t push_shape(PaletteMesh& mesh, std::span<const core::block_model::Quad> quads);

// Appends the source's vertices, indices, ranges and cells to `destination` (entries are not
// copied) and gives the offsets the source's entries need there.
PaletteOffsets append(PaletteMesh& destination, const PaletteMesh& source);

// The draw list of an instance list: one (mesh number, first, end) item per maximal run of
// consecutive instances of the same model.
std::vector<std::array<uint32_t, 3>> model_draw_list(std::span<const VoxelInstance> instances);

}  // namespace block_model_mesh
}  // namespace quarrend::render
