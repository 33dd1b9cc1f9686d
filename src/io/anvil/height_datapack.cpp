/*
 * Builds the datapack's two JSON texts from small trees of keys and hands them to the sink. A
 * layout function returns an ordered list of fields, `document` prints that list through one
 * recursive writer, and the public functions choose the layout and the paths. Values arrive
 * already in JSON form and nothing is escaped or reordered, so the order and spelling in the
 * layouts are exactly what lands in the files. No state is kept between calls: the same arguments
 * give the same text.
 */
#include "io/anvil/height_datapack.hpp"

#include <vector>

namespace quarrend::io::anvil {

using core::worldgen::TargetVersion;

namespace {

// One key of a fixed JSON layout: either a value already in its JSON text form or a nested
// object. The layouts below are built from constants, so nesting is shallow and known.
struct Field {
  // A view, not a copy, so the key must outlive the tree; the layouts here pass string literals,
  // which do.
  std::string_view key;
  // Finished JSON text, quotes included for a string. Stays empty for an object, whose content is
  // in `object`.
  std::string value;
  std::vector<Field> object;
  // Kept apart from `object` so that an object without keys would still print as braces, not as an
  // empty value.
  bool is_object = false;
};

// The text goes out verbatim, which keeps decimals as typed: "0.0" stays "0.0", where
// `std::to_string(0.0)` would give "0.000000".
Field raw(std::string_view key, std::string text) { return {key, std::move(text), {}, false}; }
// Adds the quotes but escapes nothing, so `s` must hold no quote, backslash or control character.
Field text(std::string_view key, std::string_view s) { return raw(key, "\"" + std::string(s) + "\""); }
Field num(std::string_view key, int64_t v) { return raw(key, std::to_string(v)); }
Field obj(std::string_view key, std::vector<Field> fields) { return {key, {}, std::move(fields), true}; }

// One key per line, two spaces per level, "key": value, a comma after every key but the last of
// its object, each closing brace on its own line.
void write_object(std::string& out, const std::vector<Field>& fields, size_t depth) {
  // The brace gets no indent of its own because it follows either the start of the document or a
  // key on the same line.
  out += "{\n";
  // Keys sit one level deeper than the closing brace: at depth 1 they get four spaces and the
  // brace gets two.
  const std::string indent((depth + 1) * 2, ' ');
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    out += indent;
    out += '"';
    out += f.key;
    out += "\": ";
    if (f.is_object) {
      // The nested call stops right after its closing brace, without a newline, so the comma below
      // lands behind that brace.
      write_object(out, f.object, depth + 1);
    } else {
      out += f.value;
    }
    if (i + 1 < fields.size()) out += ',';
    out += '\n';
  }
  out += std::string(depth * 2, ' ');
  out += '}';
}

// The final newline is added here because `write_object` also prints nested objects, where it
// would separate the brace from its comma.
std::string document(const std::vector<Field>& fields) {
  std::string out;
  write_object(out, fields, 0);
  out += '\n';
  return out;
}

// `world_height` is a count of blocks, not a top coordinate: bottom -64 with height 384 covers y
// -64 to 319. The light-level bounds sit inside a "value" object here, while the attribute layout
// puts them directly beside "type".
std::vector<Field> legacy_overworld(int32_t world_bottom, int32_t world_height) {
  return {
      raw("ambient_light", "0.0"),
      raw("bed_works", "true"),
      raw("coordinate_scale", "1.0"),
      text("effects", "minecraft:overworld"),
      raw("has_ceiling", "false"),
      raw("has_raids", "true"),
      raw("has_skylight", "true"),
      num("height", world_height),
      text("infiniburn", "#minecraft:infiniburn_overworld"),
      num("logical_height", world_height),
      num("min_y", world_bottom),
      num("monster_spawn_block_light_limit", 0),
      obj("monster_spawn_light_level",
          {text("type", "minecraft:uniform"), obj("value", {num("min_inclusive", 0), num("max_inclusive", 7)})}),
      raw("natural", "true"),
      raw("piglin_safe", "false"),
      raw("respawn_anchor_works", "false"),
      raw("ultrawarm", "false"),
  };
}

// Holds settings that the flat layout spells as top-level keys, such as `respawn_anchor_works`.
// Nothing here follows the exported range: the cloud height stays 192.33 for any bounds.
std::vector<Field> overworld_attributes() {
  const auto music = [](std::string_view key, std::string_view sound) {
    return obj(key, {num("max_delay", 24000), num("min_delay", 12000), text("sound", sound)});
  };
  return {
      obj("minecraft:audio/ambient_sounds",
          {obj("mood", {num("block_search_extent", 8), raw("offset", "2.0"), text("sound", "minecraft:ambient.cave"),
                        num("tick_delay", 6000)})}),
      obj("minecraft:audio/background_music",
          {music("creative", "minecraft:music.creative"), music("default", "minecraft:music.game")}),
      obj("minecraft:gameplay/bed_rule",
          {text("can_set_spawn", "always"), text("can_sleep", "when_dark"),
           obj("error_message", {text("translate", "block.minecraft.bed.no_sleep")})}),
      raw("minecraft:gameplay/nether_portal_spawns_piglin", "true"),
      raw("minecraft:gameplay/respawn_anchor_works", "false"),
      text("minecraft:visual/ambient_light_color", "#0a0a0a"),
      text("minecraft:visual/cloud_color", "#ccffffff"),
      raw("minecraft:visual/cloud_height", "192.33"),
      text("minecraft:visual/fog_color", "#c0d8ff"),
      text("minecraft:visual/sky_color", "#78a7ff"),
  };
}

// Takes the same two range values as the flat layout and must put them under the same three keys,
// or the two families would get different worlds.
std::vector<Field> attribute_overworld(int32_t world_bottom, int32_t world_height) {
  return {
      raw("ambient_light", "0.0"),
      obj("attributes", overworld_attributes()),
      raw("coordinate_scale", "1.0"),
      text("default_clock", "minecraft:overworld"),
      raw("has_ceiling", "false"),
      raw("has_ender_dragon_fight", "false"),
      raw("has_skylight", "true"),
      num("height", world_height),
      text("infiniburn", "#minecraft:infiniburn_overworld"),
      num("logical_height", world_height),
      num("min_y", world_bottom),
      num("monster_spawn_block_light_limit", 0),
      obj("monster_spawn_light_level",
          {text("type", "minecraft:uniform"), num("max_inclusive", 7), num("min_inclusive", 0)}),
      text("timelines", "#minecraft:in_overworld"),
  };
}

Status write_text(const ExportSink& sink, const std::string& path, const std::string& content) {
  return sink.write_file(path, as_bytes(content));
}

}  // namespace

