#include "core/worldgen/passes/cave_pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/features/feature_grid.hpp"
#include "core/layers/cave_layers.hpp"
#include "core/layers/vanilla.hpp"
#include "core/project/terrain_project.hpp"
#include "core/worldgen/chunk_fill.hpp"
#include "core/worldgen/palette.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

using HeightFn = std::function<float(int64_t x, int64_t z)>;

core::TerrainProject make_project(uint64_t width, uint64_t depth, const HeightFn& height) {
  core::TerrainProject p = core::TerrainProject::new_flat(width, depth).value();
  p.ground_covers.clear();
  p.object_layers.clear();
  p.placed_schematics.clear();
  p.placed_objects.clear();
  p.resource_layers.clear();
  p.feature_layers.clear();
  for (uint64_t z = 0; z < depth; ++z) {
    for (uint64_t x = 0; x < width; ++x) {
      p.set_height_at(x + z * width, height(static_cast<int64_t>(x), static_cast<int64_t>(z)));
    }
  }
  return p;
}

WorldConfig make_config(const core::TerrainProject& p, const core::ExportSteps& steps) {
  auto c = WorldConfig::from_project_steps(p, steps, TargetVersion::V1_19);
  EXPECT_TRUE(c.has_value()) << (c.has_value() ? "" : c.error().to_string());
  return std::move(c).value();
}

core::ExportSteps vanilla_steps() {
  core::ExportSteps s;
  s.vanilla_caves = true;
  return s;
}

core::ExportSteps layer_steps(std::vector<std::string> names) {
  core::ExportSteps s;
  s.feature_layers = std::move(names);
  return s;
}

// A chunk filled the simple way: bedrock at the bottom, deepslate below 0, stone up to the
// rounded terrain height; columns outside the map stay air.
struct Chunk {
  ChunkBlocks blocks;
  ColumnTops tops{};
};

Chunk fill(const core::TerrainProject& p, const WorldConfig& c, int32_t cx, int32_t cz) {
  Chunk ch;
  ch.blocks.assign(section_count(c.min_y, c.max_y) * kSectionBlocks, kAirId);
  ch.tops.fill(static_cast<int16_t>(c.min_y + 1));
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      const int64_t mx = int64_t{cx} * 16 + x, mz = int64_t{cz} * 16 + z;
      if (mx >= static_cast<int64_t>(p.width) || mz >= static_cast<int64_t>(p.depth)) continue;
      const int32_t top = std::min<int32_t>(
          static_cast<int32_t>(std::lround(p.height_at(static_cast<uint64_t>(mx + mz * static_cast<int64_t>(p.width))))),
          c.max_y);
      for (int32_t y = c.min_y; y <= top; ++y) {
        ch.blocks[block_index(y, c.min_y, x, z)] = y == c.min_y ? kBedrockId : y < 0 ? kDeepslateId : kStoneId;
      }
      ch.tops[static_cast<size_t>(z * 16 + x)] = static_cast<int16_t>(top + 1);
    }
  }
  return ch;
}

std::vector<FluidTick> run(Chunk& ch, const WorldConfig& c, const core::TerrainProject& p, int32_t cx, int32_t cz,
                           PerfAccum& perf) {
  ChunkJob job{cx, cz, std::move(ch.blocks), ch.tops, c, p, perf};
  std::vector<FluidTick> ticks = apply_feature_layers(job);
  ch.blocks = std::move(job.blocks);
  ch.tops = job.tops;
  return ticks;
}

bool is_lichen(const WorldConfig& c, uint16_t b) {
  return std::find(c.cave_decorations.begin(), c.cave_decorations.end(), b) != c.cave_decorations.end();
}

// A block the carving turned into air (the decorations may have put lichen there since).
bool carved(const WorldConfig& c, uint16_t before, uint16_t after) {
  return before != kAirId && (after == kAirId || is_lichen(c, after));
}

// A layer of one batch that carves every block of its range at least two blocks from both ends
// (a cheese cave whose threshold no density can miss).
core::FeatureLayer everything_layer(std::string name, int32_t min_y, int32_t max_y, bool seal) {
  return core::FeatureLayer{std::move(name), {}, {core::FeatureBatch{core::CheeseCave{-100.0f, 0.05f}, {}, 7, min_y,
                                                                     max_y, seal}}};
}

void paint(core::TerrainProject& p, uint8_t id, uint8_t alpha, int64_t x0, int64_t z0, int64_t x1, int64_t z1) {
  core::StackGrid& grid = p.stack_grid_mut(core::LayerKind::Feature);
  for (int64_t z = z0; z <= z1; ++z) {
    for (int64_t x = x0; x <= x1; ++x) grid.add_layer(static_cast<uint32_t>(x + z * static_cast<int64_t>(p.width)), id, alpha);
  }
}

