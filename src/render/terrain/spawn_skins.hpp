// The two spawn-marker images built into the program (data/skins, embedded at build time): PNG,
// 16 × 32 RGBA, a blocky figure seen from the front, the second with blank white eyes.
#pragma once

#include <span>

namespace quarrend::render::embedded {
std::span<const unsigned char> steve_skin_png();
std::span<const unsigned char> herobrine_skin_png();
}  // namespace quarrend::render::embedded

namespace quarrend::render::spawn_skins {
inline std::span<const unsigned char> steve() { return embedded::steve_skin_png(); }
inline std::span<const unsigned char> herobrine() { return embedded::herobrine_skin_png(); }
}  // namespace quarrend::render::spawn_skins
