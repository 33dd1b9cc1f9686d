/*
 * Checks how ore and rock veins are written into 16 by 16 chunk buffers: which blocks change, how
 * many veins a chunk gets, how far they grow and at which heights. Tests derive a configuration
 * from a flat project, build a synthetic chunk and send it through run, which hands over one list
 * and strength directly, or through post_process, where the pass picks lists from the switches and
 * painted layers. Results are compared with the buffer before the call or with VeinModel, a
 * second, plain version of the algorithm. Buffer, configuration and model must agree on min_y,
 * which decides every block index.
 */
#include "core/worldgen/passes/resource_pass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/layers/resources.hpp"
#include "core/layers/vanilla.hpp"
#include "core/project/terrain_project.hpp"
#include "core/wide_lanes.hpp"
#include "core/worldgen/chunk_fill.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

using core::AltitudePoint;
using core::ResourceBlock;

// Both ends are inclusive, so the helpers' default buffers cover 319 - (-64) + 1 = 384 heights.
constexpr int32_t kMinY = -64;
constexpr int32_t kMaxY = 319;

// The default 64 by 64 blocks cover chunks 0..3 on both axes. Several tests use chunks beyond
// that, which works for entries without a biome, since those need nothing from the map's columns.
core::TerrainProject project(uint64_t width = 64, uint64_t depth = 64) {
  return core::TerrainProject::new_flat(width, depth).value();
}

WorldConfig config_for(const core::TerrainProject& p, const core::ExportSteps& steps,
                       TargetVersion target = TargetVersion::V1_19) {
  // The failure is recorded with EXPECT because ASSERT macros work only in functions returning
  // void. The message carries the error text, so a bad configuration is explained before value()
  // is called on it.
  auto c = WorldConfig::from_project_steps(p, steps, target);
  EXPECT_TRUE(c.has_value()) << (c.has_value() ? "" : c.error().to_string());
  return std::move(c).value();
}

// The ore configuration most tests share: hosts on, names of the default layers interned.
WorldConfig ores_config(const core::TerrainProject& p) {
  core::ExportSteps steps;
  steps.vanilla_ores = true;
  return config_for(p, steps);
}

uint16_t id_of(const WorldConfig& c, const std::string& name) { return c.palette_index.at(name); }

// A chunk of one block per height band: `pick(y)` below and at `surface`, air above.
ChunkBlocks chunk_of(const std::function<uint16_t(int32_t y)>& pick, int32_t surface = 100, int32_t min_y = kMinY,
                     int32_t max_y = kMaxY) {
  // The buffer is sized in whole sections, so with a range that does not fill its sections the
  // heights outside min_y..max_y stay air. A surface above max_y is cut to max_y, and one below
  // min_y leaves the whole chunk air.
  ChunkBlocks b(section_count(min_y, max_y) * kSectionBlocks, kAirId);
  for (int32_t y = min_y; y <= std::min(surface, max_y); ++y) {
    const uint16_t id = pick(y);
    for (int32_t z = 0; z < 16; ++z) {
      for (int32_t x = 0; x < 16; ++x) b[block_index(y, min_y, x, z)] = id;
    }
  }
  return b;
}

// Deepslate below 0, stone from 0 up to the surface, air above: what chunk filling leaves.
ChunkBlocks ground_chunk(int32_t surface = 100) {
  return chunk_of([](int32_t y) { return y < 0 ? kDeepslateId : kStoneId; }, surface);
}

ResourceBlock entry(std::string block, std::string deep, float veins, float size,
                    std::vector<AltitudePoint> profile) {
  // Biome and air exposure removal keep their defaults here; tests that need them set them on the
  // returned value.
  ResourceBlock b;
  b.block = std::move(block);
  b.deepslate_block = std::move(deep);
  b.veins_per_chunk = veins;
  b.vein_size = size;
  b.altitude_profile = std::move(profile);
  return b;
}

ResourceBlock iron(float veins, float size, std::vector<AltitudePoint> profile) {
  return entry("minecraft:iron_ore", "minecraft:deepslate_iron_ore", veins, size, std::move(profile));
}

// The tests' own model of how many veins entry `index` tries in chunk (cx, cz), written out from
// the hash's definition (wrapping 32-bit arithmetic) rather than taken from the pass.
uint32_t model_vein_count(int32_t cx, int32_t cz, uint32_t index, float veins_per_chunk, uint8_t alpha) {
  // The casts to unsigned let negative chunk coordinates wrap instead of overflowing: cx = -2
  // becomes 0xFFFFFFFE. For chunk (0, 0) and index 0 the seed is 0 and stays 0 through each
  // multiplication, so that entry gets no vein whatever its veins_per_chunk.
  const uint32_t seed = (static_cast<uint32_t>(cx) * 0x9E3779B9u + static_cast<uint32_t>(cz)) * 0x7C8F2A1Bu + index;
  uint32_t h = seed * 0xC907F4FAu;
  h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
  const float u = static_cast<float>(h) * 0x1p-32f;
  // Strength scales the maximum before rounding. With u = 0.5 and 10 veins, alpha 255 gives
  // lround(5.0) = 5, while alpha 127 gives lround(2.49) = 2.
  return static_cast<uint32_t>(std::lround(u * veins_per_chunk * (static_cast<float>(alpha) / 255.0f)));
}

// x and z are columns within the chunk, 0..15, while y is the world height. The two ids are
// palette ids at the start and at the end, so a block rewritten twice shows up once, without its
// middle state.
struct Placed {
  int32_t x, y, z;
  uint16_t before, after;
};

// Every position whose block changed, in buffer order.
std::vector<Placed> changes(const ChunkBlocks& before, const ChunkBlocks& after, int32_t min_y = kMinY,
                            int32_t max_y = kMaxY) {
  std::vector<Placed> out;
  for (int32_t y = min_y; y <= max_y; ++y) {
    for (int32_t z = 0; z < 16; ++z) {
      for (int32_t x = 0; x < 16; ++x) {
        // Both buffers must be laid out from the same min_y as the argument. With another value
        // the index would belong to a different height and the reported y would be shifted.
        const size_t i = block_index(y, min_y, x, z);
        if (before[i] != after[i]) out.push_back({x, y, z, before[i], after[i]});
      }
    }
  }
  return out;
}

// process_layer_avg over a chunk of kMinY..kMaxY.
void run(ChunkBlocks& b, const WorldConfig& c, const core::TerrainProject& p, int32_t cx, int32_t cz,
         const std::vector<ResourceBlock>& list, uint8_t alpha, MaterialTimes* times = nullptr) {
  // The copy keeps the palette and hosts of the given configuration but forces the height range
  // the test buffers are laid out for, whatever range the project itself has.
  WorldConfig range = c;
  range.min_y = kMinY;
  range.max_y = kMaxY;
  PerfAccum perf;
  MaterialTimes local;
  ChunkJob job{cx, cz, std::move(b), {}, range, p, perf};
  // Timings go to the caller's table when there is one, otherwise to a local one that is dropped.
  // The buffer was moved into the job and is moved back afterwards, so b holds no usable blocks in
  // between.
  process_layer_avg(job, list, alpha, times ? *times : local);
  b = std::move(job.blocks);
}

// apply_post_processing over the buffer, laid out for the configuration's range.
void post_process(ChunkBlocks& b, const WorldConfig& c, const core::TerrainProject& p, int32_t cx, int32_t cz,
                  PerfAccum& perf) {
  // No range is forced here, unlike in run, so b must have been built for c.min_y..c.max_y. The
  // caller owns perf, which lets timings of several chunks add up in one table.
  ChunkJob job{cx, cz, std::move(b), {}, c, p, perf};
  apply_post_processing(job);
  b = std::move(job.blocks);
}

std::set<std::string> block_names(const core::ResourceLayer& layer) {
  std::set<std::string> out;
  // The plain block's name is enough, because material timings are keyed by it and not by the
  // deepslate variant.
  for (const ResourceBlock& b : layer.blocks) out.insert(b.block);
  return out;
}

// ---- switches -------------------------------------------------------------------------------

TEST(ResourcePass, EverySwitchOffChangesNothingAndRecordsNoTime) {
  core::TerrainProject p = project();
  // Layers painted everywhere, but none chosen for export.
  for (uint32_t cell = 0; cell < 256; ++cell) p.stack_grid_mut(core::LayerKind::Resource).add_layer(cell, 1, 255);
  // A cell's index is x + z * width, so cells 0..255 are the rows z = 0..3 of the 64-wide map.
  // Chunk (0, 0) therefore has painted columns, and chunk (3, 2) has none.
  const WorldConfig c = config_for(p, {});
  PerfAccum perf;
  const ChunkBlocks before = ground_chunk();
  ChunkBlocks b = before;
  post_process(b, c, p, 0, 0, perf);
  post_process(b, c, p, 3, 2, perf);
  EXPECT_EQ(b, before);
  EXPECT_TRUE(perf.materials_snapshot().empty());
}