// Fills chunk (cx, cz), lets `alter` change its blocks, runs the pass on it and calls
// visit(x, z, before, after) for each of its 16 × 16 columns with the chunk's blocks before and
// after the pass. Stops at a column whose visit failed an assertion.
template <class Alter, class Visit>
void carve_and_visit(const core::TerrainProject& p, const WorldConfig& c, int32_t cx, int32_t cz, PerfAccum& perf,
                     Alter alter, Visit visit) {
  Chunk ch = fill(p, c, cx, cz);
  alter(ch.blocks);
  const ChunkBlocks before = ch.blocks;
  (void)run(ch, c, p, cx, cz, perf);
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      visit(x, z, before, ch.blocks);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

// The seal by brute force: the lowest floored height in the 17 × 17 cells around (mx, mz), cells
// off the map taken from its nearest edge cell.
int32_t lowest_nearby_height(const core::TerrainProject& p, int64_t mx, int64_t mz) {
  const int64_t width = static_cast<int64_t>(p.width), depth = static_cast<int64_t>(p.depth);
  int32_t least = INT32_MAX;
  for (int64_t z = mz - 8; z <= mz + 8; ++z) {
    for (int64_t x = mx - 8; x <= mx + 8; ++x) {
      const int64_t qx = std::clamp<int64_t>(x, 0, width - 1), qz = std::clamp<int64_t>(z, 0, depth - 1);
      least = std::min(least, static_cast<int32_t>(std::floor(p.height_at(static_cast<uint64_t>(qx + qz * width)))));
    }
  }
  return least;
}

HeightFn flat(float h) {
  return [h](int64_t, int64_t) { return h; };
}

TEST(CavePass, SwitchesOffLeaveTheChunkUntouched) {
  core::TerrainProject p = make_project(32, 32, flat(64));
  p.feature_layers.push_back(everything_layer("Everything", 0, 40, false));
  paint(p, 1, 255, 0, 0, 31, 31);  // painted, but not chosen for export
  const WorldConfig c = make_config(p, core::ExportSteps{});
  Chunk ch = fill(p, c, 0, 0);
  const ChunkBlocks before = ch.blocks;
  PerfAccum perf;
  EXPECT_TRUE(run(ch, c, p, 0, 0, perf).empty());
  EXPECT_EQ(ch.blocks, before);
  EXPECT_EQ(perf.noodle_ns.load() + perf.cheese_ns.load(), 0u);
}

TEST(CavePass, PaintedLayerCarvesOnlyWhenListedAndPaintedInTheChunk) {
  struct Case {
    const char* name;
    std::vector<std::string> listed;
    uint8_t id;            // painted id; 0 paints nothing
    int64_t x0, x1;        // painted columns (all rows)
    bool changes;
  };
  const Case cases[] = {
      {"listed_and_painted", {"Everything"}, 1, 0, 31, true},
      {"listed_and_painted_on_one_column", {"Everything"}, 1, 3, 3, true},
      {"listed_not_painted", {"Everything"}, 0, 0, 0, false},
      {"painted_not_listed", {"Other"}, 1, 0, 31, false},
      {"painted_in_the_next_chunk_only", {"Everything"}, 1, 16, 31, false},
      {"painted_id_beyond_the_list", {"Everything"}, 2, 0, 31, false},
  };
  for (const Case& tc : cases) {
    core::TerrainProject p = make_project(32, 32, flat(64));
    p.feature_layers.push_back(everything_layer("Everything", 0, 40, false));
    if (tc.id != 0) paint(p, tc.id, 255, tc.x0, 0, tc.x1, 31);
    const WorldConfig c = make_config(p, layer_steps(tc.listed));
    Chunk ch = fill(p, c, 0, 0);
    const ChunkBlocks before = ch.blocks;
    PerfAccum perf;
    const std::vector<FluidTick> ticks = run(ch, c, p, 0, 0, perf);
    EXPECT_EQ(ch.blocks != before, tc.changes) << tc.name;
    if (!tc.changes) {
      EXPECT_TRUE(ticks.empty()) << tc.name;
    }
  }
}

TEST(CavePass, BatchCarvesInsideItsRangeAndSparesTheEndsBedrockAndWater) {
  core::TerrainProject p = make_project(32, 32, flat(64));
  p.feature_layers.push_back(everything_layer("Everything", 0, 40, false));
  paint(p, 1, 255, 0, 0, 31, 31);
  const WorldConfig c = make_config(p, layer_steps({"Everything"}));
  Chunk ch = fill(p, c, 0, 0);
  ch.blocks[block_index(20, c.min_y, 1, 1)] = kBedrockId;
  ch.blocks[block_index(20, c.min_y, 2, 2)] = c.water;
  ch.blocks[block_index(20, c.min_y, 3, 3)] = c.lava;
  const ChunkBlocks before = ch.blocks;
  PerfAccum perf;
  (void)run(ch, c, p, 0, 0, perf);
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      for (int32_t y = c.min_y; y <= 64; ++y) {
        const size_t at = block_index(y, c.min_y, x, z);
        const bool was_carved = carved(c, before[at], ch.blocks[at]);
        if (y <= 0 || y > 40) {
          EXPECT_FALSE(was_carved) << x << " " << y << " " << z;  // the range's lowest block survives
        } else if (y >= 2 && y <= 39 && before[at] != kBedrockId && before[at] != c.water) {
          EXPECT_TRUE(was_carved) << x << " " << y << " " << z;
        }
      }
    }
  }
  EXPECT_EQ(ch.blocks[block_index(20, c.min_y, 1, 1)], kBedrockId);
  EXPECT_EQ(ch.blocks[block_index(20, c.min_y, 2, 2)], c.water);
  EXPECT_NE(ch.blocks[block_index(20, c.min_y, 3, 3)], c.lava);
  EXPECT_GT(perf.cheese_ns.load(), 0u);
  EXPECT_EQ(perf.noodle_ns.load(), 0u);
}

