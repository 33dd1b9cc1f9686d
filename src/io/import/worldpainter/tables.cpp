// Sections: look-ups · block lists · biome names and colours · the terrain step · the biome step.
#include "io/import/worldpainter/tables.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/fnv1a32.hpp"
#include "core/text/case.hpp"

namespace quarrend::io::worldpainter {

// ---- look-ups ----------------------------------------------------------------------------------

std::optional<uint32_t> custom_terrain_index(uint32_t t) {
  // The four ranges close up into one run of indices: 22 to 26 gives 0 to 4, 30 to 48 gives 5 to
  // 23, 76 to 99 gives 24 to 47 and 102 to 149 gives 48 to 95. Changing one offset would make two
  // terrain numbers share an entry or leave a hole.
  if (t >= 22 && t <= 26) return t - 22;
  if (t >= 30 && t <= 48) return t - 25;
  if (t >= 76 && t <= 99) return t - 52;
  if (t >= 102 && t <= 149) return t - 54;
  return std::nullopt;
}

// A uint8_t terrain can exceed the table's last slot, 161, so the bounds test has to come before
// the `filled` test. The reference is to a namespace-scope constant and stays valid for the whole
// run.
const BuiltinTerrain& builtin_or_unknown(uint32_t t) {
  return t < BUILTINS.size() && BUILTINS[t].filled ? BUILTINS[t] : kUnknownTerrain;
}

// The binary search relies on `TABLE` staying in ascending id order. It stops at the first row
// whose id is not smaller, so an id in a gap, such as 128, lands on row 129 and the equality test
// turns that into null.
const BiomeRow* table_row(uint32_t id) {
  const auto it = std::lower_bound(TABLE.begin(), TABLE.end(), id, [](const BiomeRow& r, uint32_t v) { return r.id < v; });
  return it != TABLE.end() && it->id == id ? &*it : nullptr;
}

// ---- block lists -------------------------------------------------------------------------------

std::vector<core::BlockMix> material_for(std::span<const BuiltinRow> rows) {
  std::vector<core::BlockMix> out;
  out.reserve(rows.size());
  // Weights are copied unscaled: "Beaches" keeps 5, 3, 1, 1, not fractions of ten.
  for (const BuiltinRow& r : rows) out.push_back(core::BlockMix{std::string(r.block), static_cast<float>(r.weight), {}});
  return out;
}

std::vector<core::BlockMix> block_mixes(const std::vector<WpMaterialRow>& rows) {
  std::vector<core::BlockMix> out;
  out.reserve(rows.size());
  for (const WpMaterialRow& r : rows) out.push_back(core::BlockMix{r.block, r.weight, {}});
  return out;
}

core::Disposition distribution_of(WpMixMode mode, float scale) {
  switch (mode) {
    // Scales below 1 are raised to 1, which keeps the quotient at 1 or less and avoids dividing by
    // zero. A scale of 4 gives 0.25.
    case WpMixMode::Blobs: return core::Simplex{1.0f / std::max(scale, 1.0f)};
    case WpMixMode::Layered: return core::Layered{};
    case WpMixMode::Simple:
    // Both modes leave the switch for the white noise below and ignore `scale`.
    case WpMixMode::Noise: break;
  }
  return core::WhiteNoise{};
}

// ---- biome names and colours --------------------------------------------------------------------

namespace {

struct Keyword {
  std::string_view word;
  Rgb colour;
};
// Tried in this order: the first that occurs in the key wins ("frozen_ocean" is an ocean).
constexpr Keyword kBiomeKeywords[] = {
    {"ocean", {55, 95, 180}},     {"river", {70, 120, 200}},   {"beach", {216, 204, 158}},
    {"desert", {222, 200, 130}},  {"badlands", {166, 100, 62}}, {"savanna", {180, 172, 90}},
    {"jungle", {50, 130, 45}},    {"swamp", {90, 110, 80}},     {"taiga", {60, 110, 90}},
    {"forest", {60, 130, 60}},    {"snowy", {230, 236, 245}},   {"frozen", {200, 220, 240}},
    {"peaks", {190, 195, 205}},   {"nether", {130, 50, 40}},    {"end", {200, 200, 150}},
    {"caves", {110, 100, 110}},   {"plains", {124, 189, 107}},
};

}  // namespace

Rgb biome_color(std::string_view key, std::string_view name) {
  constexpr std::string_view prefix = "minecraft:";
  while (key.starts_with(prefix)) key.remove_prefix(prefix.size());
  for (const Keyword& k : kBiomeKeywords) {
    // A substring match, so table order decides between words: "snowy_taiga" takes the taiga
    // colour because "taiga" is listed before "snowy".
    if (key.find(k.word) != std::string_view::npos) return k.colour;
  }
  // With no keyword, as for "mushroom_fields", the colour comes from a hash of the display name,
  // so the same name gets the same colour on each import. Seven hash bits per channel plus 96 stay
  // within 96 to 223 and fit a byte.
  const uint32_t h = core::fnv1a32(name);
  return {static_cast<uint8_t>(96 + (h & 127)), static_cast<uint8_t>(96 + ((h >> 8) & 127)),
          static_cast<uint8_t>(96 + ((h >> 16) & 127))};
}

std::string pretty_biome_name(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const size_t cut = text.find('_');
    const std::string_view piece = text.substr(0, cut);
    // The last piece must empty `text` explicitly: npos + 1 wraps to 0, so taking the substring
    // would repeat the same text forever.
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    // Leading, trailing and doubled underscores give empty pieces. Skipping them turns
    // "_crystal__caves" into "Crystal Caves".
    if (piece.empty()) continue;
    if (!out.empty()) out += ' ';
    out += core::upper_first_unicode(piece);
  }
  return out;
}

