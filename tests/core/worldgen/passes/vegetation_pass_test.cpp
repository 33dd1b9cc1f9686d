/*
 * Tests the cactus, sugar cane, grass patch and flower passes, which write plants into a chunk at
 * the column tops. Most tests build a small flat project, derive a configuration from it,
 * hand-build a chunk of ground blocks, send it through a pass with run() and compare the blocks
 * with a prediction. The predictions come from a hash model kept separate from the production
 * code, so a cell's world coordinates and the pass's salt settle where a plant must stand and how
 * high or which kind it is. Block ids are looked up in the configuration's palette, so a chunk has
 * to be built from the same configuration the pass gets. The last test lets the exporter's own
 * fill_chunk produce the blocks and tops instead, which ties the hand-built layout to the real
 * one.
 */
#include "core/worldgen/passes/vegetation_pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/noise.hpp"
#include "core/project/terrain_project.hpp"
#include "core/worldgen/chunk_fill.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

// ---- Fixtures: a flat project with a few materials, its configuration, and hand-built chunks ----

constexpr int32_t kMinY = 0;
// Together with kMinY this gives 64 levels, so a buffer for the full range leaves 23 levels (41 to
// 63) above the usual ground.
constexpr int32_t kMaxY = 63;
constexpr int32_t kGround = 40;  // the ground block's height; plants start one above

// The order of both lists matters. Materials are numbered by position, so surface 1 is sand, which
// the filled-chunk test relies on. Biome ids are numbered by position too, and a cell's biome
// index picks from them; tests that never set an index expect their cells to use entry 0.
core::TerrainProject make_project(uint64_t width, uint64_t depth, std::vector<std::string> biome_ids) {
  core::TerrainProject p = core::TerrainProject::new_flat(width, depth).value();
  p.min_height = kMinY;
  p.max_height = kMaxY;
  p.materials.clear();
  for (const char* block :
       {"minecraft:grass_block", "minecraft:sand", "minecraft:red_sand", "minecraft:dirt", "minecraft:ice"}) {
    p.materials.push_back(core::Material::solid(block, {}, block));
  }
  // Covers and object layers would put other blocks on the ground when fill_chunk fills a chunk,
  // and a plant's place depends on the block right under the column top.
  p.ground_covers.clear();
  p.object_layers.clear();
  p.biome_defs.clear();
  for (std::string& id : biome_ids) p.biome_defs.push_back({id, id, {}});
  return p;
}

// The steps switch the passes and also decide which plant blocks the palette receives, so a
// configuration made with these lets a test look up the id of every plant it checks.
core::ExportSteps all_plants() {
  core::ExportSteps s;
  s.cactus = s.grass_patches = s.flowers = s.sugar_cane = true;
  return s;
}

WorldConfig make_config(const core::TerrainProject& p, const core::ExportSteps& steps = all_plants(),
                        TargetVersion target = TargetVersion::V1_19) {
  auto c = WorldConfig::from_project_steps(p, steps, target, {});
  // EXPECT is used here because the fatal ASSERT macros of GoogleTest work just in functions that
  // return void. The error text is read only when there is no value.
  EXPECT_TRUE(c.has_value()) << (c.has_value() ? "" : c.error().to_string());
  return std::move(c).value();
}

// A missing name fails the test but still returns 0 instead of reading through the end iterator,
// so the test goes on and may report more failures that follow from the first.
uint16_t id_of(const WorldConfig& c, std::string_view name) {
  const auto it = c.palette_index.find(name);
  EXPECT_NE(it, c.palette_index.end()) << name;
  return it == c.palette_index.end() ? 0 : it->second;
}

// A chunk of the fixture's range: air, with one ground block per column (picked per local
// column) and the tops one above it.
struct TestChunk {
  // Laid out from kMinY, 16 by 16 columns. get and set go through at(), so an index past the
  // buffer throws rather than touching other memory.
  ChunkBlocks blocks;
  // Indexed by z * 16 + x, and holds the level just above the ground, 41 for ground at 40. set()
  // does not update it, so a test that stacks blocks to raise the surface has to change the top
  // itself.
  ColumnTops tops{};

  uint16_t get(int32_t x, int32_t y, int32_t z) const { return blocks.at(block_index(y, kMinY, x, z)); }
  void set(int32_t x, int32_t y, int32_t z, uint16_t id) { blocks.at(block_index(y, kMinY, x, z)) = id; }
  // The blocks of column (x, z) from y = from to kMaxY.
  std::vector<uint16_t> column(int32_t x, int32_t z, int32_t from) const {
    std::vector<uint16_t> out;
    for (int32_t y = from; y <= kMaxY; ++y) out.push_back(get(x, y, z));
    return out;
  }
};

// The buffer always spans kMinY to kMaxY, whatever ground_y is. Below the ground there is air as
// well, so the passes are judged on the block under the top and the levels from the top upwards.
TestChunk ground_chunk(const std::function<uint16_t(int32_t lx, int32_t lz)>& ground, int32_t ground_y = kGround) {
  TestChunk c;
  c.blocks.assign(section_count(kMinY, kMaxY) * kSectionBlocks, kAirId);
  for (int32_t z = 0; z < 16; ++z) {
    for (int32_t x = 0; x < 16; ++x) {
      c.set(x, ground_y, z, ground(x, z));
      c.tops[static_cast<size_t>(z) * 16 + static_cast<size_t>(x)] = static_cast<int16_t>(ground_y + 1);
    }
  }
  return c;
}

TestChunk uniform_chunk(uint16_t ground, int32_t ground_y = kGround) {
  return ground_chunk([ground](int32_t, int32_t) { return ground; }, ground_y);
}

using Pass = void (*)(ChunkJob&);

// Runs the pass over the test chunk, with the configuration laid out for kMinY..max_y.
void run(Pass pass, TestChunk& c, const WorldConfig& config, const core::TerrainProject& p, int32_t cx, int32_t cz,
         int32_t max_y = kMaxY) {
  // The range is changed in a copy, so one configuration can serve runs with different upper
  // limits. A max_y below kMaxY shortens the range the pass may use but leaves the buffer at its
  // full height, which lets a test see a write above the limit.
  WorldConfig range = config;
  range.min_y = kMinY;
  range.max_y = max_y;
  PerfAccum perf;
  // The blocks are moved into the job and moved back after the pass, so passes can be run one
  // after another on the same chunk. The tops are copied in and not copied back: each run starts
  // from the tops the test set.
  ChunkJob job{cx, cz, std::move(c.blocks), c.tops, range, p, perf};
  pass(job);
  c.blocks = std::move(job.blocks);
}

// The first world cell (x, z) with local coordinates inside [lo, hi] of its chunk and inside the
// map, in rows by z, that satisfies `want`.
std::optional<std::pair<int32_t, int32_t>> find_cell(const core::TerrainProject& p, int32_t lo, int32_t hi,
                                                     const std::function<bool(int32_t, int32_t)>& want) {
  for (int32_t z = 0; z < static_cast<int32_t>(p.depth); ++z) {
    for (int32_t x = 0; x < static_cast<int32_t>(p.width); ++x) {
      // x & 15 is the local coordinate, as chunks are 16 wide: x = 35 gives 3, in chunk 2. Limits
      // of 1 and 14 keep the cell off the chunk's border, where a side neighbour would lie in
      // another chunk.
      if ((x & 15) < lo || (x & 15) > hi || (z & 15) < lo || (z & 15) > hi) continue;
      if (want(x, z)) return std::pair{x, z};
    }
  }
  // Callers assert on the result before using it, so a map too small to hold a fitting cell shows
  // up as a failure and not as a test that checks nothing.
  return std::nullopt;
}