TEST(ResourcePass, ChosenLayerThatIsNotPaintedChangesNothing) {
  core::TerrainProject p = project();
  core::ExportSteps steps;
  steps.resource_layers = {"Vanilla Ores"};
  const WorldConfig c = config_for(p, steps);
  // Choosing a layer must already give the configuration its hosts. Without this check the
  // unchanged buffer below could come from an empty host table instead of from the missing paint.
  ASSERT_FALSE(c.ore_hosts.empty());
  PerfAccum perf;
  const ChunkBlocks before = ground_chunk();
  ChunkBlocks b = before;
  post_process(b, c, p, 1, 1, perf);
  EXPECT_EQ(b, before);
  EXPECT_TRUE(perf.materials_snapshot().empty());
}

// ---- vanilla presets ----------------------------------------------------------------------------

TEST(ResourcePass, VanillaOresReplaceOnlyHostsWithPresetBlocks) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  // The presets are read unscaled because just their names matter here, and both variants of each
  // entry count as valid results.
  std::set<uint16_t> preset_ids;
  for (const auto& layer : {core::vanilla::vanilla_ore_layer(), core::vanilla::vanilla_geo_layer()}) {
    for (const ResourceBlock& rb : layer.blocks) {
      preset_ids.insert(id_of(c, rb.block));
      preset_ids.insert(id_of(c, rb.deepslate_block));
    }
  }
  size_t total = 0;
  std::set<uint16_t> seen;
  for (int32_t cz = 0; cz < 3; ++cz) {
    for (int32_t cx = 0; cx < 3; ++cx) {
      // Air pockets and dirt beside the hosts, so non-hosts are met on every side.
      const ChunkBlocks before = chunk_of(
          [&](int32_t y) -> uint16_t {
            // Multiples of 7 below zero are air and multiples of 9 from zero up are dirt, for
            // instance y = -7 and y = 18. Stone and deepslate are thus the only hosts in the
            // starting buffer.
            if (y < 0) return y % 7 == 0 ? kAirId : kDeepslateId;
            return y % 9 == 0 ? id_of(c, "minecraft:dirt") : kStoneId;
          },
          200);
      ChunkBlocks b = before;
      PerfAccum perf;
      post_process(b, c, p, cx, cz, perf);
      // The comparison spans the whole pass. A stone block that became andesite first and ore
      // afterwards still reports stone as its first state, so the host check below holds for it
      // too.
      for (const Placed& ch : changes(before, b)) {
        EXPECT_TRUE(ch.before == kStoneId || ch.before == kDeepslateId) << ch.x << "," << ch.y << "," << ch.z;
        EXPECT_TRUE(preset_ids.count(ch.after)) << c.palette[ch.after];
        seen.insert(ch.after);
        ++total;
      }
    }
  }
  // The loop's expectations would hold trivially if nothing were placed, so the total over the
  // nine chunks has to be substantial.
  EXPECT_GT(total, 1000u);
  for (const char* name : {"minecraft:coal_ore", "minecraft:iron_ore", "minecraft:deepslate_iron_ore",
                           "minecraft:deepslate_diamond_ore", "minecraft:andesite", "minecraft:tuff"}) {
    EXPECT_TRUE(seen.count(id_of(c, name))) << name;
  }
}

TEST(ResourcePass, FilledTerrainGetsOresInItsHostsOnly) {
  core::TerrainProject p = project(32, 32);
  // Raising each column to 90 gives chunk (1, 1) plenty of rock below the surface for the presets
  // to work in.
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, 90.0f);
  const WorldConfig c = ores_config(p);
  std::set<uint16_t> preset_ids;
  for (const auto& layer : {core::vanilla::vanilla_ore_layer(), core::vanilla::vanilla_geo_layer()}) {
    for (const ResourceBlock& rb : layer.blocks) {
      preset_ids.insert(id_of(c, rb.block));
      preset_ids.insert(id_of(c, rb.deepslate_block));
    }
  }
  ChunkBlocks before;
  ColumnTops tops{};
  fill_chunk(1, 1, p, c, before, tops);
  ASSERT_EQ(before.size(), section_count(c.min_y, c.max_y) * kSectionBlocks);
  // Both copies go through the same thread and the same perf, so state left behind by the first
  // call would show as a difference in the second.
  ChunkBlocks first = before, second = before;
  PerfAccum perf;
  post_process(first, c, p, 1, 1, perf);
  post_process(second, c, p, 1, 1, perf);
  EXPECT_EQ(first, second);
  const std::vector<Placed> got = changes(before, first, c.min_y, c.max_y);
  EXPECT_GT(got.size(), 100u);
  for (const Placed& ch : got) {
    // The host table is consulted instead of naming stone and deepslate, because here the chunk's
    // rock comes from fill_chunk and not from a test pattern.
    EXPECT_TRUE(c.ore_hosts.count(ch.before)) << c.palette[ch.before] << " at y " << ch.y;
    EXPECT_TRUE(preset_ids.count(ch.after)) << c.palette[ch.after];
  }
}

TEST(ResourcePass, OrePresetTakesTheDeepslateVariantExactlyWhereTheHostIsDeep) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  // Only the ore list is run, not the stone blobs. Blobs placed earlier could change a host before
  // an ore reaches it, and the block in the starting buffer would no longer tell which variant to
  // expect.
  const core::ResourceLayer ores = core::vanilla::scale_vanilla_resource_layer(core::vanilla::vanilla_ore_layer(),
                                                                               kMinY, kMaxY);
  std::set<uint16_t> plain, deep;
  for (const ResourceBlock& rb : ores.blocks) {
    plain.insert(id_of(c, rb.block));
    deep.insert(id_of(c, rb.deepslate_block));
  }
  const uint16_t tuff = id_of(c, "minecraft:tuff");
  const uint16_t andesite = id_of(c, "minecraft:andesite");
  size_t on_deep = 0, on_plain = 0;
  for (int32_t cx = 1; cx < 5; ++cx) {
    // Bands of every host kind: deepslate, tuff, stone, andesite.
    const ChunkBlocks before = chunk_of([&](int32_t y) -> uint16_t {
      // With the default surface of 100 the bands are -64..-21 deepslate, -20..-1 tuff, 0..59
      // stone and 60..100 andesite.
      if (y < -20) return kDeepslateId;
      if (y < 0) return tuff;
      if (y < 60) return kStoneId;
      return andesite;
    });
    ChunkBlocks b = before;
    run(b, c, p, cx, 2, ores.blocks, 255);
    for (const Placed& ch : changes(before, b)) {
      // The variant follows the replaced block, not the height of the vein's start. One vein
      // crossing from y = -1 into y = 0 takes the deepslate ore in tuff and the plain ore in
      // stone.
      const bool deep_host = ch.before == kDeepslateId || ch.before == tuff;
      EXPECT_TRUE(deep_host ? deep.count(ch.after) : plain.count(ch.after)) << ch.y << " " << c.palette[ch.after];
      (deep_host ? on_deep : on_plain) += 1;
    }
  }
  EXPECT_GT(on_deep, 50u);
  EXPECT_GT(on_plain, 50u);
}

TEST(ResourcePass, TimingTableHoldsEveryPresetMaterialWhoseBiomeExists) {
  core::TerrainProject p = project();  // default biomes: plains, forest, desert
  const WorldConfig c = ores_config(p);
  PerfAccum perf;
  ChunkBlocks b = ground_chunk();
  post_process(b, c, p, 2, 1, perf);
  // The set folds names that occur in several entries, as the timing table does by using the name
  // as its key. Entries whose biome the project lacks are skipped before they are timed.
  std::set<std::string> expected = block_names(core::vanilla::vanilla_geo_layer());
  for (const ResourceBlock& rb : core::vanilla::vanilla_ore_layer().blocks) {
    // Emerald is only for stony peaks, which the project does not define.
    if (rb.block != "minecraft:emerald_ore") expected.insert(rb.block);
  }
  std::set<std::string> got;
  for (const auto& [name, ns] : perf.materials_snapshot()) got.insert(name);
  EXPECT_EQ(got, expected);

  // A second chunk adds to the same entries.
  post_process(b, c, p, 3, 1, perf);
  // An unchanged size means that the second chunk's times went to the existing names and no new
  // ones appeared.
  EXPECT_EQ(perf.materials_snapshot().size(), expected.size());
}

// ---- determinism ------------------------------------------------------------------------------

