/*
 * Turns a chunk's column tops and blocks into mob records, and afterwards may rewrite one record
 * of a region as the named donkey. apply_animals filters the biome's spawn entries, draws each
 * group's species, size and start cell, and hands the group to spawn_group, which walks over the
 * columns and appends to one output list. No generator state is carried along: a draw is
 * unit_random of a base seed plus an offset, so changing an offset changes the exported animals.
 * name_one_donkey needs the gathered lists of the region, so it runs after its chunks are done.
 */
#include "core/worldgen/passes/animal_pass.hpp"

#include <algorithm>
#include <bit>
#include <string>

#include "core/numeric.hpp"
#include "core/project/terrain_project.hpp"
#include "core/worldgen/passes/mob_spawns.hpp"
#include "core/worldgen/passes/vegetation_pass.hpp"
#include "core/worldgen/world_config.hpp"

namespace quarrend::core::worldgen {
namespace {

// Seeds both the chunks' draws and the donkey's choice, so a new value re-rolls them all.
constexpr uint32_t kAnimalSalt = 0xEE9FA8E4u;
constexpr uint32_t kMaxGroups = 8;
constexpr uint32_t kTries = 4;

// The few palette ids of one set (liquids, a species' ground), looked up in the frozen index.
class IdSet {
 public:
  template <class Names>
  IdSet(const PaletteIndex& index, const Names& names) {
    // Names the palette does not hold are skipped, so the set can end up empty; apply_animals
    // drops a group whose ground set is.
    for (const auto& name : names) {
      auto it = index.find(std::string_view(name));
      if (it != index.end()) ids_.push_back(it->second);
    }
  }
  bool contains(uint16_t id) const { return std::find(ids_.begin(), ids_.end(), id) != ids_.end(); }
  bool empty() const { return ids_.empty(); }