// Splits the second draw into three heights with shares 11/18, 5/18 and 2/18. With base 1, a draw
// of 0.5 gives 1 block, 0.7 gives 2 (it lies between 0.611 and 0.889) and 0.95 gives 3. Cactus
// uses base 1, sugar cane base 2.
int32_t draw_height(float v, int32_t base) { return v < 11.0f / 18.0f ? base : v < 8.0f / 9.0f ? base + 1 : base + 2; }

// The tests' own model of the two values a pass draws for cell (x, z), written out from the hash's
// definition (wrapping 32-bit arithmetic) rather than taken from the passes, so that expectations
// do not follow a fault in the production hash. VegetationHash pins it to known values.
struct Draws {
  float u1, u2;
};
float model_unit(uint32_t n) {
  uint32_t h = n * 0x2545F491u;
  h ^= h >> 16;
  // The float conversion rounds, and the largest hashes round up to 2^32, so the result can be
  // exactly 1.0. Code that uses a draw must therefore accept the closed range from 0 to 1.
  return static_cast<float>(h * 0x85EBCA6Bu) * 0x1p-32f;
}
Draws draws(int32_t x, int32_t z, uint32_t salt) {
  // The casts to unsigned make negative coordinates wrap in a defined way; signed overflow would
  // be undefined behaviour. The salt is added last, so two passes get different seeds for the same
  // cell.
  const uint32_t s = (static_cast<uint32_t>(x) * 0x9E3779B9u + static_cast<uint32_t>(z)) * 0xA9894B7Eu + salt;
  // The first value decides whether a plant stands here, the second its height or kind. Seeds one
  // apart give the pair, so both follow from the cell and the salt with no stored state.
  return {model_unit(s), model_unit(s + 1)};
}
// Each pass's salt.
constexpr uint32_t kCactusSalt = 0x3CD43FF6u;
constexpr uint32_t kGrassPatchSalt = 0x775043E2u;
constexpr uint32_t kFlowerSalt = 0x31943276u;
constexpr uint32_t kSugarCaneSalt = 0x7B5648B6u;

// ---- Cell hash ----

TEST(VegetationHash, MatchesKnownValuesAndTheSeededForm) {
  // Literal results pin the hash itself. If the mixing changed, plants would move in every
  // exported world, even though tests comparing one production function with another would still
  // pass. Zero stays zero under the multiplications and the shift, hence the first value.
  EXPECT_EQ(hash_mix(0), 0u);
  EXPECT_EQ(hash_mix(1), 0x6D5BFB9Cu);
  EXPECT_EQ(hash_mix(12345), 0x6BC7F04Du);
  EXPECT_EQ(hash_mix(0xFFFFFFFFu), 0x1D2EC607u);
  EXPECT_EQ(cell_seed(-3, 7, 0x31943276u), 0xA56CEEBEu);
  EXPECT_EQ(cell_seed(100000, -5, 0), 0xC620634Au);
  EXPECT_EQ(unit_random(0), 0.0f);
  // Exact comparison is fine here: dividing by 4294967296, a power of two, changes just the
  // exponent and adds no rounding. The value is about 0.427.
  EXPECT_EQ(unit_random(1), static_cast<float>(0x6D5BFB9Cu) / 4294967296.0f);

  // The tests' model gives the same known values.
  EXPECT_EQ(model_unit(1), static_cast<float>(0x6D5BFB9Cu) / 4294967296.0f);
  EXPECT_EQ(model_unit(12345), static_cast<float>(0x6BC7F04Du) / 4294967296.0f);
  EXPECT_EQ(draws(-3, 7, 0x31943276u).u1, model_unit(0xA56CEEBEu));

  // Each pass's offset is its salt times 0x2545F491, so the two draws are U(s) and U(s + 1).
  struct Case {
    uint32_t offset, salt;
  };
  // Multiplication distributes over addition in wrapping arithmetic: (k + salt) * M equals k * M +
  // salt * M. So a pass can add a ready-made offset after multiplying the cell's part, and adding
  // M once more gives the hash input for s + 1.
  const Case cases[] = {{kCactusOffset, kCactusSalt},
                        {kGrassPatchOffset, kGrassPatchSalt},
                        {kFlowerOffset, kFlowerSalt},
                        {kSugarCaneOffset, kSugarCaneSalt}};
  for (const Case& c : cases) {
    for (const auto& [x, z] : {std::pair{0, 0}, {17, 3}, {-5, 900}, {123456, -7}}) {
      const CellDraws d = cell_draws(x, z, c.offset);
      const uint32_t s = cell_seed(x, z, c.salt);
      EXPECT_EQ(d.u1, unit_random(s)) << x << "," << z;
      EXPECT_EQ(d.u2, unit_random(s + 1)) << x << "," << z;
      EXPECT_EQ(d.u1, draws(x, z, c.salt).u1) << x << "," << z;
      EXPECT_EQ(d.u2, draws(x, z, c.salt).u2) << x << "," << z;
      EXPECT_GE(d.u1, 0.0f);
      // The upper limit is included because a hash close to 2^32 rounds to 1.0 when it becomes a
      // float.
      EXPECT_LE(d.u1, 1.0f);
    }
  }
}

// The bound splits the mixed hashes exactly where the draw crosses the chance.
TEST(VegetationHash, DrawBoundIsTheFirstHashWhoseDrawIsNotUnderTheChance) {
  static_assert(draw_bound(0.0f) == 0);
  static_assert(draw_bound(-1.0f) == 0);
  static_assert(draw_bound(1.5f) == uint64_t{1} << 32);
  // The plain float form of the test, as the reference. It takes a 64-bit value so that bounds can
  // be passed in directly, and narrows it to the 32 bits of a hash.
  const auto under = [](uint64_t m, float chance) {
    return static_cast<float>(static_cast<uint32_t>(m)) * 0x1p-32f < chance;
  };
  // Rounding makes the limits delicate, so the list holds the smallest positive float, the direct
  // neighbours of 0.45 and of 1, and 1 itself. At chance 1.0 the bound is below 2^32: hash
  // 4294967168 already rounds to 2^32, gives a draw of 1.0, and so is not under the chance.
  const float chances[] = {1e-45f, 1e-9f,  0.00006f, 0.002f, 0.004f, 0.02f, 0.04f,
                           0.12f,  0.2f,   0.45f,    std::nextafter(0.45f, 0.0f), std::nextafter(0.45f, 1.0f),
                           0.5f,   0.94f,  std::nextafter(1.0f, 0.0f),          1.0f};
  for (const float c : chances) {
    const uint64_t b = draw_bound(c);
    if (b > 0) {
      EXPECT_TRUE(under(b - 1, c)) << c;
    }
    // 2^32 is not a hash. Narrowed to 32 bits it would become 0, whose draw of 0 is under a
    // positive chance, so the check would fail for a correct bound.
    if (b < (uint64_t{1} << 32)) {
      EXPECT_FALSE(under(b, c)) << c;
    }
  }
}

