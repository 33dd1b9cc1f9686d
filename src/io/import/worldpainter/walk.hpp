// The world walk: from a parsed world stream to the plain records of model.hpp. It finds the world
// object (the last one of the stream), chooses the surface dimension, and reads its tiles, the
// layers met in them (each layer object examined once, by its stream handle), the custom terrains,
// custom biomes and custom objects.
//
// Five conditions stop the walk with an error; anything else odd is skipped or defaulted, with a
// warning where the world loses something (an ignored dimension, an unsupported layer, a skipped
// object).
//
// Runs on the import thread; shares only the progress counters (stores `total` once, adds to `done`).
#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "io/import/worldpainter/layerdata.hpp"
#include "io/import/worldpainter/model.hpp"

namespace quarrend::io::worldpainter {

// What a layer object keying a tile's data means: biome ids, a layer (with its index and its
// storage size), or nothing.
struct LayerSlot {
  enum Kind : uint8_t { Biome, Layer, Skip } kind = Skip;
  uint32_t index = 0;
  std::optional<WpDataSize> size;
};
using LayerSlots = std::unordered_map<uint32_t, LayerSlot>;  // by the layer object's handle

[[nodiscard]] Result<WpWorld> walk(const jser::Stream& stream, ProgressInner& progress);

// One tile, or nothing when it has no coordinates or no usable heights. Adds the layers it meets
// to `layers` and `slots`, and their warnings to `warnings`.
std::optional<WpTile> read_tile(const Handles& handles, const JObj& tile, int32_t min_height,
                                std::vector<WpLayer>& layers, LayerSlots& slots, std::vector<ImportWarning>& warnings);
std::vector<WpCustomBiome> read_custom_biomes(const JObj& dimension);

}  // namespace quarrend::io::worldpainter