TEST(CavePass, BatchReachesTheHighestCarvableBlockOfAnyColumn) {
  // Terrain at 20 with one column built up in each case: its blocks in the batch's range are
  // carved however high they stand and whatever lies on or around them.
  core::TerrainProject p = make_project(32, 32, flat(20));
  p.feature_layers.push_back(everything_layer("Everything", 0, 200, false));
  paint(p, 1, 255, 0, 0, 31, 31);
  const WorldConfig c = make_config(p, layer_steps({"Everything"}));
  struct Run {
    int32_t y0, y1;
    uint16_t id;
  };
  struct Case {
    const char* name;
    int32_t x, z;
    std::vector<Run> runs;  // set in the column, bottom up
  };
  const std::vector<Case> cases = {
      {"a tall column in a corner", 15, 15, {{21, 150, kStoneId}}},
      {"a tall column at the origin", 0, 0, {{21, 150, kStoneId}}},
      {"stone under deep water", 3, 7, {{21, 100, kStoneId}, {101, 140, c.water}}},
      {"a lone block above the air", 9, 2, {{180, 180, kStoneId}}},
      {"stone under bedrock", 6, 12, {{21, 140, kStoneId}, {160, 160, kBedrockId}}},
      {"lava near the top of the range", 11, 4, {{196, 196, c.lava}}},
  };
  for (const Case& tc : cases) {
    Chunk ch = fill(p, c, 0, 0);
    int32_t high = 20;
    for (const Run& r : tc.runs) {
      for (int32_t y = r.y0; y <= r.y1; ++y) ch.blocks[block_index(y, c.min_y, tc.x, tc.z)] = r.id;
      high = std::max(high, r.y1);
    }
    ch.tops[static_cast<size_t>(tc.z * 16 + tc.x)] = static_cast<int16_t>(high + 1);
    const ChunkBlocks before = ch.blocks;
    PerfAccum perf;
    (void)run(ch, c, p, 0, 0, perf);
    size_t carved_above_terrain = 0;
    for (int32_t y = c.min_y; y <= c.max_y; ++y) {
      const size_t at = block_index(y, c.min_y, tc.x, tc.z);
      const bool carvable = before[at] != kAirId && before[at] != kBedrockId && before[at] != c.water;
      const bool was_carved = carved(c, before[at], ch.blocks[at]);
      if (y <= 0 || y > 200 || !carvable) {
        EXPECT_FALSE(was_carved) << tc.name << " " << y;
      } else if (y >= 2 && y <= 198) {
        EXPECT_TRUE(was_carved) << tc.name << " " << y;
        carved_above_terrain += y > 20 ? 1 : 0;
      }
    }
    EXPECT_GT(carved_above_terrain, 0u) << tc.name;
  }
}

TEST(CavePass, SealedBatchStaysTwoBlocksUnderTheLowestNearbyTerrain) {
  // Terrain at 100 but one cell at 10.5 (floored: 10) at (36, 40): columns within 8 cells of it
  // carve nothing above 8.
  core::TerrainProject p = make_project(64, 64, [](int64_t x, int64_t z) { return x == 36 && z == 40 ? 10.5f : 100.0f; });
  p.feature_layers.push_back(everything_layer("Sealed", -60, 200, true));
  paint(p, 1, 255, 0, 0, 63, 63);
  const WorldConfig c = make_config(p, layer_steps({"Sealed"}));
  for (int32_t cx : {1, 2}) {
    Chunk ch = fill(p, c, cx, 2);
    const ChunkBlocks before = ch.blocks;
    PerfAccum perf;
    (void)run(ch, c, p, cx, 2, perf);
    for (int32_t z = 0; z < 16; ++z) {
      for (int32_t x = 0; x < 16; ++x) {
        const int64_t wx = cx * 16 + x, wz = 32 + z;
        const bool near = std::abs(wx - 36) <= 8 && std::abs(wz - 40) <= 8;
        const int32_t top = near ? 8 : 98;
        for (int32_t y = -40; y <= 100; ++y) {
          const size_t at = block_index(y, c.min_y, x, z);
          if (y > top) {
            EXPECT_FALSE(carved(c, before[at], ch.blocks[at])) << wx << " " << y << " " << wz;
          }
          if (y >= top - 1 - 20 && y <= top - 1) {
            EXPECT_TRUE(carved(c, before[at], ch.blocks[at])) << wx << " " << y;
          }
        }
      }
    }
  }
}

TEST(CavePass, SealFloorsTheLowestNearbyHeightWhateverItsSign) {
  // One low cell at (36, 40) in terrain at 100: the columns within 8 cells of it carve up to two
  // blocks under its floored height, and nothing at all when that lies below the world.
  struct Case {
    float low;
    int32_t top;  // highest block the nearby columns may carve; below -64 for none
  };
  // The block at the top itself fades to almost nothing and may or may not go; every other one
  // below it goes, as the layer carves whatever it reaches. The last height lies beyond the 32-bit
  // range and floors to its least value.
  for (const Case& k : {Case{10.5f, 8}, Case{7.0f, 5}, Case{-0.25f, -3}, Case{-10.5f, -13}, Case{-1.0e6f, -1000},
                        Case{-3.0e9f, -1000}}) {
    core::TerrainProject p = make_project(64, 64, [&](int64_t x, int64_t z) { return x == 36 && z == 40 ? k.low : 100.0f; });
    p.feature_layers.push_back(everything_layer("Sealed", -60, 200, true));
    paint(p, 1, 255, 0, 0, 63, 63);
    const WorldConfig c = make_config(p, layer_steps({"Sealed"}));
    Chunk ch = fill(p, c, 2, 2);
    const ChunkBlocks before = ch.blocks;
    PerfAccum perf;
    (void)run(ch, c, p, 2, 2, perf);
    for (int32_t z = 0; z < 16; ++z) {
      for (int32_t x = 0; x < 16; ++x) {
        const int64_t wx = 32 + x, wz = 32 + z;
        if (std::abs(wx - 36) > 8 || std::abs(wz - 40) > 8 || (wx == 36 && wz == 40)) continue;
        for (int32_t y = -58; y <= 100; ++y) {
          const size_t at = block_index(y, c.min_y, x, z);
          if (y == k.top) continue;
          EXPECT_EQ(carved(c, before[at], ch.blocks[at]), y < k.top) << k.low << ": " << wx << " " << y << " " << wz;
        }
      }
    }
  }
}