// A row's mask against the cell-by-cell draws, across the passes' offsets and chances, signs of the
// coordinates and rows that wrap past the 32-bit range.
TEST(VegetationHash, RowDrawsMatchTheCellDrawsOneByOne) {
  const uint32_t offsets[] = {kCactusOffset, kGrassPatchOffset, kFlowerOffset, kSugarCaneOffset, 0u, 0xFFFFFFFFu};
  const float chances[] = {0.0f, 0.004f, 0.02f, 0.12f, 0.2f, 0.45f, 0.9f, 1.0f};
  // The last three starts test the edges of the 32-bit range. A row from 2147483632 ends exactly
  // on the largest value 2147483647, while one from 2147483640 passes it after eight cells and
  // goes on from -2147483648.
  const std::pair<int32_t, int32_t> rows[] = {
      {0, 0}, {16, 3}, {-16, -1}, {123456, -7}, {-2147483648, 5}, {2147483632, 2147483647}, {2147483640, -9}};
  // A small generator with a fixed seed adds 200 more rows. They are the same in every run, so a
  // failure can be repeated.
  uint32_t rng = 12345;
  std::vector<std::pair<int32_t, int32_t>> all(std::begin(rows), std::end(rows));
  for (int i = 0; i < 200; ++i) {
    rng = rng * 1664525u + 1013904223u;
    const auto x = static_cast<int32_t>(rng);
    rng = rng * 1664525u + 1013904223u;
    // The shift leaves 25 bits and the subtraction centres them, so z runs from -16777216 to
    // 16777215 and takes both signs.
    all.emplace_back(x, static_cast<int32_t>(rng >> 7) - (1 << 24));
  }
  for (const uint32_t offset : offsets) {
    for (const float chance : chances) {
      const uint64_t bound = draw_bound(chance);
      for (const auto& [x0, z] : all) {
        uint16_t expected = 0;
        for (uint32_t i = 0; i < 16; ++i) {
          // The step along the row is added in unsigned arithmetic, so that it wraps at the end of
          // the range instead of overflowing a signed integer.
          const auto x = static_cast<int32_t>(static_cast<uint32_t>(x0) + i);
          // Bit i stands for cell x0 + i, so the lowest bit is the row's first cell. Draws of 0.1,
          // 0.7 and 0.2 at chance 0.45 would set bits 0 and 2, giving 5 for those three cells.
          if (cell_draws(x, z, offset).u1 < chance) expected |= static_cast<uint16_t>(1u << i);
        }
        EXPECT_EQ(row_draws_under(x0, z, offset, bound), expected) << offset << " " << chance << " " << x0 << "," << z;
      }
    }
  }
}

// ---- Cactus ----

TEST(Cactus, GrowsOnSandExactlyWhereTheDrawFallsUnderTheBiomeChance) {
  core::TerrainProject p = make_project(160, 160, {"minecraft:desert"});
  const WorldConfig config = make_config(p);
  const uint16_t sand = id_of(config, "minecraft:sand");
  const uint16_t cactus = id_of(config, "minecraft:cactus");
  int placed = 0;
  for (int32_t cz = 0; cz < 10; ++cz) {
    for (int32_t cx = 0; cx < 10; ++cx) {
      TestChunk c = uniform_chunk(sand);
      run(apply_cactus, c, config, p, cx, cz);
      for (int32_t lz = 0; lz < 16; ++lz) {
        for (int32_t lx = 0; lx < 16; ++lx) {
          const Draws d = draws(cx * 16 + lx, cz * 16 + lz, kCactusSalt);
          // A cactus needs its four sides clear, and a column at local 0 or 15 has a side at -1 or
          // 16, outside the chunk's buffer. No cactus is expected there, even where the draw would
          // allow one.
          const bool inner = lx >= 1 && lx <= 14 && lz >= 1 && lz <= 14;
          const int32_t height = inner && d.u1 < 0.004f ? draw_height(d.u2, 1) : 0;
          // Covers levels 41 to 63, 23 entries, the same span as column() from kGround + 1.
          // Comparing the full column also catches a block placed too high or with a gap.
          std::vector<uint16_t> want(kMaxY - kGround, kAirId);
          std::fill_n(want.begin(), height, cactus);
          EXPECT_EQ(c.column(lx, lz, kGround + 1), want)
              << "chunk " << cx << "," << cz << " column " << lx << "," << lz;
          EXPECT_EQ(c.get(lx, kGround, lz), sand);
          placed += height > 0;
        }
      }
    }
  }
  // Guards against a test that passes because nothing grew at all. About 78 plants are to be
  // expected, so 30 leaves ample room.
  EXPECT_GT(placed, 30);  // about 0.4 % of 19600 inner columns
}

TEST(Cactus, NeedsItsLevelAndItsFourSidesClear) {
  core::TerrainProject p = make_project(256, 256, {"minecraft:desert"});
  const WorldConfig config = make_config(p);
  const uint16_t sand = id_of(config, "minecraft:sand");
  const uint16_t cactus = id_of(config, "minecraft:cactus");
  const uint16_t stone = kStoneId;
  // A site that would grow three blocks high.
  const auto site = find_cell(p, 2, 13, [](int32_t x, int32_t z) {
    const Draws d = draws(x, z, kCactusSalt);
    // A second draw of at least 8/9 gives the full three blocks, so any lower height in the cases
    // below is due to the stone and not to the draw.
    return d.u1 < 0.004f && d.u2 >= 8.0f / 9.0f;
  });
  ASSERT_TRUE(site);
  const int32_t cx = site->first / 16, cz = site->second / 16, lx = site->first % 16, lz = site->second % 16;
  constexpr int32_t T = kGround + 1;
  struct Case {
    const char* what;
    int32_t dx, dy, dz;  // where a stone goes, relative to (lx, T, lz)
    int32_t height;
  };
  // Growth goes level by level and ends at the first one that is occupied or has a block on one of
  // its four sides. With a stone at (lx + 1, 42, lz), level 41 is still clear and gets a cactus,
  // 42 is not, so the height is 1. The diagonal stone touches no side and changes nothing.
  const Case cases[] = {
      {"nothing around", 0, 100, 0, 3},
      {"block beside level T (x+1)", 1, 0, 0, 0},
      {"block beside level T (x-1)", -1, 0, 0, 0},
      {"block beside level T (z+1)", 0, 0, 1, 0},
      {"block beside level T (z-1)", 0, 0, -1, 0},
      {"block beside level T+1", 1, 1, 0, 1},
      {"block beside level T+2", 0, 2, -1, 2},
      {"block right above level T", 0, 1, 0, 1},
      {"block diagonal to level T", 1, 0, 1, 3},
  };
  for (const Case& k : cases) {
    TestChunk c = uniform_chunk(sand);
    // A dy of 100 marks the case without a stone; used as an offset it would lie far above the
    // buffer.
    if (k.dy < 100) c.set(lx + k.dx, T + k.dy, lz + k.dz, stone);
    run(apply_cactus, c, config, p, cx, cz);
    int32_t height = 0;
    while (c.get(lx, T + height, lz) == cactus) ++height;
    EXPECT_EQ(height, k.height) << k.what;
  }
}