// ---- the terrain step --------------------------------------------------------------------------

IndexMap terrain_step(const WpWorld& world, core::TerrainProject& project) {
  // One flag per possible uint8_t value, so marking a cell needs no bounds check.
  std::array<bool, 256> used{};
  for (const WpTile& tile : world.dimension.tiles) {
    for (uint8_t t : tile.terrain) used[t] = true;
  }
  IndexMap map{};
  std::vector<core::Material> made;
  for (uint32_t t = 0; t < used.size(); ++t) {
    if (!used[t]) continue;
    core::Material m;
    const auto custom = custom_terrain_index(t);
    // A custom number can point past the list or at an empty entry. Both leave `mixed` null, and
    // since the custom ranges have no filled built-in slot, the terrain then becomes "Unknown"
    // stone.
    const WpMixedMaterial* mixed = custom && *custom < world.custom_terrains.size() && world.custom_terrains[*custom]
                                       ? &*world.custom_terrains[*custom]
                                       : nullptr;
    if (mixed) {
      m.name = mixed->name;
      m.color = mixed->colour;
      m.blocks = block_mixes(mixed->rows);
      m.distribution = distribution_of(mixed->mode, mixed->scale);
    } else {
      const BuiltinTerrain& entry = builtin_or_unknown(t);
      m.name = std::string(entry.name);
      m.color = entry.colour;
      m.blocks = material_for(entry.rows());
      m.distribution = core::WhiteNoise{};
    }
    m.smooth = false;
    m.smooth_blocks.clear();
    m.smooth_prop = "layers";
    m.smooth_steps = 8;
    // The position is read before the push, so it is the new material's index. At most 256
    // materials are made, so the largest index, 255, still fits.
    map[t] = static_cast<uint8_t>(made.size());
    made.push_back(std::move(m));
  }
  if (!made.empty()) {
    project.material_order.clear();
    // The order list is filled before the move below, while `made` still has its size.
    for (uint64_t k = 0; k < made.size(); ++k) project.material_order.push_back(k);
    project.materials = std::move(made);
  }
  return map;
}

// ---- the biome step ----------------------------------------------------------------------------

IndexMap biome_step(const WpWorld& world, core::TerrainProject& project, std::vector<ImportWarning>& warnings) {
  std::array<bool, 256> used{};
  bool any = false;
  for (const WpTile& tile : world.dimension.tiles) {
    if (!tile.biomes) continue;
    for (uint8_t b : *tile.biomes) used[b] = true;
    any = any || !tile.biomes->empty();
  }
  IndexMap map{};
  // Without biome data in the tiles, the project keeps its biomes and no warning is added.
  if (!any) return map;
  uint64_t dropped = 0, fallback = 0;
  // The keys are views into the constant `TABLE`, so they outlive this map.
  std::unordered_map<std::string_view, uint8_t> by_key;
  std::vector<core::BiomeDef> made;
  // Id 255 marks "no biome" in WorldPainter: never imported, never counted.
  for (uint32_t id = 0; id < 255; ++id) {
    if (!used[id]) continue;
    // A custom biome takes precedence over a built-in one with the same id, and the first match
    // wins. Custom biomes are not entered in `by_key`, so they stay separate even from a built-in
    // biome with the same key.
    const auto custom = std::find_if(world.custom_biomes.begin(), world.custom_biomes.end(),
                                     [&](const WpCustomBiome& c) { return c.id == id; });
    if (custom != world.custom_biomes.end()) {
      core::BiomeDef b;
      // A name with a colon is taken as a game key: "pack:crystal_caves" keeps the whole text as
      // id and shows "Crystal Caves". Other names are kept as they are, with plains as the game
      // biome.
      if (const size_t colon = custom->name.rfind(':'); colon != std::string::npos) {
        b.name = pretty_biome_name(std::string_view(custom->name).substr(colon + 1));
        b.id = custom->name;
      } else {
        b.name = custom->name;
        b.id = "minecraft:plains";
        ++fallback;
      }
      b.color = custom->colour;
      map[id] = static_cast<uint8_t>(made.size());
      made.push_back(std::move(b));
      continue;
    }
    const BiomeRow* row = table_row(id);
    if (!row) {
      // Counts distinct ids, not cells. The id's map entry stays empty.
      ++dropped;
      continue;
    }
    // The lowest used id names the shared biome. If a world uses 17 and 130 but not 2, the desert
    // entry is called "Desert Hills" and both ids map to it.
    if (auto it = by_key.find(row->key); it != by_key.end()) {
      map[id] = it->second;
      continue;
    }
    const auto index = static_cast<uint8_t>(made.size());
    made.push_back(core::BiomeDef{std::string(row->name), std::string(row->key), biome_color(row->key, row->name)});
    by_key.emplace(row->key, index);
    map[id] = index;
  }
  if (dropped > 0) warnings.push_back(ImportWarning{WarningKind::BiomeDropped, dropped, {}, {}, {}});
  if (fallback > 0) warnings.push_back(ImportWarning{WarningKind::BiomeCustomFallback, fallback, {}, {}, {}});
  // If nothing could be made, for instance when each used id was dropped, the project's own biomes
  // stay in place.
  if (!made.empty()) {
    project.biome_order.clear();
    for (uint64_t k = 0; k < made.size(); ++k) project.biome_order.push_back(k);
    project.biome_defs = std::move(made);
  }
  return map;
}

}  // namespace quarrend::io::worldpainter
