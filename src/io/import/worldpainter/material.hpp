// WorldPainter's small value objects read into plain values: materials as block-state texts,
// mixed materials (terrain mixes) with the world's custom terrains, boxed Booleans and Integers,
// and integer points. None of them fails: a value of another shape gives nothing.
//
// Single threaded (the import thread).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/import/worldpainter/jobj.hpp"

namespace quarrend::io::worldpainter {

using Rgb = std::array<uint8_t, 3>;

enum class WpMixMode : uint8_t { Simple = 0, Noise = 1, Blobs = 2, Layered = 3 };

struct WpMaterialRow {
  std::string block;
  float weight = 1.0f;
  friend bool operator==(const WpMaterialRow&, const WpMaterialRow&) = default;
};

struct WpMixedMaterial {
  std::string name;
  std::vector<WpMaterialRow> rows;  // never empty
  float scale = 1.0f;
  WpMixMode mode = WpMixMode::Simple;
  Rgb colour{160, 160, 160};

  static WpMixedMaterial single(std::string name, std::string block, Rgb colour);
  friend bool operator==(const WpMixedMaterial&, const WpMixedMaterial&) = default;
};

// An integer colour 0xRRGGBB as red, green, blue.
Rgb rgb_of(int32_t c);

std::optional<WpMixedMaterial> read_mixed_material(const JObj& mix);
// One entry per element of the world's "mixedMaterials" array, at its array position.
std::vector<std::optional<WpMixedMaterial>> read_custom_terrains(const Handles& handles, ItemId mixed_materials);
// "name" or "name[key=value,...]" with the properties sorted.
std::optional<std::string> block_id(const JObj& material);
std::optional<bool> boxed_bool(const Handles& handles, ItemId item);
std::optional<int32_t> boxed_i32(const Handles& handles, ItemId item);
std::optional<std::array<int32_t, 3>> point3i(const JObj& point);

}  // namespace quarrend::io::worldpainter
