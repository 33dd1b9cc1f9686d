// The block tables of materials and ground covers, built once per export so that chunk filling
// picks a block per cell without touching shared state: weighted tables of entries, the band
// widths of the Layered distribution, the smoothing stacks of materials, and the finished ids of
// plain cover blocks. Building a table interns into the export palette every state its entries
// can produce (every random and height value, smoothing step and half of a tall plant), so that
// per-cell code only builds a name and looks it up in the frozen index.
//
// Built on the thread that builds the world configuration; afterwards read-only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/layers/block.hpp"
#include "core/layers/materials.hpp"
#include "core/result.hpp"
#include "core/worldgen/palette.hpp"

namespace quarrend::core::worldgen {

// An entry of a weighted table with its cumulative weight: the running share of the positive
// weights up to and including it (1.0 at the last entry when any weight is positive, else 0).
template <class Entry>
using MixTable = std::vector<std::pair<Entry, float>>;

// An entry of a material's table.
struct MixBlock {
  // Every cell that picks the entry gets this id.
  struct Fixed {
    uint16_t id = 0;
    bool operator==(const Fixed&) const = default;
  };
  // Per cell: resolve_random(base, props, x, z), looked up in the frozen index.
  struct Random {
    std::string base;  // fixed properties applied, height properties at their largest value
    std::vector<core::BlockProperty> props;
    bool operator==(const Random&) const = default;
  };
  std::variant<Fixed, Random> kind;

  bool operator==(const MixBlock&) const = default;
};

// The ids a cover block without random or height properties needs; a name missing from the
// palette gives 1 (stone).
struct FixedCover {
  std::vector<uint16_t> smooth_stack;  // smoothing steps 1.., empty unless the cover smooths
  uint16_t block = kStoneId;
  uint16_t lower = kStoneId;  // with half=lower (only interned for tall covers)
  uint16_t upper = kStoneId;  // with half=upper
  bool is_air = false;

  bool operator==(const FixedCover&) const = default;
};

// An entry of a ground cover's table.
struct CoverBlock {
  std::string name;  // fixed properties applied
  std::vector<core::BlockProperty> random_props;
  std::vector<core::BlockProperty> height_props;
  std::optional<FixedCover> fixed;  // present exactly when both lists are empty, after fill_fixed_covers

  bool operator==(const CoverBlock&) const = default;
};

// Band widths of the Layered distribution, one per mix block, and their (wrapping) sum.
struct BandTable {
  std::vector<int32_t> widths;
  int32_t sum = 0;

  bool operator==(const BandTable&) const = default;
};

// Per mix block of a material: none (an air smoothing block) or the ids of smoothing steps 1...
using SmoothStacks = std::vector<std::optional<std::vector<uint16_t>>>;

// The material's weighted table; states interned without waterlogged twins. Fails only when the
// palette or a property list would pass what a palette can hold.
[[nodiscard]] Result<MixTable<MixBlock>> build_material_mix(Palette& palette, const core::Material& material);

// The cover's weighted table, every `fixed` still none; every variant is interned with its
// smoothing steps, its halves when tall, and the waterlogged twin of each.
[[nodiscard]] Result<MixTable<CoverBlock>> build_cover_mix(Palette& palette, WaterloggedMap& waterlogged,
                                                           const core::GroundCover& cover);

// The smoothing stacks of a material: empty when it does not smooth (or has a blank smoothing
// property), else one element per mix block.
[[nodiscard]] Result<SmoothStacks> build_material_smooth(Palette& palette, WaterloggedMap& waterlogged,
                                                         const core::Material& material);

// Each weight rounded half away from zero, at least 0, saturated (NaN gives 0).
BandTable band_table(const std::vector<core::BlockMix>& blocks);

// Fills `fixed` of every cover entry without random or height properties, from the frozen index;
// covers are matched by position, up to the shorter of the two lists.
void fill_fixed_covers(const PaletteIndex& index, const std::vector<core::GroundCover>& covers,
                       std::vector<MixTable<CoverBlock>>& tables);

// The first entry whose cumulative weight is greater than r, else the last; null for an empty
// table.
template <class Entry>
const Entry* weighted_pick(const MixTable<Entry>& table, float r) {
  if (table.empty()) return nullptr;
  for (const auto& [entry, cumulative] : table) {
    if (cumulative > r) return &entry;
  }
  return &table.back().first;
}

}  // namespace quarrend::core::worldgen
