// A small two-material map and the projection that shows it whole, for the tests that draw the
// terrain's map pass and check where its cells land.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "render/math.hpp"

namespace quarrend::test {

// World to clip showing the whole w × d map, z = 0 at the top of the image.
inline render::math::Mat4 whole_map(float w, float d) {
  return {2 / w, 0, 0, 0, 0, 0, 0, 0, 0, -2 / d, 0, 0, -1, 1, 0.5f, 1};
}

// A 64 × 32 map: material 0 in the upper half (z < 16), material 1 in the lower half, and one
// cell of material 2 at (60, 2), near the top right corner.
inline core::TerrainProject small_map() {
  core::TerrainProject p = core::TerrainProject::new_flat(64, 32).value();
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_surface_at(i, i / 64 < 16 ? 0 : 1);
  p.set_surface_at(60 + 2 * 64, 2);
  return p;
}

// A shared flat w × d map with every cell at height `level`, ready to adopt.
inline std::shared_ptr<core::TerrainProject> flat_project(uint64_t w, uint64_t d, float level) {
  auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(w, d).value());
  for (uint64_t i = 0; i < w * d; ++i) p->set_height_at(i, level);
  return p;
}

// The RGBA pixel at (x, y) of tightly packed rows `width` pixels wide.
inline std::array<uint8_t, 4> pixel(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x, uint32_t y) {
  const size_t i = (size_t{y} * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

}  // namespace quarrend::test