TEST(ResourcePass, SameChunkGivesTheSameBlocksInAnyOrderAndOnAnyThread) {
  core::TerrainProject p = project(128, 128);
  core::ExportSteps steps;
  steps.vanilla_ores = true;
  steps.resource_layers = {"Mine"};
  p.resource_layers.push_back(core::ResourceLayer{"Mine", {1, 2, 3}, {iron(12, 9, {{-64, 1}, {200, 1}})}});
  // Layer ids count from 1, so the size after the push is the id of the layer just added and its
  // blocks are at resource_layers[id - 1].
  const auto mine_id = static_cast<uint8_t>(p.resource_layers.size());
  for (uint32_t z = 0; z < 128; ++z) {
    for (uint32_t x = 0; x < 128; x += 3) {
      // Strength varies from column to column so that chunks get different averages. The largest
      // sum is 126 + 127 = 253, so the cast to a byte does not wrap.
      p.stack_grid_mut(core::LayerKind::Resource).add_layer(x + z * 128, mine_id, static_cast<uint8_t>(x + z));
    }
  }
  const WorldConfig c = config_for(p, steps);
  std::vector<std::pair<int32_t, int32_t>> list;
  for (int32_t cz = 0; cz < 8; ++cz) {
    for (int32_t cx = 0; cx < 8; ++cx) list.emplace_back(cx, cz);
  }
  // Each call builds its own buffer and timing table, so concurrent calls share only c, p and
  // list, which they read without changing.
  auto make = [&](size_t k) {
    ChunkBlocks b = ground_chunk(150);
    PerfAccum perf;
    post_process(b, c, p, list[k].first, list[k].second, perf);
    return b;
  };
  std::vector<ChunkBlocks> forward(list.size());
  for (size_t k = 0; k < list.size(); ++k) forward[k] = make(k);

  // The vector has its full size before the threads start. Each one then assigns to separate
  // elements and nothing reallocates, so no lock is needed.
  std::vector<ChunkBlocks> threaded(list.size());
  std::vector<std::thread> workers;
  for (size_t t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      // Each worker walks the list backwards and takes the indices whose remainder by 4 is its own
      // number: worker 1 does 61, 57, ..., 1. Every chunk is done exactly once, in an order unlike
      // the forward run.
      for (size_t k = list.size(); k-- > 0;) {
        if (k % 4 == t) threaded[k] = make(k);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  for (size_t k = 0; k < list.size(); ++k) {
    EXPECT_EQ(forward[k], threaded[k]) << "chunk " << list[k].first << "," << list[k].second;
    EXPECT_EQ(forward[k], make(k));
  }
  EXPECT_NE(forward[9], forward[10]);  // chunks differ from each other
}

TEST(ResourcePass, ProfilePointOrderDoesNotChangeThePlacement) {
  // Profiles in ascending height are read in place, others through a sorted copy: both give the
  // blocks of the sorted profile, ties between equal heights included.
  const core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  // Both shuffled lists keep {0, 1} ahead of {0, 0.25}, so sorting by height with ties in given
  // order yields exactly this list. The tie matters: at y = 30 the probability is 0.25 + 0.25 * 30
  // / 60 = 0.375, but with the two points swapped it would be 0.75.
  const std::vector<AltitudePoint> sorted = {{-40, 0}, {0, 1}, {0, 0.25f}, {60, 0.5f}, {120, 0}};
  const std::vector<std::vector<AltitudePoint>> orders = {
      {{120, 0}, {60, 0.5f}, {0, 1}, {0, 0.25f}, {-40, 0}},
      {{0, 1}, {-40, 0}, {120, 0}, {0, 0.25f}, {60, 0.5f}},
  };
  for (int32_t cx = 0; cx < 3; ++cx) {
    ChunkBlocks expected = ground_chunk();
    run(expected, c, p, cx, 1, {iron(40, 12, sorted)}, 255);
    // Guards the comparisons below against passing because neither profile placed anything.
    ASSERT_NE(expected, ground_chunk());
    for (const std::vector<AltitudePoint>& order : orders) {
      ChunkBlocks b = ground_chunk();
      run(b, c, p, cx, 1, {iron(40, 12, order)}, 255);
      EXPECT_EQ(b, expected) << "chunk " << cx;
    }
  }
}

TEST(ResourcePass, PresetsFollowEachExportsHeightRange) {
  // A worker thread keeps the presets scaled to the last range it saw: a chunk of another range,
  // then one of the first again, must each come out as on a thread that never saw another range.
  core::TerrainProject tall = project(32, 32);
  core::TerrainProject low = project(32, 32);
  low.min_height = 0;
  low.max_height = 120;
  const WorldConfig tall_c = ores_config(tall);
  const WorldConfig low_c = ores_config(low);
  ASSERT_NE(tall_c.min_y, low_c.min_y);
  const auto make = [](const core::TerrainProject& p, const WorldConfig& c, int32_t surface) {
    ChunkBlocks b = chunk_of([](int32_t y) { return y < 0 ? kDeepslateId : kStoneId; }, surface, c.min_y, c.max_y);
    PerfAccum perf;
    post_process(b, c, p, 1, 1, perf);
    return b;
  };
  const auto fresh = [&](const core::TerrainProject& p, const WorldConfig& c, int32_t surface) {
    ChunkBlocks out;
    // The thread is joined in the same statement, so the captured references stay valid and out is
    // complete before it is returned.
    std::thread([&] { out = make(p, c, surface); }).join();
    return out;
  };
  // The order of these three calls is the test: tall, low, then tall again on one thread. Running
  // them separately or grouping the two tall ones would no longer cover switching back to an
  // earlier range.
  const ChunkBlocks tall_first = make(tall, tall_c, 100);
  const ChunkBlocks low_after = make(low, low_c, 100);
  const ChunkBlocks tall_again = make(tall, tall_c, 100);
  EXPECT_EQ(tall_first, fresh(tall, tall_c, 100));
  EXPECT_EQ(low_after, fresh(low, low_c, 100));
  EXPECT_EQ(tall_again, tall_first);
}

// ---- counts, sizes and heights -----------------------------------------------------------------

TEST(ResourcePass, VeinCountsFollowTheHashWithVeinsPerChunkAsTheMaximum) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  const uint16_t ore = id_of(c, "minecraft:iron_ore");
  // Size 1 makes each vein a single block, and heights 10..90 are all stone under the surface at
  // 100. Each start therefore meets a host unless an earlier vein took it, and counting ore blocks
  // counts veins.
  const std::vector<ResourceBlock> list = {iron(10, 1, {{10, 1}, {90, 1}})};
  uint64_t veins = 0, placed = 0;
  uint32_t most = 0;
  for (int32_t cz = 0; cz < 10; ++cz) {
    for (int32_t cx = 0; cx < 10; ++cx) {
      ChunkBlocks b = ground_chunk();
      run(b, c, p, cx, cz, list, 255);
      const auto n = static_cast<uint32_t>(std::count(b.begin(), b.end(), ore));
      const uint32_t expected = model_vein_count(cx, cz, 0, 10, 255);
      EXPECT_EQ(resource_hash::vein_count(cx, cz, 0, 10, 255), expected);
      // One block per vein; two veins may share their start.
      EXPECT_LE(n, expected);
      // At most one block per chunk may be missing through a shared start. The hash is
      // deterministic, so this allowance and the total of 5 over all chunks do not vary between
      // runs.
      EXPECT_GE(n + 1, expected);
      EXPECT_LE(expected, 10u);
      veins += expected;
      placed += n;
      most = std::max(most, expected);
    }
  }
  EXPECT_EQ(model_vein_count(0, 0, 0, 10, 255), 0u);  // chunk (0, 0) hashes 0 for entry 0
  // Reaching the maximum takes u * 10 rounding up to 10, that is u of at least 0.95, which some of
  // the 100 chunks must hit.
  EXPECT_EQ(most, 10u);
  EXPECT_GT(veins, 400u);  // 5 on average over 100 chunks
  EXPECT_LT(veins, 600u);
  EXPECT_GE(placed + 5, veins);
}

TEST(ResourcePass, VeinSizeBoundsEveryVein) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  const uint16_t ore = id_of(c, "minecraft:iron_ore");
  struct Case {
    float size;
    uint32_t limit;
  };
  // A vein's target is drawn from 1 up to its size, so size 8 with a draw of 0.5 aims for
  // floor(4.0) + 1 = 5 blocks. The bound below multiplies the vein count by the largest target.
  for (const Case& k : {Case{0.5f, 1}, Case{1.0f, 1}, Case{8.0f, 8}, Case{40.0f, 40}}) {
    uint64_t total = 0;
    for (int32_t cx = 1; cx < 9; ++cx) {
      ChunkBlocks b = ground_chunk();
      run(b, c, p, cx, 3, {iron(6, k.size, {{20, 1}, {80, 1}})}, 255);
      const auto n = static_cast<uint64_t>(std::count(b.begin(), b.end(), ore));
      EXPECT_LE(n, uint64_t{model_vein_count(cx, 3, 0, 6, 255)} * k.limit) << k.size;
      total += n;
    }
    if (k.limit > 1) {
      // Six veins at most means about three on average, so the eight chunks hold roughly 24 veins.
      // A larger total shows that veins grew past their first block.
      EXPECT_GT(total, 8u * 3u) << k.size;  // bigger veins place more than one block each
    }
  }
  // A size below 1 behaves as 1.
  ChunkBlocks half = ground_chunk(), one = ground_chunk();
  run(half, c, p, 5, 5, {iron(9, 0.5f, {{0, 1}, {90, 1}})}, 255);
  run(one, c, p, 5, 5, {iron(9, 1.0f, {{0, 1}, {90, 1}})}, 255);
  EXPECT_EQ(half, one);
}

