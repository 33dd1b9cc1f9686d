// Writes a square project of any side up to 65536 for trying maps larger than memory (the paged
// open and export): rolling terrain with hills of several sizes, three materials in squares, two
// biomes, and water up to 58 in the hollows. A map whose planes exceed the budget (1 GiB unless
// given) is paged over a store whose tiles are computed from the formula when the save first reads
// them, so the tool never holds the map whole and writes nothing but the project file: the largest
// maps need no scratch copy beside it on the disk. The same side always gives the same cells.
//
// Usage: make_large_project SIDE OUTPUT.quarrend [BUDGET_MIB]
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// The encoded planes of tile t of a side × side map, as a store's backing hands them out.
quarrend::Result<std::vector<quarrend::Bytes>> computed_tile(uint64_t side, uint64_t t) {
  const uint64_t tiles_x = quarrend::core::tiles_along(side);
  const uint64_t tx = t % tiles_x, tz = t / tiles_x;
  const auto [w, d] = quarrend::core::tile_extent(side, side, tx, tz);
  Tile tile = Tile::blank(w, d);
  for (uint64_t zl = 0; zl < d; ++zl) {
    for (uint64_t xl = 0; xl < w; ++xl) {
      const Cell c = cell_at(tx * Tile::kSide + xl, tz * Tile::kSide + zl);
      const uint32_t i = Tile::index(xl, zl);
      tile.heights[i] = c.height;
      tile.surface[i] = c.surface;
      tile.biome[i] = c.biome;
      tile.water[i] = c.water;
    }
  }
  return tile.encode_dense_all();
}

// Planes computed tile by tile when read; a tile changed and evicted cannot be written back (the
// tool changes none).
quarrend::core::PlaneStorage computed_planes(uint64_t side, uint64_t budget) {
  quarrend::core::ProjectRegions regions;
  regions.read_region_blobs = [side](uint64_t t) { return computed_tile(side, t); };
  return quarrend::core::PlaneStorage(quarrend::core::TileStore::with_backing(
      side, side, quarrend::core::Backing::project(std::move(regions)), budget, true));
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
  if (p.is_paged()) {
    p.planes = computed_planes(side, budget);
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
