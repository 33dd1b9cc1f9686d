// The four layer-preview scene builders.
//
// Sections: hashes · block choice · material · cover · resource · feature
#include "core/preview/scene_builders.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "core/features/feature_grid.hpp"
#include "core/noise.hpp"
#include "core/numeric.hpp"
#include "core/platform/log.hpp"
#include "core/schematic/schematic.hpp"
#include "core/text/trim.hpp"

namespace quarrend::core::preview {

// ---- hashes -------------------------------------------------------------------------------------

float mix32(uint32_t a) {
  const uint32_t h = (a ^ (a >> 16)) * 0x7FEB352Du;
  // Dropping 8 bits leaves 24, which a float holds exactly, so the largest result is 16777215 /
  // 16777216 and stays below 1.
  return static_cast<float>((h ^ (h >> 15)) >> 8) / 16777216.0f;
}

// Column (0, 0) hashes to exactly 0, which makes by_value pick the first entry of positive weight.
float white_noise(uint32_t x, uint32_t z) { return mix32((x * 0x9E3779B1u) ^ (z * 0x85EBCA6Bu)); }

// The coordinates are changed by xor before the multiplication, so a column draws another value
// here than from white_noise and its placement is not tied to its block choice.
float placement_noise(uint32_t x, uint32_t z) {
  return mix32(((x ^ 0x2545F491u) * 0x9E3779B1u) ^ ((z ^ 0x7C8F2A1Bu) * 0x85EBCA6Bu));
}

float unit_value(uint64_t k) {
  uint64_t z = (k ^ (k >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<float>(z >> 40) / 16777216.0f;
}

namespace {

// The side also appears as plain numbers: place_veins scales its draws by 48.0f and cover_scene
// centres its disc on 24. A change here must reach them too.
constexpr int32_t kSmallSide = 48;
constexpr int32_t kSmallHeight = 32;
constexpr int32_t kTopLayer = kSmallHeight - 1;

float simplex(float x, float z) { return noise::simplex_seeded(0, x, z); }

// ---- block choice -------------------------------------------------------------------------------

// How a material's or cover's entries are picked: the float weights of the noise picks and the
// rounded band widths of Layered, computed once per scene.
struct BlockChoice {
  // Borrowed, not copied: the list must outlive this object.
  const std::vector<BlockMix>* blocks = nullptr;
  Disposition distribution;
  std::vector<float> f;        // max(weight, 0); NaN counts as 0
  float f_sum = 0.0f;
  std::vector<int64_t> bands;  // running sums of max(round(weight), 0)
  int64_t w_sum = 0;           // summed in 64 bits: thousands of saturated weights cannot wrap

  BlockChoice(const std::vector<BlockMix>& list, const Disposition& d) : blocks(&list), distribution(d) {
    for (const BlockMix& b : list) {
      const float fi = b.weight > 0.0f ? b.weight : 0.0f;
      f.push_back(fi);
      f_sum += fi;
      // Weights 2.4, 0.3 and 1.6 round to 2, 0 and 2, giving bands 2, 2 and 4. The middle band is
      // empty, so by_layer does not pick that entry, while by_value still can.
      w_sum += std::max(round_saturating<int32_t>(b.weight), 0);
      bands.push_back(w_sum);
    }
  }

  size_t size() const { return blocks->size(); }
  bool layered() const { return std::holds_alternative<Layered>(distribution); }

  // The noise value of column (x, z) for WhiteNoise and Simplex; unused by Layered.
  float column_value(int32_t x, int32_t z) const {
    if (const auto* s = std::get_if<Simplex>(&distribution)) {
      return simplex(static_cast<float>(x) * s->scale, static_cast<float>(z) * s->scale);
    }
    return white_noise(static_cast<uint32_t>(x), static_cast<uint32_t>(z));
  }

  // Walks the weights until v's share of their sum is used up. The list must not be empty, or n -
  // 1 would wrap; both scene builders check this before they pick.
  size_t by_value(float v) const {
    const size_t n = size();
    if (f_sum > 0.0f) {
      // With weights 1 and 3, v = 0.2 starts at 0.8 and goes negative at entry 0; v = 0.5 starts
      // at 2, is 1 after entry 0 and goes negative at entry 1.
      float rest = v * f_sum;
      for (size_t i = 0; i < n; ++i) {
        rest -= f[i];
        if (rest < 0.0f) return i;
      }
      // Reached when float rounding, or a v of 1, leaves rest at 0 or more after the last weight.
      return n - 1;
    }
    // Without a positive weight the entries share the range evenly: v = 0.7 with 3 entries gives
    // floor(2.1) = 2. The min keeps a v of 1 on the last entry.
    return std::min(static_cast<size_t>(saturating_cast<uint64_t>(std::floor(v * static_cast<float>(n)))), n - 1);
  }

  // Bands count down from the grid's top layer, not from the hill's surface, so they lie level
  // across columns. With bands 2, 2 and 4, layers 31 and 30 take entry 0, layers 29 and 28 take
  // entry 2, and layer 27 starts over.
  size_t by_layer(int32_t y) const {
    if (w_sum <= 0) return 0;
    int64_t k = (static_cast<int64_t>(kTopLayer) - y) % w_sum;
    // % keeps the sign of its left side, so a y above kTopLayer gives a negative k: with w_sum =
    // 4, y = 32 gives -1, which becomes 3.
    if (k < 0) k += w_sum;
    for (size_t i = 0; i < bands.size(); ++i) {
      if (k < bands[i]) return i;
    }
    return size() - 1;
  }

  // The entry of layer y in a column whose noise value is v.
  size_t pick(float v, int32_t y) const { return layered() ? by_layer(y) : by_value(v); }
};

// At least 1, so a cover's hill has dirt below its grass; at most kTopLayer, so writing the top
// stays inside the grid.
int32_t hill_top(float h) { return std::clamp(round_saturating<int32_t>(h), 1, kTopLayer); }

// Scenes whose palette the 16-bit cells cannot address get no voxels rather than wrong ones.
bool addressable(size_t palette_size) { return palette_size < kEmptyCell; }

}  // namespace

// ---- material -----------------------------------------------------------------------------------

PreviewScene material_scene(const Material& material) {
  const std::vector<BlockMix>& blocks = material.blocks;
  const size_t n = blocks.size();
  std::vector<PreviewEntry> palette;
  std::vector<bool> air;
  for (const BlockMix& b : blocks) {
    // Block i gets palette index i, air included, so the result of pick can be stored in a cell as
    // it is.
    palette.push_back(BlockEntry{b.block});
    air.push_back(schematic::is_air_name(b.block));
  }

  // The smooth block of entry i: its non-blank smooth_blocks entry, else its own block.
  std::vector<std::string> smooth_block(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string_view s = i < material.smooth_blocks.size() ? trim_ascii(material.smooth_blocks[i]) : "";
    smooth_block[i] = s.empty() ? blocks[i].block : std::string(s);
  }
  const bool smoothing = material.smooth_raises_terrain();
  // With one step there are no truncated tops: the level loop adds nothing and t is capped at 1,
  // so t < steps fails.
  const int32_t steps = std::max<int32_t>(material.smooth_steps, 1);
  std::vector<int64_t> start(n, -1);  // first Truncated entry of entry i, -1 without
  if (smoothing) {
    for (size_t i = 0; i < n; ++i) {
      if (schematic::is_air_name(smooth_block[i])) continue;
      // Levels 1 to steps - 1 follow from here, so level t is at start + t - 1. With two blocks
      // and 4 steps, entry 0 owns indices 2 to 4 and entry 1 owns 5 to 7, its level 2 being 6.
      start[i] = static_cast<int64_t>(palette.size());
      for (int32_t level = 1; level < steps; ++level) {
        palette.push_back(
            TruncatedEntry{smooth_block[i], static_cast<uint8_t>(level), static_cast<uint8_t>(steps)});
      }
    }
  }

  SceneGrid grid(kSmallSide, kSmallHeight, kSmallSide);
  if (n > 0 && addressable(palette.size())) {
    const BlockChoice choice(blocks, material.distribution);
    for (int32_t z = 0; z < kSmallSide; ++z) {
      for (int32_t x = 0; x < kSmallSide; ++x) {
        const float noise = simplex(static_cast<float>(x) / 24.0f, static_cast<float>(z) / 24.0f);
        // Noise 0.5 gives h = 17.6; 0 and 1 give 14.6 and 20.6. h keeps its fraction because t is
        // taken from it.
        const float h = (noise - 0.5f) * 6.0f + 17.6f;
        const int32_t top = hill_top(h);
        const float v = choice.layered() ? 0.0f : choice.column_value(x, z);
        // Turns the position of h within its rounded layer into a step from 1 to steps. With 4
        // steps, h = 17.6 rounds to 18 and leaves 0.1, so t = 1; h = 18.3 leaves 0.8, so t = 4,
        // which means a full block.
        const int32_t t = std::min(
            saturating_cast<int32_t>(std::floor((h - std::round(h) + 0.5f) * static_cast<float>(steps))) + 1, steps);
        for (int32_t y = 0; y <= top; ++y) {
          const size_t i = choice.pick(v, y);
          // An air entry leaves a hole. This comes before the smoothing, so an air entry at the
          // top stays empty even if its smooth block is solid.
          if (air[i]) continue;
          uint16_t cell = static_cast<uint16_t>(i);
          // start is -1 when smoothing is off or the smooth block is air; the top then stays a
          // full block.
          if (y == top && start[i] >= 0 && t < steps) cell = static_cast<uint16_t>(start[i] + t - 1);
          grid.cells[grid.at(x, y, z)] = cell;
        }
      }
    }
  }
  return finish_scene(std::move(grid), std::move(palette));
}

// ---- cover --------------------------------------------------------------------------------------

PreviewScene cover_scene(const std::vector<BlockMix>& blocks, const Disposition& distribution, int32_t offset,
                         int32_t thickness, float placement) {
  // Positions in the palette built below, which is why the cover's entry i is stored as 2 + i.
  constexpr uint16_t kGrass = 0;
  constexpr uint16_t kDirt = 1;
  std::vector<PreviewEntry> palette{BlockEntry{"minecraft:grass_block"}, BlockEntry{"minecraft:dirt"}};
  std::vector<bool> air;
  for (const BlockMix& b : blocks) {
    palette.push_back(BlockEntry{b.block});
    air.push_back(schematic::is_air_name(b.block));
  }
  SceneGrid grid(kSmallSide, kSmallHeight, kSmallSide);
  const BlockChoice choice(blocks, distribution);
  // When this is false the bare hill is still drawn, whereas material_scene leaves its grid empty.
  const bool covers = !blocks.empty() && thickness > 0 && addressable(palette.size());
  for (int32_t z = 0; z < kSmallSide; ++z) {
    for (int32_t x = 0; x < kSmallSide; ++x) {
      const float noise = simplex(static_cast<float>(x) / 24.0f, static_cast<float>(z) / 24.0f);
      // Noise 0.5 gives 13.44, so the top is layer 13: dirt fills layers 0 to 12 and grass lies on
      // 13.
      const int32_t top = hill_top((noise - 0.5f) * 6.0f + 13.44f);
      for (int32_t y = 0; y < top; ++y) grid.cells[grid.at(x, y, z)] = kDirt;
      grid.cells[grid.at(x, top, z)] = kGrass;

      const int32_t dx = x - 24;
      const int32_t dz = z - 24;
      // 484 is 22 squared, and the edge counts as inside: column (46, 24) has dx = 22 and is
      // covered, column (47, 24) is not.
      if (!covers || dx * dx + dz * dz > 484) continue;
      // The hash is at least 0 and below 1, so a placement of 0 covers no column and 1 covers the
      // whole disc. Written as a negation so that NaN covers none.
      if (!(placement_noise(static_cast<uint32_t>(x), static_cast<uint32_t>(z)) < placement)) continue;
      const float v = choice.layered() ? 0.0f : choice.column_value(x, z);
      // Layers past the grid are skipped, so a thick cover costs at most the grid's height.
      const int64_t first = static_cast<int64_t>(top) + offset + 1;
      const int64_t from = std::max<int64_t>(first, 0);
      const int64_t to = std::min<int64_t>(first + thickness, kSmallHeight);
      for (int64_t yy = from; yy < to; ++yy) {
        const int32_t y = static_cast<int32_t>(yy);
        const size_t i = choice.pick(v, y);
        // Air writes nothing, so under a negative offset the hill's own block stays.
        if (air[i]) continue;
        grid.cells[grid.at(x, y, z)] = static_cast<uint16_t>(2 + i);
      }
    }
  }
  return finish_scene(std::move(grid), std::move(palette));
}

// ---- resource -----------------------------------------------------------------------------------

namespace {

// The entry's veins written into the grid (layer k at height min_height + k).
void place_veins(SceneGrid& grid, const ResourceBlock& entry, size_t i, int32_t min_height, int32_t max_height,
                 int32_t top) {
  // The sorted copy serves only to find the lowest and highest points. The profile must not be
  // empty, since front() and back() need an element; resource_scene checks this.
  std::vector<AltitudePoint> profile = entry.altitude_profile;
  std::stable_sort(profile.begin(), profile.end(),
                   [](const AltitudePoint& a, const AltitudePoint& b) { return a.y < b.y; });
  const int64_t lo = std::max<int64_t>(min_height, profile.front().y);
  // Keeps span at 1 or more, even for a profile of one point or one outside the range: a single
  // point at 40 gives lo = 40, hi = 41, and each draw lands on 40.
  const int64_t hi = std::max<int64_t>(std::min<int64_t>(max_height, profile.back().y), lo + 1);
  const int64_t span = hi - lo;
  // 48 × 48 columns are 9 chunks of 16 × 16, so 2.5 veins per chunk become 23 veins (22.5 rounded
  // up).
  const uint32_t veins = saturating_cast<uint32_t>(std::round(static_cast<double>(entry.veins_per_chunk) * 9.0));
  const double size = std::max(static_cast<double>(entry.vein_size), 1.0);
  // The radius of a ball whose volume is size: 8 gives about 1.24, which takes in the centre cell
  // and its six neighbours, 7 cells.
  const double r = std::max(std::cbrt(3.0 * size / (4.0 * std::numbers::pi)), 0.6);
  const int64_t reach = static_cast<int64_t>(std::ceil(r + 0.5));
  // Each resource has two entries after the three of the scaffold: resource 0 uses 3 and 4,
  // resource 1 uses 5 and 6. This must match the order in which resource_scene fills the palette.
  const auto ore = static_cast<uint16_t>(3 + 2 * i);
  const auto deep = static_cast<uint16_t>(4 + 2 * i);
  const uint64_t base = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;

  for (uint32_t v = 0; v < veins; ++v) {
    // The key depends only on v and i, so a higher veins_per_chunk adds veins without moving the
    // earlier ones.
    const uint64_t s = (static_cast<uint64_t>(v) * 0xD1B54A32D192ED03ull) ^ base;
    const auto cx = static_cast<int64_t>(std::floor(unit_value(s ^ 0xCA9D6F3E91A2B5C7ull) * 48.0f));
    const auto cz = static_cast<int64_t>(std::floor(unit_value(s ^ 0x953ADE7D23456B8Eull) * 48.0f));
    std::optional<int64_t> height;
    // Draws a height and accepts it with the profile's probability there, with new keys for each
    // try. After 16 refusals the vein is dropped, so an unlikely profile shows fewer veins.
    for (uint64_t a = 0; a < 16 && !height; ++a) {
      const uint64_t A = 0xEA265871B05B19C6ull + a * 0xCA9D6F3E91A2B5C7ull;
      const uint64_t B = 0x257F7470E38F01BCull + a * 0xCA9D6F3E91A2B5C7ull;
      const int64_t y = lo + static_cast<int64_t>(std::floor(static_cast<double>(unit_value(A ^ s)) *
                                                             static_cast<double>(span)));
      // lo and hi lie within the profile's 16-bit heights or touch them, so y fits in 16 bits.
      if (entry.prob_at(static_cast<int16_t>(y)) > unit_value(B ^ s)) height = y;
    }
    // Heights are drawn over the full range and cut only here, so moving the cut does not move the
    // veins. A vein centred above the cut is dropped whole, even if its ball would reach below.
    if (!height || *height > top) continue;
    const int64_t cy = *height;
    // The ball, cut to the grid beforehand: the cut changes no written cell, only the work.
    const int64_t x0 = std::max<int64_t>(-reach, -cx);
    const int64_t x1 = std::min<int64_t>(reach, grid.size_x - 1 - cx);
    const int64_t z0 = std::max<int64_t>(-reach, -cz);
    const int64_t z1 = std::min<int64_t>(reach, grid.size_z - 1 - cz);
    const int64_t y0 = std::max<int64_t>(-reach, min_height - cy);
    const int64_t y1 = std::min<int64_t>(reach, static_cast<int64_t>(min_height) + grid.size_y - 1 - cy);
    for (int64_t dy = y0; dy <= y1; ++dy) {
      const int64_t y = cy + dy;
      // Chosen for each layer, so a vein that crosses height 0 changes block within itself.
      const uint16_t cell = y <= 0 ? deep : ore;
      for (int64_t dz = z0; dz <= z1; ++dz) {
        for (int64_t dx = x0; dx <= x1; ++dx) {
          const auto d2 = static_cast<double>(dx * dx + dy * dy + dz * dz);
          if (std::sqrt(d2) > r) continue;
          // Overwrites whatever is there, the scaffold included; where veins overlap, the later
          // entry wins.
          grid.cells[grid.at(static_cast<int32_t>(cx + dx), static_cast<int32_t>(y - min_height),
                             static_cast<int32_t>(cz + dz))] = cell;
        }
      }
    }
  }
}

bool skipped(const std::vector<bool>& skip, size_t i) { return i < skip.size() && skip[i]; }

}  // namespace

PreviewScene resource_scene(const std::vector<ResourceBlock>& entries, const std::vector<bool>& skip,
                            int32_t min_height, int32_t max_height, int32_t cut_height) {
  // std::clamp needs its lower bound not to exceed the upper one, hence the demand that min_height
  // be below max_height.
  const int32_t top = std::clamp(cut_height, min_height + 1, max_height);
  // The grid holds heights min_height to top - 1: -64 and a cut at 16 give 80 layers.
  const auto m = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(top) - min_height, 2));
  std::vector<PreviewEntry> palette = scaffold_palette();
  for (const ResourceBlock& e : entries) {
    palette.push_back(BlockEntry{e.block});
    palette.push_back(BlockEntry{e.deepslate_block});
  }
  SceneGrid grid(kSmallSide, m, kSmallSide);
  // Bounded by the cut, not by max_height: with a cut at 0 the deepslate layer is the topmost and
  // stone is left out.
  fill_scaffold(grid, kSmallSide, min_height, top);
  if (addressable(palette.size())) {
    for (size_t i = 0; i < entries.size(); ++i) {
      const ResourceBlock& e = entries[i];
      // A left-out entry keeps its two palette places, so the indices of the others do not shift.
      // The negated test also leaves out a NaN count.
      if (skipped(skip, i) || e.altitude_profile.empty() || !(e.veins_per_chunk > 0.0f)) continue;
      place_veins(grid, e, i, min_height, max_height, top);
    }
  }
  return finish_scene(std::move(grid), std::move(palette));
}

// ---- feature ------------------------------------------------------------------------------------

namespace {

constexpr int32_t kFeatureSide = 256;
constexpr int32_t kFeatureHalf = 128;

struct Carved {
  int32_t gx = 0;
  int32_t y = 0;
};

// The carved cells of one batch over the heights [t, u), row by row (rows gz in order, each row's
// cells by gx, then y). Rows are carved in parallel; each reads only the shared sample grid.
std::vector<std::vector<Carved>> carve_rows(const FeatureBatch& batch, int32_t t, int32_t u) {
  // A quarter of the height span plus 2, as the 66 is for 256 columns; a span of 384 gives 98.
  const auto ny = static_cast<int32_t>((static_cast<int64_t>(u) - t) / 4 + 2);
  const FeatureGrid fg = FeatureGrid::sample(batch, batch.seed, -kFeatureHalf, t, -kFeatureHalf, 66, ny, 66);
  // Sized before the loop, so each task fills only its own rows without a lock and the order of
  // the rows is fixed.
  std::vector<std::vector<Carved>> rows(kFeatureSide);
  tbb::parallel_for(tbb::blocked_range<int32_t>(0, kFeatureSide, 1), [&](const tbb::blocked_range<int32_t>& r) {
    for (int32_t gz = r.begin(); gz != r.end(); ++gz) {
      std::vector<Carved>& out = rows[static_cast<size_t>(gz)];
      const auto z = static_cast<float>(gz - kFeatureHalf);
      for (int32_t gx = 0; gx < kFeatureSide; ++gx) {
        const auto x = static_cast<float>(gx - kFeatureHalf);
        FeatureColumn column;
        bool have_column = false;
        for (int32_t y = t; y < u; ++y) {
          // Distance to the nearer end of the span. The strength eases in from both ends: d = 8
          // gives s = 0.5 and strength 0.5, and from d = 16 on it is 1.
          const int32_t d = std::min(y - t, u - y);
          if (d <= 0) continue;  // the batch's bottom layer is never carved
          const float s = std::min(static_cast<float>(d) / 16.0f, 1.0f);
          const float strength = s * s * (3.0f - 2.0f * s);
          const auto fy = static_cast<float>(y);
          // carved_in_column answers as carved() does, with the column's shared work done once
          // per grid cell.
          const FeatureCell cell = fg.locate(x, fy, z);
          // x and z are fixed in this loop, so a change of cy is enough to tell that the cached
          // column no longer fits.
          if (!have_column || column.cy != cell.cy) {
            column = fg.column(cell);
            have_column = true;
          }
          if (fg.carved_in_column(column, x, fy, z, strength)) out.push_back({gx, y});
        }
      }
    }
  });
  return rows;
}

// finish_scene would give an empty grid a centre and extent of 0, so both are set to those of the
// full grid: m = 384 gives centre (128, 192, 128) and extent 384.
PreviewScene empty_feature_scene(int32_t m, std::vector<PreviewEntry> palette) {
  PreviewScene scene = finish_scene(SceneGrid{}, std::move(palette));
  scene.center[0] = static_cast<float>(kFeatureSide) / 2.0f;
  scene.center[1] = static_cast<float>(m) / 2.0f;
  scene.center[2] = static_cast<float>(kFeatureSide) / 2.0f;
  scene.extent = static_cast<float>(std::max(kFeatureSide, m));
  return scene;
}

}  // namespace

PreviewScene feature_scene(const FeatureLayer& layer, const std::vector<bool>& skip, int32_t min_height,
                           int32_t max_height) {
  return feature_scene_with(layer, skip, min_height, max_height, planes::ram_status());
}

PreviewScene feature_scene_with(const FeatureLayer& layer, const std::vector<bool>& skip, int32_t min_height,
                                int32_t max_height, const std::optional<planes::MemFigures>& figures) {
  const int64_t range = std::max<int64_t>(static_cast<int64_t>(max_height) - min_height, 2);
  const auto m = static_cast<int32_t>(std::min<int64_t>(range, INT32_MAX));
  std::vector<PreviewEntry> palette = scaffold_palette();
  for (const FeatureBatch& b : layer.batches) palette.emplace_back(std::in_place_type<ColorEntry>, ColorEntry{b.color});

  const uint64_t cells = SceneGrid::cell_count(kFeatureSide, m, kFeatureSide);
  const uint64_t usable = planes::usable_bytes(figures);
  // Must come before the grid is allocated. A range of 384 has 25165824 cells and needs 50331648
  // bytes.
  if (cells > usable / sizeof(uint16_t)) {
    log::info("Layer preview: the feature scene of \"" + layer.name + "\" needs " +
              std::to_string(cells * sizeof(uint16_t)) + " bytes, " + std::to_string(usable) +
              " are usable; shown empty");
    return empty_feature_scene(m, std::move(palette));
  }

  SceneGrid grid(kFeatureSide, m, kFeatureSide);
  fill_scaffold(grid, kFeatureSide, min_height, max_height);
  if (addressable(palette.size())) {
    for (size_t j = 0; j < layer.batches.size(); ++j) {
      if (skipped(skip, j)) continue;
      const FeatureBatch& batch = layer.batches[j];
      // The strength in carve_rows eases off towards these cut ends, so caves also thin out where
      // the range, not the batch, ends.
      const int32_t t = std::max(batch.min_y, min_height);
      const int32_t u = std::min(batch.max_y, max_height);
      if (u <= t) continue;
      // Counts skipped batches too, since the palette holds a colour for each batch.
      const auto colour = static_cast<uint16_t>(3 + j);
      const std::vector<std::vector<Carved>> rows = carve_rows(batch, t, u);
      for (int32_t gz = 0; gz < kFeatureSide; ++gz) {
        for (const Carved& c : rows[static_cast<size_t>(gz)]) {
          uint16_t& cell = grid.cells[grid.at(c.gx, c.y - min_height, gz)];
          // Indices below 3 are scaffold and give way, but a cell coloured by an earlier batch
          // stays: here the first batch wins, unlike in place_veins.
          if (cell == kEmptyCell || cell < 3) cell = colour;
        }
      }
    }
  }
  return finish_scene(std::move(grid), std::move(palette));
}

}  // namespace quarrend::core::preview