TEST(ResourcePass, VeinsStartOnlyInsideTheirAltitudeProfile) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  const uint16_t ore = id_of(c, "minecraft:iron_ore");
  const uint16_t deep = id_of(c, "minecraft:deepslate_iron_ore");
  uint64_t n = 0;
  double sum_y = 0;
  for (int32_t cz = 0; cz < 6; ++cz) {
    for (int32_t cx = 0; cx < 6; ++cx) {
      const ChunkBlocks before = ground_chunk(300);
      ChunkBlocks band = before;
      // Size 1 keeps a vein at its start, so each changed block shows a chosen height. The end
      // points have probability 0, and a draw must be strictly below the probability to be
      // accepted, which leaves -19..30. In VeinModel, if all 32 draws miss, the middle -20 + 51 /
      // 2 = 5 is used, still inside the band.
      run(band, c, p, cx, cz, {iron(8, 1, {{-20, 0}, {-19, 1}, {30, 1}, {31, 0}})}, 255);
      for (const Placed& ch : changes(before, band)) {
        EXPECT_GE(ch.y, -19);
        EXPECT_LE(ch.y, 30);
        EXPECT_EQ(ch.after, ch.y < 0 ? deep : ore);
      }
      ChunkBlocks peak = before;
      // Height y is accepted with probability y / 200, so density grows in proportion to height.
      // Its mean is 200 * 2 / 3, about 133, the value checked after the loop.
      run(peak, c, p, cx, cz, {iron(20, 1, {{0, 0}, {200, 1}, {201, 0}})}, 255);
      for (const Placed& ch : changes(before, peak)) {
        EXPECT_GE(ch.y, 0);
        EXPECT_LE(ch.y, 201);
        sum_y += ch.y;
        ++n;
      }
    }
  }
  // Besides asking for a meaningful sample, this stops the test before a division by zero.
  ASSERT_GT(n, 100u);
  // The probability rises linearly to the top: the mean height is two thirds of the way up.
  EXPECT_NEAR(sum_y / static_cast<double>(n), 133.0, 12.0);
}

TEST(ResourcePass, ProfilesWithoutPointsOrBelowTheWorldUseFixedHeights) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  struct Case {
    std::vector<AltitudePoint> profile;
    int32_t y;
  };
  // The empty profile gives (-64 + 319) / 2 = 127 in integer arithmetic. The one below the world
  // clamps both ends to -64. In the third, probability 1 must win over 0 at -64, or no vein could
  // start there.
  const Case cases[] = {
      {{}, (kMinY + kMaxY) / 2},                 // no profile: the middle of the world
      {{{-300, 1}, {-100, 1}}, kMinY},           // wholly below: the bottom
      {{{-64, 0}, {-64, 1}, {-60, 0}}, kMinY},  // two points at one height: the larger probability
  };
  for (const Case& k : cases) {
    // A surface at 300 keeps the middle height 127 inside rock. Under the usual surface of 100
    // those starts would land on air and be dropped.
    const ChunkBlocks before = ground_chunk(300);
    ChunkBlocks b = before;
    run(b, c, p, 4, 7, {iron(30, 1, k.profile)}, 255);
    const std::vector<Placed> got = changes(before, b);
    EXPECT_FALSE(got.empty());
    if (k.profile.size() == 3) {
      // Heights -64..-60 with the peak at -64.
      size_t at_peak = 0;
      for (const Placed& ch : got) {
        EXPECT_LE(ch.y, -60);
        at_peak += ch.y == -64;
      }
      EXPECT_GT(at_peak, 0u);
      continue;
    }
    for (const Placed& ch : got) EXPECT_EQ(ch.y, k.y);
  }
}

// ---- hosts, names and exposure ---------------------------------------------------------------

TEST(ResourcePass, NonHostsAreNeverReplacedAndAVeinStartingOnOneIsDropped) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  const uint16_t dirt = id_of(c, "minecraft:dirt");
  // Dirt everywhere except one stone column pair: veins starting on dirt place nothing, veins
  // starting in the pocket stop when it is used up.
  ChunkBlocks before = chunk_of([&](int32_t) { return dirt; }, 200);
  // The pocket is just two blocks, far fewer than the vein size of 30, so a vein that starts there
  // runs out of hosts long before its target.
  for (int32_t y = 40; y <= 41; ++y) before[block_index(y, kMinY, 7, 7)] = kStoneId;
  // A vein reaches the pocket only if its start column is (7, 7), one of 256, so many veins in
  // many chunks are tried.
  for (int32_t cx = 0; cx < 30; ++cx) {
    ChunkBlocks b = before;
    run(b, c, p, cx, 1, {iron(40, 30, {{40, 1}, {41, 1}})}, 255);
    for (const Placed& ch : changes(before, b)) {
      EXPECT_EQ(ch.before, kStoneId);
      EXPECT_EQ(ch.x, 7);
      EXPECT_EQ(ch.z, 7);
    }
  }
}

TEST(ResourcePass, MissingNamesFallBackToStoneAndDeepslate) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  const uint16_t andesite = id_of(c, "minecraft:andesite");
  const uint16_t tuff = id_of(c, "minecraft:tuff");
  ASSERT_FALSE(c.palette_index.count("minecraft:unheard_of_ore"));
  // Andesite and tuff are hosts that differ from the fallback blocks. In ordinary ground a
  // fallback would replace stone with stone, and the change would be invisible to the comparison.
  const ChunkBlocks before = chunk_of([&](int32_t y) { return y < 0 ? tuff : andesite; });
  ChunkBlocks b = before;
  run(b, c, p, 3, 3, {entry("minecraft:unheard_of_ore", "minecraft:unheard_of_deep_ore", 40, 10, {{-60, 1}, {60, 1}})},
      255);
  const std::vector<Placed> got = changes(before, b);
  EXPECT_FALSE(got.empty());
  for (const Placed& ch : got) EXPECT_EQ(ch.after, ch.before == tuff ? kDeepslateId : kStoneId);
}

TEST(ResourcePass, NamesComeFromTheTargetsPalette) {
  core::TerrainProject p = project();
  for (TargetVersion target : {TargetVersion::V1_19, TargetVersion::V1_20_5, TargetVersion::V26_1}) {
    core::ExportSteps steps;
    steps.vanilla_ores = true;
    const WorldConfig c = config_for(p, steps, target);
    const ChunkBlocks before = ground_chunk();
    ChunkBlocks b = before;
    PerfAccum perf;
    post_process(b, c, p, 2, 2, perf);
    const std::vector<Placed> got = changes(before, b);
    ASSERT_FALSE(got.empty());
    for (const Placed& ch : got) {
      // The bound is asserted before the id is used as an index. Looking the name up again must
      // then return the same id, which fails if two palette slots share a name.
      ASSERT_LT(ch.after, c.palette.size());
      EXPECT_EQ(c.palette_index.at(c.palette[ch.after]), ch.after);
    }
  }
}

TEST(ResourcePass, ExposureRemovalDropsOresBesideAir) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  // Stone on even heights, air on odd ones: every stone block touches air.
  const ChunkBlocks before = chunk_of([](int32_t y) { return (y & 1) == 0 ? kStoneId : kAirId; }, 200);
  const std::vector<AltitudePoint> profile = {{0, 1}, {200, 1}};
  ResourceBlock kept = iron(30, 6, profile);
  ResourceBlock dropped = kept;
  // A block beside air is dropped when the removal value exceeds its draw, and it then keeps its
  // host. At 1.0 all of them go; at 0.5 about half do, which the wide limits of a quarter and
  // three quarters allow for.
  dropped.air_exposure_removal = 1.0f;
  ResourceBlock half = kept;
  half.air_exposure_removal = 0.5f;
  size_t n_kept = 0, n_dropped = 0, n_half = 0;
  for (int32_t cx = 1; cx < 21; ++cx) {
    ChunkBlocks a = before, b = before, h = before;
    run(a, c, p, cx, 0, {kept}, 255);
    run(b, c, p, cx, 0, {dropped}, 255);
    run(h, c, p, cx, 0, {half}, 255);
    n_kept += changes(before, a).size();
    n_dropped += changes(before, b).size();
    n_half += changes(before, h).size();
  }
  EXPECT_GT(n_kept, 100u);
  EXPECT_EQ(n_dropped, 0u);
  EXPECT_GT(n_half, n_kept / 4);
  EXPECT_LT(n_half, n_kept * 3 / 4);
}

// ---- biomes -------------------------------------------------------------------------------------

TEST(ResourcePass, BiomeFilterTestsTheStartColumnAndSkipsUnknownBiomes) {
  core::TerrainProject p = project();  // plains (0), forest (1), desert (2)
  const WorldConfig c = ores_config(p);
  ResourceBlock forest_only = iron(30, 1, {{0, 1}, {200, 1}});
  forest_only.biome = "minecraft:forest";
  ResourceBlock nowhere = forest_only;
  nowhere.block = "minecraft:gold_ore";
  nowhere.biome = "minecraft:badlands";
  // Chunk (1, 1): forest on its west half.
  for (uint64_t z = 16; z < 32; ++z) {
    // World columns 16..23 are forest, which are the local columns 0..7 that the result is checked
    // against. The other half is set to plains explicitly.
    for (uint64_t x = 16; x < 32; ++x) p.set_biome_at(x + z * p.width, x < 24 ? 1 : 0);
  }
  const ChunkBlocks before = ground_chunk();
  ChunkBlocks b = before;
  MaterialTimes times;
  // The second entry names a biome the project does not define, so it is skipped before timing. A
  // defined biome that is merely absent from the chunk is still timed, as the second half of the
  // test shows.
  run(b, c, p, 1, 1, {forest_only, nowhere}, 255, &times);
  const std::vector<Placed> got = changes(before, b);
  EXPECT_FALSE(got.empty());
  for (const Placed& ch : got) EXPECT_LT(ch.x, 8);  // size 1: the start column only
  EXPECT_TRUE(times.count("minecraft:iron_ore"));
  EXPECT_FALSE(times.count("minecraft:gold_ore"));

  // All plains: nothing, but the time of the forest entry is still recorded.
  ChunkBlocks plains = before;
  MaterialTimes t2;
  run(plains, c, p, 2, 2, {forest_only}, 255, &t2);
  EXPECT_EQ(plains, before);
  EXPECT_TRUE(t2.count("minecraft:iron_ore"));
}