// The format number is both the preferred format and the lower bound, with 9999 as the upper
// bound. For format 48 the pack declares 48 to 9999, stated once at the top level and again inside
// `supported_formats`.
std::string height_pack_mcmeta(uint32_t pack_format) {
  const int64_t f = pack_format;
  return document({obj("pack", {num("pack_format", f), num("min_format", f), num("max_format", 9999),
                                obj("supported_formats", {num("min_inclusive", f), num("max_inclusive", 9999),
                                                          num("min_format", f), num("max_format", 9999)}),
                                text("description", "Quarrend world height")})});
}

// Only the V26_1 family gets the attribute layout. Any other family falls to the flat one, so a
// new family that needs attributes has to be added to this condition.
std::string overworld_dimension_type(TargetVersion target, int32_t world_bottom, int32_t world_height) {
  return document(target.family() == TargetVersion::V26_1 ? attribute_overworld(world_bottom, world_height)
                                                          : legacy_overworld(world_bottom, world_height));
}

Status write_height_datapack(const ExportSink& sink, TargetVersion target, int32_t world_bottom,
                             int32_t world_height) {
  // This folder has to match the "datapacks/quarrend" entry of `kExportedWorldItems`. With another
  // name, a re-export would not replace the earlier pack.
  const std::string folder = "datapacks/" + std::string(kHeightPackName);
  QRN_CHECK(write_text(sink, folder + "/pack.mcmeta", height_pack_mcmeta(target.pack_format())));
  return write_text(sink, folder + "/data/minecraft/dimension_type/overworld.json",
                    overworld_dimension_type(target, world_bottom, world_height));
}

}  // namespace quarrend::io::anvil
