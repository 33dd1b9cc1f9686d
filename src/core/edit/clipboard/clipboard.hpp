// The terrain clipboard: a copy of a rectangle of the map (heights, materials, water with fluid,
// biomes and the stacks of the three copied layer kinds) with the mask of the selected cells; the
// lines of the copy popup; the copy itself; the lift that takes content out of its source; and the
// paste at any position, scale, rotation and height blend.
//
// Sections: entries · clipboard data · paste transform.
//
// Concurrency: everything runs on the calling (interface) thread; copies are immutable once built
// and may be shared. Lift and paste need the project alone and record no undo (their callers
// capture a step or keep a `RegionBackup` around them).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/selection/selection_mask.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/layers/rgb.hpp"
#include "core/project/terrain_project.hpp"
#include "core/store/layer_inst.hpp"

namespace quarrend::core {

// ---- entries ------------------------------------------------------------------------------------

// The layer kinds a clipboard copies, a backup keeps and a lift empties, in this order.
inline constexpr std::array<LayerKind, 3> CLIPBOARD_KINDS = {LayerKind::GroundCover, LayerKind::Object,
                                                             LayerKind::Annotation};

// What a user can choose to copy.
struct ClipboardEntry {
  struct All {};
  struct AllLayers {};
  struct Height {};
  struct Material {
    uint8_t index = 0;
  };
  struct Water {};
  struct Biome {
    size_t index = 0;  // only the low 8 bits are compared with cell biomes
  };
  struct Cover {
    uint8_t id = 0;
  };
  struct Object {
    uint8_t id = 0;
  };
  struct Annotation {
    uint8_t id = 0;
  };
  std::variant<All, AllLayers, Height, Material, Water, Biome, Cover, Object, Annotation> v;

  // The word the agent tools spell the variant with: "all", "layers", "height", "material",
  // "water", "biome", "cover", "object", "annotation".
  std::string_view scope_word() const;
  // The entry a scope word names, its payload from `value` clamped to 0..255; none for an
  // unknown word.
  static std::optional<ClipboardEntry> from_scope(std::string_view word, int64_t value);
  friend bool operator==(const ClipboardEntry& a, const ClipboardEntry& b);
};

// One line of the copy popup.
struct ClipboardPopupEntry {
  std::string label;
  ClipboardEntry entry;
  Rgb color{};
};

// ---- clipboard data -----------------------------------------------------------------------------

struct PasteTransform;
struct RegionTerrain;
enum class HeightBlend : uint8_t { Absolute, Additive, Merge };

// Copied stacks of one kind, by clipboard index (cx + cz × width); only non-empty stacks.
struct ClipboardLayer {
  std::unordered_map<uint32_t, LayerStack> stacks;
  LayerKind kind = LayerKind::GroundCover;
  bool replace = false;  // a paste replaces the destination stack instead of adding to it
};

struct ClipboardData {
  std::vector<bool> mask;  // w × d, row-major: the cell belongs to the copied selection
  std::vector<ClipboardLayer> layers;  // at most one per kind, in CLIPBOARD_KINDS order
  std::optional<std::vector<float>> heights;
  std::optional<std::vector<std::optional<uint8_t>>> materials;
  std::optional<std::vector<std::pair<int16_t, uint8_t>>> water;  // level (0x8000: none), fluid
  std::optional<std::vector<std::optional<uint8_t>>> biomes;
  size_t width = 0;
  size_t depth = 0;

  // The popup lines of the inclusive rectangle: the three fixed lines, then the materials, water,
  // biomes, ground covers, object layers and annotations that the counted cells hold. Without a
  // cell set every cell counts. `labels` name All, AllLayers, Height and Water.
  static std::vector<ClipboardPopupEntry> available_entries(const TerrainProject& project, uint64_t x0, uint64_t z0,
                                                            uint64_t x1, uint64_t z1, const SelectionMask* cells,
                                                            const std::array<std::string, 4>& labels);
  // A copy of what the entries ask for over the inclusive rectangle (inside the map, x0 ≤ x1,
  // z0 ≤ z1); the cell set only decides the mask.
  static ClipboardData snapshot(const TerrainProject& project, uint64_t x0, uint64_t z0, uint64_t x1, uint64_t z1,
                                std::span<const ClipboardEntry> entries, const SelectionMask* cells);

  // Refills the heights of the masked cells of the source rectangle at (x0, z0) with a harmonic
  // surface fixed by the ring of cells around them, and empties their stacks of the three copied
  // kinds. The rectangle lies inside the map.
  static void lift(const ClipboardData& clipboard, TerrainProject& project, uint64_t x0, uint64_t z0);
  // The same on a region held apart from the project; it holds the source and the ring around it.
  static void lift(const ClipboardData& clipboard, RegionTerrain& region, uint64_t x0, uint64_t z0);