// ---- painted layers -----------------------------------------------------------------------------

struct Painted {
  core::TerrainProject project;
  // The value stored in the map's layer stacks, counted from 1; the layer's blocks are at
  // resource_layers[id - 1].
  uint8_t id;
};

// A project with one resource layer "Veins" after the default ones.
Painted painted_project(uint64_t width = 40) {
  // The default width of 40 is no multiple of 16, so chunk column 2 has only x = 32..39 inside the
  // map.
  Painted out{project(width, 32), 0};
  out.project.resource_layers.push_back(
      core::ResourceLayer{"Veins", {9, 9, 9}, {iron(25, 4, {{-40, 1}, {80, 1}}), iron(5, 2, {{0, 1}, {40, 1}})}});
  out.id = static_cast<uint8_t>(out.project.resource_layers.size());
  return out;
}

void paint(core::TerrainProject& p, uint8_t id, uint64_t x0, uint64_t z0, uint64_t w, uint64_t h, uint8_t alpha) {
  for (uint64_t z = z0; z < z0 + h; ++z) {
    for (uint64_t x = x0; x < x0 + w; ++x) {
      // The rectangle must lie inside the map, because the index does not stop at a row's end: at
      // width 40, x = 40 in row 0 is the same cell as x = 0 in row 1. The order of paint calls
      // decides the order within a cell's stack.
      p.stack_grid_mut(core::LayerKind::Resource).add_layer(static_cast<uint32_t>(x + z * p.width), id, alpha);
    }
  }
}

TEST(ResourcePass, ChunkAlphaIsTheSumOverAllColumnsDividedBy256) {
  Painted w = painted_project();
  paint(w.project, w.id, 0, 0, 16, 16, 255);   // chunk (0, 0): every column
  paint(w.project, w.id, 16, 0, 16, 8, 255);   // chunk (1, 0): 128 columns
  paint(w.project, w.id, 32, 0, 8, 16, 255);   // chunk (2, 0): the 128 columns inside the map
  paint(w.project, w.id, 0, 16, 4, 4, 10);     // chunk (0, 1): tiny alphas
  paint(w.project, 1, 0, 16, 16, 16, 200);     // chunk (0, 1): another layer
  struct Case {
    int32_t cx, cz;
    uint8_t average;
  };
  // Full cover sums to 256 * 255 and gives 255. Half cover gives 128 * 255 / 256 = 127.5, cut to
  // 127. Sixteen columns of 10 give 160 / 256, cut to 0, yet the layer still counts as present.
  // Columns outside the map add nothing, but the divisor stays 256.
  for (const Case& k : {Case{0, 0, 255}, Case{1, 0, 127}, Case{2, 0, 127}, Case{0, 1, 0}}) {
    const ChunkLayerAlphas a = chunk_layer_alphas(w.project, k.cx, k.cz);
    // Both arrays are indexed by layer id directly, hence one slot more than the highest id.
    ASSERT_EQ(a.present.size(), size_t{w.id} + 1);
    EXPECT_TRUE(a.present[w.id]) << k.cx << "," << k.cz;
    EXPECT_EQ(a.average[w.id], k.average) << k.cx << "," << k.cz;
  }
  const ChunkLayerAlphas other = chunk_layer_alphas(w.project, 0, 1);
  EXPECT_TRUE(other.present[1]);
  EXPECT_EQ(other.average[1], 200);
  EXPECT_FALSE(chunk_layer_alphas(w.project, 1, 1).present[w.id]);
  EXPECT_FALSE(chunk_layer_alphas(w.project, 5, 5).present[w.id]);  // outside the map
}

TEST(ResourcePass, PaintedLayerRunsOnceWithTheChunksAverageAlpha) {
  Painted w = painted_project(48);
  paint(w.project, w.id, 16, 0, 16, 16, 255);  // chunk (1, 0): every column
  paint(w.project, w.id, 32, 0, 16, 8, 255);   // chunk (2, 0): half the columns
  paint(w.project, w.id, 16, 16, 4, 4, 10);    // chunk (1, 1): tiny alphas
  paint(w.project, 1, 32, 16, 16, 16, 255);    // chunk (2, 1): "Vanilla Ores", not chosen
  core::ExportSteps steps;
  steps.resource_layers = {"Veins"};
  const WorldConfig c = config_for(w.project, steps);
  // The reference stays valid because no layer is added to the project after this point.
  const std::vector<ResourceBlock>& veins = w.project.resource_layers[w.id - 1].blocks;
  struct Case {
    int32_t cx, cz;
    uint8_t alpha;
  };
  for (const Case& k : {Case{1, 0, 255}, Case{2, 0, 127}, Case{1, 1, 0}, Case{2, 1, 0}}) {
    const ChunkBlocks before = ground_chunk();
    ChunkBlocks got = before;
    PerfAccum perf;
    post_process(got, c, w.project, k.cx, k.cz, perf);
    ChunkBlocks want = before;
    // Chunks in the second row are expected unchanged: one averages to 0, the other holds a layer
    // that was not chosen. For the first row, a single run with the average must reproduce the
    // full pass.
    if (k.cz == 0) run(want, c, w.project, k.cx, k.cz, veins, k.alpha);
    EXPECT_EQ(got, want) << k.cx << "," << k.cz;
    if (k.cz == 0) {
      EXPECT_NE(got, before) << k.cx;
    }
    if (k.cx == 1 && k.cz == 1) {
      // Present with average 0: no vein, yet its material is timed.
      EXPECT_EQ(got, before);
      EXPECT_EQ(perf.materials_snapshot().count("minecraft:iron_ore"), 1u);
    }
    if (k.cx == 2 && k.cz == 1) {
      EXPECT_TRUE(perf.materials_snapshot().empty());
    }
  }
  // Half the strength places fewer veins than the full strength, over many chunks.
  uint64_t full = 0, half = 0;
  // The same chunks and entry index give the same u on both sides, so just the strength differs.
  // The expected ratio is 127 / 255, about 0.498, apart from rounding of the counts.
  for (int32_t cx = 0; cx < 40; ++cx) {
    full += model_vein_count(cx, 7, 0, 25, 255);
    half += model_vein_count(cx, 7, 0, 25, 127);
  }
  EXPECT_NEAR(static_cast<double>(half) / static_cast<double>(full), 0.5, 0.05);
}

TEST(ResourcePass, PaintedLayersRunInAscendingLayerId) {
  Painted w = painted_project();
  w.project.resource_layers.push_back(
      core::ResourceLayer{"Coal", {1, 1, 1}, {entry("minecraft:coal_ore", "minecraft:deepslate_coal_ore", 40, 12,
                                                    {{-40, 1}, {80, 1}})}});
  const auto coal = static_cast<uint8_t>(w.project.resource_layers.size());
  // The later layer comes first in every stack.
  paint(w.project, coal, 0, 0, 16, 16, 255);
  paint(w.project, w.id, 0, 0, 16, 16, 255);
  core::ExportSteps steps;
  // Coal comes first in this list as well, so neither the order of choice nor the stack order can
  // explain a result in which the lower id ran first.
  steps.resource_layers = {"Coal", "Veins"};
  const WorldConfig c = config_for(w.project, steps);
  const ChunkBlocks before = ground_chunk();
  ChunkBlocks got = before;
  PerfAccum perf;
  post_process(got, c, w.project, 0, 0, perf);
  ChunkBlocks want = before;
  // The two lists share heights -40..80 and crowd the same chunk, so their veins compete for
  // blocks and swapping these calls would be noticed.
  run(want, c, w.project, 0, 0, w.project.resource_layers[w.id - 1].blocks, 255);
  run(want, c, w.project, 0, 0, w.project.resource_layers[coal - 1].blocks, 255);
  EXPECT_EQ(got, want);
  const auto materials = perf.materials_snapshot();
  EXPECT_TRUE(materials.count("minecraft:iron_ore"));
  EXPECT_TRUE(materials.count("minecraft:coal_ore"));
}

// ---- the growth against a plain model -------------------------------------------------------

// The tests' own model of the pass, written from its definition and kept deliberately plain:
// veins one after another, each grown from the blocks its predecessors left, with sets and
// vectors and no shortcuts. Profiles must be given in ascending height. Entries with a biome
// need the project.
struct VeinModel {
  // Held by reference, so the configuration must outlive the model. Its own height range is
  // ignored in favour of the two fields below, which must match the buffer's layout.
  const WorldConfig& config;
  int32_t min_y = kMinY;
  int32_t max_y = kMaxY;
  // May stay null while no entry names a biome. With a biome, biome_index reads through it without
  // a check.
  const core::TerrainProject* project = nullptr;

  static uint32_t mix(uint32_t h) { return (h ^ (h >> 16)) * 0x85EBCA6Bu; }
  static float unit(uint32_t h) { return static_cast<float>(mix(h)) * 0x1p-32f; }
  // Folds the high half onto the low half, multiplies by an odd number, which just permutes the
  // values 0..15, and keeps four bits as a column. For h = 0x00010002 the fold ends in 3, and 3 *
  // 11 = 33 leaves 1.
  static int32_t cell(uint32_t h) { return static_cast<int32_t>(((h ^ (h >> 16)) * 11u) & 15u); }

