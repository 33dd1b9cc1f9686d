#include "core/layers/resources.hpp"
#include "core/codec/record_json_define.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

// The JSON codecs of the records declared beside this file, compiled here once.
QRN_JSON_COMPILED_ONCE(quarrend::core::ResourceLayer);
QRN_JSON_COMPILED_ONCE(quarrend::core::FeatureLayer);

namespace quarrend::core {

namespace {

constexpr std::string_view kNamespace = "minecraft:";
constexpr std::string_view kDeepslate = "deepslate_";

std::string deepslate_twin(std::string_view block) {
  if (block.starts_with(kNamespace)) {
    const std::string_view rest = block.substr(kNamespace.size());
    // "minecraft:deepslate_x" already names a deepslate block; prefixing it again would double
    // the word.
    if (rest.starts_with(kDeepslate)) return std::string(block);
    return std::string(kNamespace) + std::string(kDeepslate) + std::string(rest);
  }
  if (block.starts_with(kDeepslate)) return std::string(block);
  return std::string(kNamespace) + std::string(kDeepslate) + std::string(block);
}

}  // namespace

namespace layers {

std::string default_deepslate_block() { return "minecraft:deepslate_iron_ore"; }

}  // namespace layers

ResourceBlock ResourceBlock::make(std::string block) {
  ResourceBlock b;
  b.deepslate_block = deepslate_twin(block);
  b.block = std::move(block);
  b.altitude_profile = {{0, 0.0f}, {32, 1.0f}, {64, 0.0f}};
  b.veins_per_chunk = 8.0f;
  b.vein_size = 8.0f;
  return b;
}

float ResourceBlock::prob_at(int16_t y) const {
  if (altitude_profile.empty()) return 0.0f;
  std::vector<AltitudePoint> sorted = altitude_profile;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const AltitudePoint& a, const AltitudePoint& b) { return a.y < b.y; });
  if (y < sorted.front().y || y > sorted.back().y) return 0.0f;
  if (sorted.size() == 1) return sorted.front().prob;
  for (size_t i = 0; i + 1 < sorted.size(); ++i) {
    const AltitudePoint& a = sorted[i];
    const AltitudePoint& b = sorted[i + 1];
    if (a.y > y || y > b.y) continue;
    // fmax keeps the other value when one is NaN.
    if (a.y == b.y) return std::fmax(a.prob, b.prob);
    // Differences in 32 bits: heights at both ends of the i16 range are 65535 apart.
    const int32_t up = int32_t{y} - a.y;
    const int32_t span = int32_t{b.y} - a.y;
    return a.prob + (b.prob - a.prob) * static_cast<float>(up) / static_cast<float>(span);
  }
  return sorted.back().prob;
}

ResourceLayer ResourceLayer::make(std::string name, Rgb color, std::string block) {
  return ResourceLayer{std::move(name), color, {ResourceBlock::make(std::move(block))}};
}

FeatureLayer FeatureLayer::make(std::string name, Rgb color, uint32_t seed) {
  FeatureBatch batch{NoodleCave{0.08f, 0.5f, 0.0125f}, color, seed, -60, 64, true};
  return FeatureLayer{std::move(name), color, {batch}};
}

}  // namespace quarrend::core