TEST(Cactus, OnlyDesertAndBadlandsAndOnlySandGround) {
  struct Case {
    const char* biome;
    const char* ground;
    float chance;
  };
  // The zero-chance rows show that biome ids are matched in full and by case: "minecraft:Desert"
  // is no desert, and wooded badlands do not count as badlands. They also show that a desert grows
  // nothing on grass or dirt.
  const Case cases[] = {
      {"minecraft:desert", "minecraft:sand", 0.004f},       {"minecraft:desert", "minecraft:red_sand", 0.004f},
      {"minecraft:badlands", "minecraft:red_sand", 0.002f}, {"minecraft:desert", "minecraft:grass_block", 0.0f},
      {"minecraft:desert", "minecraft:dirt", 0.0f},         {"minecraft:plains", "minecraft:sand", 0.0f},
      {"minecraft:Desert", "minecraft:sand", 0.0f},         {"minecraft:wooded_badlands", "minecraft:red_sand", 0.0f},
  };
  for (const Case& k : cases) {
    core::TerrainProject p = make_project(128, 128, {k.biome});
    const WorldConfig config = make_config(p);
    const uint16_t cactus = id_of(config, "minecraft:cactus");
    int placed = 0, expected = 0;
    for (int32_t cz = 0; cz < 8; ++cz) {
      for (int32_t cx = 0; cx < 8; ++cx) {
        TestChunk c = uniform_chunk(id_of(config, k.ground));
        run(apply_cactus, c, config, p, cx, cz);
        for (int32_t lz = 1; lz <= 14; ++lz) {
          for (int32_t lx = 1; lx <= 14; ++lx) {
            placed += c.get(lx, kGround + 1, lz) == cactus;
            // Draws are never negative, so a chance of 0 yields an expected count of 0 and the
            // same comparison serves the rows where nothing may grow.
            expected += draws(cx * 16 + lx, cz * 16 + lz, kCactusSalt).u1 < k.chance;
          }
        }
      }
    }
    EXPECT_EQ(placed, expected) << k.biome << " on " << k.ground;
    // With a positive chance, equal counts prove something only if there was at least one site. At
    // 0.002 the 12544 inner columns should give about 25.
    if (k.chance > 0.0f) {
      EXPECT_GT(expected, 0) << k.biome;
    }
  }
}

TEST(Cactus, SkipsBiomeIndicesPastTheListAndCellsOutsideTheMap) {
  core::TerrainProject p = make_project(256, 256, {"minecraft:desert"});
  const auto site =
      find_cell(p, 1, 14, [](int32_t x, int32_t z) { return draws(x, z, kCactusSalt).u1 < 0.004f; });
  ASSERT_TRUE(site);
  const int32_t cx = site->first / 16, cz = site->second / 16, lx = site->first % 16, lz = site->second % 16;
  // The draw depends on the world coordinates and the salt but not on the map's size, so the site
  // remains a site in every project passed in here. What differs is whether the pass accepts the
  // cell.
  const auto grows = [&](const core::TerrainProject& project) {
    const WorldConfig config = make_config(project);
    TestChunk c = uniform_chunk(id_of(config, "minecraft:sand"));
    run(apply_cactus, c, config, project, cx, cz);
    return c.get(lx, kGround + 1, lz) == id_of(config, "minecraft:cactus");
  };
  EXPECT_TRUE(grows(p));
  core::TerrainProject unknown_biome = make_project(256, 256, {"minecraft:desert"});
  // Cells are numbered x + z * width. Index 7 has no entry in a list of one biome, and for cactus
  // that means no growth.
  unknown_biome.set_biome_at(static_cast<uint64_t>(site->first) + static_cast<uint64_t>(site->second) * 256, 7);
  EXPECT_FALSE(grows(unknown_biome));
  // A map that ends just before the site's column, or just before its row.
  EXPECT_FALSE(grows(make_project(static_cast<uint64_t>(site->first), 256, {"minecraft:desert"})));
  // The map's cells run from 0 to size - 1, so a depth equal to the site's z leaves its row out,
  // while one more brings it in. The search began at local coordinate 1, so neither size can be
  // zero.
  EXPECT_FALSE(grows(make_project(256, static_cast<uint64_t>(site->second), {"minecraft:desert"})));
  EXPECT_TRUE(grows(make_project(static_cast<uint64_t>(site->first) + 1, static_cast<uint64_t>(site->second) + 1,
                                 {"minecraft:desert"})));
}

TEST(Cactus, TopAtTheRangeEndGetsAtMostOneBlock) {
  core::TerrainProject p = make_project(256, 256, {"minecraft:desert"});
  const WorldConfig config = make_config(p);
  const uint16_t sand = id_of(config, "minecraft:sand");
  const uint16_t cactus = id_of(config, "minecraft:cactus");
  const auto site = find_cell(p, 1, 14, [](int32_t x, int32_t z) {
    const Draws d = draws(x, z, kCactusSalt);
    return d.u1 < 0.004f && d.u2 >= 8.0f / 9.0f;
  });
  ASSERT_TRUE(site);
  const int32_t cx = site->first / 16, cz = site->second / 16, lx = site->first % 16, lz = site->second % 16;
  // Passing a lower max_y keeps the buffer and limits the range: top = max_y.
  constexpr int32_t kTop = 50;
  // The ground at 49 puts the top at 50, the last level allowed. The draw asks for three blocks,
  // 50 to 52, but the pass must cut that to one although the buffer still has room above.
  TestChunk c = uniform_chunk(sand, kTop - 1);
  run(apply_cactus, c, config, p, cx, cz, kTop);
  EXPECT_EQ(c.get(lx, kTop, lz), cactus);
  EXPECT_EQ(c.get(lx, kTop + 1, lz), kAirId);
  // A top above max_y is outside the exported range: nothing.
  TestChunk d = uniform_chunk(sand, kTop);
  run(apply_cactus, d, config, p, cx, cz, kTop);
  EXPECT_EQ(d.blocks, uniform_chunk(sand, kTop).blocks);
}

// ---- Sugar cane ----

// Sand (or `soil`) everywhere, with `wet` in every third column along x (lx = 0, 3, 6, ...).
TestChunk channel_chunk(uint16_t soil, uint16_t wet) {
  // With channels at 0, 3, 6 and so on up to 15, each soil column has one directly beside it: 1
  // touches 0, 2 touches 3, and 14 touches 15.
  return ground_chunk([=](int32_t lx, int32_t) { return lx % 3 == 0 ? wet : soil; });
}

// The cane heights the pass must give a channel chunk: soil columns on the inner ring whose draw
// is under the chance, next to the channel (which every soil column is).
std::vector<int32_t> expected_cane(const core::TerrainProject& p, int32_t cx, int32_t cz,
                                   const std::vector<float>& chance_by_biome, float other) {
  std::vector<int32_t> h(256, 0);
  for (int32_t lz = 1; lz <= 14; ++lz) {
    for (int32_t lx = 1; lx <= 14; ++lx) {
      if (lx % 3 == 0) continue;
      const int32_t x = cx * 16 + lx, z = cz * 16 + lz;
      const uint8_t b = p.biome_at(static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * p.width);
      // Here an index past the list falls back to the chance in `other`, unlike cactus, where such
      // a cell grows nothing.
      const float chance = b < chance_by_biome.size() ? chance_by_biome[b] : other;
      const Draws d = draws(x, z, kSugarCaneSalt);
      // Base 2 gives canes of 2 to 4 blocks. The array starts at zero, so channels, border columns
      // and failed draws all demand an empty column.
      if (d.u1 < chance) h[static_cast<size_t>(lz * 16 + lx)] = draw_height(d.u2, 2);
    }
  }
  return h;
}

// Counts the unbroken run of cane from the level above the ground. The check against kMaxY comes
// first in the loop because reading one level higher would leave the buffer.
std::vector<int32_t> cane_heights(const TestChunk& c, uint16_t cane) {
  std::vector<int32_t> h(256, 0);
  for (int32_t lz = 0; lz < 16; ++lz) {
    for (int32_t lx = 0; lx < 16; ++lx) {
      int32_t n = 0;
      while (kGround + 1 + n <= kMaxY && c.get(lx, kGround + 1 + n, lz) == cane) ++n;
      h[static_cast<size_t>(lz * 16 + lx)] = n;
    }
  }
  return h;
}

