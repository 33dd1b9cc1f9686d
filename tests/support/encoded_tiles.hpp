// A project's terrain as the undo history stores it: every tile's encoded slots, so that two
// states compare byte for byte.
#pragma once

#include <cstdint>
#include <vector>

#include "core/edit/undo/capture.hpp"

namespace quarrend::test {

using Slots = std::vector<std::vector<Bytes>>;

// Every tile of the project as its encoded slots, tile rows then columns.
inline Slots encoded(const core::TerrainProject& p) {
  Slots out;
  for (uint64_t tz = 0; tz * core::Tile::kSide < p.depth; ++tz) {
    for (uint64_t tx = 0; tx * core::Tile::kSide < p.width; ++tx) out.push_back(core::encode_tile(p, tx, tz).value());
  }
  return out;
}

}  // namespace quarrend::test
