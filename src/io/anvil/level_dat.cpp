/*
 * Builds a world's metadata as NBT trees and writes them gzip-compressed through the sink. The
 * chosen generator is first reduced to a list of flat layers, or to nothing for the vanilla one,
 * and that result decides between a flat and a noise overworld. `write_level_dat` then joins these
 * generation settings with the general world data, either in a file of their own or inside
 * level.dat, depending on the target. Layer heights are computed in 64 bits and narrowed only when
 * a layer is made. Apart from the clock read for `LastPlayed`, the content follows from the
 * arguments.
 */
#include "io/anvil/level_dat.hpp"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <climits>
#include <string>

#include "core/text/quote.hpp"
#include "core/text/unicode_space.hpp"
#include "io/anvil/chunk_compression.hpp"

namespace quarrend::io::anvil {

using core::worldgen::TargetVersion;
using core::worldgen::WorldGenerator;

namespace {

// Used when a preset has no ';' or nothing but spaces in its biome field.
constexpr std::string_view kDefaultBiome = "minecraft:plains";
// Goes into the lower-case "version" key. NBT names are case-sensitive, so that key is distinct
// from the "Version" compound, which carries the data version.
constexpr int32_t kLevelFormatVersion = 19133;
constexpr int kGzipLevel = 6;
// The most water the endless ocean stacks above its sand.
constexpr int64_t kOceanMaxWater = 30;

// ---- preset parsing ----

// A decimal 32-bit signed integer with an optional sign and nothing else.
std::optional<int32_t> parse_count(std::string_view s) {
  // One sign at most is consumed; in "+-5" the second sign reaches the digit loop and is refused
  // there.
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Catches empty input and a lone sign alike.
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Testing after each digit keeps `v` far below the 64-bit limit however long the text is. One
    // more than INT32_MAX passes here because "-2147483648" needs it; the check after the sign is
    // applied refuses the positive 2147483648.
    if (v > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(v);
}

// Splits at the first star: "3 * minecraft:dirt" gives count 3 and block "minecraft:dirt". Without
// a star the whole token is the block and the count keeps `FlatLayer`'s default.
Result<FlatLayer> parse_layer(std::string_view token) {
  FlatLayer layer;
  const size_t star = token.find('*');
  if (star == std::string_view::npos) {
    layer.block = token;
  } else {
    const std::optional<int32_t> count = parse_count(core::trim_unicode_space(token.substr(0, star)));
    if (!count) return Error::invalid_data("invalid count in " + core::debug_quoted(token));
    layer.count = *count;
    layer.block = core::trim_unicode_space(token.substr(star + 1));
  }
  // Covers both forms: an empty token, "3*" with no block, and counts such as 0 or -2, which
  // `parse_count` accepts. Whether the block name exists is not checked.
  if (layer.block.empty() || layer.count <= 0) return Error::invalid_data("invalid layer " + core::debug_quoted(token));
  return layer;
}

// ---- generator layers ----

FlatPreset void_layers() { return {{{"minecraft:air", 1}}, "minecraft:the_void"}; }

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int32_t narrow(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Bedrock at the bottom, then stone, at most 3 sand and at most 30 water layers, up to the sea
// level inclusive (or the top of the range, when the sea lies above it). Wide arithmetic keeps
// any range and sea level free of overflow.
FlatPreset ocean_layers(int32_t sea_level, int32_t world_bottom, int32_t world_height) {
  // The highest y of the range, inclusive: bottom -64 and height 384 give 319.
  const int64_t top = int64_t{world_bottom} + world_height - 1;
  // Blocks from the bottom through the water surface, both ends counted: sea level 63 over bottom
  // -64 gives 128.
  const int64_t n = std::min<int64_t>(sea_level, top) - world_bottom + 1;
  // A sea level at or below the bottom still leaves one layer, the bedrock.
  const int64_t total = n >= 2 ? n : 1;
  // The `- 1` reserves the bedrock, so `rest` below is at least 1. Water is served before sand and
  // stone: a total of 5 becomes bedrock and 4 water.
  const int64_t water = std::min(total - 1, kOceanMaxWater);
  const int64_t rest = total - water;
  // Bedrock and sand together take up to 4 of `rest`, and stone takes what remains. For a total of
  // 128, water is 30 and `rest` 98, giving 3 sand and 94 stone; with the bedrock that adds up to
  // 128 again.
  const int64_t sand = std::min<int64_t>(rest, 4) - 1;
  const int64_t stone = rest - std::min<int64_t>(rest, 4);
  return {{{"minecraft:bedrock", 1},
           {"minecraft:stone", narrow(stone)},
           {"minecraft:sand", narrow(sand)},
           {"minecraft:water", narrow(water)}},
          "minecraft:ocean"};
}

// Bedrock, dirt and the grass block on top at y = height, with the dirt clamped so the column
// stays inside the exported range.
FlatPreset superflat_layers(int32_t height, int32_t world_bottom, int32_t world_height) {
  // Two layers are taken by bedrock and grass, so a height of 384 leaves room for 382 dirt.
  const int64_t most = std::max<int64_t>(int64_t{world_height} - 2, 0);
  // For height 63 over bottom -64 this gives 126 dirt at y -63 to 62, which puts the grass at 63.
  // A height at or below the bottom gives no dirt, and the grass lies directly on the bedrock.
  const int64_t dirt = std::clamp<int64_t>(int64_t{height} - world_bottom - 1, 0, most);
  return {{{"minecraft:bedrock", 1}, {"minecraft:dirt", narrow(dirt)}, {"minecraft:grass_block", 1}},
          "minecraft:plains"};
}

// ---- NBT records ----

NbtValue compound(std::initializer_list<std::pair<std::string_view, NbtValue>> entries) {
  // Elements of an initializer list are const, so each value is copied out of the list here, even
  // when the caller moved it in.
  NbtValue c = NbtValue::make_compound();
  for (const auto& [name, value] : entries) c.add(name, value);
  return c;
}

NbtValue str(std::string_view s) { return NbtValue::make_string(std::string(s)); }

// The seed is stored in each noise generator as well as at the top of the settings;
// `world_gen_settings` passes the same number to all of them.
NbtValue noise_generator(std::string_view settings, int64_t seed, NbtValue biome_source) {
  return compound({{"type", str("minecraft:noise")},
                   {"settings", str(settings)},
                   {"seed", NbtValue::make_long(seed)},
                   {"biome_source", std::move(biome_source)}});
}

NbtValue multi_noise(std::string_view preset) {
  return compound({{"type", str("minecraft:multi_noise")}, {"preset", str(preset)}});
}

// `id` names the dimension type. For the overworld it is the type that the height datapack
// replaces, which is how the exported range reaches this dimension.
NbtValue dimension(std::string_view id, NbtValue generator) {
  return compound({{"type", str(id)}, {"generator", std::move(generator)}});
}

NbtValue data_compound(std::string_view world_name, TargetVersion target, int32_t spawn_x, int32_t spawn_y,
                       int32_t spawn_z) {
  const auto data_version = static_cast<int32_t>(target.data_version());
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Wall-clock milliseconds, so two exports of the same world differ in this value.
  const int64_t last_played = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
  NbtValue data = NbtValue::make_compound();
  data.add("DataVersion", NbtValue::make_int(data_version));
  data.add("Version", compound({{"Id", NbtValue::make_int(data_version)},
                                {"Name", str(target.version_name())},
                                {"Snapshot", NbtValue::make_byte(0)}}));
  data.add("LevelName", str(world_name));
  data.add("LastPlayed", NbtValue::make_long(last_played));
  data.add("hardcore", NbtValue::make_byte(0));
  data.add("allowCommands", NbtValue::make_byte(1));
  data.add("GameType", NbtValue::make_int(1));
  // The same test picks the structures key in `world_gen_settings` and the separate settings file
  // in `write_level_dat`. The three must switch together, or a target would get a mix of two
  // layouts.
  if (target.dimension_folders()) {
    data.add("difficulty_settings",
             compound({{"difficulty", str("peaceful")}, {"locked", NbtValue::make_byte(0)}}));
    data.add("spawn", compound({{"dimension", str("minecraft:overworld")},
                                {"pos", NbtValue::make_int_array({spawn_x, spawn_y, spawn_z})},
                                {"pitch", NbtValue::make_float(0.0f)},
                                {"yaw", NbtValue::make_float(0.0f)}}));
  } else {
    // The older layout has no nested records: 0 is the numeric form of "peaceful", and the spawn
    // is three separate integers.
    data.add("Difficulty", NbtValue::make_byte(0));
    data.add("SpawnX", NbtValue::make_int(spawn_x));
    data.add("SpawnY", NbtValue::make_int(spawn_y));
    data.add("SpawnZ", NbtValue::make_int(spawn_z));
  }
  data.add("version", NbtValue::make_int(kLevelFormatVersion));
  return data;
}

}  // namespace

// Reads "layers;biome", ignoring anything after a second ';'.
// "minecraft:bedrock,3*minecraft:dirt;minecraft:desert" gives two layers, kept in text order, and
// the desert biome.
Result<FlatPreset> parse_flat_preset(std::string_view text) {
  text = core::trim_unicode_space(text);
  const size_t first = text.find(';');
  const std::string_view layers_part = text.substr(0, first);
  FlatPreset preset;
  preset.biome = kDefaultBiome;
  if (first != std::string_view::npos) {
    const std::string_view after = text.substr(first + 1);
    const std::string_view biome = core::trim_unicode_space(after.substr(0, after.find(';')));
    if (!biome.empty()) preset.biome = biome;
  }
  size_t at = 0;
  for (;;) {
    const size_t comma = layers_part.find(',', at);
    // After the last comma `comma` is npos, so the length is huge and `substr` cuts it at the end
    // of the text.
    const std::string_view token = core::trim_unicode_space(layers_part.substr(at, comma - at));
    // One bad layer fails the whole preset. The loop runs at least once and an empty token is an
    // error, so empty text and a trailing comma are refused too.
    QRN_TRY(FlatLayer layer, parse_layer(token));
    preset.layers.push_back(layer);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return preset;
}

std::optional<FlatPreset> overworld_flat_layers(const WorldGenerator& generator, int32_t sea_level,
                                                int32_t world_bottom, int32_t world_height) {
  using G = WorldGenerator;
  // An empty result means "not flat" and is kept for the vanilla generator; the other kinds all
  // yield layers.
  if (std::holds_alternative<G::Vanilla>(generator.kind)) return std::nullopt;
  if (std::holds_alternative<G::EndlessOcean>(generator.kind)) {
    return ocean_layers(sea_level, world_bottom, world_height);
  }
  if (const auto* flat = std::get_if<G::Superflat>(&generator.kind)) {
    return superflat_layers(flat->height, world_bottom, world_height);
  }
  if (const auto* custom = std::get_if<G::Custom>(&generator.kind)) {
    Result<FlatPreset> parsed = parse_flat_preset(custom->layers);
    // Custom text that does not parse falls through to the void layers, and the parse error is not
    // passed on.
    if (parsed) return std::move(parsed).value();
  }
  return void_layers();
}

NbtValue flat_generator(std::string_view biome, std::span<const FlatLayer> layers) {
  NbtValue list = NbtValue::make_list(TagType::Compound);
  for (const FlatLayer& layer : layers) {
    // Ocean and superflat columns can contain layers of zero height, for example no stone under a
    // shallow sea. They are dropped here so that the builders need not special-case them.
    if (layer.count <= 0) continue;
    list.push(compound({{"block", str(layer.block)}, {"height", NbtValue::make_int(layer.count)}}));
  }
  NbtValue settings = compound({{"lakes", NbtValue::make_byte(0)},
                                {"features", NbtValue::make_byte(0)},
                                {"biome", str(biome)},
                                {"layers", std::move(list)},
                                {"structures", NbtValue::make_compound()}});
  return compound({{"type", str("minecraft:flat")}, {"settings", std::move(settings)}});
}

NbtValue world_gen_settings(TargetVersion target, int64_t seed, const WorldGenerator& generator, int32_t sea_level,
                            int32_t world_bottom, int32_t world_height) {
  const std::optional<FlatPreset> flat = overworld_flat_layers(generator, sea_level, world_bottom, world_height);
  // Only the overworld follows the chosen generator; the nether and the end below keep their noise
  // generators even beside a void overworld.
  NbtValue overworld = flat ? flat_generator(flat->biome, flat->layers)
                            : noise_generator("minecraft:overworld", seed, multi_noise("minecraft:overworld"));
  NbtValue nether = noise_generator("minecraft:nether", seed, multi_noise("minecraft:nether"));
  NbtValue end = noise_generator("minecraft:end", seed, compound({{"type", str("minecraft:the_end")}}));
  NbtValue dimensions = compound({{"minecraft:overworld", dimension("minecraft:overworld", std::move(overworld))},
                                  {"minecraft:the_nether", dimension("minecraft:the_nether", std::move(nether))},
                                  {"minecraft:the_end", dimension("minecraft:the_end", std::move(end))}});
  NbtValue settings = NbtValue::make_compound();
  settings.add("seed", NbtValue::make_long(seed));
  settings.add(target.dimension_folders() ? "generate_structures" : "generate_features", NbtValue::make_byte(0));
  settings.add("bonus_chest", NbtValue::make_byte(0));
  settings.add("dimensions", std::move(dimensions));
  return settings;
}

Result<Bytes> encode_gzip_nbt(const NbtValue& root) {
  // Checked only in builds with asserts enabled, so passing a compound remains the caller's duty.
  assert(root.get<NbtValue::Compound>() && "a gzip NBT file holds a compound");
  Bytes nbt;
  QRN_CHECK(write_named_tag(nbt, "", root));

  return gzip_stream(nbt, kGzipLevel);
}

Status write_gzip_nbt(const ExportSink& sink, std::string_view path, const NbtValue& root) {
  // Encoding finishes before the sink is touched, so a failure there writes nothing.
  QRN_TRY(Bytes bytes, encode_gzip_nbt(root));
  return sink.write_file(path, bytes);
}

Status write_level_dat(const ExportSink& sink, const LevelDat& level) {
  const TargetVersion target = level.target;
  NbtValue data = data_compound(level.world_name, target, level.spawn_x, level.spawn_y, level.spawn_z);
  NbtValue settings = world_gen_settings(target, level.seed, level.generator, level.sea_level, level.world_bottom,
                                         level.world_height);
  if (target.dimension_folders()) {
    const NbtValue file = compound(
        {{"DataVersion", NbtValue::make_int(static_cast<int32_t>(target.data_version()))}, {"data", settings}});
    // Written before level.dat, so a failure here returns with no level.dat written by this call.
    QRN_CHECK(write_gzip_nbt(sink, kWorldGenSettingsPath, file));
  } else {
    // `settings` is moved away in this branch only; the other one copies it into the file's own
    // compound.
    data.add("WorldGenSettings", std::move(settings));
  }
  NbtValue root = NbtValue::make_compound();
  root.add("Data", std::move(data));
  return write_gzip_nbt(sink, kLevelDatPath, root);
}

}  // namespace quarrend::io::anvil
