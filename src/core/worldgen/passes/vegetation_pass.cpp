#include "core/worldgen/passes/vegetation_pass.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <initializer_list>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/noise.hpp"
#include "core/project/terrain_project.hpp"
#include "core/worldgen/chunk_job.hpp"
#include "core/worldgen/vegetation_names.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

// ---- Flower table: which biomes each row of kFlowerRows serves ----

enum class BiomeRule : uint8_t { AllExcept, Only };

struct FlowerBiomes {
  BiomeRule rule;
  std::vector<std::string_view> biomes;  // without the "minecraft:" namespace
};

const std::array<FlowerBiomes, 19>& flower_biomes() {
  static const std::array<FlowerBiomes, 19> table = [] {
    const std::vector<std::string_view> barren = {"swamp",
                                                  "mangrove_swamp",
                                                  "cherry_grove",
                                                  "badlands",
                                                  "wooded_badlands",
                                                  "eroded_badlands",
                                                  "pale_garden",
                                                  "lush_caves",
                                                  "mushroom_fields",
                                                  "windswept_hills",
                                                  "windswept_gravelly_hills",
                                                  "windswept_forest"};
    const std::vector<std::string_view> forests = {"flower_forest", "birch_forest", "dark_forest", "forest",
                                                   "old_growth_birch_forest"};
    const std::vector<std::string_view> tulips = {"plains", "sunflower_plains", "flower_forest"};
    const std::vector<std::string_view> meadowy = {"plains", "sunflower_plains", "flower_forest", "meadow"};
    return std::array<FlowerBiomes, 19>{{
        {BiomeRule::AllExcept, barren},                  // poppy
        {BiomeRule::AllExcept, barren},                  // dandelion
        {BiomeRule::Only, {"swamp", "mangrove_swamp"}},  // blue orchid
        {BiomeRule::Only, forests},                      // lilac
        {BiomeRule::Only, forests},                      // rose bush
        {BiomeRule::Only, forests},                      // peony
        {BiomeRule::Only, forests},                      // lily of the valley
        {BiomeRule::Only, {"sunflower_plains"}},         // sunflower
        {BiomeRule::Only, {"pale_garden"}},              // open eyeblossom
        {BiomeRule::Only, tulips},                       // orange tulip
        {BiomeRule::Only, tulips},                       // red tulip
        {BiomeRule::Only, tulips},                       // pink tulip
        {BiomeRule::Only, tulips},                       // white tulip
        {BiomeRule::Only, meadowy},                      // azure bluet
        {BiomeRule::Only, meadowy},                      // oxeye daisy
        {BiomeRule::Only, meadowy},                      // cornflower
        {BiomeRule::Only, {"flower_forest", "meadow"}},  // allium
        {BiomeRule::Only, {"meadow"}},                   // tall grass
        {BiomeRule::Only, {"meadow"}},                   // grass
    }};
  }();
  return table;
}

bool serves(const FlowerBiomes& row, std::string_view biome_id) {
  constexpr std::string_view kNamespace = "minecraft:";
  bool listed = false;
  if (biome_id.starts_with(kNamespace)) {
    const std::string_view bare = biome_id.substr(kNamespace.size());
    listed = std::find(row.biomes.begin(), row.biomes.end(), bare) != row.biomes.end();
  }
  return row.rule == BiomeRule::Only ? listed : !listed;
}

// ---- Chunk access ----

