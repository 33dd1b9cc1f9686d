#include "core/project/generated_project.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/noise.hpp"
#include "core/numeric.hpp"
#include "core/project/map_transforms.hpp"
#include "core/project/passes.hpp"

namespace quarrend::core {
namespace {

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMix = 0xBF58476D1CE4E5B9ull;

// The nearest 32-bit floats to 1/960 and 1/384: the cell spacing of the large-scale and the
// detail field.
constexpr float kLargeStep = 0.0010416667f;
constexpr float kDetailStep = 0.0026041667f;
// Each octave samples its own region of the noise plane.
constexpr std::array<float, 7> kOctaveShift = {0.0f, 137.31f, 274.62f, 411.93f, 549.24f, 686.55f, 823.86f};
// 0.8 as the float with bits 0x3F4CCCCC (one ulp below the nearest float to 0.8).
constexpr float kDetailWeight = std::bit_cast<float>(uint32_t{0x3F4CCCCC});

Result<NewProject> new_flat_auto(uint64_t width, uint64_t depth, std::optional<uint64_t> budget) {
  if (budget) return TerrainProject::new_flat_auto(width, depth, *budget);
  return TerrainProject::new_flat_auto(width, depth);
}

// A project under construction that met a tile it could not load holds blank cells where that
// tile's writes went: it is not the project that was asked for.
Status check_build_faults(const TerrainProject& project, std::string_view operation) {
  if (project.paging_faults() == 0) return ok();
  return Error(ErrorKind::Io, std::string(operation) + ": tiles that could not be loaded lost their cells");
}

int16_t saturate_i16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// For each cell k of a row, Σ (2·simplex(2^i·x[k] + c_i, 2^i·z + c_i) − 1) / 2^i over `octaves`
// octaves, in increasing i, into `out`. Each octave's points are sampled together, eight at a time,
// and added in octave order: every cell holds the bits of summing its octaves one by one.
struct OctaveRow {
  std::vector<float> xs, ys, values;
  void sum(const std::vector<float>& x, float z, int octaves, std::vector<float>& out) {
    const size_t n = x.size();
    xs.resize(n);
    ys.resize(n);
    values.resize(n);
    out.assign(n, 0.0f);
    float scale = 1.0f;
    for (int i = 0; i < octaves; ++i) {
      const float c = kOctaveShift[static_cast<size_t>(i)];
      for (size_t k = 0; k < n; ++k) xs[k] = scale * x[k] + c;
      std::fill(ys.begin(), ys.end(), scale * z + c);
      noise::simplex_many(0, xs.data(), ys.data(), values.data(), n);
      for (size_t k = 0; k < n; ++k) out[k] += (2.0f * values[k] - 1.0f) / scale;
      scale *= 2.0f;
    }
  }
};

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

}  // namespace

Status set_flat_height(TerrainProject& project, float h) {
  if (DensePlanes* d = project.planes.dense()) {
    std::fill(d->heights.begin(), d->heights.end(), h);
    project.range_dirty = true;
    return ok();
  }
  // A new paged project still holding one height stores the level without loading a tile, and
  // writes nothing at all when the level is that height.
  const std::optional<float> before = project.planes.store()->uniform_height();
  Status st = for_each_height_mut(project, [h](float& v) { v = h; });
  if (!before || std::bit_cast<uint32_t>(*before) != std::bit_cast<uint32_t>(h)) project.range_dirty = true;
  return st;
}

Result<NewProject> new_flat_level(uint64_t width, uint64_t depth, int16_t min, int16_t max, int16_t level,
                                  std::optional<uint64_t> budget) {
  QRN_TRY(NewProject made, new_flat_auto(width, depth, budget));
  TerrainProject& p = made.project;
  if (Status st = set_height_bounds(p, min, max); !st.has_value()) return std::move(st.error()).context("new_flat_level");
  const int16_t clamped = std::clamp(level, p.min_height, p.max_height);
  if (Status st = set_flat_height(p, static_cast<float>(clamped)); !st.has_value()) {
    return std::move(st.error()).context("new_flat_level");
  }
  p.water_level = p.min_height;
  return made;
}

TerrainOffsets terrain_offsets_from_time(std::optional<std::chrono::nanoseconds> since_epoch) {
  // The nanoseconds since the epoch, modulo 2^64, times the golden-ratio constant.
  const uint64_t nanos =
      since_epoch && since_epoch->count() > 0 ? static_cast<uint64_t>(since_epoch->count()) : uint64_t{0};
  const uint64_t h0 = nanos * kGolden;
  TerrainOffsets offsets{};
  for (uint64_t j = 0; j < offsets.size(); ++j) {
    const uint64_t m = std::rotl(h0 + j * kGolden, 17) * kMix;
    offsets[j] = static_cast<float>(m % 10000000u) * 2.56e-5f;
  }
  return offsets;
}

TerrainBands terrain_bands(int16_t min, int16_t max, std::optional<int16_t> water) {
  const float lo = min, hi = max;
  TerrainBands b;
  b.scale = max == 320 ? 1.0f : std::max(0.0f, (0.5f * hi) / 208.0f);
  b.band_lo = std::min(hi, std::max(lo, 16.0f * b.scale));
  b.band_hi = std::min(hi, std::max(b.band_lo, 208.0f * b.scale));
  b.sea = std::min(b.band_hi, std::max(b.band_lo, water ? static_cast<float>(*water) : 62.0f * b.scale));
  b.water_level = round_saturating<int16_t>(b.sea);
  const int32_t shore = std::max<int32_t>(round_saturating<int16_t>(2.0f * b.scale), 1);
  b.beach = saturate_i16(int32_t{b.water_level} + shore);
  b.grass_top = round_saturating<int16_t>(96.0f * b.scale);
  b.snow_line = round_saturating<int16_t>(124.0f * b.scale);
  return b;
}

Result<NewProject> new_sinusoidal_with_progress(uint64_t width, uint64_t depth, int16_t min, int16_t max,
                                                    std::optional<int16_t> water, std::atomic<uint64_t>* progress,
                                                    std::optional<uint64_t> budget) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto reading = now.count() < 0
                           ? std::nullopt
                           : std::optional(std::chrono::duration_cast<std::chrono::nanoseconds>(now));
  return new_sinusoidal_with_offsets(width, depth, min, max, water, terrain_offsets_from_time(reading), progress,
                                     budget);
}

