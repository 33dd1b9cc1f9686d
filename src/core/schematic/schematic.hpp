// A schematic: a small block volume held in memory (a tree, a rock, a pasted structure), with the
// operations object placement needs: which names are air, quarter turns with block states
// rewritten, and the trunk detection and lengthening behind random tree heights.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quarrend::core {

struct Schematic {
  std::vector<std::string> palette;  // block states, e.g. "minecraft:oak_log[axis=y]"
  std::vector<bool> air_mask;        // one flag per palette entry: the entry is air
  std::vector<uint16_t> blocks;      // palette index per block; x fastest, then z, then y
  std::array<int32_t, 3> origin{};   // anchor block inside the volume (x, y, z)
  std::array<uint16_t, 3> size{};    // sx (east), sy (up), sz (south)

  size_t index(size_t x, size_t y, size_t z) const { return (y * size[2] + z) * size[0] + x; }
  // A block is solid when its palette index has a flag and that flag is false; an index past the
  // mask counts as air.
  bool is_solid_index(uint16_t palette_index) const {
    return palette_index < air_mask.size() && !air_mask[palette_index];
  }

  // Checks what every producer must keep, for volumes built from outside input: the block count
  // equals sx x sy x sz, every block indexes the palette, and the air mask matches the palette.
  [[nodiscard]] Status validate() const;

  // The copy turned by `quarter_turns` clockwise quarter turns (seen from above, north up).
  Schematic rotated(uint8_t quarter_turns) const;
  // The layer where a one-block-wide trunk starts, if the volume has one.
  std::optional<uint16_t> trunk_base() const;
  // The copy with the trunk base layer repeated `extra` more times (identical copy without trunk).
  Schematic with_trunk_extension(uint16_t extra) const;

  friend bool operator==(const Schematic&, const Schematic&) = default;
};

namespace schematic {

// True for the air names, compared before any "[": air, minecraft:air, minecraft:cave_air,
// minecraft:void_air, structure_void, minecraft:structure_void.
bool is_air_name(std::string_view name);
// is_air_name of every palette entry, in order.
std::vector<bool> compute_air_mask(const std::vector<std::string>& palette);
// The block state turned by quarter turns: facing, axis and the four side connections follow the
// turn; every other property stays. Names without a bracketed list come back unchanged.
std::string rotate_block_name(std::string_view name, uint8_t quarter_turns);

}  // namespace schematic
}  // namespace quarrend::core