std::optional<uint16_t> lookup(const PaletteIndex& index, std::string_view name) {
  const auto it = index.find(name);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

// A few palette ids held in place: a chunk takes no memory for them, and a test is a few compares
// the compiler keeps inline.
class IdList {
 public:
  static constexpr size_t kCapacity = 16;

  void push_back(uint16_t id) {
    assert(size_ < kCapacity && "more ids than any pass lists");
    if (size_ < kCapacity) ids_[size_++] = id;
  }
  bool empty() const { return size_ == 0; }
  bool contains(std::optional<uint16_t> id) const {
    if (!id) return false;
    for (size_t i = 0; i < size_; ++i) {
      if (ids_[i] == *id) return true;
    }
    return false;
  }

 private:
  std::array<uint16_t, kCapacity> ids_{};
  size_t size_ = 0;
};

// The ids of those names that the palette holds, added to `ids` in order.
void add_present_ids(IdList& ids, const PaletteIndex& index, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    if (const auto id = lookup(index, n)) ids.push_back(*id);
  }
}

// The chunk being decorated: its buffer seen through local coordinates, where a position whose
// index falls outside the buffer holds no block at all (neither air nor any named block).
class Chunk {
 public:
  explicit Chunk(ChunkJob& job) : blocks_(job.blocks), min_y_(job.min_y()) {}

  std::optional<uint16_t> at(int32_t x, int32_t y, int32_t z) const {
    const size_t i = block_index(y, min_y_, x, z);
    if (i >= blocks_.size()) return std::nullopt;
    return blocks_[i];
  }
  bool is_air(int32_t x, int32_t y, int32_t z) const { return at(x, y, z) == kAirId; }
  // Only for positions already seen inside the buffer.
  void set(int32_t x, int32_t y, int32_t z, uint16_t id) {
    const size_t i = block_index(y, min_y_, x, z);
    assert(i < blocks_.size() && "plants go only where a block was tested first");
    blocks_[i] = id;
  }

 private:
  ChunkBlocks& blocks_;
  int32_t min_y_;
};

// One column a pass may decorate: local and world coordinates, its top and its biome index. The
// biome is read from the project only when a pass asks (most columns fail a test of their blocks
// first, and a paged project takes a lock per read).
struct Site {
  int32_t lx, lz;
  int32_t x, z;
  int32_t top;
  const core::TerrainProject* project;

  uint8_t biome() const {
    return project->biome_at(static_cast<uint64_t>(x) + static_cast<uint64_t>(z) * project->width);
  }
};

// Calls `visit` for every column of the chunk, rows by z then x ascending (the outer ring left out
// when `inner` is set), that lies inside the map, whose top lies in (min_y, max_y] and whose first
// draw (cell_draws(x, z, offset).u1) lies under the chance that `bound` stands for. The draws of a
// row take a few multiplies each and read no memory, while every test of a column reads the
// chunk: a pass whose draw rules out most columns skips them before touching their blocks. Every
// test is a pure function of the column, so which runs first changes nothing.
template <class Visit>
void for_each_drawn_site(const ChunkJob& job, bool inner, uint32_t offset, uint64_t bound, Visit&& visit) {
  const core::TerrainProject& project = job.project;
  const int32_t min_y = job.min_y();
  const int32_t max_y = job.max_y();
  const int32_t lo = inner ? 1 : 0;
  const int32_t hi = inner ? 14 : 15;
  const auto span = static_cast<uint16_t>(((1u << (hi + 1)) - 1u) & ~((1u << lo) - 1u));
  const int64_t x0 = int64_t{job.cx} * 16;
  for (int32_t lz = lo; lz <= hi; ++lz) {
    const int64_t z = int64_t{job.cz} * 16 + lz;
    if (z < 0 || static_cast<uint64_t>(z) >= project.depth) continue;
    uint32_t bits = row_draws_under(static_cast<int32_t>(x0), static_cast<int32_t>(z), offset, bound) & span;
    for (; bits != 0; bits &= bits - 1) {
      const auto lx = static_cast<int32_t>(std::countr_zero(bits));
      const int64_t x = x0 + lx;
      if (x < 0 || static_cast<uint64_t>(x) >= project.width) continue;
      const int32_t top = job.tops[static_cast<size_t>(lz) * 16 + static_cast<size_t>(lx)];
      if (top <= min_y || top > max_y) continue;
      visit(Site{lx, lz, static_cast<int32_t>(x), static_cast<int32_t>(z), top, &project});
    }
  }
}