TEST(SugarCane, GrowsBesideWaterWithTheBiomeChanceAndDrawnHeight) {
  // Biomes in stripes of 16 rows: desert, swamp, mangrove swamp, plains, then an index past the
  // list.
  core::TerrainProject p =
      make_project(64, 80, {"minecraft:desert", "minecraft:swamp", "minecraft:mangrove_swamp", "minecraft:plains"});
  // The stripes match the chunk rows, so each chunk lies in one biome. Rows 64 to 79 get index 9,
  // which a list of four does not have, and must grow with the default chance of 0.02.
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x)
      p.set_biome_at(x + z * p.width, static_cast<uint8_t>(z / 16 == 4 ? 9 : z / 16));
  }
  const WorldConfig config = make_config(p);
  const uint16_t cane = id_of(config, "minecraft:sugar_cane");
  const std::vector<float> chances = {0.12f, 0.04f, 0.04f, 0.02f};
  int total = 0;
  for (const char* soil : {"minecraft:sand", "minecraft:grass_block", "minecraft:dirt", "minecraft:red_sand"}) {
    for (int32_t cz = 0; cz < 5; ++cz) {
      for (int32_t cx = 0; cx < 4; ++cx) {
        TestChunk c = channel_chunk(id_of(config, soil), config.water);
        run(apply_sugar_cane, c, config, p, cx, cz);
        const std::vector<int32_t> want = expected_cane(p, cx, cz, chances, 0.02f);
        EXPECT_EQ(cane_heights(c, cane), want) << soil << " chunk " << cx << "," << cz;
        for (int32_t v : want) total += v > 0;
      }
    }
  }
  // Each chunk has 140 inner soil columns, so about 134 canes are expected per soil and over 500
  // for all four.
  EXPECT_GT(total, 40);
}

TEST(SugarCane, NeedsWaterOrIceBesideTheSoil) {
  core::TerrainProject p = make_project(64, 64, {"minecraft:desert"});
  const WorldConfig config = make_config(p);
  const uint16_t sand = id_of(config, "minecraft:sand");
  const uint16_t cane = id_of(config, "minecraft:sugar_cane");
  const std::vector<float> chances = {0.12f};
  struct Case {
    const char* what;
    uint16_t channel;
    bool grows;
  };
  // Water and ice at the level of the soil allow cane. Lava is a fluid too but must not count, and
  // the sand row makes the whole ground dry soil.
  const Case cases[] = {
      {"water", config.water, true}, {"ice", id_of(config, "minecraft:ice"), true},
      {"stone", kStoneId, false},    {"sand", sand, false},
      {"lava", config.lava, false},
  };
  for (const Case& k : cases) {
    for (int32_t cx = 0; cx < 4; ++cx) {
      TestChunk c = channel_chunk(sand, k.channel);
      run(apply_sugar_cane, c, config, p, cx, 1);
      const std::vector<int32_t> want = k.grows ? expected_cane(p, cx, 1, chances, 0.0f) : std::vector<int32_t>(256, 0);
      EXPECT_EQ(cane_heights(c, cane), want) << k.what;
    }
  }
  // Water beside the soil but one level up (over the soil's neighbour) does not count.
  TestChunk c = uniform_chunk(sand);
  // The water stands at level 41, next to the place where cane would grow, while the neighbour of
  // the soil itself at level 40 is still sand.
  for (int32_t z = 0; z < 16; ++z) c.set(0, kGround + 1, z, config.water);
  run(apply_sugar_cane, c, config, p, 0, 0);
  EXPECT_EQ(cane_heights(c, cane), std::vector<int32_t>(256, 0));
}

TEST(SugarCane, StopsAtBlocksAboveAndAtTheRangeEnd) {
  core::TerrainProject p = make_project(256, 256, {"minecraft:desert"});
  const WorldConfig config = make_config(p);
  const uint16_t sand = id_of(config, "minecraft:sand");
  const uint16_t cane = id_of(config, "minecraft:sugar_cane");
  const auto site = find_cell(p, 1, 14, [](int32_t x, int32_t z) {
    const Draws d = draws(x, z, kSugarCaneSalt);
    // Two conditions are special to this test: the column must be soil and not a channel (local x
    // not divisible by 3), and the second draw must give the full height of 4, so that a shorter
    // cane shows what stopped it.
    return (x & 15) % 3 != 0 && d.u1 < 0.12f && d.u2 >= 8.0f / 9.0f;
  });
  ASSERT_TRUE(site);
  const int32_t cx = site->first / 16, cz = site->second / 16, lx = site->first % 16, lz = site->second % 16;
  const auto height_at = [&](const TestChunk& c, int32_t from) {
    int32_t n = 0;
    while (from + n <= kMaxY && c.get(lx, from + n, lz) == cane) ++n;
    return n;
  };
  {
    TestChunk c = channel_chunk(sand, config.water);
    run(apply_sugar_cane, c, config, p, cx, cz);
    EXPECT_EQ(height_at(c, kGround + 1), 4);
  }
  {
    TestChunk c = channel_chunk(sand, config.water);
    // The stone at level 43 leaves 41 and 42 free, so the cane ends at 2 of its 4 blocks.
    c.set(lx, kGround + 3, lz, kStoneId);
    run(apply_sugar_cane, c, config, p, cx, cz);
    EXPECT_EQ(height_at(c, kGround + 1), 2);
  }
  {
    TestChunk c = channel_chunk(sand, config.water);
    // With the top level itself taken, no cane may appear at all; in particular the pass must not
    // start again above the stone.
    c.set(lx, kGround + 1, lz, kStoneId);
    run(apply_sugar_cane, c, config, p, cx, cz);
    EXPECT_EQ(c.get(lx, kGround + 2, lz), kAirId);
  }
  {
    // Top = max_y: one block, ending at max_y.
    constexpr int32_t kTop = 50;
    // With the ground at 49 the cane begins at 50, the last level of the range, so one of its four
    // blocks fits. The buffer reaches to 63, so a write to level 51 would be seen.
    TestChunk c = ground_chunk([&](int32_t x, int32_t) { return x % 3 == 0 ? config.water : sand; }, kTop - 1);
    run(apply_sugar_cane, c, config, p, cx, cz, kTop);
    EXPECT_EQ(c.get(lx, kTop, lz), cane);
    EXPECT_EQ(c.get(lx, kTop + 1, lz), kAirId);
  }
}

// ---- Grass patches ----

bool grass_site(int32_t x, int32_t z) {
  return draws(x, z, kGrassPatchSalt).u1 < 0.45f &&
         core::noise::simplex_seeded(0, static_cast<float>(x) * 0.045f, static_cast<float>(z) * 0.045f) >= 0.6f;
}