 private:
  std::vector<uint16_t> ids_;
};

// min(trunc(n × U(seed)), n − 1).
int32_t pick(int32_t n, uint32_t seed) {
  // For n = 16 a draw of 0.5 gives 8; a draw of 1.0 would give 16, which the minimum brings back
  // to 15.
  return std::min(core::saturating_cast<int32_t>(static_cast<float>(n) * unit_random(seed)), n - 1);
}

// The entry whose weight range the draw r (in [0, total]) falls into; the last one for r = total.
const mob_spawns::SpawnerData& choose_species(const std::vector<mob_spawns::SpawnerData>& entries, float r) {
  // With weights 12, 10 and 8, r = 12 picks the second entry, since 12 > 12 is false and 22 > 12
  // holds. The list must not be empty, which apply_animals checks first.
  float running = 0.0f;
  for (const auto& e : entries) {
    running += static_cast<float>(e.weight);
    if (running > r) return e;
  }
  return entries.back();
}

enum class Ground { Found, Fails };

// Whether the column (x, z) topped at t has the species' ground within three blocks below its
// top: a one-block plant or any other non-ground block may lie on it, a liquid may not.
Ground find_ground(const ChunkBlocks& blocks, int32_t x, int32_t z, int32_t t, int32_t min_y, const IdSet& ground,
                   const IdSet& liquids) {
  for (int32_t depth = 1; depth <= 3; ++depth) {
    const int32_t y = t - depth;
    if (y < min_y) break;
    const size_t idx = block_index(y, min_y, x, z);
    if (idx >= blocks.size()) break;
    const uint16_t id = blocks[idx];
    // The scan runs from the top down, so water at t - 1 fails the column even with grass at t -
    // 2.
    if (liquids.contains(id)) return Ground::Fails;
    if (ground.contains(id)) return Ground::Found;
  }
  return Ground::Fails;
}

// Holds references and a view into the job and project, so it must not outlive the apply_animals
// call that builds it.
struct Chunk {
  int32_t cx;
  int32_t cz;
  int32_t min_y;
  int32_t max_y;
  uint32_t data_version;
  std::string_view biome_id;
  const ChunkBlocks& blocks;
  const ColumnTops& tops;
};

// One group: up to `size` members of one species walking from a start cell, each member placed
// on the first of its four tries that finds ground.
void spawn_group(const Chunk& c, uint32_t base, uint32_t group, const mob_spawns::SpawnerData& species, int32_t size,
                 float g, int32_t ux, int32_t uz, const IdSet& ground, const IdSet& liquids,
                 std::vector<MobSpawn>& out) {
  const uint32_t group_base = base + 64 * group;
  int32_t x = ux;
  int32_t z = uz;
  for (int32_t member = 0; member < size; ++member) {
    const auto p = static_cast<uint32_t>(member);
    // About half the members are dropped here, so `size` is an upper bound. A dropped member
    // leaves the position where it was.
    if (!(unit_random(group_base + 33 + p) < 0.5f)) continue;
    for (uint32_t j = 0; j < kTries; ++j) {
      const uint32_t n = group_base + 8 * p + j;
      const int32_t t = c.tops[static_cast<size_t>(z) * 16 + static_cast<size_t>(x)];
      // A column topped at min_y has no block beneath to stand on, and one filled up to max_y has
      // its top at max_y + 1; both are refused before any block is read.
      const bool placed = c.min_y < t && t <= c.max_y &&
                          find_ground(c.blocks, x, z, t, c.min_y, ground, liquids) == Ground::Found;
      if (placed) {
        MobSpawn m;
        m.entity_id = std::string(species.entity);
        // g is drawn once per group and shared by its members; the other two draws belong to this
        // member's try.
        m.tags = mob_spawns::variant_tags(species.entity, c.biome_id, unit_random(n + 9), unit_random(n + 15), g,
                                          c.data_version);
        m.x = static_cast<double>(int64_t{c.cx} * 16 + x) + 0.5;
        m.y = static_cast<double>(t);
        m.z = static_cast<double>(int64_t{c.cz} * 16 + z) + 0.5;
        // The raw bits of four draws, so a repeated export gives the animal the same uuid.
        m.uuid = {std::bit_cast<uint32_t>(unit_random(n + 11)), std::bit_cast<uint32_t>(unit_random(n + 12)),
                  std::bit_cast<uint32_t>(unit_random(n + 13)), std::bit_cast<uint32_t>(unit_random(n + 14))};
        m.yaw = unit_random(n + 10) * 360.0f;
        out.push_back(std::move(m));
      }
      // Walk one step; a step off the chunk jumps back near the group's start instead.
      const int32_t nx = x + pick(5, n + 16) - pick(5, n + 17);
      const int32_t nz = z + pick(5, n + 18) - pick(5, n + 19);
      if (nx >= 0 && nx <= 15 && nz >= 0 && nz <= 15) {
        x = nx;
        z = nz;
      } else {
        // The clamp keeps the index into the tops valid: from ux = 14 a jump of +4 would reach 18
        // and becomes 15.
        x = std::clamp(ux + pick(5, n + 20) - pick(5, n + 21), 0, 15);
        z = std::clamp(uz + pick(5, n + 22) - pick(5, n + 23), 0, 15);
      }
      // Leaving only after the step makes the next member start from a moved position instead of
      // this animal's cell.
      if (placed) break;
    }
  }
}

}  // namespace

std::vector<MobSpawn> apply_animals(const ChunkJob& job) {
  const WorldConfig& config = job.config;
  const core::TerrainProject& project = job.project;
  const int32_t cx = job.cx;
  const int32_t cz = job.cz;
  const uint32_t data_version = config.target.data_version();
  std::vector<MobSpawn> out;
  if (!config.steps.animals) return out;
  const int64_t x0 = int64_t{cx} * 16;
  const int64_t z0 = int64_t{cz} * 16;
  // Only the corner cell has to lie on the map: with a width of 40, chunk 2 (from x = 32) is
  // populated and chunk 3 (from 48) is not.
  if (x0 < 0 || z0 < 0 || static_cast<uint64_t>(x0) >= project.width || static_cast<uint64_t>(z0) >= project.depth) {
    return out;
  }

  const uint8_t biome = project.biome_at(static_cast<uint64_t>(x0) + static_cast<uint64_t>(z0) * project.width);
  if (biome >= project.biome_defs.size()) return out;
  const std::string_view biome_id = project.biome_defs[biome].id;
  const std::optional<mob_spawns::SpawnTable> table = mob_spawns::biome_spawns(biome_id);
  if (!table) return out;

  std::vector<mob_spawns::SpawnerData> entries;
  uint32_t total = 0;
  for (const auto& e : table->entries) {
    // Entries too new for the target are left out before the weights are summed, so the remaining
    // ones share the whole range of the species draw.
    if (int64_t{e.min_data_version} > int64_t{data_version}) continue;
    entries.push_back(e);
    total += e.weight;
  }
  if (entries.empty() || total == 0) return out;

  constexpr std::string_view kLiquids[] = {"minecraft:water", "minecraft:lava"};
  const IdSet liquids(config.palette_index, kLiquids);
  const Chunk chunk{cx, cz, job.min_y(), job.max_y(), data_version, biome_id, job.blocks, job.tops};
  const uint32_t base = cell_seed(cx, cz, kAnimalSalt);

  for (uint32_t i = 0; i < kMaxGroups; ++i) {
    // Each further group appears with the table's chance, so k groups have chance^k (1 - chance).
    if (!(unit_random(base + i) < table->chance)) break;
    const uint32_t b = base + 64 * i;
    const auto& species = choose_species(entries, unit_random(b + 1) * static_cast<float>(total));
    // For counts 2 to 4 the span is 2: a draw of 0.5 gives trunc(1.5) = 1 and a size of 3, while a
    // draw of 1.0 is held to the span and gives 4.
    const int32_t span = species.max_count - species.min_count;
    const int32_t size =
        species.min_count +
        std::min(core::saturating_cast<int32_t>(static_cast<float>(span + 1) * unit_random(b + 2)), span);
    const float g = unit_random(b + 3);
    const int32_t ux = pick(16, b + 4);
    const int32_t uz = pick(16, b + 5);
    const IdSet ground(config.palette_index, mob_spawns::spawnable_on(species.entity));
    // Skips this group only; later groups have their own seeds and still get their chance.
    if (ground.empty() || size <= 0) continue;
    spawn_group(chunk, base, i, species, size, g, ux, uz, ground, liquids, out);
  }
  return out;
}

void name_one_donkey(std::vector<MobChunk>& chunks, uint64_t region_index, uint64_t region_count,
                     const core::TerrainProject& project, uint32_t data_version) {
  const uint32_t s = cell_seed(static_cast<int32_t>(static_cast<uint32_t>(project.width)),
                               static_cast<int32_t>(static_cast<uint32_t>(project.depth)), kAnimalSalt);
  const uint64_t n = std::max<uint64_t>(region_count, 1);
  // A region count of 0 counts as 1. If the chosen region has no animals, no other region takes
  // over and the export has no donkey.
  if (uint64_t{hash_mix(s)} % n != region_index) return;
  uint64_t total = 0;
  for (const MobChunk& c : chunks) total += c.mobs.size();
  if (total == 0) return;

  uint64_t k = hash_mix(s + 1);
  if (k >= total) k %= total;
  for (MobChunk& c : chunks) {
    // k indexes the chunks' lists laid end to end: with 3, 0 and 4 animals, k = 4 becomes 1 after
    // the first chunk and lands on the third chunk's second animal. A different chunk order would
    // name another one.
    if (k >= c.mobs.size()) {
      k -= c.mobs.size();
      continue;
    }
    MobSpawn& m = c.mobs[k];
    m.entity_id = "minecraft:donkey";
    // Custom names became text components stored as NBT in 1.21.5; before, a JSON text.
    std::string name(kDonkeyName);
    // The name is pasted in unescaped, which works as long as kDonkeyName holds no quote or
    // backslash.
    if (data_version < static_cast<uint32_t>(mob_spawns::kFarmVariantDataVersion)) {
      name = "{\"text\":\"" + name + "\"}";
    }
    // Replaces the whole tag list, so the former species' variant tags go; position, yaw and uuid
    // stay.
    m.tags = {{"CustomName", MobTagValue{MobTagValue::String{std::move(name)}}},
              {"CustomNameVisible", MobTagValue{MobTagValue::Byte{1}}},
              {"Tame", MobTagValue{MobTagValue::Byte{1}}}};
    return;
  }
}

}  // namespace quarrend::core::worldgen