// Chances of the biome ids by the project's biome list; `other` for any id not in the table.
template <size_t N>
std::vector<float> biome_chances(const core::TerrainProject& project,
                                 const std::array<std::pair<std::string_view, float>, N>& table, float other) {
  std::vector<float> chances;
  chances.reserve(project.biome_defs.size());
  for (const core::BiomeDef& def : project.biome_defs) {
    float chance = other;
    for (const auto& [id, c] : table) {
      if (def.id == id) chance = c;
    }
    chances.push_back(chance);
  }
  return chances;
}

// 1, 2 or 3 steps above `base` at the draw's thresholds 11/18 and 8/9.
int32_t target_height(float v, int32_t base) {
  constexpr float kShort = 11.0f / 18.0f;
  constexpr float kMiddle = 8.0f / 9.0f;
  static_assert(kShort == 0.6111111f && kMiddle == 0.8888889f);
  if (v < kShort) return base;
  if (v < kMiddle) return base + 1;
  return base + 2;
}

float patch_noise(const Site& s, float scale) {
  return core::noise::simplex_seeded(0, static_cast<float>(s.x) * scale, static_cast<float>(s.z) * scale);
}

}  // namespace

CellDraws cell_draws(int32_t x, int32_t z, uint32_t offset) {
  const uint32_t c = (static_cast<uint32_t>(x) * 0x9E3779B9u + static_cast<uint32_t>(z)) * 0x71ADDA5Eu;
  const auto draw = [](uint32_t h) {
    h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
    return static_cast<float>(h) * 0x1p-32f;
  };
  return {draw(c + offset), draw(c + offset + 0x2545F491u)};
}

__attribute__((target_clones("avx2", "default"))) uint16_t row_draws_under(int32_t x0, int32_t z, uint32_t offset,
                                                                            uint64_t bound) {
  if (bound > 0xFFFFFFFFu) return 0xFFFF;
  const auto below = static_cast<uint32_t>(bound);
  // cell_draws' first draw for x0 + i: the cell's seed is linear in x, so each lane adds a fixed
  // step to the first one's, in wrapping arithmetic. Sixteen independent lanes, which the
  // compiler keeps side by side in vectors.
  const uint32_t first = (static_cast<uint32_t>(x0) * 0x9E3779B9u + static_cast<uint32_t>(z)) * 0x71ADDA5Eu + offset;
  constexpr uint32_t kStep = 0x9E3779B9u * 0x71ADDA5Eu;
  uint32_t bits = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    uint32_t h = first + kStep * i;
    h = (h ^ (h >> 16)) * 0x85EBCA6Bu;
    bits |= (h < below ? 1u : 0u) << i;
  }
  return static_cast<uint16_t>(bits);
}

std::vector<FlowerEntry> flower_list(std::string_view biome_id, const PaletteIndex& index) {
  std::vector<FlowerEntry> list;
  float total = 0.0f;
  for (size_t r = 0; r < kFlowerRows.size(); ++r) {
    const FlowerRow& row = kFlowerRows[r];
    if (!serves(flower_biomes()[r], biome_id)) continue;
    FlowerBlock block;
    block.tall = row.tall;
    if (row.tall) {
      const auto lower = lookup(index, std::string(row.block) + "[half=lower]");
      const auto upper = lookup(index, std::string(row.block) + "[half=upper]");
      if (!lower || !upper) continue;
      block.lower = *lower;
      block.upper = *upper;
    } else {
      const auto id = lookup(index, row.block);
      if (!id) continue;
      block.lower = *id;
    }
    total += row.weight;
    list.push_back({block, total});
  }
  return list;
}

