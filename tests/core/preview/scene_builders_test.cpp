// The layer preview scenes by kind, checked against values computed here from the documented
// formulas, column by column.
#include "core/preview/scene_builders.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "core/noise.hpp"

namespace quarrend::core::preview {
namespace {

using Cell = std::tuple<int32_t, int32_t, int32_t>;  // x, y, z

// Keyed by position, so two scenes compare equal when the same cells hold the same indices,
// whatever the order of their voxels.
std::map<Cell, uint16_t> cells_of(const PreviewScene& s) {
  std::map<Cell, uint16_t> out;
  for (const PreviewVoxel& v : s.voxels) out[{v.x, v.y, v.z}] = v.index;
  return out;
}

// The highest visible voxel of column (x, z), or none.
std::optional<PreviewVoxel> column_top(const PreviewScene& s, int32_t x, int32_t z) {
  // Scans every voxel of the scene for one column, so the cost of a test grows with columns times
  // voxels. The result is a copy and stays valid without the scene.
  std::optional<PreviewVoxel> top;
  for (const PreviewVoxel& v : s.voxels) {
    if (v.x == x && v.z == z && (!top || v.y > top->y)) top = v;
  }
  return top;
}

// A noise value of 0.5 gives `base` itself, and each 0.1 away from it moves the height by 0.6:
// with base 17.6, a noise of 1 gives 20.6.
float hill(int32_t x, int32_t z, float base) {
  const float n = noise::simplex_seeded(0, static_cast<float>(x) / 24.0f, static_cast<float>(z) / 24.0f);
  return (n - 0.5f) * 6.0f + base;
}
// Rounds to the nearest layer, 17.6 to 18, and keeps it within 1..31, so a column has at least its
// layers 0 and 1 and ends inside the 32 layers of the grid.
int32_t hill_top(float h) { return std::clamp(static_cast<int32_t>(std::round(h)), 1, 31); }

TEST(SceneHashes, ExactValues) {
  // Values of the formulas worked out independently (24-bit numerators over 2^24).
  const float k = 1.0f / 16777216.0f;
  // Exact equality is sound here: a numerator below 2^24 fits a float without rounding, and
  // scaling by a power of two changes only the exponent.
  EXPECT_EQ(mix32(0), 0.0f);
  EXPECT_EQ(mix32(1), 8383434 * k);
  EXPECT_EQ(mix32(12345), 9786989 * k);
  EXPECT_EQ(mix32(0xFFFFFFFFu), 13292181 * k);
  EXPECT_EQ(white_noise(1, 0), 6603961 * k);
  EXPECT_EQ(white_noise(0, 1), 12342017 * k);
  EXPECT_EQ(white_noise(47, 13), 4111821 * k);
  EXPECT_EQ(placement_noise(0, 0), 8540794 * k);
  EXPECT_EQ(placement_noise(47, 13), 11908092 * k);
  EXPECT_EQ(unit_value(0), 0.0f);
  EXPECT_EQ(unit_value(1), 5673494 * k);
  EXPECT_EQ(unit_value(0xCA9D6F3E91A2B5C7ull), 2880780 * k);
  EXPECT_EQ(unit_value(~0ull), 11849813 * k);
}

// Starts from a complete solid material and replaces only its blocks and distribution, so a test
// names just what it is about.
Material material(std::vector<BlockMix> blocks, Disposition d = WhiteNoise{}) {
  Material m = Material::solid("m", {1, 2, 3}, "minecraft:stone");
  m.blocks = std::move(blocks);
  m.distribution = d;
  return m;
}

TEST(MaterialScene, NoEntriesOrOnlyAirGiveNoVoxels) {
  EXPECT_TRUE(material_scene(material({})).voxels.empty());
  // Air counts as empty with or without its namespace. Both entries still stand in the palette,
  // and the extent stays 48, so an empty scene keeps its size.
  const PreviewScene air = material_scene(material({{"minecraft:air", 1.0f, {}}, {"air", 2.0f, {}}}));
  EXPECT_TRUE(air.voxels.empty());
  EXPECT_EQ(air.palette.size(), 2u);
  EXPECT_EQ(air.extent, 48.0f);
}

TEST(MaterialScene, EachColumnRisesToItsHillHeightAndAnAirPickEmptiesIt) {
  const PreviewScene s = material_scene(material({{"minecraft:stone", 1.0f, {}}, {"minecraft:air", 3.0f, {}}}));
  int stone_columns = 0;
  for (int32_t z = 0; z < 48; ++z) {
    for (int32_t x = 0; x < 48; ++x) {
      const float v = white_noise(static_cast<uint32_t>(x), static_cast<uint32_t>(z));
      // The weights 1 and 3 add up to 4, and the pick walks through them: 0.2 * 4 - 1 is below 0
      // and takes stone, 0.3 * 4 - 1 is not and falls through to air.
      const bool stone = v * 4.0f - 1.0f < 0.0f;
      const std::optional<PreviewVoxel> top = column_top(s, x, z);
      ASSERT_EQ(top.has_value(), stone) << x << "," << z;
      if (!stone) continue;
      ++stone_columns;
      EXPECT_EQ(top->y, hill_top(hill(x, z, 17.6f)));
      EXPECT_EQ(top->index, 0);
    }
  }
  EXPECT_GT(stone_columns, 300);  // about a quarter of 2,304
  EXPECT_LT(stone_columns, 900);
}

TEST(MaterialScene, SmoothTopsAreTruncatedToTheHillsFraction) {
  Material m = material({{"minecraft:stone", 1.0f, {}}, {"minecraft:dirt", 1.0f, {}}});
  m.smooth = true;
  m.smooth_steps = 4;
  m.smooth_blocks = {" minecraft:snow ", ""};  // trimmed; a blank entry smooths with the block itself
  const PreviewScene s = material_scene(m);
  // The full blocks come first, then levels 1 to 3 of each entry. Level 4 of 4 has no entry of its
  // own, because a full top uses the plain block.
  const std::vector<PreviewEntry> palette{
      BlockEntry{"minecraft:stone"},         BlockEntry{"minecraft:dirt"},
      TruncatedEntry{"minecraft:snow", 1, 4}, TruncatedEntry{"minecraft:snow", 2, 4},
      TruncatedEntry{"minecraft:snow", 3, 4}, TruncatedEntry{"minecraft:dirt", 1, 4},
      TruncatedEntry{"minecraft:dirt", 2, 4}, TruncatedEntry{"minecraft:dirt", 3, 4}};
  EXPECT_EQ(s.palette, palette);
  int truncated = 0;
  for (int32_t z = 0; z < 48; ++z) {
    for (int32_t x = 0; x < 48; ++x) {
      const float h = hill(x, z, 17.6f);
      // The hill's position within its rounded layer, cut into four steps. A height of 17.6 rounds
      // to 18, which leaves 0.1, and 0.1 * 4 floors to 0, so the level is 1. A height of 17.4
      // rounds to 17, which leaves 0.9, and the level is 4, a full block.
      const int32_t t = std::min(static_cast<int32_t>(std::floor((h - std::round(h) + 0.5f) * 4.0f)) + 1, 4);
      const int32_t i = white_noise(static_cast<uint32_t>(x), static_cast<uint32_t>(z)) * 2.0f - 1.0f < 0.0f ? 0 : 1;
      // Two full entries precede the levels and each block has three of them: dirt (i = 1) at
      // level 2 is 2 + 3 + 2 - 1 = 6, the `TruncatedEntry` for dirt at 2 of 4.
      const int32_t expected = t < 4 ? 2 + 3 * i + t - 1 : i;
      const std::optional<PreviewVoxel> top = column_top(s, x, z);
      ASSERT_TRUE(top.has_value());
      EXPECT_EQ(top->y, hill_top(h));
      EXPECT_EQ(top->index, expected) << x << "," << z;
      truncated += t < 4;
    }
  }
  // Guards the loop above against passing on full blocks alone.
  EXPECT_GT(truncated, 1000);
}

TEST(MaterialScene, SmoothingWithOneStepOrLessAddsNoTruncatedEntries) {
  // With one step the only level is the full block, and with none there is no level at all, so
  // both must give the same scene as a material that isn't smooth.
  for (uint8_t steps : {0, 1}) {
    Material m = material({{"minecraft:stone", 1.0f, {}}});
    m.smooth = true;
    m.smooth_steps = steps;
    const PreviewScene s = material_scene(m);
    EXPECT_EQ(s.palette.size(), 1u);
    for (const PreviewVoxel& v : s.voxels) EXPECT_EQ(v.index, 0);
    EXPECT_EQ(s.voxels.size(), material_scene(material({{"minecraft:stone", 1.0f, {}}})).voxels.size());
  }
}

TEST(MaterialScene, LayeredBandsCountDownFromTheTopLayer) {
  // Weights round to 2 and 1: layers 31, 30 take entry 0, layer 29 entry 1, and so on down.
  const PreviewScene s =
      material_scene(material({{"minecraft:stone", 2.4f, {}}, {"minecraft:dirt", 0.6f, {}}}, Layered{}));
  for (const PreviewVoxel& v : s.voxels) {
    // Bands count from the grid's top layer, not from each column's own top, so they run level
    // through the hills: y = 10 gives 21 % 3 = 0 and entry 0 in every column.
    EXPECT_EQ(v.index, (31 - v.y) % 3 < 2 ? 0 : 1) << v.y;
  }
  // Rounded weights all 0: entry 0 everywhere.
  const PreviewScene zero =
      material_scene(material({{"minecraft:stone", 0.4f, {}}, {"minecraft:dirt", 0.2f, {}}}, Layered{}));
  // Without this check an empty scene would pass the loop below unseen.
  ASSERT_FALSE(zero.voxels.empty());
  for (const PreviewVoxel& v : zero.voxels) EXPECT_EQ(v.index, 0);
}

TEST(MaterialScene, SimplexPicksByTheScaledNoiseAndZeroWeightsSplitEvenly) {
  const float scale = 0.1f;
  const PreviewScene s =
      material_scene(material({{"minecraft:stone", 0.0f, {}}, {"minecraft:dirt", -1.0f, {}}}, Simplex{scale}));
  for (int32_t z = 0; z < 48; z += 7) {
    for (int32_t x = 0; x < 48; x += 5) {
      const float v = noise::simplex_seeded(0, static_cast<float>(x) * scale, static_cast<float>(z) * scale);
      // Neither weight is positive, so the range is cut into equal halves: 0.3 gives entry 0 and
      // 0.7 entry 1. The minimum keeps a noise value of exactly 1 on the last entry.
      const int32_t i = std::min(static_cast<int32_t>(std::floor(v * 2.0f)), 1);
      EXPECT_EQ(column_top(s, x, z)->index, i) << x << "," << z;
    }
  }
}

TEST(CoverScene, NoCoverWithoutThicknessOrPlacement) {
  const std::vector<BlockMix> grass{{"minecraft:short_grass", 1.0f, {}}};
  // Either value alone switches the cover off. Its entry stays in the palette at index 2, but only
  // the two ground indices below it may appear.
  for (const auto& [thickness, placement] : {std::pair{0, 1.0f}, std::pair{1, 0.0f}}) {
    const PreviewScene s = cover_scene(grass, WhiteNoise{}, 0, thickness, placement);
    EXPECT_EQ(s.palette.size(), 3u);
    for (const PreviewVoxel& v : s.voxels) EXPECT_LT(v.index, 2);
  }
}

TEST(CoverScene, FullPlacementCoversTheDiscAndNothingElse) {
  const std::vector<BlockMix> grass{{"minecraft:short_grass", 1.0f, {}}};
  const PreviewScene s = cover_scene(grass, WhiteNoise{}, 0, 1, 1.0f);
  for (int32_t z = 0; z < 48; ++z) {
    for (int32_t x = 0; x < 48; ++x) {
      const int32_t top = hill_top(hill(x, z, 13.44f));
      // The disc has radius 22 around (24, 24), its rim included: for z = 24, x = 46 gives 484 and
      // is covered, while x = 47 gives 529 and stays bare.
      const bool inside = (x - 24) * (x - 24) + (z - 24) * (z - 24) <= 484;
      const std::optional<PreviewVoxel> t = column_top(s, x, z);
      ASSERT_TRUE(t.has_value());
      EXPECT_EQ(t->y, inside ? top + 1 : top) << x << "," << z;
      EXPECT_EQ(t->index, inside ? 2 : 0);
    }
  }
}

TEST(CoverScene, PartialPlacementFollowsThePlacementValueAndANegativeOffsetReplacesGrass) {
  const std::vector<BlockMix> snow{{"minecraft:snow_block", 1.0f, {}}};
  // An offset of -1 puts the single cover layer into the top ground block instead of above it. The
  // column height therefore stays the same and only the index of its top changes.
  const PreviewScene s = cover_scene(snow, WhiteNoise{}, -1, 1, 0.5f);
  for (int32_t z = 4; z < 44; z += 3) {
    for (int32_t x = 4; x < 44; x += 3) {
      const bool inside = (x - 24) * (x - 24) + (z - 24) * (z - 24) <= 484;
      // The comparison is strict, so a column whose placement value is exactly 0.5 stays
      // uncovered.
      const bool placed = inside && placement_noise(static_cast<uint32_t>(x), static_cast<uint32_t>(z)) < 0.5f;
      const std::optional<PreviewVoxel> t = column_top(s, x, z);
      EXPECT_EQ(t->y, hill_top(hill(x, z, 13.44f)));
      EXPECT_EQ(t->index, placed ? 2 : 0) << x << "," << z;
    }
  }
}

TEST(CoverScene, AThickCoverStopsAtTheGridTop) {
  const std::vector<BlockMix> stone{{"minecraft:stone", 1.0f, {}}};
  const PreviewScene s = cover_scene(stone, WhiteNoise{}, 0, 32767, 1.0f);
  // 32,767 layers on top of the hill would run far past the grid, so the cover has to be cut at
  // layer 31.
  EXPECT_EQ(column_top(s, 24, 24)->y, 31);
  EXPECT_EQ(column_top(s, 24, 24)->index, 2);
}

// Each profile point pairs an altitude with a probability, and `prob_at` reads the value for a
// height from them.
ResourceBlock ore(std::vector<AltitudePoint> profile, float veins, float size) {
  ResourceBlock e = ResourceBlock::make("minecraft:iron_ore");
  e.altitude_profile = std::move(profile);
  e.veins_per_chunk = veins;
  e.vein_size = size;
  return e;
}

// The vein centres of entry i by the documented formulas (attempts and drop included).
std::set<Cell> vein_centres(const ResourceBlock& e, size_t i, int32_t lo, int32_t span, uint32_t veins, int32_t top) {
  std::set<Cell> out;
  // Unsigned products wrap modulo 2^64, which the hash counts on. Entry 0 gets a base of 0, and
  // other entries get bases that set their veins apart even when their settings are equal.
  const uint64_t base = i * 0x9E3779B97F4A7C15ull;
  for (uint64_t v = 0; v < veins; ++v) {
    const uint64_t s = (v * 0xD1B54A32D192ED03ull) ^ base;
    const auto cx = static_cast<int32_t>(std::floor(unit_value(s ^ 0xCA9D6F3E91A2B5C7ull) * 48.0f));
    const auto cz = static_cast<int32_t>(std::floor(unit_value(s ^ 0x953ADE7D23456B8Eull) * 48.0f));
    // A vein keeps its x and z and tries up to 16 heights, each with its own pair of salts. If all
    // of them are refused, the vein is left out.
    for (uint64_t a = 0; a < 16; ++a) {
      const uint64_t A = 0xEA265871B05B19C6ull + a * 0xCA9D6F3E91A2B5C7ull;
      const uint64_t B = 0x257F7470E38F01BCull + a * 0xCA9D6F3E91A2B5C7ull;
      // The unit value is below 1, so heights run from `lo` to `lo + span - 1`: with lo 0 and span
      // 30, that is 0 to 29.
      const int32_t y = lo + static_cast<int32_t>(std::floor(static_cast<double>(unit_value(A ^ s)) * span));
      // The comparison is strict and the unit value lies in 0 up to but not including 1, so a
      // probability of 1 accepts the first try and a probability of 0 accepts none.
      if (e.prob_at(static_cast<int16_t>(y)) > unit_value(B ^ s)) {
        // An accepted height above the cut drops the vein but still ends its attempts. Trying
        // again would move veins when the cut changes, instead of just hiding them.
        if (y <= top) out.insert({cx, y, cz});
        break;
      }
    }
  }
  return out;
}

TEST(ResourceScene, VeinCountsAndSingleBlockVeinsMatchTheFormulas) {
  // vein_size 1: a ball of radius 0.62, one block. Profile flat at 1 over -10..30.
  struct Case {
    float veins_per_chunk;
    uint32_t veins;
  };
  // The 48 x 48 area spans nine chunks of 16 x 16, and the total is rounded: 0.05 * 9 = 0.45 gives
  // 0, 0.5 * 9 = 4.5 gives 5, and 3 * 9 gives 27.
  for (const Case& c : {Case{0.05f, 0}, Case{0.5f, 5}, Case{3.0f, 27}}) {
    const ResourceBlock e = ore({{-10, 1.0f}, {30, 1.0f}}, c.veins_per_chunk, 1.0f);
    const PreviewScene s = resource_scene({e}, {}, 0, 40, 40);
    std::set<Cell> placed;
    for (const PreviewVoxel& v : s.voxels) {
      if (v.index >= 3) placed.insert({v.x, v.y, v.z});  // layer = height, min_height 0
    }
    // The profile starts at -10 but the shown range at 0, so heights are drawn from the overlap
    // 0..30 only.
    const std::set<Cell> expected = vein_centres(e, 0, 0, 30, c.veins, 40);
    EXPECT_EQ(placed, expected) << c.veins_per_chunk;
    // Veins with the same centre merge in the set, so there may be fewer cells than veins.
    EXPECT_LE(expected.size(), c.veins);
    if (c.veins > 0) {
      EXPECT_FALSE(expected.empty());
    }
  }
}

TEST(ResourceScene, AProfileBelowTheRangePlacesNothing) {
  const ResourceBlock e = ore({{-100, 1.0f}, {-80, 1.0f}}, 4.0f, 8.0f);
  const PreviewScene s = resource_scene({e}, {}, -64, 64, 64);
  for (const PreviewVoxel& v : s.voxels) EXPECT_LT(v.index, 3);
  // Three scaffold entries plus the ore and its deepslate form: the palette lists a resource even
  // when none of it is placed.
  EXPECT_EQ(s.palette.size(), 5u);
}

TEST(ResourceScene, AVeinAtHeightZeroIsDeepslateAtAndBelowIt) {
  // Profile (0, 1), (1, 1): lo 0, span 1, so every vein is centred at height 0. Size 33: radius 2.
  ResourceBlock e = ore({{0, 1.0f}, {1, 1.0f}}, 1.0f, 33.0f);
  // A deepslate block of another metal shows that this field is used, not a name derived from the
  // ore.
  e.deepslate_block = "minecraft:deepslate_gold_ore";
  const PreviewScene s = resource_scene({e}, {}, -10, 10, 10);
  EXPECT_EQ(s.palette[3], PreviewEntry{BlockEntry{"minecraft:iron_ore"}});
  EXPECT_EQ(s.palette[4], PreviewEntry{BlockEntry{"minecraft:deepslate_gold_ore"}});
  int ore_cells = 0;
  int deep_cells = 0;
  for (const PreviewVoxel& v : s.voxels) {
    // The range starts at -10, so layer 10 is height 0, the highest one that takes the deepslate
    // form.
    const int32_t height = v.y - 10;
    if (v.index == 3) {
      EXPECT_GT(height, 0);
      ++ore_cells;
    }
    if (v.index == 4) {
      EXPECT_LE(height, 0);
      ++deep_cells;
    }
  }
  EXPECT_GT(ore_cells, 0);
  EXPECT_GT(deep_cells, 0);
}

TEST(ResourceScene, TheCutLowersTheTopAndSkipFlagsChangeOnlyVoxels) {
  const std::vector<ResourceBlock> entries{ore({{-64, 1.0f}, {64, 1.0f}}, 2.0f, 8.0f),
                                           ore({{-64, 1.0f}, {64, 1.0f}}, 2.0f, 8.0f)};
  const PreviewScene all = resource_scene(entries, {}, -64, 64, 64);
  const PreviewScene cut = resource_scene(entries, {}, -64, 64, 0);
  EXPECT_EQ(all.center[1], 64.0f);
  // The centre is half the number of layers: cutting at 0 leaves the 64 layers from -64, so 32,
  // against 128 layers and 64 without the cut.
  EXPECT_EQ(cut.center[1], 32.0f);
  // The flags may be shorter than the entries: the second has none and is drawn. Each entry owns
  // two indices, so the skipped one would have used 3 and 4, and the other keeps 5 and 6.
  const PreviewScene skip_first = resource_scene(entries, {true}, -64, 64, 64);
  EXPECT_EQ(skip_first.palette_hash, all.palette_hash);
  EXPECT_NE(cells_of(skip_first), cells_of(all));
  for (const PreviewVoxel& v : skip_first.voxels) EXPECT_TRUE(v.index < 3 || v.index >= 5);
  // A range of one block still gets two layers.
  EXPECT_EQ(resource_scene(entries, {}, 5, 6, 6).center[1], 1.0f);
}

FeatureBatch cheese(Rgb colour, uint32_t seed, int32_t min_y, int32_t max_y) {
  return FeatureBatch{CheeseCave{0.3f, 1.0f / 20.0f}, colour, seed, min_y, max_y, false};
}

TEST(FeatureScene, BatchesCarveInOrderAndOutOfRangeOnesAddNothing) {
  // Both batches share seed, shape and range and differ only in colour, so they pick the same
  // cells and the test shows which of them wins.
  FeatureLayer layer{"caves", {1, 1, 1}, {cheese({9, 9, 9}, 7, -16, 16), cheese({8, 8, 8}, 7, -16, 16)}};
  const PreviewScene s = feature_scene(layer, {}, -16, 16);
  const std::vector<PreviewEntry> palette{BlockEntry{"minecraft:stone"}, BlockEntry{"minecraft:deepslate"},
                                          BlockEntry{"minecraft:bedrock"}, ColorEntry{{9, 9, 9}},
                                          ColorEntry{{8, 8, 8}}};
  EXPECT_EQ(s.palette, palette);
  EXPECT_EQ(s.extent, 256.0f);
  size_t first = 0;
  for (const PreviewVoxel& v : s.voxels) {
    EXPECT_NE(v.index, 4) << "the second batch carves the same cells, which keep the first colour";
    first += v.index == 3;
    if (v.index == 3) {
      EXPECT_GT(v.y, 0) << "the bottom layer of a batch is never carved";
    }
  }
  EXPECT_GT(first, 1000u);

  const PreviewScene none = feature_scene(FeatureLayer{"none", {1, 1, 1}, {}}, {}, -16, 16);
  // The first range lies above the shown one and the second ends where it begins, as the upper
  // bound is exclusive. The third has a single layer, which is its bottom one and so stays
  // uncarved.
  for (const auto& [lo, hi] : {std::pair{20, 40}, std::pair{-40, -16}, std::pair{3, 4}}) {
    FeatureLayer outside{"o", {1, 1, 1}, {cheese({9, 9, 9}, 7, lo, hi)}};
    EXPECT_EQ(cells_of(feature_scene(outside, {}, -16, 16)), cells_of(none)) << lo << ".." << hi;
  }
}

TEST(FeatureScene, IdenticalAcrossRunsAndThreadCountsAndSkipKeepsThePalette) {
  FeatureLayer layer{"caves", {1, 1, 1}, {FeatureBatch{NoodleCave{0.2f, 0.6f, 1.0f / 16.0f}, {5, 5, 5}, 3, -8, 24, true},
                                         cheese({6, 6, 6}, 11, -8, 24)}};
  const PreviewScene a = feature_scene(layer, {}, -8, 24);
  PreviewScene one;
  tbb::task_arena(1).execute([&] { one = feature_scene(layer, {}, -8, 24); });
  // Compares the voxel lists themselves, so their order must also be independent of the number of
  // threads.
  EXPECT_EQ(a.voxels, one.voxels);
  EXPECT_EQ(a.voxels, feature_scene(layer, {}, -8, 24).voxels);
  // Skipping the second batch removes its cells, but its colour keeps index 4, so the palette hash
  // stays equal and the other indices don't move.
  const PreviewScene skipped = feature_scene(layer, {false, true}, -8, 24);
  EXPECT_EQ(skipped.palette_hash, a.palette_hash);
  EXPECT_NE(skipped.voxels, a.voxels);
  for (const PreviewVoxel& v : skipped.voxels) EXPECT_NE(v.index, 4);
}

TEST(FeatureScene, AGridThatCannotFitGivesAnEmptySceneWithItsPalette) {
  FeatureLayer layer{"caves", {1, 1, 1}, {cheese({9, 9, 9}, 7, -16, 16)}};
  // 256 × 32 × 256 cells of 2 bytes: 4 MiB; four fifths of 4 MiB available is too little.
  const PreviewScene s = feature_scene_with(layer, {}, -16, 16, planes::MemFigures{1ull << 30, 4ull << 20});
  EXPECT_TRUE(s.voxels.empty());
  EXPECT_EQ(s.palette.size(), 4u);
  EXPECT_EQ(s.palette_hash, feature_scene(layer, {}, -16, 16).palette_hash);
  EXPECT_EQ(s.extent, 256.0f);
  // Half of the 32 layers from -16 to 16: the scene without voxels is still framed like the full
  // one.
  EXPECT_EQ(s.center[1], 16.0f);
  // Four fifths of 8 MiB are 6.4 MiB, enough for the 4 MiB grid.
  EXPECT_FALSE(feature_scene_with(layer, {}, -16, 16, planes::MemFigures{1ull << 30, 8ull << 20}).voxels.empty());
}

TEST(Scenes, RepeatCallsGiveTheSameScene) {
  Material m = material({{"minecraft:stone", 1.0f, {}}, {"minecraft:andesite", 2.0f, {}}}, Simplex{0.05f});
  m.smooth = true;
  const PreviewScene a = material_scene(m);
  const PreviewScene b = material_scene(m);
  EXPECT_EQ(a.voxels, b.voxels);
  EXPECT_EQ(a.palette_hash, b.palette_hash);
  const std::vector<ResourceBlock> entries{ore({{-64, 1.0f}, {64, 0.5f}}, 4.0f, 12.0f)};
  // Compares whole voxel lists, so a repeated call must agree in order as well as in content.
  EXPECT_EQ(resource_scene(entries, {}, -64, 64, 64).voxels, resource_scene(entries, {}, -64, 64, 64).voxels);
}

}  // namespace
}  // namespace quarrend::core::preview
