// Writes a square project of any side up to 65536 for trying maps larger than memory (the paged
// open and export): rolling terrain with hills of several sizes, three materials in squares, two
// biomes, and water up to 58 in the hollows. A map whose planes exceed the budget (1 GiB unless
// given) is built paged, tile by tile on every core, so the tool itself never holds it whole. The
// same side always gives the same cells.
//
// Usage: make_large_project SIDE OUTPUT.quarrend [BUDGET_MIB]
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/project/terrain_project.hpp"
#include "core/store/tile_store.hpp"
#include "io/project_file/project_save.hpp"

namespace {

using quarrend::core::TerrainProject;
using quarrend::core::Tile;

struct Cell {
  float height;
  uint8_t surface;
  uint8_t biome;
  int16_t water;
};

Cell cell_at(uint64_t x, uint64_t z) {
  const float fx = static_cast<float>(x), fz = static_cast<float>(z);
  const float h = 66.0f + 30.0f * std::sin(fx / 913.0f) * std::cos(fz / 777.0f) + 14.0f * std::sin(fx / 57.0f) +
                  9.0f * std::cos(fz / 41.0f) + 3.0f * std::sin((fx + fz) / 9.0f);
  return Cell{h, static_cast<uint8_t>((x / 96 + z / 96) % 3), static_cast<uint8_t>((x / 1024 + z / 1024) % 2),
              h < 58.0f ? int16_t{58} : Tile::kNoWater};
}

void fill_dense(TerrainProject& p) {
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, p.depth, 16), [&](const tbb::blocked_range<uint64_t>& rows) {
    for (uint64_t z = rows.begin(); z < rows.end(); ++z) {
      for (uint64_t x = 0; x < p.width; ++x) {
        const Cell c = cell_at(x, z);
        const uint64_t i = x + z * p.width;
        p.set_height_at(i, c.height);
        p.set_surface_at(i, c.surface);
        p.set_biome_at(i, c.biome);
        p.set_tile_water_at(i, c.water);
      }
    }
  });
}

bool fill_paged(quarrend::core::TileStore& store) {
  std::atomic<bool> failed{false};
  tbb::parallel_for(tbb::blocked_range<uint64_t>(0, store.tile_count(), 1), [&](const tbb::blocked_range<uint64_t>& r) {
    for (uint64_t t = r.begin(); t < r.end(); ++t) {
      const uint64_t tx = t % store.tiles_x(), tz = t / store.tiles_x();
      const auto written = store.with_tile_write(tx, tz, [&](Tile& tile) {
        for (uint64_t zl = 0; zl < tile.depth; ++zl) {
          for (uint64_t xl = 0; xl < tile.width; ++xl) {
            const Cell c = cell_at(tx * Tile::kSide + xl, tz * Tile::kSide + zl);
            const uint32_t i = Tile::index(xl, zl);
            tile.heights[i] = c.height;
            tile.surface[i] = c.surface;
            tile.biome[i] = c.biome;
            tile.water[i] = c.water;
          }
        }
      });
      if (!written) failed = true;
    }
  });
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s SIDE OUTPUT.quarrend [BUDGET_MIB]\n", argv[0]);
    return 2;
  }
  const uint64_t side = std::strtoull(argv[1], nullptr, 10);
  const std::filesystem::path output = argv[2];
  const uint64_t budget = (argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1024) << 20;
  if (side == 0 || side > 65536) {
    std::fprintf(stderr, "the side must be 1..65536\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  auto made = TerrainProject::new_flat_auto(side, side, budget);
  if (!made) {
    std::fprintf(stderr, "creating the project: %s\n", made.error().to_string().c_str());
    return 1;
  }
  TerrainProject p = std::move(made->project);
  p.name = "Large " + std::to_string(side);
  p.seed = 1234567890;
  p.water_level = 58;
  if (quarrend::core::TileStore* store = p.planes.store()) {
    if (!fill_paged(*store)) {
      std::fprintf(stderr, "a tile of the scratch file could not be loaded\n");
      return 1;
    }
  } else {
    fill_dense(p);
  }
  p.range_dirty = true;
  const auto saved = quarrend::io::save_project_atomic_with_progress(output, p, nullptr, std::nullopt);
  if (!saved) {
    std::fprintf(stderr, "saving %s: %s\n", output.string().c_str(), saved.error().to_string().c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %llu x %llu cells (%s), written in %.1f s\n", output.string().c_str(),
              static_cast<unsigned long long>(side), static_cast<unsigned long long>(side),
              p.is_paged() ? "paged" : "dense", seconds);
  return 0;
}
