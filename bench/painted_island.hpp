// The painted island of the map file and export benchmarks: a map as people paint one, with
// fractional heights, sand beaches, gravel-mix slopes, lakes of local water, and a ground cover
// painted over a part of the grass with soft edges, so that the cover grid holds stacks of varying
// strength over a fifth of the map.
#pragma once

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/project/terrain_project.hpp"
#include "core/store/layer_inst.hpp"
#include "core/store/stack_grid.hpp"

namespace quarrend::bench {

// A cheap smooth value noise: the sum of a few rotated sine waves, in about [-1, 1].
inline float waves(float x, float z, float scale, uint32_t seed) {
  float sum = 0.0f;
  for (uint32_t k = 0; k < 4; ++k) {
    const float a = static_cast<float>((seed * 7919u + k * 104729u) % 6283u) / 1000.0f;
    const float f = scale * static_cast<float>(1u << k);
    sum += std::sin((x * std::cos(a) + z * std::sin(a)) * f + static_cast<float>(k)) / static_cast<float>(1u << k);
  }
  return sum / 1.875f;
}

// The island: a radial falloff into the sea with noisy coasts and hills; sand where the land
// meets the water, gravel mix on steep or high ground, grass elsewhere, stone on the peaks; lakes
// of local water in inland hollows; the first ground cover painted over grass where a slow noise
// is high, at an alpha that fades over the stroke's edge.
inline core::TerrainProject island_project(uint64_t side) {
  core::TerrainProject p = core::TerrainProject::new_flat(side, side).value();
  const auto& names = p.materials;
  auto material = [&](const char* name) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i].name == name) return static_cast<uint8_t>(i);
    }
    std::abort();
  };
  const uint8_t grass = material("Grass"), stone = material("Stone"), sand = material("Sand"),
                gravel = material("Gravel mix");
  p.water_level = 62;
  core::StackGrid& covers = p.stack_grid_mut(core::LayerKind::GroundCover);
  covers.allocate_blocks();
  const float half = static_cast<float>(side) / 2.0f;
  const float scale = 2048.0f / static_cast<float>(side);  // the same island at every size
  std::vector<int64_t> entries(side / core::StackGrid::kBlockSide, 0);
  // Rows of blocks in parallel: each writes its own blocks of the cover grid.
  tbb::parallel_for(uint64_t{0}, side / core::StackGrid::kBlockSide, [&](uint64_t row) {
    for (uint64_t z = row * core::StackGrid::kBlockSide; z < (row + 1) * core::StackGrid::kBlockSide; ++z) {
      for (uint64_t x = 0; x < side; ++x) {
        const uint64_t i = x + z * side;
        const float fx = static_cast<float>(x) * scale;
        const float fz = static_cast<float>(z) * scale;
        const float r = std::hypot(static_cast<float>(x) - half, static_cast<float>(z) - half) / half;
        const float coast = 1.0f - r + 0.15f * waves(fx, fz, 0.004f, 1);
        const float hills = 0.5f + 0.5f * waves(fx, fz, 0.011f, 2);
        const float h = 40.0f + 60.0f * coast + 45.0f * hills * std::max(0.0f, coast) + 0.37f * waves(fx, fz, 0.3f, 3);
        p.set_height_at(i, h);
        const float slope = std::abs(waves(fx + 1.0f, fz, 0.011f, 2) - waves(fx, fz, 0.011f, 2)) * 45.0f;
        uint8_t surface = grass;
        if (h < 65.0f) {
          surface = sand;
        } else if (h > 135.0f) {
          surface = stone;
        } else if (slope > 0.35f || h > 118.0f) {
          surface = gravel;
        }
        p.set_surface_at(i, surface);
        const float hollow = waves(fx, fz, 0.02f, 4);
        if (h > 70.0f && h < 95.0f && hollow > 0.72f) p.set_tile_water_at(i, static_cast<int16_t>(std::floor(h) + 2));
        const float stroke = waves(fx, fz, 0.006f, 5);
        if (surface == grass && stroke > 0.2f) {
          const float a = std::min(1.0f, (stroke - 0.2f) * 4.0f) * (0.85f + 0.15f * waves(fx, fz, 0.5f, 6));
          const auto alpha = static_cast<uint8_t>(std::clamp(a * 255.0f, 1.0f, 255.0f));
          const core::LayerInst inst{1, alpha};
          entries[row] += covers.put(static_cast<uint32_t>(i), core::StackSpan(&inst, 1));
        }
      }
    }
  });
  for (int64_t e : entries) covers.adjust_entries(e);
  covers.compact_uniform();
  return p;
}

}  // namespace quarrend::bench