TEST(CavePass, BatchOutsideTheWorldCarvesNothingButCountsItsTime) {
  core::TerrainProject p = make_project(16, 16, flat(64));
  p.feature_layers.push_back(core::FeatureLayer{
      "High", {}, {core::FeatureBatch{core::NoodleCave{0.5f, 1.0f, 0.05f}, {}, 3, 1000, 2000, false}}});
  paint(p, 1, 255, 0, 0, 15, 15);
  const WorldConfig c = make_config(p, layer_steps({"High"}));
  Chunk ch = fill(p, c, 0, 0);
  const ChunkBlocks before = ch.blocks;
  PerfAccum perf;
  EXPECT_TRUE(run(ch, c, p, 0, 0, perf).empty());
  EXPECT_EQ(ch.blocks, before);
  EXPECT_GT(perf.noodle_ns.load(), 0u);
}

TEST(CavePass, CarvingShrinksWithTheLayersCoverage) {
  // A noodle layer painted over the whole chunk carves at intensity 255; over half of it at 127,
  // which carves a subset; a single faint cell gives intensity 0, which carves nothing.
  const core::FeatureLayer tunnels{
      "Tunnels", {}, {core::FeatureBatch{core::NoodleCave{0.6f, 0.7f, 1.0f / 24.0f}, {}, 11, -60, 60, false}}};
  auto carved_set = [&](int64_t rows, uint8_t alpha) {
    core::TerrainProject p = make_project(16, 16, flat(64));
    p.feature_layers.push_back(tunnels);
    paint(p, 1, alpha, 0, 0, 15, rows - 1);
    const WorldConfig c = make_config(p, layer_steps({"Tunnels"}));
    Chunk ch = fill(p, c, 0, 0);
    const ChunkBlocks before = ch.blocks;
    PerfAccum perf;
    (void)run(ch, c, p, 0, 0, perf);
    std::set<size_t> out;
    for (size_t i = 0; i < before.size(); ++i) {
      if (carved(c, before[i], ch.blocks[i])) out.insert(i);
    }
    return out;
  };
  const std::set<size_t> full = carved_set(16, 255);
  const std::set<size_t> half = carved_set(8, 255);
  const std::set<size_t> faint = carved_set(1, 1);
  EXPECT_GT(full.size(), 100u);
  EXPECT_LT(half.size(), full.size());
  EXPECT_TRUE(std::includes(full.begin(), full.end(), half.begin(), half.end()));
  EXPECT_TRUE(faint.empty());
}

// Vanilla caves over rolling terrain, carved chunk by chunk, against one grid per batch spanning
// the whole map and seal heights found by brute force: chunks agree at their seams, and the
// windowed seal heights repeat the map's edge cells. The chunks run row by row, then in the
// opposite order, so that each finds its north neighbour's edge, then its south one's, already
// sampled.
TEST(CavePass, VanillaCavesMatchOneWorldWideGridAcrossChunkSeams) {
  const uint64_t width = 48, depth = 40;
  const HeightFn height = [](int64_t x, int64_t z) {
    return 40.0f + 30.0f * std::sin(static_cast<float>(x) / 7.0f) + 20.0f * std::cos(static_cast<float>(z) / 5.0f) + 0.3f;
  };
  const core::TerrainProject p = make_project(width, depth, height);
  const WorldConfig c = make_config(p, vanilla_steps());
  const std::vector<core::FeatureBatch> batches =
      core::vanilla::scale_vanilla_cave_batches(core::cave_layers::vanilla_cave_layer().batches, c.min_y, c.max_y);
  std::vector<core::FeatureGrid> grids;
  for (const core::FeatureBatch& b : batches) {
    const int32_t lo = std::max(b.min_y, c.min_y), hi = std::min(b.max_y, c.max_y);
    grids.push_back(core::FeatureGrid::sample(b, b.seed, 0, lo, 0, 13, (hi - lo) / 4 + 2, 13));
  }
  size_t total = 0;
  for (int32_t n = 0; n < 18; ++n) {
    const int32_t i = n < 9 ? n : 17 - n;
    const int32_t cx = i % 3, cz = i / 3;
    PerfAccum perf;
    carve_and_visit(p, c, cx, cz, perf, [](ChunkBlocks&) {}, [&](int32_t x, int32_t z, const ChunkBlocks& before,
                                                                  const ChunkBlocks& after) {
      const int64_t mx = cx * 16 + x, mz = cz * 16 + z;
      if (mz >= static_cast<int64_t>(depth)) return;
      const int32_t s = lowest_nearby_height(p, mx, mz);
      for (int32_t y = c.min_y; y <= 120; ++y) {
        const size_t at = block_index(y, c.min_y, x, z);
        bool expected = false;
        for (size_t b = 0; b < batches.size() && before[at] != kAirId && before[at] != kBedrockId; ++b) {
          const int32_t lo = std::max(batches[b].min_y, c.min_y);
          const int32_t top = std::min(s - 2, std::min(batches[b].max_y, c.max_y));
          const int32_t d = std::min(y - lo, top + 1 - y);
          if (y < lo || y > top || d <= 0) continue;
          const float t = std::min(static_cast<float>(d) * 0.0625f, 1.0f);
          expected = expected || grids[b].carved(static_cast<float>(mx), static_cast<float>(y),
                                                 static_cast<float>(mz), t * t * (3.0f - 2.0f * t));
        }
        ASSERT_EQ(carved(c, before[at], after[at]), expected) << mx << " " << y << " " << mz;
        total += expected ? 1 : 0;
      }
    });
    if (HasFatalFailure()) return;
    EXPECT_GT(perf.noodle_ns.load(), 0u);
    EXPECT_GT(perf.cheese_ns.load(), 0u);
  }
  EXPECT_GT(total, 2000u) << "the fixture should hold caves";
}

