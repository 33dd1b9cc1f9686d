// The plain records a WorldPainter world is read into: the world, its chosen dimension, the tiles
// with their per-cell values, the layer definitions met in the tiles, custom biomes and custom
// objects. They own all their data, so the parsed stream can go once they are made; the conversion
// into a project works on them alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/schematic/schematic.hpp"
#include "io/import/worldpainter/import_types.hpp"
#include "io/import/worldpainter/material.hpp"

namespace quarrend::io::worldpainter {

// One custom object of an object layer.
struct WpObject {
  std::string name;  // without a schematic file extension; "object" when it has none
  core::Schematic schematic;
  int32_t frequency = 100;  // relative weight among the layer's objects, at least 1
};

struct WpGroundCover {
  WpMixedMaterial material;
  int32_t thickness = 1;
  bool smooth = false;
};
struct WpObjects {
  std::vector<WpObject> objects;
  int32_t density = 20;
  bool random_rotation = true;
};
struct WpAnnotations {
  bool custom = false;
  Rgb colour{};  // meaningful when custom
};
struct WpUnsupported {};
using WpLayerKind = std::variant<WpGroundCover, WpObjects, WpAnnotations, WpUnsupported>;

struct WpLayer {
  std::string name;
  WpLayerKind kind;
  Rgb colour{};
};

struct WpTile {
  int32_t x = 0;
  int32_t z = 0;
  std::vector<float> heights;   // 16,384 cells, in blocks
  std::vector<uint8_t> terrain;  // 16,384 WorldPainter terrain indices
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> layers;  // (layer index, 16,384 values)
  std::optional<std::vector<int32_t>> water;
  std::optional<std::vector<uint8_t>> biomes;
};

struct WpCustomBiome {
  std::string name;
  uint8_t id = 0;
  Rgb colour{160, 160, 160};
};

struct WpDimension {
  std::string name;
  std::vector<WpLayer> layers;
  std::vector<WpTile> tiles;  // never empty
  int64_t seed = 0;
  std::optional<std::pair<int32_t, int32_t>> spawn;  // x, z
  int32_t min_tile_x = 0, min_tile_z = 0, max_tile_x = 0, max_tile_z = 0;
  int32_t min_height = 0;
  int32_t max_height = 256;
  int32_t water_level = 62;
};

struct WpWorld {
  std::string name;
  std::string version;
  WpDimension dimension;
  std::vector<std::optional<WpMixedMaterial>> custom_terrains;
  std::vector<WpCustomBiome> custom_biomes;
  std::vector<ImportWarning> warnings;
};

}  // namespace quarrend::io::worldpainter
