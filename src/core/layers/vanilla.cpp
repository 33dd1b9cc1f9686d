/*
 * Builds the ore and stone-blob presets from literal tables and stretches them, along with the
 * cave preset, to another build range. Heights go through one mapping that is linear on each side
 * of 0 and keeps 0 fixed, while vein counts grow or shrink with the height their profile covers.
 * rescale_vanilla_layers ties this together: it finds preset layers by name, builds the preset
 * afresh, scales it and replaces the layer's contents. Starting from the tables each time keeps
 * rounding from piling up over repeated height changes.
 */
#include "core/layers/vanilla.hpp"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "core/layers/cave_layers.hpp"
#include "core/numeric.hpp"

namespace quarrend::core::vanilla {
namespace {

// Fills a block from one table row. The three floats are positional and of one type, so swapping
// vein count, vein size or air exposure removal in a row still compiles. Properties keep their
// empty default.
ResourceBlock entry(std::string_view block, std::string_view deepslate, float veins_per_chunk, float vein_size,
                    float air_exposure_removal, std::string_view biome,
                    std::initializer_list<AltitudePoint> profile) {
  ResourceBlock b;
  b.block = block;
  b.deepslate_block = deepslate;
  b.air_exposure_removal = air_exposure_removal;
  b.biome = biome;
  b.altitude_profile = profile;
  b.veins_per_chunk = veins_per_chunk;
  b.vein_size = vein_size;
  return b;
}

// A stone blob keeps its own block where it crosses into deepslate.
ResourceBlock blob(std::string_view block, float veins_per_chunk, float vein_size,
                   std::initializer_list<AltitudePoint> profile) {
  return entry(block, block, veins_per_chunk, vein_size, 0.0f, "", profile);
}

// The shared height mapping, unrounded so that callers can choose the integer width they saturate
// to. For the range -128..640, -32 gives -64 and 160 gives 320. Heights outside -64..320 are
// extrapolated, not clamped: 321 gives 642. With min_y at 0, negative heights all collapse to 0.
float scale_float(int32_t y, int32_t min_y, int32_t max_y) {
  const float fy = static_cast<float>(y);
  if (y < 0) return fy * (-1.0f / 64.0f) * static_cast<float>(min_y);
  return fy / 320.0f * static_cast<float>(max_y);
}

}  // namespace

// Profiles are (y, probability) points read by ResourceBlock::prob_at. Three points (a, 0),
// (b, 1), (c, 0) make a triangle peaking at b; four points (a - 1, 0), (a, 1), (b, 1), (b + 1, 0)
// a flat band from a to b with one-block edges. An ore with several bands has one entry per band.
ResourceLayer vanilla_ore_layer() {
  // Several rows for one ore are separate entries with their own vein counts, and their bands may
  // overlap. A profile may also reach past the standard top: the iron triangle ending at 384 still
  // has a probability of about 0.42 at 320.
  constexpr std::string_view kAny = "";
  return ResourceLayer{
      std::string(kOresName),
      {100, 100, 100},
      {
          entry("minecraft:coal_ore", "minecraft:deepslate_coal_ore", 20, 37, 0, kAny, {{0, 0}, {96, 1}, {192, 0}}),
          entry("minecraft:coal_ore", "minecraft:deepslate_coal_ore", 30, 37, 0, kAny,
                {{135, 0}, {136, 1}, {320, 1}, {321, 0}}),
          entry("minecraft:copper_ore", "minecraft:deepslate_copper_ore", 16, 16, 0, kAny,
                {{-16, 0}, {47, 1}, {112, 0}}),
          entry("minecraft:lapis_ore", "minecraft:deepslate_lapis_ore", 2, 10, 0, kAny, {{-32, 0}, {0, 1}, {32, 0}}),
          entry("minecraft:lapis_ore", "minecraft:deepslate_lapis_ore", 4, 10, 1, kAny, {{-64, 0}, {0, 1}, {64, 0}}),
          entry("minecraft:iron_ore", "minecraft:deepslate_iron_ore", 90, 13, 0, kAny, {{80, 0}, {232, 1}, {384, 0}}),
          entry("minecraft:iron_ore", "minecraft:deepslate_iron_ore", 10, 13, 0, kAny, {{-24, 0}, {16, 1}, {56, 0}}),
          entry("minecraft:iron_ore", "minecraft:deepslate_iron_ore", 10, 5, 0, kAny,
                {{-65, 0}, {-64, 1}, {72, 1}, {73, 0}}),
          entry("minecraft:gold_ore", "minecraft:deepslate_gold_ore", 4, 13, 0.5f, kAny,
                {{-64, 0}, {-16, 1}, {32, 0}}),
          entry("minecraft:gold_ore", "minecraft:deepslate_gold_ore", 0.5f, 13, 0.5f, kAny,
                {{-65, 0}, {-64, 1}, {-48, 1}, {-47, 0}}),
          entry("minecraft:gold_ore", "minecraft:deepslate_gold_ore", 50, 13, 0, "minecraft:badlands",
                {{32, 0}, {33, 1}, {256, 1}, {257, 0}}),
          entry("minecraft:emerald_ore", "minecraft:deepslate_emerald_ore", 100, 4, 0, "minecraft:stony_peaks",
                {{-16, 0}, {232, 1}, {320, 0}}),
          entry("minecraft:redstone_ore", "minecraft:deepslate_redstone_ore", 4, 10, 0, kAny,
                {{-65, 0}, {-64, 1}, {15, 1}, {16, 0}}),
          entry("minecraft:redstone_ore", "minecraft:deepslate_redstone_ore", 8, 10, 0, kAny,
                {{-64, 0}, {-63, 1}, {-32, 0}}),
          entry("minecraft:diamond_ore", "minecraft:deepslate_diamond_ore", 7, 5, 0.5f, kAny,
                {{-64, 0}, {-63, 1}, {16, 0}}),
          entry("minecraft:diamond_ore", "minecraft:deepslate_diamond_ore", 0.33f, 23, 0.7f, kAny,
                {{-64, 0}, {-63, 1}, {16, 0}}),
          entry("minecraft:diamond_ore", "minecraft:deepslate_diamond_ore", 4, 10, 1, kAny,
                {{-64, 0}, {-63, 1}, {16, 0}}),
          entry("minecraft:diamond_ore", "minecraft:deepslate_diamond_ore", 2, 10, 0.5f, kAny,
                {{-64, 0}, {-63, 1}, {-4, 0}}),
      }};
}

ResourceLayer vanilla_geo_layer() {
  // The lower and upper bands of andesite, diorite and granite leave a gap: prob_at gives 0 from
  // 61 to 63 in both entries.
  return ResourceLayer{std::string(kGeoName),
                       {120, 115, 110},
                       {
                           blob("minecraft:andesite", 2, 864, {{-1, 0}, {0, 1}, {60, 1}, {61, 0}}),
                           blob("minecraft:andesite", 0.166f, 864, {{63, 0}, {64, 1}, {128, 1}, {129, 0}}),
                           blob("minecraft:diorite", 2, 864, {{-1, 0}, {0, 1}, {60, 1}, {61, 0}}),
                           blob("minecraft:diorite", 0.166f, 864, {{63, 0}, {64, 1}, {128, 1}, {129, 0}}),
                           blob("minecraft:granite", 2, 864, {{-1, 0}, {0, 1}, {60, 1}, {61, 0}}),
                           blob("minecraft:granite", 0.166f, 864, {{63, 0}, {64, 1}, {128, 1}, {129, 0}}),
                           blob("minecraft:dirt", 7, 160, {{-1, 0}, {0, 1}, {160, 1}, {161, 0}}),
                           blob("minecraft:gravel", 14, 160, {{-1, 0}, {0, 1}, {160, 1}, {161, 0}}),
                           blob("minecraft:tuff", 2, 864, {{-65, 0}, {-64, 1}, {0, 1}, {1, 0}}),
                       }};
}

int32_t vanilla_y_scale(int32_t y, int32_t min_y, int32_t max_y) {
  // Rounding to the nearest integer also absorbs the small float error of dividing by 320. With
  // max_y 160, height 135 maps to 67.5 and becomes 68.
  return round_saturating<int32_t>(scale_float(y, min_y, max_y));
}

// Stretching a band spreads its veins over more blocks, so the count is multiplied by the same
// ratio. Expects lo <= hi. For copper's -16..112 and the range -128..320, up is 1 and down is 2,
// giving (112 + 32) / 128 = 1.125, so 16 veins become 18.
float vein_scale_factor(int16_t lo, int16_t hi, int32_t min_y, int32_t max_y) {
  const float up = static_cast<float>(max_y) / 320.0f;
  const float down = -static_cast<float>(min_y) / 64.0f;
  // These two exits also protect the division below: past them lo is negative and hi positive, so
  // the sum of extents is above zero. A profile lying only at height 0 takes this first one.
  if (hi <= 0) return down;
  if (lo >= 0) return up;
  const float below = -static_cast<float>(lo);
  const float above = static_cast<float>(hi);
  return (up * above + down * below) / (below + above);
}

ResourceLayer scale_vanilla_resource_layer(const ResourceLayer& layer, int32_t min_y, int32_t max_y) {
  ResourceLayer out = layer;
  for (ResourceBlock& b : out.blocks) {
    // minmax_element returns end iterators for an empty profile, which must not be dereferenced
    // below.
    if (b.altitude_profile.empty()) continue;
    const auto [lo, hi] = std::minmax_element(
        b.altitude_profile.begin(), b.altitude_profile.end(),
        [](const AltitudePoint& a, const AltitudePoint& c) { return a.y < c.y; });
    // Must run before the heights are rewritten: lo and hi point into the profile itself, and the
    // factor needs the standard heights. Searching for the extremes means the points need not be
    // sorted.
    b.veins_per_chunk *= vein_scale_factor(lo->y, hi->y, min_y, max_y);
    // Only absurd ranges (a top above about 27000 blocks) leave the 16-bit height range; those
    // heights saturate.
    for (AltitudePoint& p : b.altitude_profile) p.y = round_saturating<int16_t>(scale_float(p.y, min_y, max_y));
  }
  // Shrinking can merge neighbouring points: with max_y 160, heights 135 and 136 both become 68.
  // prob_at copes by taking the larger probability of such a pair, so the band keeps its full
  // value at that edge.
  return out;
}

std::vector<FeatureBatch> scale_vanilla_cave_batches(const std::vector<FeatureBatch>& batches, int32_t min_y,
                                                     int32_t max_y) {
  std::vector<FeatureBatch> out = batches;
  for (FeatureBatch& b : out) {
    // Only the vertical range changes; generator parameters, seed, colour and sealing are copied
    // as they are. For a min_y of -128, a batch starting at -60 then starts at -120.
    b.min_y = vanilla_y_scale(b.min_y, min_y, max_y);
    b.max_y = vanilla_y_scale(b.max_y, min_y, max_y);
  }
  return out;
}

void rescale_vanilla_layers(std::vector<ResourceLayer>& resource_layers, std::vector<FeatureLayer>& feature_layers,
                            int32_t min_y, int32_t max_y) {
  for (ResourceLayer& layer : resource_layers) {
    if (layer.name == kOresName) {
      // Only the entries are assigned, which is how the layer's name and colour survive. Scaling
      // the layer's present entries instead would apply the factor again on each call and could
      // not separate heights that had already merged.
      layer.blocks = scale_vanilla_resource_layer(vanilla_ore_layer(), min_y, max_y).blocks;
    } else if (layer.name == kGeoName) {
      layer.blocks = scale_vanilla_resource_layer(vanilla_geo_layer(), min_y, max_y).blocks;
    }
  }
  // Names are matched within each list separately, so a resource layer carrying the cave preset's
  // name is left alone. Several feature layers with that name are all rebuilt.
  for (FeatureLayer& layer : feature_layers) {
    if (layer.name == cave_layers::kVanillaCavesName) {
      layer.batches = scale_vanilla_cave_batches(cave_layers::vanilla_cave_layer().batches, min_y, max_y);
    }
  }
}

}  // namespace quarrend::core::vanilla