  // Writes the paste into the project. `allowed`, when given, holds one flag per cell of the
  // destination box (row-major, at least bw × bh); a false flag keeps the cell untouched.
  static void apply(const ClipboardData& clipboard, TerrainProject& project, const PasteTransform& transform,
                    HeightBlend blend, const std::vector<uint8_t>* allowed);
  // The same on a region held apart from the project, which holds the destination on the map: the
  // cells end as the project's would.
  static void apply(const ClipboardData& clipboard, RegionTerrain& region, const PasteTransform& transform,
                    HeightBlend blend, const std::vector<uint8_t>* allowed);
  // The bilinear clipboard height at fractional clipboard position (u, v).
  static float sample_height(const ClipboardData& clipboard, const std::vector<float>& heights, float u, float v);
  // Calls visit(x, z) for every destination cell `apply` without `allowed` would fill, in its order.
  static void for_each_cell(const ClipboardData& clipboard, const PasteTransform& transform, uint64_t map_width,
                            uint64_t map_depth, const std::function<void(uint64_t, uint64_t)>& visit);
};

// ---- a region held apart ------------------------------------------------------------------------

// The stacks of one kind over a region: only cells that hold one.
class RegionStacks {
 public:
  explicit RegionStacks(std::unordered_map<uint32_t, LayerStack>& cells) : cells_(&cells) {}
  std::span<const LayerInst> get(uint32_t cell) const;
  // An empty stack empties the cell.
  void insert(uint32_t cell, LayerStack stack);
  // As StackGrid::add_layer: a layer already there keeps the higher strength.
  void add_layer(uint32_t cell, uint8_t id, uint8_t alpha);

 private:
  std::unordered_map<uint32_t, LayerStack>* cells_;
};

// A rectangle of the map held apart from the project, answering the cell calls a lift and a paste
// make of the project, so that a float's next look can be worked out on a worker while the project
// stays as the window shows it. Cells are addressed by their map index, as in the project; a
// region answers only the cells of its rectangle (a caller's limit).
struct RegionTerrain {
  // The map's size and height bounds, as the project's.
  uint64_t width = 0, depth = 0;
  int16_t min_height = -64, max_height = 320;
  // The rectangle: first column and row, columns and rows.
  uint64_t x0 = 0, z0 = 0, columns = 0, rows = 0;
  // Per cell of the rectangle, rows first; the stacks by kind of CLIPBOARD_KINDS.
  std::vector<float> heights;
  std::vector<uint8_t> surface;
  std::vector<std::pair<int16_t, uint8_t>> water;  // level (0x8000: none), fluid
  std::vector<uint8_t> biome;
  std::array<std::unordered_map<uint32_t, LayerStack>, 3> stacks;
  bool range_dirty = false;

  float height_at(uint64_t idx) const { return heights[slot(idx)]; }
  void set_height_at(uint64_t idx, float v) { heights[slot(idx)] = v; }
  void set_surface_at(uint64_t idx, uint8_t v) { surface[slot(idx)] = v; }
  void set_tile_water_at(uint64_t idx, int16_t v) { water[slot(idx)].first = v; }
  void set_fluid_at(uint64_t idx, uint8_t v) { water[slot(idx)].second = v; }
  void set_biome_at(uint64_t idx, uint8_t v) { biome[slot(idx)] = v; }
  RegionStacks stack_grid_mut(LayerKind kind);

 private:
  size_t slot(uint64_t idx) const { return static_cast<size_t>((idx / width - z0) * columns + (idx % width - x0)); }
};

// ---- paste transform ----------------------------------------------------------------------------

struct PasteTransform {
  float center_x = 0.0f;
  float center_z = 0.0f;
  float scale_x = 1.0f;
  float scale_z = 1.0f;
  float height_scale = 1.0f;
  float lift = 0.0f;
  float rotation = 0.0f;  // radians

  // The clipboard position (u, v) under map position (x, z), for a clipboard of w × d cells.
  static std::pair<float, float> to_src(const PasteTransform& t, size_t w, size_t d, float x, float z);
  // (cos r, sin r), exact for rotations within 0.0001 quarter turns of a quarter turn.
  std::pair<float, float> cos_sin() const;
};

// The localization keys of the four fixed popup lines that available_entries takes as `labels`,
// in that order: All, AllLayers, Height, Water.
inline constexpr std::array<std::string_view, 4> CLIPBOARD_LABEL_KEYS = {
    "clipboard.copy_all", "clipboard.copy_all_layers", "clipboard.copy_height", "clipboard.copy_water"};

// The localization keys of the blends' labels, in declaration order.
inline constexpr std::array<std::string_view, 3> HEIGHT_BLEND_KEYS = {
    "clipboard.height_absolute", "clipboard.height_additive", "clipboard.height_merge"};

}  // namespace quarrend::core