void apply_cactus(ChunkJob& job) {
  const WorldConfig& config = job.config;
  if (!config.steps.cactus || config.palette_index.empty()) return;
  const auto cactus = lookup(config.palette_index, "minecraft:cactus");
  if (!cactus) return;
  static constexpr std::array<std::pair<std::string_view, float>, 2> kChances = {
      {{"minecraft:desert", 0.004f}, {"minecraft:badlands", 0.002f}}};
  const std::vector<float> chances = biome_chances(job.project, kChances, 0.0f);
  if (std::none_of(chances.begin(), chances.end(), [](float c) { return c != 0.0f; })) return;
  IdList ground;
  add_present_ids(ground, config.palette_index, {"minecraft:sand", "minecraft:red_sand"});

  // No biome's chance is above the table's largest: a draw past that rules the column out.
  static constexpr uint64_t kLikeliest = draw_bound(std::max(kChances[0].second, kChances[1].second));

  Chunk chunk(job);
  // A cactus level must have air in it and on its four sides.
  const auto free = [&chunk](int32_t x, int32_t y, int32_t z) {
    return chunk.is_air(x, y, z) && chunk.is_air(x + 1, y, z) && chunk.is_air(x - 1, y, z) &&
           chunk.is_air(x, y, z + 1) && chunk.is_air(x, y, z - 1);
  };
  for_each_drawn_site(job, true, kCactusOffset, kLikeliest, [&](const Site& s) {
    if (!ground.contains(chunk.at(s.lx, s.top - 1, s.lz))) return;
    const uint8_t biome = s.biome();
    if (biome >= chances.size() || chances[biome] == 0.0f) return;
    const CellDraws d = cell_draws(s.x, s.z, kCactusOffset);
    if (!(d.u1 < chances[biome])) return;
    const int32_t cap = std::min(target_height(d.u2, 1), job.max_y() + 1 - s.top);
    int32_t height = 0;
    while (height < cap && free(s.lx, s.top + height, s.lz)) ++height;
    for (int32_t k = 0; k < height; ++k) chunk.set(s.lx, s.top + k, s.lz, *cactus);
  });
}

void apply_grass_patches(ChunkJob& job) {
  const WorldConfig& config = job.config;
  if (!config.steps.grass_patches || config.palette_index.empty()) return;
  // "minecraft:grass" answers the target's own spelling of the plant ("minecraft:short_grass"
  // from 1.20.5 on): the palette index keeps both.
  const auto grass = lookup(config.palette_index, "minecraft:grass");
  const auto grass_block = lookup(config.palette_index, "minecraft:grass_block");
  if (!grass || !grass_block) return;

  static constexpr float kChance = 0.45f;
  static constexpr uint64_t kBound = draw_bound(kChance);

  Chunk chunk(job);
  for_each_drawn_site(job, false, kGrassPatchOffset, kBound, [&](const Site& s) {
    if (chunk.at(s.lx, s.top - 1, s.lz) != grass_block || !chunk.is_air(s.lx, s.top, s.lz)) return;
    if (!(cell_draws(s.x, s.z, kGrassPatchOffset).u1 < kChance)) return;
    if (patch_noise(s, 0.045f) < 0.6f) return;
    chunk.set(s.lx, s.top, s.lz, *grass);
  });
}

