// The surface materials, ground covers and biomes a project paints with: `Material`,
// `GroundCover` and `BiomeDef`. Plain values, described once for every stored form
// (core/codec/record.hpp); member initialisers are the JSON defaults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/record.hpp"
#include "core/layers/block.hpp"
#include "core/layers/rgb.hpp"

namespace quarrend::core {

// The surface paint: every cell holds one material by its position in the project's list.
struct Material {
  std::string name;
  Rgb color{};
  std::vector<BlockMix> blocks;
  Disposition distribution;                  // WhiteNoise
  bool smooth = false;                       // top smoothed with partial-height blocks
  std::vector<std::string> smooth_blocks;    // smoothing block per entry of `blocks`, by position
  std::string smooth_prop = layers::default_smooth_prop();  // property carrying the height
  uint8_t smooth_steps = 8;                  // values of that property, 1..smooth_steps

  // A material of one block (weight 1, no properties), spread as WhiteNoise, without smoothing.
  static Material solid(std::string name, Rgb color, std::string block);

  // Whether smoothing puts a non-air block on top of the surface: smoothing is on and some entry's
  // smoothing block (its `smooth_blocks` entry when present and not blank, else its own block)
  // is not air. Views redraw the whole terrain when this changes.
  bool smooth_raises_terrain() const;

  static constexpr std::string_view kRecordName = "Material";
  template <class F>
  static void fields(F&& f) {
    f("name", &Material::name, rec::required);
    f("color", &Material::color, rec::required);
    f("blocks", &Material::blocks, rec::required);
    f("distribution", &Material::distribution, rec::defaulted);
    f("smooth", &Material::smooth, rec::defaulted);
    f("smooth_blocks", &Material::smooth_blocks, rec::defaulted);
    f("smooth_prop", &Material::smooth_prop, rec::defaulted);
    f("smooth_steps", &Material::smooth_steps, rec::defaulted);
  }
  friend bool operator==(const Material&, const Material&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<Material> = true;

// A layer of the ground-cover stack: blocks placed on top of the surface. Unlike a material it has
// no smoothing block list, and `distribution` comes after the numeric and flag fields.
struct GroundCover {
  std::string name;
  Rgb color{};
  std::vector<BlockMix> blocks;
  int16_t offset = 0;       // vertical shift of the cover's blocks, negative is down
  int16_t thickness = 1;    // blocks stacked; 0 or less places nothing
  bool smooth = false;
  bool tall = false;        // double-tall plant (lower and upper half) at thickness 2
  Disposition distribution;
  std::string smooth_prop = layers::default_smooth_prop();
  uint8_t smooth_steps = 8;
  float placement = 1.0f;   // placement probability, clamped to 0..1 by the consumers

  static constexpr std::string_view kRecordName = "GroundCover";
  template <class F>
  static void fields(F&& f) {
    f("name", &GroundCover::name, rec::required);
    f("color", &GroundCover::color, rec::required);
    f("blocks", &GroundCover::blocks, rec::required);
    f("offset", &GroundCover::offset, rec::defaulted);
    f("thickness", &GroundCover::thickness, rec::defaulted);
    f("smooth", &GroundCover::smooth, rec::defaulted);
    f("tall", &GroundCover::tall, rec::defaulted);
    f("distribution", &GroundCover::distribution, rec::defaulted);
    f("smooth_prop", &GroundCover::smooth_prop, rec::defaulted);
    f("smooth_steps", &GroundCover::smooth_steps, rec::defaulted);
    f("placement", &GroundCover::placement, rec::defaulted);
  }
  friend bool operator==(const GroundCover&, const GroundCover&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<GroundCover> = true;

// A game biome: every cell holds one biome by its position in the project's list.
struct BiomeDef {
  std::string name;
  std::string id;  // the game's biome id, e.g. "minecraft:plains"
  Rgb color{};

  static constexpr std::string_view kRecordName = "BiomeDef";
  template <class F>
  static void fields(F&& f) {
    f("name", &BiomeDef::name, rec::required);
    f("id", &BiomeDef::id, rec::required);
    f("color", &BiomeDef::color, rec::required);
  }
  friend bool operator==(const BiomeDef&, const BiomeDef&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<BiomeDef> = true;

}  // namespace quarrend::core
