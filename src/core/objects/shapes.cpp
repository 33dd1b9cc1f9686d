#include "core/objects/shapes.hpp"

#include <algorithm>

#include "core/schematic/schematic.hpp"

namespace quarrend::core::objects {

int32_t Shape::reach() const {
  // 64-bit so that offsets near the ends of the 32-bit range cannot overflow; a footprint is at
  // most 65535 columns wide, so the result fits again.
  const int64_t r = std::max({-int64_t{off_x}, int64_t{off_x} + width, -int64_t{off_z}, int64_t{off_z} + depth});
  return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

namespace {

// Widens the column spans of `grid` (sx × sz, index z × sx + x) with the solid blocks of `s`.
void take_blocks(const Schematic& s, size_t sx, size_t sz, std::vector<Span>& grid) {
  const size_t sy = s.size[1];
  const size_t count = std::min(s.blocks.size(), sx * sy * sz);
  const size_t area = sx * sz;
  if (area == 0) return;
  for (size_t i = 0; i < count; ++i) {
    if (!s.is_solid_index(s.blocks[i])) continue;
    const size_t column = i % area;
    // Layers past 32767 cannot be told apart in a 16-bit span; the trunk extension caps the
    // height at 65535, so clamp rather than wrap.
    const size_t y = i / area;
    grid[column].take(static_cast<int16_t>(std::min<size_t>(y, 32767)));
  }
}

}  // namespace

std::array<Shape, 4> shapes(const Schematic& schematic, uint8_t max_extra) {
  const int32_t sx = schematic.size[0];
  const int32_t sz = schematic.size[2];
  const int32_t ox = schematic.origin[0];
  const int32_t oz = schematic.origin[2];

  std::vector<Span> grid(static_cast<size_t>(sx) * static_cast<size_t>(sz));
  take_blocks(schematic, static_cast<size_t>(sx), static_cast<size_t>(sz), grid);
  for (uint16_t extra = 1; extra <= max_extra; ++extra) {
    const Schematic variant = schematic.with_trunk_extension(extra);
    take_blocks(variant, static_cast<size_t>(sx), static_cast<size_t>(sz), grid);
  }

  // Offsets in 64 bits first: an origin far outside the volume must not overflow.
  auto i32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  std::array<Shape, 4> out;
  for (int r = 0; r < 4; ++r) {
    Shape& s = out[r];
    const bool swapped = r == 1 || r == 3;
    s.width = swapped ? sz : sx;
    s.depth = swapped ? sx : sz;
    s.spans.assign(grid.size(), Span{});
    switch (r) {
      case 0: s.off_x = i32(-int64_t{ox}); s.off_z = i32(-int64_t{oz}); break;
      case 1: s.off_x = i32(-(int64_t{sz} - 1 - oz)); s.off_z = i32(-int64_t{ox}); break;
      case 2: s.off_x = i32(-(int64_t{sx} - 1 - ox)); s.off_z = i32(-(int64_t{sz} - 1 - oz)); break;
      default: s.off_x = i32(-int64_t{oz}); s.off_z = i32(-(int64_t{sx} - 1 - ox)); break;
    }
    for (int32_t z = 0; z < sz; ++z) {
      for (int32_t x = 0; x < sx; ++x) {
        int32_t tx = x, tz = z;
        switch (r) {
          case 1: tx = sz - 1 - z; tz = x; break;
          case 2: tx = sx - 1 - x; tz = sz - 1 - z; break;
          case 3: tx = z; tz = sx - 1 - x; break;
          default: break;
        }
        s.spans[static_cast<size_t>(tz) * static_cast<size_t>(s.width) + static_cast<size_t>(tx)] =
            grid[static_cast<size_t>(z) * static_cast<size_t>(sx) + static_cast<size_t>(x)];
      }
    }
  }
  return out;
}

}  // namespace quarrend::core::objects