void apply_flowers(ChunkJob& job) {
  const WorldConfig& config = job.config;
  if (!config.steps.flowers || config.palette_index.empty()) return;
  const auto grass_block = lookup(config.palette_index, "minecraft:grass_block");
  if (!grass_block) return;
  // A biome's list is built the first time a column of it gets a flower: few columns do, and a
  // chunk holds few of the project's biomes.
  const std::vector<core::BiomeDef>& defs = job.project.biome_defs;
  std::vector<std::optional<std::vector<FlowerEntry>>> lists(defs.size());

  static constexpr float kChance = 0.2f;
  static constexpr uint64_t kBound = draw_bound(kChance);

  Chunk chunk(job);
  for_each_drawn_site(job, false, kFlowerOffset, kBound, [&](const Site& s) {
    if (chunk.at(s.lx, s.top - 1, s.lz) != grass_block || !chunk.is_air(s.lx, s.top, s.lz)) return;
    const CellDraws d = cell_draws(s.x, s.z, kFlowerOffset);
    if (!(d.u1 < kChance)) return;
    const uint8_t biome = s.biome();
    if (biome >= lists.size()) return;
    if (patch_noise(s, 0.025f) < 0.94f) return;
    std::optional<std::vector<FlowerEntry>>& cached = lists[biome];
    if (!cached) cached = flower_list(defs[biome].id, config.palette_index);
    if (cached->empty()) return;

    const std::vector<FlowerEntry>& list = *cached;
    const float r = d.u2 * list.back().cumulative;
    const auto pick = std::find_if(list.begin(), list.end(), [r](const FlowerEntry& e) { return e.cumulative > r; });
    const FlowerBlock& f = (pick == list.end() ? list.back() : *pick).block;
    if (!f.tall) {
      chunk.set(s.lx, s.top, s.lz, f.lower);
      return;
    }
    if (s.top >= job.max_y() || !chunk.is_air(s.lx, s.top + 1, s.lz)) return;
    chunk.set(s.lx, s.top, s.lz, f.lower);
    chunk.set(s.lx, s.top + 1, s.lz, f.upper);
  });
}

void apply_sugar_cane(ChunkJob& job) {
  const WorldConfig& config = job.config;
  if (!config.steps.sugar_cane || config.palette_index.empty()) return;
  const auto cane = lookup(config.palette_index, "minecraft:sugar_cane");
  if (!cane) return;
  static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(kSugarCaneSoil)>> <= IdList::kCapacity);
  IdList soil;
  for (std::string_view n : kSugarCaneSoil) {
    if (const auto id = lookup(config.palette_index, n)) soil.push_back(*id);
  }
  if (soil.empty()) return;
  IdList wet;
  wet.push_back(config.water);
  add_present_ids(wet, config.palette_index,
                  {"minecraft:ice", "minecraft:frosted_ice", "minecraft:packed_ice", "minecraft:blue_ice"});
  static constexpr std::array<std::pair<std::string_view, float>, 3> kChances = {
      {{"minecraft:desert", 0.12f}, {"minecraft:swamp", 0.04f}, {"minecraft:mangrove_swamp", 0.04f}}};
  constexpr float kOther = 0.02f;
  const std::vector<float> chances = biome_chances(job.project, kChances, kOther);
  // No biome's chance is above the table's largest (see apply_cactus).
  static constexpr uint64_t kLikeliest =
      draw_bound(std::max({kChances[0].second, kChances[1].second, kChances[2].second, kOther}));

  Chunk chunk(job);
  for_each_drawn_site(job, true, kSugarCaneOffset, kLikeliest, [&](const Site& s) {
    const int32_t g = s.top - 1;
    if (!soil.contains(chunk.at(s.lx, g, s.lz))) return;
    const uint8_t biome = s.biome();
    const float chance = biome < chances.size() ? chances[biome] : kOther;
    const CellDraws d = cell_draws(s.x, s.z, kSugarCaneOffset);
    if (!(d.u1 < chance)) return;
    const bool beside_water = wet.contains(chunk.at(s.lx + 1, g, s.lz)) || wet.contains(chunk.at(s.lx - 1, g, s.lz)) ||
                              wet.contains(chunk.at(s.lx, g, s.lz + 1)) || wet.contains(chunk.at(s.lx, g, s.lz - 1));
    if (!beside_water) return;
    const int32_t cap = target_height(d.u2, 2);
    int32_t height = 0;
    while (height < cap && s.top + height <= job.max_y() && chunk.is_air(s.lx, s.top + height, s.lz)) ++height;
    for (int32_t k = 0; k < height; ++k) chunk.set(s.lx, s.top + k, s.lz, *cane);
  });
}

}  // namespace quarrend::core::worldgen
