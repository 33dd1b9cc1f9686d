// Layers that act below the surface on export: resource layers (`ResourceLayer` of
// `ResourceBlock`s with their `AltitudePoint` profiles) place ores and stone blobs; feature layers
// (`FeatureLayer` of `FeatureBatch`es, each a `FeatureKind` generator) carve caves. Plain values,
// described once for every stored form (core/codec/record.hpp); member initialisers are the JSON
// defaults.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/codec/record.hpp"
#include "core/layers/block.hpp"
#include "core/layers/rgb.hpp"

namespace quarrend::core {
namespace layers {

// "minecraft:deepslate_iron_ore": the deepslate block of a resource block without one, whatever
// its own block is.
std::string default_deepslate_block();

}  // namespace layers

// One point of an ore's altitude distribution.
struct AltitudePoint {
  int16_t y = 0;      // block height
  float prob = 0.0f;  // probability weight at that height

  static constexpr std::string_view kRecordName = "AltitudePoint";
  template <class F>
  static void fields(F&& f) {
    f("y", &AltitudePoint::y, rec::required);
    f("prob", &AltitudePoint::prob, rec::required);
  }
  friend bool operator==(const AltitudePoint&, const AltitudePoint&) = default;
};

// One ore entry of a resource layer.
struct ResourceBlock {
  std::string block;
  std::string deepslate_block = layers::default_deepslate_block();
  std::vector<BlockProperty> properties;
  float air_exposure_removal = 0.0f;
  std::string biome;                            // biome restriction
  std::vector<AltitudePoint> altitude_profile;  // in the user's order
  float veins_per_chunk = 0.0f;
  float vein_size = 0.0f;

  // The entry the editors add for a block id: its deepslate twin derived from the id
  // ("minecraft:iron_ore" -> "minecraft:deepslate_iron_ore", "gold_ore" ->
  // "minecraft:deepslate_gold_ore", a deepslate block is its own twin), no properties, profile
  // (0, 0.0), (32, 1.0), (64, 0.0), 8 veins per chunk of size 8.
  static ResourceBlock make(std::string block);

  // The probability at height y: 0 outside the profile's extent (and for an empty profile), else
  // the linear interpolation between the first pair of points, in a stably y-sorted copy of the
  // profile, that encloses y; at a pair of equal heights the larger probability. The stored
  // profile keeps its order.
  float prob_at(int16_t y) const;

  static constexpr std::string_view kRecordName = "ResourceBlock";
  template <class F>
  static void fields(F&& f) {
    f("block", &ResourceBlock::block, rec::required);
    f("deepslate_block", &ResourceBlock::deepslate_block, rec::defaulted);
    f("properties", &ResourceBlock::properties, rec::defaulted);
    f("air_exposure_removal", &ResourceBlock::air_exposure_removal, rec::defaulted);
    f("biome", &ResourceBlock::biome, rec::defaulted);
    f("altitude_profile", &ResourceBlock::altitude_profile, rec::required);
    f("veins_per_chunk", &ResourceBlock::veins_per_chunk, rec::required);
    f("vein_size", &ResourceBlock::vein_size, rec::required);
  }
  friend bool operator==(const ResourceBlock&, const ResourceBlock&) = default;
};

struct ResourceLayer {
  std::string name;
  Rgb color{};
  std::vector<ResourceBlock> blocks;

  // A new layer holding one entry made by ResourceBlock::make(block).
  static ResourceLayer make(std::string name, Rgb color, std::string block);

  static constexpr std::string_view kRecordName = "ResourceLayer";
  template <class F>
  static void fields(F&& f) {
    f("name", &ResourceLayer::name, rec::required);
    f("color", &ResourceLayer::color, rec::required);
    f("blocks", &ResourceLayer::blocks, rec::required);
  }
  friend bool operator==(const ResourceLayer&, const ResourceLayer&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<ResourceLayer> = true;

// Thin tunnels.
struct NoodleCave {
  float thickness = 0.0f;
  float frequency = 0.0f;
  float scale = 0.0f;
  static constexpr rec::VariantInfo kVariant{"FeatureKind", "NoodleCave", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("thickness", &NoodleCave::thickness, rec::required);
    f("frequency", &NoodleCave::frequency, rec::required);
    f("scale", &NoodleCave::scale, rec::required);
  }
  friend bool operator==(const NoodleCave&, const NoodleCave&) = default;
};

// Large caverns; `threshold` decides which cells become air.
struct CheeseCave {
  float threshold = 0.0f;
  float scale = 0.0f;
  static constexpr rec::VariantInfo kVariant{"FeatureKind", "CheeseCave", rec::Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("threshold", &CheeseCave::threshold, rec::required);
    f("scale", &CheeseCave::scale, rec::required);
  }
  friend bool operator==(const CheeseCave&, const CheeseCave&) = default;
};

// The cave generator of a feature batch, with its parameters.
using FeatureKind = std::variant<NoodleCave, CheeseCave>;

// One cave generator of a feature layer.
struct FeatureBatch {
  FeatureKind kind;
  Rgb color{};
  uint32_t seed = 0;
  int32_t min_y = 0;
  int32_t max_y = 0;
  bool seal_surface = false;  // caves do not break through the surface

  static constexpr std::string_view kRecordName = "FeatureBatch";
  template <class F>
  static void fields(F&& f) {
    f("kind", &FeatureBatch::kind, rec::required);
    f("color", &FeatureBatch::color, rec::required);
    f("seed", &FeatureBatch::seed, rec::required);
    f("min_y", &FeatureBatch::min_y, rec::required);
    f("max_y", &FeatureBatch::max_y, rec::required);
    f("seal_surface", &FeatureBatch::seal_surface, rec::required);
  }
  friend bool operator==(const FeatureBatch&, const FeatureBatch&) = default;
};

struct FeatureLayer {
  std::string name;
  Rgb color{};
  std::vector<FeatureBatch> batches;

  // A new layer holding one noodle-cave batch (thickness 0.08, frequency 0.5, scale 0.0125) with
  // the given seed, range -60..64, sealed at the surface, in the layer's colour.
  static FeatureLayer make(std::string name, Rgb color, uint32_t seed);

  static constexpr std::string_view kRecordName = "FeatureLayer";
  template <class F>
  static void fields(F&& f) {
    f("name", &FeatureLayer::name, rec::required);
    f("color", &FeatureLayer::color, rec::required);
    f("batches", &FeatureLayer::batches, rec::required);
  }
  friend bool operator==(const FeatureLayer&, const FeatureLayer&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<FeatureLayer> = true;

}  // namespace quarrend::core