  static float prob(const std::vector<AltitudePoint>& pts, int32_t y) {
    // Reads both ends, so the profile must have at least one point. Heights outside the given
    // points have probability 0, not the value of the nearest point.
    if (y < pts.front().y || y > pts.back().y) return 0.0f;
    if (pts.size() == 1) return pts.front().prob;
    for (size_t j = 1; j < pts.size(); ++j) {
      const AltitudePoint& a = pts[j - 1];
      const AltitudePoint& b = pts[j];
      // The first segment containing y answers, bounds included. For points {-64, 0} and {-30, 1},
      // y = -47 gives 17 / 34 = 0.5.
      if (a.y > y || y > b.y) continue;
      // Avoids dividing by zero for two points at one height. It is reached when such a pair opens
      // the profile; further along, the segment ending at that height has already answered.
      if (a.y == b.y) return std::fmax(a.prob, b.prob);
      return a.prob + (b.prob - a.prob) * static_cast<float>(y - a.y) / static_cast<float>(b.y - a.y);
    }
    return 0.0f;
  }

  int32_t height(const std::vector<AltitudePoint>& pts, uint32_t s2, uint32_t v) const {
    // Clamping both ends and keeping lo at or below hi turns a profile outside the world into one
    // height. For 400..500 under a top of 319 both become 319.
    int32_t hi = std::clamp<int32_t>(pts.back().y, min_y, max_y);
    const int32_t lo = std::min(std::max<int32_t>(pts.front().y, min_y), hi);
    // A span of zero is widened to one so there is something to draw from. For lo = 5 the draw is
    // 5 plus the whole part of a fraction, which remains 5 for any fraction below 1.
    if (hi < lo + 1) hi = lo + 1;
    for (uint32_t k = 0; k < 32; ++k) {
      // Each attempt k hashes two numbers, one for the height and one for accepting it. The result
      // depends only on the chunk, entry, vein and attempt, so no generator state passes from one
      // vein to the next.
      const uint32_t base = s2 + 64u * v;
      const int32_t y = lo + static_cast<int32_t>(unit((base + 500u + k) * 0x2545F491u) * static_cast<float>(hi - lo));
      // Rejection sampling: a height is kept as often as its probability says. The strict
      // comparison means that probability 0 is never accepted, not even against a draw of 0.
      if (prob(pts, y) > unit((base + 600u + k) * 0x2545F491u)) return y;
    }
    // Used when 32 attempts fail, for instance with a profile outside the world, whose probability
    // is 0 at the clamped height. With lo = -64 and hi = -63 the integer half is 0 and the result
    // is -64.
    return lo + (hi - lo) / 2;
  }

  // Being a key in ore_hosts makes a block replaceable; the mapped value tells whether it takes
  // the deepslate variant.
  bool host(uint16_t id) const { return config.ore_hosts.count(id) != 0; }

  // The first biome definition with this id, or -1.
  int32_t biome_index(const std::string& id) const {
    for (size_t k = 0; k < project->biome_defs.size(); ++k) {
      if (project->biome_defs[k].id == id) return static_cast<int32_t>(k);
    }
    return -1;
  }

  void place(ChunkBlocks& b, int32_t cx, int32_t cz, const std::vector<ResourceBlock>& list,
             uint8_t alpha = 255) const {
    const auto at = [&](int32_t x, int32_t y, int32_t z) -> uint16_t& { return b[block_index(y, min_y, x, z)]; };
    const uint32_t seed = (static_cast<uint32_t>(cx) * 0x9E3779B9u + static_cast<uint32_t>(cz)) * 0x7C8F2A1Bu;
    for (uint32_t i = 0; i < list.size(); ++i) {
      const ResourceBlock& rb = list[i];
      const int32_t biome = rb.biome.empty() ? -1 : biome_index(rb.biome);
      // An unknown biome skips the entry but not its index, so the entries after it keep their
      // hashes and therefore their veins.
      if (!rb.biome.empty() && biome < 0) continue;
      const uint32_t s2 = (seed + i) * 0xA5A55A5Au;
      const auto limit = static_cast<uint32_t>(std::fmax(rb.vein_size, 1.0f));
      const uint16_t ore = config.palette_index.at(rb.block);
      const uint16_t deep = config.palette_index.at(rb.deepslate_block);
      for (uint32_t v = 0; v < model_vein_count(cx, cz, i, rb.veins_per_chunk, alpha); ++v) {
        const uint32_t hv = (s2 + v) * 0x2545F491u;
        // Draws the wanted block count from the entry's limit: with limit 90 and a draw of 0.5 it
        // is 45 + 1 = 46. The vein may end smaller when it runs out of hosts.
        const auto target = static_cast<size_t>(std::floor(unit(hv + 0x3D4E2290u) * static_cast<float>(limit))) + 1;
        const int32_t y0 = height(rb.altitude_profile, s2, v);
        const std::array<int32_t, 3> start{cell(hv + 0x8F5388A4u), y0, cell(hv + 0x1EA71148u)};
        // Widening the span in height can put hi one above max_y, so the start is checked before
        // it is used as an index.
        if (y0 < min_y || y0 > max_y) continue;
        if (biome >= 0) {
          // The biome is looked up by world column: chunk 1 with local column 7 is x = 23. The
          // 64-bit arithmetic and the bounds checks come first because chunks may lie left of or
          // beyond the map, where an entry with a biome places nothing.
          const int64_t wx = int64_t{cx} * 16 + start[0];
          const int64_t wz = int64_t{cz} * 16 + start[2];
          if (wx < 0 || wz < 0 || wx >= static_cast<int64_t>(project->width) ||
              wz >= static_cast<int64_t>(project->depth) ||
              project->biome_at(static_cast<uint64_t>(wx + wz * static_cast<int64_t>(project->width))) != biome) {
            continue;
          }
        }
        // The test reads the buffer as earlier veins left it, so a start that was a host at the
        // beginning may be refused by now.
        if (!host(at(start[0], start[1], start[2]))) continue;
        std::set<std::array<int32_t, 3>> seen{start};
        std::vector<std::array<int32_t, 3>> frontier{start};
        std::vector<std::array<int32_t, 3>> vein;
        for (uint32_t step = 0; !frontier.empty() && vein.size() < target; ++step) {
          // The next block is picked from the frontier by hash, not in order of discovery, which
          // gives veins their irregular shape. The pick depends on the frontier's size and order,
          // so both must be reproduced exactly.
          const size_t j = mix((s2 + 64u * v + 300u + step) * 0x2545F491u) % frontier.size();
          const std::array<int32_t, 3> q = frontier[j];
          // Removes the pick by moving the last element into its place: taking index 1 of A, B, C,
          // D leaves A, D, C. Erasing and shifting instead would change which block later picks
          // select.
          frontier[j] = frontier.back();
          frontier.pop_back();
          vein.push_back(q);
          for (const auto& d : kSteps) {
            const std::array<int32_t, 3> n{q[0] + d[0], q[1] + d[1], q[2] + d[2]};
            // A vein stops at the chunk's sides and at both ends of the height range. The check
            // has to precede the host test, which would otherwise index a wrong block or leave the
            // buffer.
            if (n[0] < 0 || n[0] > 15 || n[2] < 0 || n[2] > 15 || n[1] < min_y || n[1] > max_y) continue;
            // Inserting first marks non-hosts as seen too, so each position is examined once per
            // vein. That loses nothing, since the buffer does not change while a vein grows.
            if (seen.insert(n).second && host(at(n[0], n[1], n[2]))) frontier.push_back(n);
          }
        }
        // Writing starts after growth has finished, so a vein does not react to its own blocks,
        // while the next one sees them. The air test below may run between writes because its
        // outcome depends only on air, and the loop neither adds nor removes any.
        for (const auto& q : vein) {
          const auto bare = [&](const std::array<int32_t, 3>& d) {
            const std::array<int32_t, 3> n{q[0] + d[0], q[1] + d[1], q[2] + d[2]};
            // Neighbours outside the chunk or the height range do not count as air, so a block at
            // the edge is not exposed through that side.
            return n[0] >= 0 && n[0] <= 15 && n[2] >= 0 && n[2] <= 15 && n[1] >= min_y && n[1] <= max_y &&
                   at(n[0], n[1], n[2]) == kAirId;
          };
          if (rb.air_exposure_removal > 0.0f && std::any_of(kSteps.begin(), kSteps.end(), bare)) {
            // The removal draw is hashed from the block's world position and the entry index, not
            // from the vein, so two veins of one entry reaching the same block decide alike.
            // Unsigned arithmetic lets negative coordinates wrap.
            const uint32_t wx = static_cast<uint32_t>(cx) * 16u + static_cast<uint32_t>(q[0]);
            const uint32_t wz = static_cast<uint32_t>(cz) * 16u + static_cast<uint32_t>(q[2]);
            const uint32_t h =
                ((wx * 0x9E3779B9u + static_cast<uint32_t>(q[1])) * 0x7C8F2A1Bu + wz) * 0xA5A55A5Au;
            // With a removal value of 0.6, a draw of 0.5 drops the block and a draw of 0.7 keeps
            // it.
            if (rb.air_exposure_removal > unit((h + i + 0xA17Eu) * 0x2545F491u)) continue;
          }
          uint16_t& id = at(q[0], q[1], q[2]);
          // The flag is read from the current block before it is overwritten, and the lookup
          // succeeds because the vein holds hosts only. It is the present block that counts: where
          // andesite has replaced deepslate, a later iron vein writes plain iron ore even below
          // zero.
          id = config.ore_hosts.at(id) ? deep : ore;
        }
      }
    }
  }