// Every kernel choice of the pass, the scalar code among them, with the name a failure shows.
struct KernelChoice {
  CaveKernels kernels;
  const char* name;
};
constexpr std::array<KernelChoice, 3> kKernelChoices = {{
    {CaveKernels::kWidest, "widest"},
    {CaveKernels::k128Bit, "128-bit"},
    {CaveKernels::kScalar, "scalar"},
}};

// Puts the default kernels back however a test ends.
struct DefaultKernelsBack {
  ~DefaultKernelsBack() { use_cave_kernels(CaveKernels::kWidest); }
};

// Painted layers at partial intensities, block by block against a grid spanning the whole map:
// every block's strength fades with its distance from the ends of its range (from the column's
// top when sealed) and scales with the intensity, so neighbouring columns of a cell test against
// different limits and tube widths. Water scattered through the stone and a wall of bedrock stay.
// Every kernel choice: the 512-bit path where the processor has it, the 128-bit one and the scalar
// code.
TEST(CavePass, PaintedLayersMatchOneWorldWideGridAtEveryStrength) {
  const uint64_t width = 32, depth = 32;
  struct Case {
    const char* name;
    core::FeatureKind kind;
    int32_t min_y, max_y;
    bool seal;
    uint8_t alpha;
  };
  const std::vector<Case> cases = {
      {"wide tubes, full", core::NoodleCave{0.4f, 0.6f, 1.0f / 24.0f}, -50, 90, false, 255},
      {"wide tubes, faint, sealed", core::NoodleCave{0.4f, 0.6f, 1.0f / 24.0f}, -50, 90, true, 90},
      {"narrow tubes, short range", core::NoodleCave{0.25f, 0.6f, 1.0f / 30.0f}, 10, 45, false, 170},
      {"chambers, full, sealed", core::CheeseCave{0.3f, 1.0f / 20.0f}, -55, 80, true, 255},
      {"chambers, faint", core::CheeseCave{-2.0f, 1.0f / 20.0f}, -20, 70, false, 60},
  };
  const DefaultKernelsBack kernels_back;
  for (const KernelChoice& choice : kKernelChoices) {
    use_cave_kernels(choice.kernels);
    for (const Case& tc : cases) {
      core::TerrainProject p = make_project(width, depth, [](int64_t x, int64_t z) {
        return 60.0f + 25.0f * std::sin(static_cast<float>(x) / 6.0f) + 15.0f * std::cos(static_cast<float>(z) / 4.0f);
      });
      const core::FeatureBatch batch{tc.kind, {}, 21, tc.min_y, tc.max_y, tc.seal};
      p.feature_layers.push_back(core::FeatureLayer{"Caves", {}, {batch}});
      paint(p, 1, tc.alpha, 0, 0, static_cast<int64_t>(width) - 1, static_cast<int64_t>(depth) - 1);
      const WorldConfig c = make_config(p, layer_steps({"Caves"}));
      const int32_t lo = std::max(batch.min_y, c.min_y), hi = std::min(batch.max_y, c.max_y);
      const core::FeatureGrid grid = core::FeatureGrid::sample(batch, batch.seed, 0, lo, 0, 9, (hi - lo) / 4 + 2, 9);
      const float a = static_cast<float>(tc.alpha) / 255.0f;
      size_t total = 0;
      for (int32_t n = 0; n < 4; ++n) {
        const int32_t cx = n % 2, cz = n / 2;
        PerfAccum perf;
        const auto alter = [&](ChunkBlocks& blocks) {
          for (size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i] == kStoneId && (i * 2654435761u >> 7) % 5 == 0) blocks[i] = c.water;
          }
          for (int32_t y = 0; y <= 30; ++y) blocks[block_index(y, c.min_y, 5, 9)] = kBedrockId;
        };
        carve_and_visit(p, c, cx, cz, perf, alter, [&](int32_t x, int32_t z, const ChunkBlocks& before,
                                                         const ChunkBlocks& after) {
          const int64_t mx = cx * 16 + x, mz = cz * 16 + z;
          const int32_t top = tc.seal ? std::min(hi, lowest_nearby_height(p, mx, mz) - 2) : hi;
          for (int32_t y = c.min_y; y <= c.max_y; ++y) {
            const size_t at = block_index(y, c.min_y, x, z);
            const int32_t d = std::min(y - lo, top + 1 - y);
            bool expected = false;
            if (before[at] != kAirId && before[at] != kBedrockId && before[at] != c.water && y >= lo && y <= top &&
                d > 0) {
              const float t = std::min(static_cast<float>(d) * 0.0625f, 1.0f);
              expected = grid.carved(static_cast<float>(mx), static_cast<float>(y), static_cast<float>(mz),
                                     t * t * (3.0f - 2.0f * t) * a);
            }
            ASSERT_EQ(carved(c, before[at], after[at]), expected)
                << tc.name << " (" << choice.name << "): " << mx << " " << y << " " << mz;
            total += expected ? 1 : 0;
          }
        });
        if (HasFatalFailure()) return;
      }
      EXPECT_GT(total, 200u) << tc.name << ": the fixture should hold caves";
    }
  }
}