TEST(GrassPatches, OneGrassOnGrassBlocksInsideThePatches) {
  core::TerrainProject p = make_project(128, 128, {"minecraft:plains"});
  const WorldConfig config = make_config(p);
  const uint16_t grass_block = id_of(config, "minecraft:grass_block");
  const uint16_t grass = id_of(config, "minecraft:grass");
  int placed = 0, missed = 0;
  for (int32_t cz = 0; cz < 8; ++cz) {
    for (int32_t cx = 0; cx < 8; ++cx) {
      // Grass blocks, except a sand column and a column already holding a block at the top.
      TestChunk c = ground_chunk(
          [&](int32_t lx, int32_t lz) { return lx == 5 && lz == 5 ? id_of(config, "minecraft:sand") : grass_block; });
      // The top entry stays at 41, so the pass finds its target level occupied and must leave the
      // stone in place.
      c.set(9, kGround + 1, 9, kStoneId);
      run(apply_grass_patches, c, config, p, cx, cz);
      for (int32_t lz = 0; lz < 16; ++lz) {
        for (int32_t lx = 0; lx < 16; ++lx) {
          // Unlike cactus and cane, grass needs nothing from its neighbours, so the border columns
          // 0 and 15 are checked like the rest.
          const bool free = !(lx == 5 && lz == 5) && !(lx == 9 && lz == 9);
          const bool want = free && grass_site(cx * 16 + lx, cz * 16 + lz);
          EXPECT_EQ(c.get(lx, kGround + 1, lz) == grass, want) << cx * 16 + lx << "," << cz * 16 + lz;
          EXPECT_EQ(c.get(lx, kGround + 2, lz), kAirId);
          placed += want;
          // Counts open grass columns that must stay bare. Requiring many of both kinds rules out
          // a pass that plants everywhere or nowhere.
          missed += free && !want;
        }
      }
    }
  }
  EXPECT_GT(placed, 100);
  EXPECT_GT(missed, 100);
}

TEST(GrassPatches, WritesTheGrassNameOfTheTargetFamily) {
  core::TerrainProject p = make_project(128, 128, {"minecraft:plains"});
  const auto site = find_cell(p, 0, 15, grass_site);
  ASSERT_TRUE(site);
  struct Case {
    const char* version;
    const char* name;
  };
  // The written name changes between 1.20.4 and 1.20.5, so both sides of that step are listed.
  const Case cases[] = {
      {"1.20.1", "minecraft:grass"},       {"1.20.4", "minecraft:grass"},     {"1.20.5", "minecraft:short_grass"},
      {"1.21.4", "minecraft:short_grass"}, {"26.1", "minecraft:short_grass"},
  };
  for (const Case& k : cases) {
    const auto target = TargetVersion::from_version_str(k.version);
    ASSERT_TRUE(target) << k.version;
    core::ExportSteps steps;
    steps.grass_patches = true;
    const WorldConfig config = make_config(p, steps, *target);
    TestChunk c = uniform_chunk(id_of(config, "minecraft:grass_block"));
    run(apply_grass_patches, c, config, p, site->first / 16, site->second / 16);
    const uint16_t placed = c.get(site->first % 16, kGround + 1, site->second % 16);
    // Fatal, because the next line uses the id as an index into the palette.
    ASSERT_LT(placed, config.palette.size());
    EXPECT_EQ(config.palette[placed], k.name) << k.version;
  }
}

// ---- Flowers ----

std::vector<std::string> names_of(const std::vector<FlowerEntry>& list, const WorldConfig& c) {
  std::vector<std::string> out;
  for (const FlowerEntry& e : list) out.push_back(c.palette.at(e.block.lower));
  return out;
}

// An entry's cumulative value is the sum of all weights up to and including its own, so the last
// one is the list's total. The plain "meadow" case shows that an id without its namespace gets the
// same default list as an unlisted biome, while some known biomes have an empty list.
TEST(Flowers, ListsByBiomeWithRunningWeights) {
  core::TerrainProject p = make_project(16, 16, {"minecraft:plains"});
  const WorldConfig v119 = make_config(p, all_plants(), TargetVersion::V1_19);
  const WorldConfig v26 = make_config(p, all_plants(), TargetVersion::V26_1);
  struct Case {
    const char* biome;
    const WorldConfig* config;
    std::vector<std::string> names;  // written names of the lower blocks
    float total;
  };
  const Case cases[] = {
      {"minecraft:meadow",
       &v119,
       {"minecraft:poppy", "minecraft:dandelion", "minecraft:azure_bluet", "minecraft:oxeye_daisy",
        "minecraft:cornflower", "minecraft:allium", "minecraft:tall_grass[half=lower]", "minecraft:grass"},
       16.0f},
      {"minecraft:meadow",
       &v26,
       {"minecraft:poppy", "minecraft:dandelion", "minecraft:azure_bluet", "minecraft:oxeye_daisy",
        "minecraft:cornflower", "minecraft:allium", "minecraft:tall_grass[half=lower]", "minecraft:short_grass"},
       16.0f},
      {"minecraft:the_end", &v119, {"minecraft:poppy", "minecraft:dandelion"}, 10.0f},
      {"meadow", &v119, {"minecraft:poppy", "minecraft:dandelion"}, 10.0f},
      {"minecraft:forest",
       &v119,
       {"minecraft:poppy", "minecraft:dandelion", "minecraft:lilac[half=lower]", "minecraft:rose_bush[half=lower]",
        "minecraft:peony[half=lower]", "minecraft:lily_of_the_valley"},
       14.0f},
      {"minecraft:swamp", &v119, {"minecraft:blue_orchid"}, 1.0f},
      {"minecraft:windswept_forest", &v119, {}, 0.0f},
      // The eyeblossom does not exist before the newest family.
      {"minecraft:pale_garden", &v119, {}, 0.0f},
      {"minecraft:pale_garden", &v26, {"minecraft:open_eyeblossom"}, 1.0f},
      {"minecraft:sunflower_plains",
       &v119,
       {"minecraft:poppy", "minecraft:dandelion", "minecraft:sunflower[half=lower]", "minecraft:orange_tulip",
        "minecraft:red_tulip", "minecraft:pink_tulip", "minecraft:white_tulip", "minecraft:azure_bluet",
        "minecraft:oxeye_daisy", "minecraft:cornflower"},
       14.8f},
  };
  for (const Case& k : cases) {
    const std::vector<FlowerEntry> list = flower_list(k.biome, k.config->palette_index);
    EXPECT_EQ(names_of(list, *k.config), k.names) << k.biome;
    // back() on an empty vector is undefined, and biomes without flowers do give an empty list.
    if (!list.empty()) {
      EXPECT_FLOAT_EQ(list.back().cumulative, k.total) << k.biome;
    }
    for (const FlowerEntry& e : list) {
      if (!e.block.tall) continue;
      const std::string& lower = k.config->palette.at(e.block.lower);
      // Both halves must belong to the same plant: "minecraft:lilac[half=lower]" is cut at the
      // bracket and becomes "minecraft:lilac[half=upper]".
      EXPECT_EQ(k.config->palette.at(e.block.upper), lower.substr(0, lower.find('[')) + "[half=upper]");
    }
  }
  // Rows whose blocks the palette lacks add nothing, not even their weight.
  WorldConfig trimmed = v119;
  trimmed.palette_index.erase("minecraft:poppy");
  // Removing just the upper half must drop the whole tall grass row, since a lower half alone
  // would be a broken plant.
  trimmed.palette_index.erase("minecraft:tall_grass[half=upper]");
  const std::vector<FlowerEntry> meadow = flower_list("minecraft:meadow", trimmed.palette_index);
  EXPECT_EQ(meadow.size(), 6u);
  // The full meadow list sums to 16. Poppy takes 5 with it and tall grass 1, which leaves 10 over
  // six entries. Dandelion is now first, so its running sum is its own weight of 5.
  EXPECT_FLOAT_EQ(meadow.back().cumulative, 10.0f);
  EXPECT_FLOAT_EQ(meadow.front().cumulative, 5.0f);
}