  // The order of these steps is part of the model, since it sets the order in which neighbours
  // join the frontier and so which one a later hash selects.
  static constexpr std::array<std::array<int32_t, 3>, 6> kSteps{
      {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
};

// Boxes of one rock each (hosts, non-hosts and air for caves), `boxes` of them, over deepslate
// and stone up to `surface`, in a buffer of min_y..max_y; `next` draws the boxes.
template <class Next>
ChunkBlocks rocky_chunk(const std::vector<uint16_t>& rock, int boxes, int32_t surface, Next& next,
                        int32_t min_y = kMinY, int32_t max_y = kMaxY) {
  ChunkBlocks b = chunk_of([](int32_t y) { return y < 0 ? kDeepslateId : kStoneId; }, surface, min_y, max_y);
  // Counts the heights from min_y to the surface: 70 - (-64) + 1 = 135, or 1 for a range of 5..5.
  // The surface must not lie below min_y, or the remainder taken with this value would be by zero
  // or a wrapped number.
  const auto height = static_cast<uint32_t>(std::min(surface, max_y) - min_y + 1);
  for (int box = 0; box < boxes; ++box) {
    // The draws happen in a defined order, one declarator after another, so the boxes are the same
    // on each compiler. As next is taken by reference, later chunks continue the sequence and get
    // different boxes.
    const auto x0 = static_cast<int32_t>(next() % 16), z0 = static_cast<int32_t>(next() % 16);
    const int32_t y0 = min_y + static_cast<int32_t>(next() % height);
    const uint16_t id = rock[next() % rock.size()];
    // Widths and heights of 0..5 are added to the first corner inclusively, giving sides of one to
    // six blocks before clipping to the chunk and the range.
    const auto w = static_cast<int32_t>(next() % 6), h = static_cast<int32_t>(next() % 6);
    for (int32_t y = y0; y <= std::min(y0 + h, max_y); ++y) {
      for (int32_t z = z0; z <= std::min(z0 + w, 15); ++z) {
        for (int32_t x = x0; x <= std::min(x0 + w, 15); ++x) b[block_index(y, min_y, x, z)] = id;
      }
    }
  }
  return b;
}

// Many large veins crowding a chunk of mixed rock, so that veins keep growing into blocks their
// predecessors just wrote, and into air, non-hosts and the chunk's edges; hosts and their
// deepslate flags come from the configuration.
TEST(ResourcePass, CrowdedVeinsMatchThePlainModel) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  const std::vector<uint16_t> rock = {kStoneId, kDeepslateId, id_of(c, "minecraft:andesite"),
                                      id_of(c, "minecraft:dirt"), kAirId};
  // Andesite runs first with very large veins, so later entries meet hosts written moments before.
  // The gold profile begins below the world and is clamped there. The coal profile is cut to
  // 300..319, far above the rock, so its starts hit air and are dropped.
  std::vector<ResourceBlock> list = {
      entry("minecraft:andesite", "minecraft:andesite", 12, 700, {{-64, 1}, {40, 1}}),
      iron(40, 90, {{-64, 0}, {-30, 1}, {60, 1}}),
      entry("minecraft:gold_ore", "minecraft:deepslate_gold_ore", 30, 200, {{-70, 1}, {0, 1}, {319, 0}}),
      entry("minecraft:coal_ore", "minecraft:deepslate_coal_ore", 25, 60, {{300, 1}, {330, 1}}),
  };
  list[2].air_exposure_removal = 0.6f;
  uint32_t seed = 12345;
  // A linear congruential generator with a constant start value, so each run sees the same chunks.
  // The shift discards the low bits, which repeat with short periods in such generators.
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  size_t changed = 0;
  // Starting at -2 includes negative chunk coordinates, where the pass and the model must wrap
  // their hashes in the same way.
  for (int32_t cx = -2; cx < 4; ++cx) {
    // Boxes of one rock each over stone, below a surface at 20 with caves of air.
    ChunkBlocks b = ground_chunk(20);
    for (int box = 0; box < 60; ++box) {
      const auto x0 = static_cast<int32_t>(next() % 16), z0 = static_cast<int32_t>(next() % 16);
      // Boxes begin at -64..25 and rise at most 5 further, so they end by 30 and need no clipping
      // at the top.
      const int32_t y0 = kMinY + static_cast<int32_t>(next() % 90);
      const uint16_t id = rock[next() % rock.size()];
      const auto w = static_cast<int32_t>(next() % 6), h = static_cast<int32_t>(next() % 6);
      for (int32_t y = y0; y <= y0 + h; ++y) {
        for (int32_t z = z0; z <= std::min(z0 + w, 15); ++z) {
          for (int32_t x = x0; x <= std::min(x0 + w, 15); ++x) b[block_index(y, kMinY, x, z)] = id;
        }
      }
    }
    ChunkBlocks expected = b;
    VeinModel{c}.place(expected, cx, 7, list);
    const ChunkBlocks before = b;
    run(b, c, p, cx, 7, list, 255);
    // Stops at the first chunk that differs, before large buffers of later chunks are compared and
    // printed as well.
    ASSERT_EQ(b, expected) << "chunk " << cx;
    changed += changes(before, b).size();
  }
  EXPECT_GT(changed, 6u * 1000u);
}

// Every list of a chunk in one pass: the stone blobs, the ore presets and two painted layers
// (one with a biome filter and exposure removal), on chunks of mixed rock with caves. The pass
// grows veins of one list while it still writes veins of the one before, and must give what the
// lists give placed one after another.
TEST(ResourcePass, EveryListOfAChunkMatchesThePlainModelInOrder) {
  core::TerrainProject p = project(64, 32);
  ResourceBlock forest_gold = entry("minecraft:gold_ore", "minecraft:deepslate_gold_ore", 30, 40, {{-64, 1}, {30, 1}});
  forest_gold.biome = "minecraft:forest";
  forest_gold.air_exposure_removal = 0.5f;
  p.resource_layers.push_back(core::ResourceLayer{
      "Veins", {9, 9, 9}, {iron(30, 60, {{-64, 0}, {-20, 1}, {25, 1}}), forest_gold}});
  const auto veins_id = static_cast<uint8_t>(p.resource_layers.size());
  p.resource_layers.push_back(core::ResourceLayer{
      "Coal", {1, 1, 1}, {entry("minecraft:coal_ore", "minecraft:deepslate_coal_ore", 40, 25, {{-50, 1}, {20, 1}})}});
  const auto coal_id = static_cast<uint8_t>(p.resource_layers.size());
  // Veins at full strength on chunks 0 and 1, at half on chunk 2; coal everywhere at 200. The
  // forest covers the west half of the map.
  paint(p, veins_id, 0, 0, 32, 16, 255);
  // Chunk (2, 0) is covered completely, so its average is exactly 128, the strength given to the
  // model below.
  paint(p, veins_id, 32, 0, 16, 16, 128);
  paint(p, coal_id, 0, 0, 64, 16, 200);
  for (uint64_t z = 0; z < 32; ++z) {
    // Forest covers x = 0..23, which is all of chunk 0 and the local columns 0..7 of chunk 1. The
    // biome-filtered gold can therefore start in the first two chunks only.
    for (uint64_t x = 0; x < 64; ++x) p.set_biome_at(x + z * p.width, x < 24 ? 1 : 0);
  }
  core::ExportSteps steps;
  steps.vanilla_ores = true;
  steps.resource_layers = {"Coal", "Veins"};
  const WorldConfig c = config_for(p, steps);
  // The presets and chunk buffers below are made for these constants, while post_process uses the
  // configuration's range, so the two must be equal.
  ASSERT_EQ(c.min_y, kMinY);
  ASSERT_EQ(c.max_y, kMaxY);
  const core::ResourceLayer geo = core::vanilla::scale_vanilla_resource_layer(core::vanilla::vanilla_geo_layer(), kMinY, kMaxY);
  const core::ResourceLayer ores = core::vanilla::scale_vanilla_resource_layer(core::vanilla::vanilla_ore_layer(), kMinY, kMaxY);
  // Air is listed twice to make caves more frequent: two of seven boxes on average.
  const std::vector<uint16_t> rock = {kStoneId, kDeepslateId, id_of(c, "minecraft:andesite"), id_of(c, "minecraft:tuff"),
                                      id_of(c, "minecraft:dirt"), kAirId, kAirId};
  uint32_t seed = 777;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  VeinModel model{c};
  model.project = &p;
  for (int32_t cx = 0; cx < 4; ++cx) {
    const ChunkBlocks before = rocky_chunk(rock, 80, 70, next);
    ChunkBlocks want = before;
    // The order is part of the expectation: stone blobs, ore presets, then painted layers by
    // ascending id, even though the steps name Coal first. Chunk 3 has no Veins paint, so that
    // list is left out there.
    model.place(want, cx, 0, geo.blocks);
    model.place(want, cx, 0, ores.blocks);
    if (cx < 3) model.place(want, cx, 0, p.resource_layers[veins_id - 1].blocks, cx < 2 ? 255 : 128);
    model.place(want, cx, 0, p.resource_layers[coal_id - 1].blocks, 200);
    ChunkBlocks got = before;
    PerfAccum perf;
    post_process(got, c, p, cx, 0, perf);
    ASSERT_EQ(got, want) << "chunk " << cx;
    EXPECT_GT(changes(before, got).size(), 500u) << cx;
  }
}

// Crowded veins over export heights of every shape, run one after another on one thread, so
// that its working maps change size between them: the full default range, ranges that start
// inside a section, a range of less than a section and a single height. Each must match the
// model, which knows nothing of the earlier ones.
TEST(ResourcePass, VeinsMatchThePlainModelOverEveryHeightRange) {
  core::TerrainProject p = project();
  const WorldConfig c = ores_config(p);
  const std::vector<uint16_t> rock = {kStoneId, kDeepslateId, id_of(c, "minecraft:granite"), id_of(c, "minecraft:gravel"),
                                      kAirId};
  std::vector<ResourceBlock> list = {
      entry("minecraft:granite", "minecraft:granite", 6, 300, {{-64, 1}, {319, 1}}),
      iron(40, 30, {{-64, 1}, {319, 1}}),
      entry("minecraft:gravel", "minecraft:gravel", 20, 50, {{-64, 1}, {319, 1}}),
      entry("minecraft:gold_ore", "minecraft:deepslate_gold_ore", 30, 20, {{-64, 1}, {319, 1}}),
  };
  list[3].air_exposure_removal = 0.7f;
  uint32_t seed = 4242;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  struct Range {
    int32_t min_y, max_y;
  };
  // The full range returns after two smaller ones, so the thread's working maps must both shrink
  // and grow back. A single height leaves veins only sideways growth, and -1..0 puts one deepslate
  // layer under one stone layer.
  for (const Range r : {Range{-64, 319}, Range{-60, 70}, Range{3, 17}, Range{-64, 319}, Range{5, 5}, Range{-1, 0}}) {
    for (int32_t cx = 0; cx < 3; ++cx) {
      const ChunkBlocks before = rocky_chunk(rock, 60, 40, next, r.min_y, r.max_y);
      ChunkBlocks want = before;
      VeinModel model{c, r.min_y, r.max_y};
      model.place(want, cx, 5, list);
      WorldConfig range = c;
      range.min_y = r.min_y;
      range.max_y = r.max_y;
      PerfAccum perf;
      MaterialTimes times;
      // The job is built here because run would force the default height range. It receives a copy
      // of the buffer, so the original is still there for counting changes.
      ChunkJob job{cx, 5, before, {}, range, p, perf};
      process_layer_avg(job, list, 255, times);
      ASSERT_EQ(job.blocks, want) << r.min_y << ".." << r.max_y << " chunk " << cx;
      EXPECT_FALSE(changes(before, job.blocks, r.min_y, r.max_y).empty()) << r.min_y << ".." << r.max_y;
    }
  }
}

// Runs the host map's kernels over layers of uniform rows (listed and unlisted ids, runs of one
// row and rows that change), rows differing from their neighbours in one block, and scattered
// rows, starting at several layers, against a per-block lookup; the gaps between map rows and
// layers must stay untouched.
void expect_host_layers_match_lookup(const std::vector<uint16_t>& ids, const std::vector<uint8_t>& codes) {
  // Mixes listed and unlisted ids. 300, 301 and 65535 exceed a byte, so a kernel that narrowed
  // them with saturation would confuse the listed 300 with the other two.
  const std::vector<uint16_t> pool = {0, 1, 3, 7, 300, 9, 12, 57, 2, 5, 301, 65535};
  uint32_t seed = 99;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  constexpr uint32_t kLayers = 40;
  std::vector<uint16_t> src(kLayers * 256);
  for (uint32_t r = 0; r < kLayers * 16; ++r) {
    uint16_t* row = src.data() + r * 16;
    const uint32_t kind = next() % 6;
    // Each row starts uniform and half of the kinds leave it so. Kind 3 repeats the previous row,
    // whatever it held, kind 4 changes at most one block and kind 5 redraws all sixteen. The first
    // row has no predecessor and stays uniform for kind 3.
    std::fill_n(row, 16, pool[next() % pool.size()]);
    if (kind == 3 && r > 0) std::copy_n(row - 16, 16, row);  // the row before
    if (kind == 4) row[next() % 16] = pool[next() % pool.size()];
    if (kind == 5) {
      for (int x = 0; x < 16; ++x) row[x] = pool[next() % pool.size()];
    }
  }
  // A map row has 16 used bytes and one spare, and a layer has 16 used rows and one spare, 289
  // bytes in all. host_layers takes no stride argument, so these numbers must match the layout it
  // writes.
  constexpr uint32_t kRowBytes = 17;
  constexpr uint32_t kLayerBytes = 17 * kRowBytes;
  // 0xEE is none of the codes the tests pass in, nor 0, so a spare byte that was written by
  // mistake cannot go unnoticed.
  std::vector<uint8_t> want(kLayers * kLayerBytes, 0xEE);
  for (uint32_t l = 0; l < kLayers; ++l) {
    for (uint32_t z = 0; z < 16; ++z) {
      for (uint32_t x = 0; x < 16; ++x) {
        const auto at = std::find(ids.begin(), ids.end(), src[l * 256 + z * 16 + x]);
        want[l * kLayerBytes + z * kRowBytes + x] = at == ids.end() ? 0 : codes[static_cast<size_t>(at - ids.begin())];
      }
    }
  }
  // The run without AVX2 takes place everywhere. The AVX2 one is added only if the build has SSE2
  // and the processor reports support, since executing those instructions elsewhere would crash.
  std::vector<bool> kernels = {false};
#if defined(__SSE2__)
  if (cpu_has_avx2()) kernels.push_back(true);
#endif
  for (const bool avx2 : kernels) {
    for (const uint32_t from : {0u, 1u, 17u}) {
      std::vector<uint8_t> got(kLayers * kLayerBytes, 0xEE);
      std::vector<uint8_t> expected = want;
      // Layers before the starting one must keep their filler. Starting at 17 leaves the first 17
      // * 289 bytes untouched and processes the remaining 23 layers.
      std::fill(expected.begin(), expected.begin() + from * kLayerBytes, 0xEE);
      resource_map::host_layers(src.data() + from * 256, kLayers - from, got.data() + from * kLayerBytes, ids, codes,
                                avx2);
      EXPECT_EQ(got, expected) << ids.size() << " ids, avx2 " << avx2 << ", from layer " << from;
    }
  }
}

TEST(ResourcePass, HostMapKernelsGiveEachListedIdsCodeAndZeroElsewhere) {
  // The usual list (air and six hosts), and one longer than the vector kernels hold.
  expect_host_layers_match_lookup({0, 1, 3, 7, 300, 9, 12}, {4, 1, 3, 1, 3, 1, 1});
  std::vector<uint16_t> ids;
  std::vector<uint8_t> codes;
  // Twenty ids, the multiples of 3 from 0 to 57, with codes cycling through 1, 2 and 3: id 12 is k
  // = 4 and has code 2.
  for (uint16_t k = 0; k < 20; ++k) {
    ids.push_back(static_cast<uint16_t>(k * 3));
    codes.push_back(static_cast<uint8_t>(1 + k % 3));
  }
  expect_host_layers_match_lookup(ids, codes);
}

TEST(ResourcePass, ChunkAtTheWorldsTopAndBottomStaysInsideTheBuffer) {
  // A narrow world: veins near both ends never leave the buffer (the sanitizer run checks it).
  core::TerrainProject p = project(16, 16);
  p.min_height = 0;
  p.max_height = 40;
  const WorldConfig c = ores_config(p);
  ASSERT_EQ(c.min_y, 0);
  // Solid stone up to max_y leaves no air layer at the top, so veins are stopped there by the
  // height limit and not by a missing host.
  ChunkBlocks before = chunk_of([](int32_t) { return kStoneId; }, c.max_y, c.min_y, c.max_y);
  ChunkBlocks b = before;
  MaterialTimes times;
  const std::vector<ResourceBlock> list = {iron(50, 60, {{-100, 1}, {-50, 1}}), iron(50, 60, {{100, 1}, {300, 1}})};
  {
    // The job is built directly so that it keeps this configuration's narrow range. Its buffer is
    // moved back before the block ends, because the full pass afterwards continues on the same
    // chunk.
    PerfAccum perf;
    ChunkJob job{0, 0, std::move(b), {}, c, p, perf};
    process_layer_avg(job, list, 255, times);
    b = std::move(job.blocks);
  }
  ASSERT_EQ(b.size(), before.size());
  EXPECT_NE(b, before);
  PerfAccum perf;
  // The second round sends the already changed chunk through the whole pass, so the presets scaled
  // to this small range are tried at its ends as well.
  post_process(b, c, p, 0, 0, perf);
  EXPECT_FALSE(perf.materials_snapshot().empty());
}

}  // namespace
}  // namespace quarrend::core::worldgen