TEST(CavePass, SameChunkGivesTheSameResultInAnyOrderAndOnAnyThread) {
  core::TerrainProject p = make_project(64, 64, [](int64_t x, int64_t z) {
    return 70.0f + 25.0f * std::sin(static_cast<float>(x + 2 * z) / 9.0f);
  });
  p.feature_layers.push_back(core::FeatureLayer{
      "Tunnels", {}, {core::FeatureBatch{core::NoodleCave{0.3f, 0.6f, 1.0f / 30.0f}, {}, 5, -50, 90, true}}});
  p.feature_layers.push_back(everything_layer("Pit", 10, 30, false));
  paint(p, 1, 200, 0, 0, 63, 40);
  paint(p, 2, 255, 20, 20, 40, 40);
  core::ExportSteps steps = vanilla_steps();
  steps.feature_layers = {"Tunnels", "Pit"};
  const WorldConfig c = make_config(p, steps);
  struct Out {
    ChunkBlocks blocks;
    std::vector<std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>> ticks;
    bool operator==(const Out&) const = default;
  };
  auto one = [&](int32_t i) {
    Chunk ch = fill(p, c, i % 4, i / 4);
    PerfAccum perf;
    Out o;
    for (const FluidTick& t : run(ch, c, p, i % 4, i / 4, perf)) o.ticks.emplace_back(t.name, t.x, t.y, t.z, t.delay);
    o.blocks = std::move(ch.blocks);
    return o;
  };
  std::vector<Out> serial(16);
  for (int32_t i = 0; i < 16; ++i) serial[static_cast<size_t>(i)] = one(i);
  std::vector<Out> again(16);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t i = 15 - t; i >= 0; i -= 4) again[static_cast<size_t>(i)] = one(i);
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < 16; ++i) EXPECT_TRUE(serial[i] == again[i]) << "chunk " << i;
}

TEST(CavePass, VanillaCavesInAChunkFromChunkFillingStayUnderTheSurface) {
  // Terrain between 60 and 80: sealed vanilla batches carve nothing above two blocks under the
  // lowest terrain within 8 cells of a column.
  const HeightFn height = [](int64_t x, int64_t z) {
    return 70.0f + 10.0f * std::sin(static_cast<float>(x) / 6.0f) * std::cos(static_cast<float>(z) / 8.0f);
  };
  const core::TerrainProject p = make_project(48, 48, height);
  const WorldConfig c = make_config(p, vanilla_steps());
  auto once = [&](int32_t cx, int32_t cz, ChunkBlocks& before, ChunkBlocks& after, std::vector<FluidTick>& ticks) {
    PerfAccum perf;
    ChunkJob job{cx, cz, {}, {}, c, p, perf};
    fill_chunk(cx, cz, p, c, job.blocks, job.tops);
    before = job.blocks;
    const ColumnTops tops_before = job.tops;
    ticks = apply_feature_layers(job);
    after = std::move(job.blocks);
    EXPECT_EQ(job.tops, tops_before);
  };
  size_t carved_blocks = 0;
  for (int32_t cx = 0; cx < 3; ++cx) {
    ChunkBlocks before, after, before2, after2;
    std::vector<FluidTick> ticks, ticks2;
    once(cx, 1, before, after, ticks);
    once(cx, 1, before2, after2, ticks2);
    EXPECT_EQ(after, after2);
    ASSERT_EQ(ticks.size(), ticks2.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
      EXPECT_EQ(std::tie(ticks[i].name, ticks[i].x, ticks[i].y, ticks[i].z, ticks[i].delay),
                std::tie(ticks2[i].name, ticks2[i].x, ticks2[i].y, ticks2[i].z, ticks2[i].delay));
    }
    for (int32_t z = 0; z < 16; ++z) {
      for (int32_t x = 0; x < 16; ++x) {
        float lowest = 1e9f;
        for (int64_t nz = 16 + z - 8; nz <= 16 + z + 8; ++nz) {
          for (int64_t nx = cx * 16 + x - 8; nx <= cx * 16 + x + 8; ++nx) {
            lowest = std::min(lowest, height(std::clamp<int64_t>(nx, 0, 47), std::clamp<int64_t>(nz, 0, 47)));
          }
        }
        const int32_t top = static_cast<int32_t>(std::floor(lowest)) - 2;
        for (int32_t y = c.min_y; y <= c.max_y; ++y) {
          const size_t at = block_index(y, c.min_y, x, z);
          const bool was_carved = carved(c, before[at], after[at]);
          if (y > top) {
            EXPECT_FALSE(was_carved) << x << " " << y << " " << z;
          }
          carved_blocks += was_carved ? 1 : 0;
        }
      }
      EXPECT_EQ(after[block_index(c.min_y, c.min_y, 0, z)], before[block_index(c.min_y, c.min_y, 0, z)]);
    }
  }
  EXPECT_GT(carved_blocks, 100u);
}

// The decoration rules written out once more from their definition, over a chunk as carving left
// it: which air blocks get lichen (and on which face) and which wall blocks become springs.
struct Decorations {
  std::vector<std::pair<size_t, uint16_t>> lichens;
  std::vector<std::pair<size_t, uint16_t>> springs;
  std::vector<std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>> ticks;
};

uint32_t mix(uint32_t h) { return (h ^ (h >> 16)) * 0x85EBCA6Bu; }
float unit(uint32_t h) { return static_cast<float>(mix(h)) / 4294967296.0f; }