// The high noise limit of 0.94 makes the clusters rare, and the scale of 0.025 stretches one noise
// unit over 40 blocks. The flower tests therefore need a map of 512 by 512 to be sure of finding
// sites.
bool flower_site(int32_t x, int32_t z) {
  return draws(x, z, kFlowerSalt).u1 < 0.2f &&
         core::noise::simplex_seeded(0, static_cast<float>(x) * 0.025f, static_cast<float>(z) * 0.025f) >= 0.94f;
}

// Scales the draw to the total weight and takes the first entry whose running sum exceeds it. For
// running sums 5 and 10, a draw of 0.3 gives 3 and the first entry; 0.5 gives exactly 5, which the
// first does not exceed, so the second is taken. The list must not be empty, and the result refers
// into it.
const FlowerEntry& picked(const std::vector<FlowerEntry>& list, float u2) {
  const float r = u2 * list.back().cumulative;
  for (const FlowerEntry& e : list) {
    if (e.cumulative > r) return e;
  }
  // Reached when the draw is exactly 1.0: the scaled value then equals the total and no running
  // sum is larger.
  return list.back();
}

TEST(Flowers, PlacesTheWeightedChoiceInsideRareClusters) {
  core::TerrainProject p = make_project(512, 512, {"minecraft:forest"});
  const WorldConfig config = make_config(p);
  const uint16_t grass_block = id_of(config, "minecraft:grass_block");
  const std::vector<FlowerEntry> list = flower_list("minecraft:forest", config.palette_index);
  // Every chunk that holds a site, compared whole against what the sites call for.
  int singles = 0, talls = 0, chunks = 0;
  for (int32_t cz = 0; cz < 32; ++cz) {
    for (int32_t cx = 0; cx < 32; ++cx) {
      std::vector<std::pair<int32_t, int32_t>> sites;
      for (int32_t lz = 0; lz < 16; ++lz) {
        for (int32_t lx = 0; lx < 16; ++lx) {
          if (flower_site(cx * 16 + lx, cz * 16 + lz)) sites.emplace_back(lx, lz);
        }
      }
      if (sites.empty()) continue;
      ++chunks;
      TestChunk c = uniform_chunk(grass_block);
      // Copied before the pass runs, then filled in from the model. Comparing whole buffers finds
      // missing flowers as well as extra ones outside the sites.
      TestChunk want = c;
      for (const auto& [lx, lz] : sites) {
        const FlowerBlock& f = picked(list, draws(cx * 16 + lx, cz * 16 + lz, kFlowerSalt).u2).block;
        want.set(lx, kGround + 1, lz, f.lower);
        // A tall flower takes levels 41 and 42. The pass must write both halves, and for single
        // flowers level 42 has to stay air.
        if (f.tall) want.set(lx, kGround + 2, lz, f.upper);
        (f.tall ? talls : singles)++;
      }
      run(apply_flowers, c, config, p, cx, cz);
      EXPECT_EQ(c.blocks, want.blocks) << "chunk " << cx << "," << cz;
    }
  }
  EXPECT_GT(chunks, 0);
  EXPECT_GT(singles, 0);
  EXPECT_GT(talls, 0);
}

TEST(Flowers, TallPlantsNeedTwoFreeLevelsInsideTheRange) {
  core::TerrainProject p = make_project(512, 512, {"minecraft:forest"});
  const WorldConfig config = make_config(p);
  const uint16_t grass_block = id_of(config, "minecraft:grass_block");
  const std::vector<FlowerEntry> list = flower_list("minecraft:forest", config.palette_index);
  // The site must be one where the weighted choice falls on a tall flower, as a single flower
  // would still fit in the cases that leave one level free.
  const auto site = find_cell(p, 0, 15, [&](int32_t x, int32_t z) {
    return flower_site(x, z) && picked(list, draws(x, z, kFlowerSalt).u2).block.tall;
  });
  ASSERT_TRUE(site);
  const int32_t cx = site->first / 16, cz = site->second / 16, lx = site->first % 16, lz = site->second % 16;
  const FlowerBlock tall = picked(list, draws(site->first, site->second, kFlowerSalt).u2).block;
  {
    TestChunk c = uniform_chunk(grass_block);
    run(apply_flowers, c, config, p, cx, cz);
    EXPECT_EQ(c.get(lx, kGround + 1, lz), tall.lower);
    EXPECT_EQ(c.get(lx, kGround + 2, lz), tall.upper);
  }
  {
    TestChunk c = uniform_chunk(grass_block);
    // Level 41 is free and 42 is not. The pass must check both before it writes, or it would leave
    // a lower half without its top.
    c.set(lx, kGround + 2, lz, kStoneId);
    run(apply_flowers, c, config, p, cx, cz);
    EXPECT_EQ(c.get(lx, kGround + 1, lz), kAirId);
  }
  {
    constexpr int32_t kTop = 50;  // top = max_y: no room for the upper half
    TestChunk c = uniform_chunk(grass_block, kTop - 1);
    run(apply_flowers, c, config, p, cx, cz, kTop);
    EXPECT_EQ(c.blocks, uniform_chunk(grass_block, kTop - 1).blocks);
  }
  {
    // Ground under water or a cover: the block under the top is not a grass block.
    TestChunk c = uniform_chunk(grass_block);
    c.set(lx, kGround + 1, lz, config.water);
    // Raising the top by hand makes the water at 41 the block under it. Levels 42 and 43 are free,
    // so it is the ground check that must refuse the flower.
    c.tops[static_cast<size_t>(lz) * 16 + static_cast<size_t>(lx)] = kGround + 2;
    run(apply_flowers, c, config, p, cx, cz);
    EXPECT_EQ(c.get(lx, kGround + 2, lz), kAirId);
    EXPECT_EQ(c.get(lx, kGround + 1, lz), config.water);
  }
}

// ---- All passes ----

const Pass kPasses[] = {apply_cactus, apply_grass_patches, apply_flowers, apply_sugar_cane};

// A chunk with a bit of every ground: sand, red sand, grass blocks, dirt, and water channels.
TestChunk mixed_chunk(const WorldConfig& config, int32_t ground_y = kGround) {
  const uint16_t grounds[] = {id_of(config, "minecraft:sand"), id_of(config, "minecraft:grass_block"),
                              id_of(config, "minecraft:red_sand"), id_of(config, "minecraft:dirt")};
  // Water lies at local x 0, 4, 8 and 12, and the soils change every four rows: sand in rows 0 to
  // 3, grass in 4 to 7, red sand in 8 to 11, dirt in 12 to 15. Columns beside a channel suit cane,
  // and those in the middle, such as x = 2, are dry.
  return ground_chunk([&](int32_t lx, int32_t lz) { return lx % 4 == 0 ? config.water : grounds[(lz / 4) % 4]; },
                      ground_y);
}