Result<NewProject> new_sinusoidal_with_offsets(uint64_t width, uint64_t depth, int16_t min, int16_t max,
                                                   std::optional<int16_t> water, const TerrainOffsets& offsets,
                                                   std::atomic<uint64_t>* progress,
                                                   std::optional<uint64_t> budget) {
  QRN_TRY(NewProject made, new_flat_auto(width, depth, budget));
  TerrainProject& p = made.project;
  if (min != p.min_height || max != p.max_height) {
    if (Status st = set_height_bounds(p, min, max); !st.has_value()) {
      return std::move(st.error()).context("new_sinusoidal_with_progress");
    }
  }
  const TerrainBands bands = terrain_bands(p.min_height, p.max_height, water);
  p.water_level = bands.water_level;
  const float amplitude = 124.0f * bands.scale;
  // The noise of the large and the detail field along a row, sampled eight cells side by side;
  // each task keeps its own buffers.
  std::vector<float> large_x(width), detail_x(width);
  for (uint64_t x = 0; x < width; ++x) {
    const float fx = static_cast<float>(x);
    large_x[x] = fx * kLargeStep + offsets[0];
    detail_x[x] = fx * kDetailStep + offsets[2];
  }
  struct RowNoise {
    OctaveRow octaves;
    std::vector<float> lx, dx, large, detail;
  };
  // Fills `r.large` and `r.detail` for the cells [x0, x0 + n) of row z.
  const auto sample_row = [&](RowNoise& r, uint64_t x0, uint64_t n, uint64_t z) {
    const float fz = static_cast<float>(z);
    r.lx.assign(large_x.begin() + static_cast<std::ptrdiff_t>(x0), large_x.begin() + static_cast<std::ptrdiff_t>(x0 + n));
    r.dx.assign(detail_x.begin() + static_cast<std::ptrdiff_t>(x0), detail_x.begin() + static_cast<std::ptrdiff_t>(x0 + n));
    r.octaves.sum(r.lx, fz * kLargeStep + offsets[1], 7, r.large);
    r.octaves.sum(r.dx, fz * kDetailStep + offsets[3], 3, r.detail);
  };
  // Each cell depends on its coordinates alone, so rows (dense) or tiles (paged) are filled on
  // every core and the terrain is the same whatever the thread count.
  const auto cell_of = [&](float large, float detail) {
    const float alpha = clamp01(large / 1.984375f * 0.5f + 0.5f);
    const float omega = clamp01(detail / 1.75f * 0.5f + 0.5f);
    const float raw = bands.sea + (kDetailWeight * omega + 0.35f) * (amplitude * (2.0f * alpha - 1.0f));
    const float height = std::min(bands.band_hi, std::max(bands.band_lo, raw));
    const int16_t block = round_saturating<int16_t>(height);
    // Default materials: 2 Sand, 0 Grass, 4 Snow, 1 Stone.
    uint8_t surface = 1;
    if (block < bands.beach) {
      surface = 2;
    } else if (block < bands.grass_top) {
      surface = 0;
    } else if (block > bands.snow_line) {
      surface = 4;
    }
    return std::pair{height, surface};
  };
  const auto rows_done = [progress](uint64_t rows) {
    if (progress != nullptr) progress->fetch_add(rows, std::memory_order_relaxed);
  };

  if (DensePlanes* d = p.planes.dense()) {
    tbb::parallel_for(tbb::blocked_range<uint64_t>(0, depth, 4), [&](const tbb::blocked_range<uint64_t>& rows) {
      RowNoise r;
      for (uint64_t z = rows.begin(); z < rows.end(); ++z) {
        sample_row(r, 0, width, z);
        for (uint64_t x = 0; x < width; ++x) {
          std::tie(d->heights[x + z * width], d->surface[x + z * width]) = cell_of(r.large[x], r.detail[x]);
        }
        rows_done(1);
      }
    });
  } else {
    TileStore& store = *p.planes.store();
    std::atomic<bool> unloadable{false};
    for (uint64_t tz = 0; tz < store.tiles_z(); ++tz) {
      tbb::parallel_for(tbb::blocked_range<uint64_t>(0, store.tiles_x(), 1), [&](const tbb::blocked_range<uint64_t>& r) {
        RowNoise noise;
        for (uint64_t tx = r.begin(); tx < r.end(); ++tx) {
          const Status st = store.with_tile_write(tx, tz, [&](Tile& tile) {
            for (uint64_t zl = 0; zl < tile.depth; ++zl) {
              sample_row(noise, tx * Tile::kSide, tile.width, tz * Tile::kSide + zl);
              for (uint64_t xl = 0; xl < tile.width; ++xl) {
                const uint32_t i = Tile::index(xl, zl);
                std::tie(tile.heights[i], tile.surface[i]) = cell_of(noise.large[xl], noise.detail[xl]);
              }
            }
          });
          if (!st) unloadable = true;
        }
      });
      rows_done(std::min<uint64_t>(Tile::kSide, depth - tz * Tile::kSide));
      // A tile that could not be loaded is counted in the paging faults, which fail the build below.
      if (unloadable) break;
    }
  }
  p.range_dirty = true;
  QRN_CHECK(check_build_faults(p, "new_sinusoidal_with_progress"));
  return made;
}

}  // namespace quarrend::core