Decorations reference_decorations(const ChunkBlocks& b, const ColumnTops& tops, const WorldConfig& c, int32_t cx,
                                  int32_t cz) {
  Decorations out;
  auto get = [&](int32_t x, int32_t y, int32_t z) -> std::optional<uint16_t> {
    if (x < 0 || x > 15 || z < 0 || z > 15 || y < c.min_y || y > c.max_y) return std::nullopt;
    return b[block_index(y, c.min_y, x, z)];
  };
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      for (int32_t y = c.min_y; y <= std::min<int32_t>(tops[static_cast<size_t>(z * 16 + x)] - 1, c.max_y); ++y) {
        const int32_t X = cx * 16 + x, Z = cz * 16 + z;
        const uint32_t h = 0x3190A83Du + 0x410B3BEEu * static_cast<uint32_t>(X) + 0x71ADDA5Eu * static_cast<uint32_t>(y) +
                           0xC907F4FAu * static_cast<uint32_t>(Z);
        const uint16_t block = *get(x, y, z);
        if (block == kAirId) {
          if (unit(h + 0x0A780F98u) >= 0.0015f) continue;
          const std::optional<uint16_t> around[6] = {get(x, y - 1, z), get(x, y + 1, z), get(x, y, z - 1),
                                                     get(x, y, z + 1), get(x - 1, y, z), get(x + 1, y, z)};
          for (size_t f = 0; f < 6; ++f) {
            if (around[f] && *around[f] != kAirId && *around[f] != c.water && *around[f] != c.lava) {
              out.lichens.emplace_back(block_index(y, c.min_y, x, z), c.cave_decorations[f]);
              break;
            }
          }
        } else if (block == kStoneId || block == kDeepslateId) {
          if (get(x, y + 1, z) == kAirId || get(x, y - 1, z) == kAirId) continue;
          if (get(x, y, z - 1) != kAirId && get(x, y, z + 1) != kAirId && get(x - 1, y, z) != kAirId &&
              get(x + 1, y, z) != kAirId) {
            continue;
          }
          const float u = unit(h + 0xAC9C9EDDu);
          if (u >= 0.00014f) continue;
          const bool lava = u < 0.00006f;
          out.springs.emplace_back(block_index(y, c.min_y, x, z), lava ? c.lava : c.water);
          out.ticks.emplace_back(lava ? "minecraft:lava" : "minecraft:water", X, y, Z,
                                 static_cast<int32_t>(mix(h) % 20) + 1);
        }
      }
    }
  }
  return out;
}

using Ticks = std::vector<std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>>;

// Runs the pass over `ch` and expects exactly the reference's springs, lichens and ticks; gives
// the reference's decorations and the chunk as it was before the pass.
std::pair<Decorations, ChunkBlocks> expect_reference_decorations(Chunk& ch, const WorldConfig& c,
                                                                 const core::TerrainProject& p, int32_t cx,
                                                                 int32_t cz, const std::string& label) {
  ChunkBlocks before = ch.blocks;
  Decorations expected = reference_decorations(before, ch.tops, c, cx, cz);
  PerfAccum perf;
  const std::vector<FluidTick> ticks = run(ch, c, p, cx, cz, perf);
  ChunkBlocks want = before;
  for (const auto& [at, id] : expected.springs) want[at] = id;
  for (const auto& [at, id] : expected.lichens) want[at] = id;
  EXPECT_EQ(ch.blocks, want) << label << " " << cx << " " << cz;
  Ticks got;
  for (const FluidTick& t : ticks) {
    got.emplace_back(t.name, t.x, t.y, t.z, t.delay);
    EXPECT_GE(t.delay, 1);
    EXPECT_LE(t.delay, 20);
  }
  EXPECT_EQ(got, expected.ticks) << label << " " << cx << " " << cz;
  return {std::move(expected), std::move(before)};
}

TEST(CavePass, DecorationsPlaceLichenOnCaveSurfacesAndSpringsInWalls) {
  // A listed layer whose batch lies above the world carves nothing but lets the decorations run
  // over hand-made chunks: about a third air, or air so sparse that most layers of a chunk hold
  // none (the scan passes over those), some water and lava, columns up to y = 100. With every
  // kernel choice (the scan's 256-bit and 128-bit hashes and its scalar code).
  core::TerrainProject p = make_project(64, 64, flat(100));
  p.feature_layers.push_back(everything_layer("Idle", 1000, 2000, false));
  paint(p, 1, 255, 0, 0, 63, 63);
  const WorldConfig c = make_config(p, layer_steps({"Idle"}));
  ASSERT_EQ(c.cave_decorations.size(), 6u);
  size_t lichens = 0, springs = 0, down_faces = 0;
  const DefaultKernelsBack kernels_back;
  for (const KernelChoice& choice : kKernelChoices)
  // Air in every layer, or only in every seventh (the layers between hold none at all).
  for (const auto& [air_percent, layer_step] : {std::pair{33u, 1}, std::pair{1u, 1}, std::pair{33u, 7}})
  for (int32_t cz = 0; cz < 4; ++cz) {
    use_cave_kernels(choice.kernels);
    for (int32_t cx = 0; cx < 4; ++cx) {
      Chunk ch = fill(p, c, cx, cz);
      for (int32_t z = 0; z < 16; ++z) {
        for (int32_t x = 0; x < 16; ++x) {
          for (int32_t y = c.min_y + 1; y <= 100; ++y) {
            const uint32_t r = mix(static_cast<uint32_t>((cx * 16 + x) * 7919 + (cz * 16 + z) * 104729 + y * 31337));
            uint16_t& b = ch.blocks[block_index(y, c.min_y, x, z)];
            const uint32_t at = air_percent == 33 ? r % 100 : r % 1000 / 10;
            if (at < air_percent && y % layer_step == 0) b = kAirId;
            else if (r % 100 < air_percent + 3) b = c.water;
            else if (r % 100 < air_percent + 6) b = c.lava;
          }
        }
      }
      const auto [expected, before] = expect_reference_decorations(ch, c, p, cx, cz, choice.name);
      for (const auto& [name, tx, ty, tz, delay] : expected.ticks) {
        // A spring sits in a wall: stone or deepslate with no air above or below.
        const int32_t lx = tx - cx * 16, lz = tz - cz * 16;
        const uint16_t was = before[block_index(ty, c.min_y, lx, lz)];
        EXPECT_TRUE(was == kStoneId || was == kDeepslateId);
        EXPECT_NE(before[block_index(ty + 1, c.min_y, lx, lz)], kAirId);
        EXPECT_NE(before[block_index(ty - 1, c.min_y, lx, lz)], kAirId);
        EXPECT_EQ(ch.blocks[block_index(ty, c.min_y, lx, lz)], name == "minecraft:lava" ? c.lava : c.water);
      }
      lichens += expected.lichens.size();
      springs += expected.springs.size();
      for (const auto& l : expected.lichens) down_faces += l.second == c.cave_decorations[0] ? 1 : 0;
    }
  }
  // The fixture exercises every rule: some springs, many lichens, lichen hanging from ceilings.
  EXPECT_GT(springs, 0u);
  EXPECT_GT(lichens, 50u);
  EXPECT_GT(down_faces, 0u);
  EXPECT_LT(down_faces, lichens);
}