TEST(VegetationPasses, SwitchedOffLeaveTheChunkUnchanged) {
  core::TerrainProject p = make_project(512, 512, {"minecraft:desert", "minecraft:meadow"});
  // Since the width of 512 is an even multiple of 64, the parity depends on x alone. That gives
  // stripes 64 blocks wide: chunks 0 to 3 of each row are desert, 4 to 7 meadow, and so on.
  for (uint64_t i = 0; i < p.width * p.depth; ++i) p.set_biome_at(i, static_cast<uint8_t>((i / 64) % 2));
  const WorldConfig on = make_config(p);
  core::ExportSteps off_steps;  // everything off, the palette still made with every plant
  WorldConfig off = on;
  off.steps = off_steps;
  WorldConfig empty_index = on;
  // The steps stay on here, so the pass really looks for its blocks. Finding none of them must end
  // in no change, not in a write of some default id.
  empty_index.palette_index.clear();
  // Enough chunks that every pass places something when on.
  for (size_t k = 0; k < std::size(kPasses); ++k) {
    // The unchanged cases prove something only if the same pass alters a chunk when it is on. The
    // search ends after the first row of chunks with a change, which saves going through all 1024.
    bool changed_when_on = false;
    for (int32_t cz = 0; cz < 32 && !changed_when_on; ++cz) {
      for (int32_t cx = 0; cx < 32; ++cx) {
        const TestChunk start = mixed_chunk(on);
        TestChunk a = start, b = start, c = start;
        run(kPasses[k], a, on, p, cx, cz);
        run(kPasses[k], b, off, p, cx, cz);
        run(kPasses[k], c, empty_index, p, cx, cz);
        EXPECT_EQ(b.blocks, start.blocks) << "pass " << k;
        EXPECT_EQ(c.blocks, start.blocks) << "pass " << k;
        changed_when_on = changed_when_on || a.blocks != start.blocks;
      }
    }
    EXPECT_TRUE(changed_when_on) << "pass " << k;
  }
}

TEST(VegetationPasses, SameChunkGivesTheSamePlantsInAnyOrder) {
  core::TerrainProject p = make_project(256, 256, {"minecraft:desert", "minecraft:forest"});
  // 40 does not divide the width of 256, so the stripes shift by 16 cells from one row to the next
  // and biomes change inside chunks.
  for (uint64_t i = 0; i < p.width * p.depth; ++i) p.set_biome_at(i, static_cast<uint8_t>((i / 40) % 2));
  const WorldConfig config = make_config(p);
  // Every call starts from a new chunk with the same ground, so a difference between two results
  // can come just from the position or from state a pass carried over from earlier calls.
  const auto pipeline = [&](int32_t cx, int32_t cz) {
    TestChunk c = mixed_chunk(config);
    for (Pass pass : kPasses) run(pass, c, config, p, cx, cz);
    return c.blocks;
  };
  std::vector<ChunkBlocks> forward, backward;
  for (int32_t i = 0; i < 256; ++i) forward.push_back(pipeline(i % 16, i / 16));
  for (int32_t i = 255; i >= 0; --i) backward.push_back(pipeline(i % 16, i / 16));
  // The second list was filled from the last chunk to the first, so chunk i is at 255 - i: chunk 0
  // is compared with the final entry.
  for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(forward[static_cast<size_t>(i)], backward[static_cast<size_t>(255 - i)]);
  // And the chunks differ from one another: the plants depend on the position.
  EXPECT_NE(forward[3], forward[4]);
}

TEST(VegetationPasses, BufferShorterThanTheRangeIsNeverWrittenPast) {
  // A buffer laid out for fewer sections than the range claims, with the ground in its highest
  // level: the plant levels lie past its end, count as occupied, and are never written.
  core::TerrainProject p = make_project(512, 512, {"minecraft:desert", "minecraft:meadow"});
  for (uint64_t i = 0; i < p.width * p.depth; ++i) p.set_biome_at(i, static_cast<uint8_t>((i / 64) % 2));
  const WorldConfig config = make_config(p);
  constexpr int32_t kTopLevel = 47;
  for (int32_t cz = 0; cz < 32; ++cz) {
    for (int32_t cx = 0; cx < 32; ++cx) {
      TestChunk c = mixed_chunk(config, kTopLevel);
      // The ground lies at 47, so the buffer now holds levels 0 to 47 while the range still runs
      // to 63 and the tops say 48. A pass that trusted the range alone would write past the end at
      // the first plant.
      c.blocks.resize(static_cast<size_t>(section_of(kTopLevel) + 1) * kSectionBlocks);
      const ChunkBlocks before = c.blocks;
      for (Pass pass : kPasses) run(pass, c, config, p, cx, cz);
      EXPECT_EQ(c.blocks, before);
    }
  }
}

TEST(VegetationPasses, DecorateFilledChunksOnTheirSurfaceAndNotUnderWater) {
  // Flat sand (material 1) in the desert at height 40, filled by the exporter itself; the cacti
  // stand on the column tops it reports, exactly at the drawn sites.
  core::TerrainProject p = make_project(64, 64, {"minecraft:desert"});
  // Far below the terrain, so that no column is filled with water in this first half.
  p.water_level = -30000;
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_height_at(i, 40.0f);
    p.set_surface_at(i, 1);
  }
  const WorldConfig config = make_config(p);
  const uint16_t sand = id_of(config, "minecraft:sand");
  const uint16_t cactus = id_of(config, "minecraft:cactus");
  int sites = 0;
  for (int32_t cz = 0; cz < 4; ++cz) {
    for (int32_t cx = 0; cx < 4; ++cx) {
      PerfAccum perf;
      ChunkJob job{cx, cz, {}, {}, config, p, perf};
      // Must run before the pass: the job starts with empty blocks and tops, and fill_chunk
      // supplies both. The job is built directly and not through run(), so the range is the
      // configuration's own, and indices below start from config.min_y.
      fill_chunk(cx, cz, p, config, job.blocks, job.tops);
      apply_cactus(job);
      const ChunkBlocks& blocks = job.blocks;
      const ColumnTops& tops = job.tops;
      for (int32_t lz = 1; lz <= 14; ++lz) {
        for (int32_t lx = 1; lx <= 14; ++lx) {
          const int32_t t = tops[static_cast<size_t>(lz * 16 + lx)];
          // Fatal, because the heights below mean nothing unless the reported top is the level
          // right above the sand.
          ASSERT_EQ(blocks.at(block_index(t - 1, config.min_y, lx, lz)), sand);
          const Draws d = draws(cx * 16 + lx, cz * 16 + lz, kCactusSalt);
          const int32_t want = d.u1 < 0.004f ? draw_height(d.u2, 1) : 0;
          int32_t height = 0;
          while (blocks.at(block_index(t + height, config.min_y, lx, lz)) == cactus) ++height;
          EXPECT_EQ(height, want) << cx * 16 + lx << "," << cz * 16 + lz;
          sites += want > 0;
        }
      }
    }
  }
  // The 3136 inner columns should hold about 12 cacti.
  EXPECT_GT(sites, 0);

  // The same map under a sea: the block under each top is water, so no pass plants anything.
  p.water_level = 60;
  // A new configuration is made after the water level changes, so that the project and the
  // configuration agree. The sea reaches above the ground at 40 but stays below level 63, so there
  // is still free space over the water; the missing soil is what stops the plants.
  const WorldConfig flooded = make_config(p);
  for (int32_t cz = 0; cz < 4; ++cz) {
    for (int32_t cx = 0; cx < 4; ++cx) {
      PerfAccum perf;
      ChunkJob job{cx, cz, {}, {}, flooded, p, perf};
      fill_chunk(cx, cz, p, flooded, job.blocks, job.tops);
      const ChunkBlocks before = job.blocks;
      // All four passes share one job here, so a plant placed by any of them would show in the
      // single comparison that follows.
      for (Pass pass : kPasses) pass(job);
      EXPECT_EQ(job.blocks, before) << cx << "," << cz;
    }
  }
}

}  // namespace
}  // namespace quarrend::core::worldgen