TEST(CavePass, DecorationsFollowEachColumnsTopAndTickSpringsInColumnOrder) {
  // Uneven terrain shaped three ways, each against the rules written out: stone columns beside
  // columns of air (one column then holds several springs, whose ticks run bottom up), rows along
  // the chunk's north edge opened in every fifth layer (layers whose only air lies in that row),
  // and every column's own top block taken out (air at the very top a column's scan reaches).
  const HeightFn uneven = [](int64_t x, int64_t z) { return static_cast<float>(40 + (x * 13 + z * 7) % 50); };
  core::TerrainProject p = make_project(128, 128, uneven);
  p.feature_layers.push_back(everything_layer("Idle", 1000, 2000, false));
  paint(p, 1, 255, 0, 0, 127, 127);
  const WorldConfig c = make_config(p, layer_steps({"Idle"}));
  ASSERT_EQ(c.cave_decorations.size(), 6u);
  using Shape = std::function<void(Chunk&)>;
  const auto column_top = [&](const Chunk& ch, int32_t x, int32_t z) {
    return int32_t{ch.tops[static_cast<size_t>(z * 16 + x)]} - 1;
  };
  struct Case {
    const char* name;
    Shape shape;
  };
  const std::vector<Case> cases = {
      {"stone columns beside air",
       [&](Chunk& ch) {
         for (int32_t z = 0; z < 16; ++z) {
           for (int32_t x = 0; x < 16; ++x) {
             if ((x + z) % 2 == 0) continue;
             for (int32_t y = c.min_y + 1; y <= column_top(ch, x, z); ++y) ch.blocks[block_index(y, c.min_y, x, z)] = kAirId;
           }
         }
       }},
      {"north edge rows open in every fifth layer",
       [&](Chunk& ch) {
         for (int32_t x = 0; x < 16; ++x) {
           for (int32_t y = c.min_y + 1; y <= column_top(ch, x, 0); ++y) {
             if (y % 5 == 0) ch.blocks[block_index(y, c.min_y, x, 0)] = kAirId;
           }
         }
       }},
      {"every column's top block open",
       [&](Chunk& ch) {
         for (int32_t z = 0; z < 16; ++z) {
           for (int32_t x = 0; x < 16; ++x) ch.blocks[block_index(column_top(ch, x, z), c.min_y, x, z)] = kAirId;
         }
       }},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& tc = cases[k];
    size_t stacked_springs = 0, north_lichens = 0, top_lichens = 0;
    for (int32_t cz = 0; cz < 8; ++cz) {
      for (int32_t cx = 0; cx < 8; ++cx) {
        Chunk ch = fill(p, c, cx, cz);
        tc.shape(ch);
        const Decorations expected = expect_reference_decorations(ch, c, p, cx, cz, tc.name).first;
        for (size_t i = 1; i < expected.ticks.size(); ++i) {
          const auto& [n0, x0, y0, z0, d0] = expected.ticks[i - 1];
          const auto& [n1, x1, y1, z1, d1] = expected.ticks[i];
          stacked_springs += x0 == x1 && z0 == z1 ? 1 : 0;
        }
        for (const auto& [at, id] : expected.lichens) {
          const auto x = static_cast<int32_t>(at % 16), z = static_cast<int32_t>(at / 16 % 16);
          const auto y = static_cast<int32_t>(at / kLayerBlocks) + section_of(c.min_y) * 16;
          north_lichens += z == 0 ? 1 : 0;
          top_lichens += y == column_top(ch, x, z) ? 1 : 0;
        }
      }
    }
    // Each shape shows what it is there for.
    const std::array<size_t, 3> shown = {stacked_springs, north_lichens, top_lichens};
    EXPECT_GT(shown[k], 0u) << tc.name;
  }
}

TEST(CavePass, LichenInAnEnclosedPocketFacesDown) {
  // Single air blocks with stone on every side: a pocket that gets lichen gets the face "down".
  core::TerrainProject p = make_project(64, 64, flat(100));
  p.feature_layers.push_back(everything_layer("Idle", 1000, 2000, false));
  paint(p, 1, 255, 0, 0, 63, 63);
  const WorldConfig c = make_config(p, layer_steps({"Idle"}));
  size_t pockets_with_lichen = 0;
  for (int32_t cz = 0; cz < 4; ++cz) {
    for (int32_t cx = 0; cx < 4; ++cx) {
      Chunk ch = fill(p, c, cx, cz);
      std::vector<size_t> pockets;
      for (int32_t z = 1; z < 15; z += 2) {
        for (int32_t x = 1; x < 15; x += 2) {
          for (int32_t y = -61; y < 99; y += 2) pockets.push_back(block_index(y, c.min_y, x, z));
        }
      }
      for (size_t at : pockets) ch.blocks[at] = kAirId;
      PerfAccum perf;
      (void)run(ch, c, p, cx, cz, perf);
      for (size_t at : pockets) {
        if (ch.blocks[at] == kAirId) continue;
        EXPECT_EQ(ch.blocks[at], c.cave_decorations[0]);
        ++pockets_with_lichen;
      }
    }
  }
  EXPECT_GT(pockets_with_lichen, 0u);
}

}  // namespace
}  // namespace quarrend::core::worldgen
