// level.dat, world_gen_settings.dat and the superflat preset parser. Files are read back through
// the project's gzip and NBT readers and, separately, through a short Python script with its own
// NBT parser (decode_level_dat.py); both print the same one-line-per-tag dump, which is compared
// with expected texts written out here.
#include "io/anvil/level_dat.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/nbt_reader.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::anvil {

using core::worldgen::TargetVersion;
using core::worldgen::WorldGenerator;

namespace {

// ---- preset parser ----

TEST(FlatPreset, ParsesLayersAndBiome) {
  struct Case {
    const char* text;
    std::vector<FlatLayer> layers;
    const char* biome;
  };
  // The rows fix the grammar. Semicolons separate the layers, the biome and a rest that is
  // ignored, even if it would be a bad layer. A layer without a count is one block high, and a
  // blank biome means plains. Blanks around tokens are trimmed, including the ideographic space
  // (E3 80 80). Only the first '*' splits count from block, so "2*not:checked*at all" is two
  // blocks named "not:checked*at all"; block names are not checked.
  const Case cases[] = {
      {"minecraft:bedrock,2*minecraft:dirt,minecraft:grass_block",
       {{"minecraft:bedrock", 1}, {"minecraft:dirt", 2}, {"minecraft:grass_block", 1}},
       "minecraft:plains"},
      {"3 * minecraft:stone;minecraft:desert;anything, even 0*x", {{"minecraft:stone", 3}}, "minecraft:desert"},
      {"+4*minecraft:stone", {{"minecraft:stone", 4}}, "minecraft:plains"},
      {"minecraft:stone;", {{"minecraft:stone", 1}}, "minecraft:plains"},
      {"minecraft:stone; \t ;minecraft:desert", {{"minecraft:stone", 1}}, "minecraft:plains"},
      {"\xE3\x80\x80 007*minecraft:dirt , minecraft:grass_block[snowy=true] ; minecraft:forest \n",
       {{"minecraft:dirt", 7}, {"minecraft:grass_block[snowy=true]", 1}},
       "minecraft:forest"},
      {"2147483647*minecraft:air", {{"minecraft:air", INT32_MAX}}, "minecraft:plains"},
      {"2*not:checked*at all", {{"not:checked*at all", 2}}, "minecraft:plains"},
  };
  for (const Case& c : cases) {
    // The view covers the very characters handed to the parser, which the pointer check below
    // depends on.
    const std::string_view text = c.text;
    auto p = parse_flat_preset(text);
    ASSERT_TRUE(p.has_value()) << c.text << ": " << p.error().to_string();
    EXPECT_EQ(p->layers, c.layers) << c.text;
    EXPECT_EQ(p->biome, c.biome) << c.text;
    // Every text is a piece of the input, except the default biome.
    for (const FlatLayer& l : p->layers) {
      // The layers are views and own no text, so a parsed preset must not outlive the string it
      // came from. Here that string is a literal and lives long enough.
      EXPECT_TRUE(l.block.data() >= text.data() && l.block.data() + l.block.size() <= text.data() + text.size());
    }
  }
}

TEST(FlatPreset, RefusesWithTheFirstBadTokenQuoted) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Two messages are told apart. "invalid count" means the part before '*' is no 32-bit decimal
  // number: empty, hex, with an inner blank, or out of range such as 2147483648. "invalid layer"
  // means the count could be read but is below 1, or the block text is empty. The quoted token is
  // trimmed, so "2 *  " is reported as "2 *", and quotes, backslashes and control characters in it
  // are escaped. With several bad tokens the leftmost wins: x*a is named, 0*b is not.
  const Case cases[] = {
      {"", R"(invalid layer "")"},
      {"   ", R"(invalid layer "")"},
      {";minecraft:desert", R"(invalid layer "")"},
      {"minecraft:stone,", R"(invalid layer "")"},
      {"minecraft:stone,,minecraft:dirt", R"(invalid layer "")"},
      {"0*minecraft:stone", R"(invalid layer "0*minecraft:stone")"},
      {"-2*minecraft:stone", R"(invalid layer "-2*minecraft:stone")"},
      {"-0*minecraft:stone", R"(invalid layer "-0*minecraft:stone")"},
      {"2*", R"(invalid layer "2*")"},
      {"2 *  ", R"(invalid layer "2 *")"},
      {"x*minecraft:stone", R"(invalid count in "x*minecraft:stone")"},
      {"*minecraft:stone", R"(invalid count in "*minecraft:stone")"},
      {"+*minecraft:stone", R"(invalid count in "+*minecraft:stone")"},
      {"-*minecraft:stone", R"(invalid count in "-*minecraft:stone")"},
      {"1 2*minecraft:stone", R"(invalid count in "1 2*minecraft:stone")"},
      {"0x10*minecraft:stone", R"(invalid count in "0x10*minecraft:stone")"},
      {"2147483648*minecraft:stone", R"(invalid count in "2147483648*minecraft:stone")"},
      {"-2147483649*minecraft:stone", R"(invalid count in "-2147483649*minecraft:stone")"},
      {"minecraft:bedrock, x*a ,0*b", R"(invalid count in "x*a")"},
      {"a\"b\\c\x01*d", R"(invalid count in "a\"b\\c\u{1}*d")"},
  };
  for (const Case& c : cases) {
    auto p = parse_flat_preset(c.text);
    ASSERT_FALSE(p.has_value()) << c.text;
    EXPECT_EQ(p.error().to_string(), c.message) << c.text;
    EXPECT_EQ(p.error().kind(), ErrorKind::InvalidData);
  }
}

// ---- overworld layers ----

std::vector<FlatLayer> ocean(int32_t stone, int32_t sand, int32_t water) {
  // Layers run from the bottom up. Entries with a count of 0 stay in the list, because
  // overworld_flat_layers returns them too; flat_generator is what drops them.
  return {{"minecraft:bedrock", 1}, {"minecraft:stone", stone}, {"minecraft:sand", sand}, {"minecraft:water", water}};
}
// The bedrock and the grass block are present whatever the dirt count, so the column is at least
// two blocks high.
std::vector<FlatLayer> grass(int32_t dirt) {
  return {{"minecraft:bedrock", 1}, {"minecraft:dirt", dirt}, {"minecraft:grass_block", 1}};
}

TEST(OverworldLayers, FollowTheGeneratorSeaLevelAndRange) {
  using G = WorldGenerator;
  struct Case {
    WorldGenerator g;
    int32_t sea, bottom, height;
    std::vector<FlatLayer> layers;
    const char* biome;
  };
  // Ocean: sea level 62 over bottom -64 is 62 + 64 + 1 = 127 layers. One is bedrock; of the other
  // 126, water takes up to 30, then sand up to 3, and stone the remaining 93. At sea level -30
  // there are 34 to share, which leaves 1 stone. A sea above the top is cut to the range: 383 =
  // 350 + 3 + 30. Superflat: a surface at 70 gives 135 layers, so 133 dirt between bedrock and
  // grass. Surfaces outside the range are clamped; with INT32_MAX a plain 32-bit subtraction of
  // the bottom would overflow.
  const Case cases[] = {
      {{G::EndlessOcean{}}, 62, -64, 384, ocean(93, 3, 30), "minecraft:ocean"},
      {{G::EndlessOcean{}}, -100, -64, 384, ocean(0, 0, 0), "minecraft:ocean"},   // sea below the range
      {{G::EndlessOcean{}}, -64, -64, 384, ocean(0, 0, 0), "minecraft:ocean"},    // sea on the bedrock
      {{G::EndlessOcean{}}, -63, -64, 384, ocean(0, 0, 1), "minecraft:ocean"},    // one water layer
      {{G::EndlessOcean{}}, -30, -64, 384, ocean(1, 3, 30), "minecraft:ocean"},
      {{G::EndlessOcean{}}, 1000, -64, 384, ocean(350, 3, 30), "minecraft:ocean"},  // sea above the top
      {{G::EndlessOcean{}}, 62, 0, 16, ocean(0, 0, 15), "minecraft:ocean"},
      {{G::Superflat{70}}, 62, -64, 384, grass(133), "minecraft:plains"},
      {{G::Superflat{-63}}, 62, -64, 384, grass(0), "minecraft:plains"},
      {{G::Superflat{-64}}, 62, -64, 384, grass(0), "minecraft:plains"},
      {{G::Superflat{INT32_MIN}}, 62, -64, 384, grass(0), "minecraft:plains"},
      {{G::Superflat{INT32_MAX}}, 62, -64, 384, grass(382), "minecraft:plains"},
      {{G::Superflat{319}}, 62, -64, 384, grass(382), "minecraft:plains"},
      {{G::Superflat{320}}, 62, -64, 384, grass(382), "minecraft:plains"},
      {{G::Void{}}, 62, -64, 384, {{"minecraft:air", 1}}, "minecraft:the_void"},
      {{G::Custom{"minecraft:bedrock,3*minecraft:stone;minecraft:desert"}}, 62, -64, 384,
       {{"minecraft:bedrock", 1}, {"minecraft:stone", 3}}, "minecraft:desert"},
      {{G::Custom{"0*minecraft:stone"}}, 62, -64, 384, {{"minecraft:air", 1}}, "minecraft:the_void"},
  };
  for (const Case& c : cases) {
    const auto got = overworld_flat_layers(c.g, c.sea, c.bottom, c.height);
    ASSERT_TRUE(got.has_value()) << c.g.name();
    EXPECT_EQ(got->layers, c.layers) << c.g.name() << " sea " << c.sea;
    EXPECT_EQ(got->biome, c.biome) << c.g.name();
  }
  // Vanilla terrain cannot be expressed as flat layers, so there is no result; in the level.dat
  // tests below it gets a noise generator instead.
  EXPECT_FALSE(overworld_flat_layers({G::Vanilla{}}, 62, -64, 384).has_value());
}

TEST(FlatGenerator, DropsLayersWithoutBlocks) {
  // Zero and negative counts are both dropped, and the remaining layers keep their order: a, then
  // d.
  const std::vector<FlatLayer> layers = {{"a", 1}, {"b", 0}, {"c", -3}, {"d", 2}};
  const NbtValue g = flat_generator("minecraft:ocean", layers);
  // The lookup goes through a null check, so a missing settings compound ends in the assertion
  // below and not in a crash.
  const NbtValue* list = g.find("settings") ? g.find("settings")->find("layers") : nullptr;
  ASSERT_NE(list, nullptr);
  const auto* items = list->get<NbtValue::List>();
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(items->type, TagType::Compound);
  ASSERT_EQ(items->items.size(), 2u);
  EXPECT_EQ(*items->items[0].find("block")->get<std::string>(), "a");
  EXPECT_EQ(*items->items[1].find("block")->get<std::string>(), "d");
  EXPECT_EQ(*items->items[1].find("height")->get<int32_t>(), 2);
}

// ---- the files, as dump texts ----

std::string type_name(TagType t) {
  // Indexed by the numeric NBT tag id, End = 0 to LongArray = 12, so the order of the names must
  // follow the ids.
  static const char* const kNames[] = {"End",       "Byte", "Short", "Int",      "Long",     "Float",    "Double",
                                       "ByteArray", "String", "List", "Compound", "IntArray", "LongArray"};
  return kNames[static_cast<size_t>(t)];
}

template <class T>
std::string join(const std::vector<T>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s;
}

// One line per tag: PATH TYPE VALUE, the same form decode_level_dat.py prints.
void dump(const NbtValue& v, const std::string& path, std::string& out) {
  // The root has an empty path and is shown as "(root)", but its children are built from the empty
  // path itself, which gives "/Data" and not "(root)/Data".
  const std::string label = (path.empty() ? "(root)" : path) + " " + type_name(v.tag());
  // Large enough for the longest form, a double: "0x", 16 hex digits and the terminator make 19
  // characters.
  char bits[32];
  if (const auto* c = v.get<NbtValue::Compound>()) {
    out += label + " " + std::to_string(c->entries.size()) + "\n";
    // Entries are printed in stored order, so the comparison with the expected texts also fixes
    // the order of the tags.
    for (const auto& [name, child] : c->entries) dump(child, path + "/" + name, out);
  } else if (const auto* l = v.get<NbtValue::List>()) {
    // A list line names the element type before the count, for example "List Compound 2"; each
    // element then follows with its index in the path.
    out += label + " " + type_name(l->type) + " " + std::to_string(l->items.size()) + "\n";
    for (size_t i = 0; i < l->items.size(); ++i) dump(l->items[i], path + "[" + std::to_string(i) + "]", out);
  } else if (const auto* s = v.get<std::string>()) {
    out += label + " \"" + *s + "\"\n";
  } else if (const auto* f = v.get<float>()) {
    // The bit pattern is printed instead of a decimal number. This makes the comparison exact,
    // tells 0.0 from -0.0 and does not depend on how C++ and Python round floating-point text.
    std::snprintf(bits, sizeof bits, "0x%08x", std::bit_cast<uint32_t>(*f));
    out += label + " " + bits + "\n";
  } else if (const auto* d = v.get<double>()) {
    std::snprintf(bits, sizeof bits, "0x%016llx", static_cast<unsigned long long>(std::bit_cast<uint64_t>(*d)));
    out += label + " " + bits + "\n";
  } else if (const auto* a = v.get<NbtValue::IntArray>()) {
    out += label + " [" + join(*a) + "]\n";
  } else if (const auto* b = v.get<NbtValue::ByteArray>()) {
    out += label + " [" + join(std::vector<int>(b->begin(), b->end())) + "]\n";
  } else if (const auto* la = v.get<NbtValue::LongArray>()) {
    out += label + " [" + join(*la) + "]\n";
  } else {
    // Only the integer tags Byte, Short, Int and Long are left here, so as_integer is dereferenced
    // unchecked. A new non-integer tag type needs a branch of its own above.
    out += label + " " + std::to_string(*v.as_integer()) + "\n";
  }
}

// Inserted text is not searched again for the same key, but a later call with another key does see
// it. world_gen builds on that to expand placeholders inside placeholders.
std::string replace_all(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
  return text;
}

// Checks the LastPlayed stamp lies within [lo, hi] and puts "<now>" in its place.
std::string settle_last_played(std::string dump_text, int64_t lo, int64_t hi) {
  const std::string key = "/Data/LastPlayed Long ";
  const size_t at = dump_text.find(key);
  // Without a stamp line the text comes back unchanged. For level.dat the comparison then fails,
  // because the expected text contains "<now>".
  if (at == std::string::npos) return dump_text;
  const size_t from = at + key.size();
  const size_t end = dump_text.find('\n', from);
  // The number runs from behind the key to the end of its line; only these digits are replaced,
  // and the line break stays.
  const int64_t stamp = std::stoll(dump_text.substr(from, end - from));
  EXPECT_GE(stamp, lo);
  EXPECT_LE(stamp, hi);
  dump_text.replace(from, end - from, "<now>");
  return dump_text;
}

// Wall-clock milliseconds since the Unix epoch, the unit in which LastPlayed is compared. Calls
// right before and after a write bracket the stamp, and the bounds are inclusive because all three
// may fall into the same millisecond.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr const char* kWorldName = "\xC3\x8Ele au tr\xC3\xA9sor";  // "Île au trésor"
// Negative and too large for 32 bits, so a seed that is narrowed or loses its sign on the way
// shows up in the dump.
constexpr int64_t kSeed = -1234567890123;

// Layout of level.dat before the 26.1 family. The WorldGenSettings line has to stay last, because
// expected_files appends the lines for its four entries directly behind it.
constexpr const char* kDataBefore26 = R"((root) Compound 1
/Data Compound 13
/Data/DataVersion Int {DV}
/Data/Version Compound 3
/Data/Version/Id Int {DV}
/Data/Version/Name String "{VN}"
/Data/Version/Snapshot Byte 0
/Data/LevelName String "{NAME}"
/Data/LastPlayed Long <now>
/Data/hardcore Byte 0
/Data/allowCommands Byte 1
/Data/GameType Int 1
/Data/Difficulty Byte 0
/Data/SpawnX Int 100
/Data/SpawnY Int 71
/Data/SpawnZ Int -20
/Data/version Int 19133
/Data/WorldGenSettings Compound 4
)";

// In this layout the difficulty is a string instead of a byte, and the spawn point is one array
// instead of three tags. World generation is missing here since it has its own file, which is why
// /Data holds 10 entries and not 13. The data version and the name are written out, so the text
// fits the 26.1 target only.
constexpr const char* kData26 = R"((root) Compound 1
/Data Compound 10
/Data/DataVersion Int 4786
/Data/Version Compound 3
/Data/Version/Id Int 4786
/Data/Version/Name String "26.1"
/Data/Version/Snapshot Byte 0
/Data/LevelName String "{NAME}"
/Data/LastPlayed Long <now>
/Data/hardcore Byte 0
/Data/allowCommands Byte 1
/Data/GameType Int 1
/Data/difficulty_settings Compound 2
/Data/difficulty_settings/difficulty String "peaceful"
/Data/difficulty_settings/locked Byte 0
/Data/spawn Compound 4
/Data/spawn/dimension String "minecraft:overworld"
/Data/spawn/pos IntArray [100,71,-20]
/Data/spawn/pitch Float 0x00000000
/Data/spawn/yaw Float 0x00000000
/Data/version Int 19133
)";

// Head of the separate file. The four entries counted for /data are the seed, the structures flag,
// bonus_chest and dimensions, which world_gen adds with the prefix "/data".
constexpr const char* kWorldGenFile26 = R"((root) Compound 2
/DataVersion Int 4786
/data Compound 4
)";

// The world-generation compound's entries below {P}; {OVERWORLD} is the overworld generator.
constexpr const char* kWorldGen = R"({P}/seed Long {SEED}
{P}/{FLAG} Byte 0
{P}/bonus_chest Byte 0
{P}/dimensions Compound 3
{P}/dimensions/minecraft:overworld Compound 2
{P}/dimensions/minecraft:overworld/type String "minecraft:overworld"
{OVERWORLD}{P}/dimensions/minecraft:the_nether Compound 2
{P}/dimensions/minecraft:the_nether/type String "minecraft:the_nether"
{P}/dimensions/minecraft:the_nether/generator Compound 4
{P}/dimensions/minecraft:the_nether/generator/type String "minecraft:noise"
{P}/dimensions/minecraft:the_nether/generator/settings String "minecraft:nether"
{P}/dimensions/minecraft:the_nether/generator/seed Long {SEED}
{P}/dimensions/minecraft:the_nether/generator/biome_source Compound 2
{P}/dimensions/minecraft:the_nether/generator/biome_source/type String "minecraft:multi_noise"
{P}/dimensions/minecraft:the_nether/generator/biome_source/preset String "minecraft:nether"
{P}/dimensions/minecraft:the_end Compound 2
{P}/dimensions/minecraft:the_end/type String "minecraft:the_end"
{P}/dimensions/minecraft:the_end/generator Compound 4
{P}/dimensions/minecraft:the_end/generator/type String "minecraft:noise"
{P}/dimensions/minecraft:the_end/generator/settings String "minecraft:end"
{P}/dimensions/minecraft:the_end/generator/seed Long {SEED}
{P}/dimensions/minecraft:the_end/generator/biome_source Compound 1
{P}/dimensions/minecraft:the_end/generator/biome_source/type String "minecraft:the_end"
)";

// Like the result of flat_overworld, this ends with a line break: {OVERWORLD} stands at the start
// of a line that goes on with {P}, and without the break two lines would run together.
constexpr const char* kNoiseOverworld = R"({G} Compound 4
{G}/type String "minecraft:noise"
{G}/settings String "minecraft:overworld"
{G}/seed Long {SEED}
{G}/biome_source Compound 2
{G}/biome_source/type String "minecraft:multi_noise"
{G}/biome_source/preset String "minecraft:overworld"
)";

struct Layer {
  const char* block;
  int count;
};

// Builds the dump of a flat generator with {G} left open for world_gen. The settings compound has
// five entries, namely lakes, features, biome, layers and structures, however many layers there
// are. Each layer adds three lines, so bedrock and stone give "List Compound 2" followed by six
// lines.
std::string flat_overworld(const char* biome, const std::vector<Layer>& layers) {
  std::string s = "{G} Compound 2\n{G}/type String \"minecraft:flat\"\n{G}/settings Compound 5\n";
  s += "{G}/settings/lakes Byte 0\n{G}/settings/features Byte 0\n";
  s += std::string("{G}/settings/biome String \"") + biome + "\"\n";
  s += "{G}/settings/layers List Compound " + std::to_string(layers.size()) + "\n";
  for (size_t i = 0; i < layers.size(); ++i) {
    const std::string p = "{G}/settings/layers[" + std::to_string(i) + "]";
    s += p + " Compound 2\n" + p + "/block String \"" + layers[i].block + "\"\n";
    s += p + "/height Int " + std::to_string(layers[i].count) + "\n";
  }
  return s + "{G}/settings/structures Compound 0\n";
}

// The order of the replacements matters. The overworld text brings in {G} and {SEED}, and {G}
// expands to a path that starts with {P}, so each must be inserted before the placeholder it
// contains is filled. With prefix "/data", "{G}/type" turns into
// "{P}/dimensions/minecraft:overworld/generator/type" and then into
// "/data/dimensions/minecraft:overworld/generator/type".
std::string world_gen(const std::string& prefix, TargetVersion target, const std::string& overworld) {
  std::string s = replace_all(kWorldGen, "{OVERWORLD}", overworld);
  s = replace_all(s, "{G}", "{P}/dimensions/minecraft:overworld/generator");
  s = replace_all(s, "{P}", prefix);
  s = replace_all(s, "{SEED}", std::to_string(kSeed));
  // The flag has the same place and value in both layouts; only its name differs.
  return replace_all(s, "{FLAG}", target.dimension_folders() ? "generate_structures" : "generate_features");
}

// The expected dumps of level.dat and (26.1 family only) world_gen_settings.dat.
struct Expected {
  std::string level;
  std::string world_gen;  // empty when the family has no such file
};

// Families with dimension folders get two texts, one per file. For the others the world-generation
// lines continue the level.dat text under /Data/WorldGenSettings, and the second text is empty.
Expected expected_files(TargetVersion target, const std::string& overworld) {
  if (target.dimension_folders()) {
    return {replace_all(kData26, "{NAME}", kWorldName),
            kWorldGenFile26 + world_gen("/data", target, overworld)};
  }
  std::string data = replace_all(kDataBefore26, "{DV}", std::to_string(target.data_version()));
  data = replace_all(data, "{VN}", std::string(target.version_name()));
  data = replace_all(data, "{NAME}", kWorldName);
  return {data + world_gen("/Data/WorldGenSettings", target, overworld), ""};
}

struct GeneratorCase {
  WorldGenerator generator;
  // Still a template with {G} and, for noise, {SEED} in it; the prefix depends on the target, so
  // one list of cases serves all families.
  std::string overworld;
};

// The layer counts follow from the sea level 62, bottom -64 and height 384 that write_sample
// passes; changing those means recomputing them. The Python test picks entries by index, so new
// cases belong at the end. Counts of 0 do not appear here: for Superflat{-70} the dirt layer has
// no blocks and is left out of the file.
std::vector<GeneratorCase> generator_cases() {
  using G = WorldGenerator;
  return {
      {{G::Void{}}, flat_overworld("minecraft:the_void", {{"minecraft:air", 1}})},
      {{G::Vanilla{}}, kNoiseOverworld},
      {{G::EndlessOcean{}},
       flat_overworld("minecraft:ocean",
                      {{"minecraft:bedrock", 1}, {"minecraft:stone", 93}, {"minecraft:sand", 3}, {"minecraft:water", 30}})},
      {{G::Superflat{70}},
       flat_overworld("minecraft:plains",
                      {{"minecraft:bedrock", 1}, {"minecraft:dirt", 133}, {"minecraft:grass_block", 1}})},
      {{G::Custom{" minecraft:bedrock, 3*minecraft:stone ;minecraft:desert"}},
       flat_overworld("minecraft:desert", {{"minecraft:bedrock", 1}, {"minecraft:stone", 3}})},
      {{G::Custom{"0*minecraft:stone"}}, flat_overworld("minecraft:the_void", {{"minecraft:air", 1}})},
      {{G::Superflat{-70}},  // below the range: the grass block lies on the bedrock
       flat_overworld("minecraft:plains", {{"minecraft:bedrock", 1}, {"minecraft:grass_block", 1}})},
  };
}

const TargetVersion kFamilies[] = {TargetVersion::V1_19, TargetVersion::V1_20_5, TargetVersion::V26_1};

// The fixed sample behind the expected texts: spawn 100, 71, -20 and the world name and seed
// appear in them, so a change here has to be repeated there.
Status write_sample(const ExportSink& sink, TargetVersion target, const WorldGenerator& g) {
  return write_level_dat(sink, {.world_name = kWorldName,
                                .target = target,
                                .spawn_x = 100,
                                .spawn_y = 71,
                                .spawn_z = -20,
                                .seed = kSeed,
                                .generator = g,
                                .sea_level = 62,
                                .world_bottom = -64,
                                .world_height = 384});
}

// The file gunzipped, checked to start with an unnamed compound, and dumped.
std::string read_back(const std::filesystem::path& file) {
  const std::string packed = test::read_file(file);
  auto raw = inflate_stream(as_bytes(packed), size_t{1} << 24, true);
  EXPECT_TRUE(raw.has_value()) << file;
  // The function returns a string, so it cannot use the ASSERT macros, which need a void function.
  // It records the failure and returns an empty text, and the caller's comparison fails as well.
  if (!raw) return "";
  EXPECT_GE(raw->size(), 3u);
  // 0x0A is the compound tag, and the two zero bytes are the length of its empty name. The size is
  // checked first so that a short stream is not read past its end.
  if (raw->size() >= 3) {
    EXPECT_EQ((*raw)[0], 0x0A);
    EXPECT_EQ((*raw)[1], 0x00);
    EXPECT_EQ((*raw)[2], 0x00);
  }
  auto root = read_nbt(*raw);
  EXPECT_TRUE(root.has_value()) << file;
  if (!root) return "";
  EXPECT_EQ(root->name, "");
  std::string out;
  dump(root->value, "", out);
  return out;
}

TEST(LevelDat, WritesEveryTagForEachFamilyAndGenerator) {
  for (const TargetVersion target : kFamilies) {
    for (const GeneratorCase& c : generator_cases()) {
      SCOPED_TRACE(std::string(target.version_name()) + " " + std::string(c.generator.name()));
      test::TempDir dir;
      const ExportSink sink(dir.path() / "world");
      // Taken as close to the write as possible: the LastPlayed stamp must lie between the two
      // readings.
      const int64_t before = now_ms();
      ASSERT_TRUE(write_sample(sink, target, c.generator).has_value());
      const int64_t after = now_ms();
      const Expected want = expected_files(target, c.overworld);

      EXPECT_EQ(settle_last_played(read_back(sink.path_of(kLevelDatPath)), before, after), want.level);
      const auto gen_file = sink.path_of(kWorldGenSettingsPath);
      if (target.dimension_folders()) {
        EXPECT_EQ(read_back(gen_file), want.world_gen);
      } else {
        // The older families keep world generation inside level.dat, so a separate file would be
        // an error.
        EXPECT_FALSE(std::filesystem::exists(gen_file));
      }
    }
  }
}

TEST(LevelDat, GzipStreamHasAPlainHeaderAndTheUnnamedRoot) {
  NbtValue root = NbtValue::make_compound();
  root.add("x", NbtValue::make_int(7));
  auto gz = encode_gzip_nbt(root);
  ASSERT_TRUE(gz.has_value());
  // The smallest gzip frame: 10 bytes of header and 8 bytes of checksum and length.
  ASSERT_GE(gz->size(), 18u);
  // ID1 ID2, deflate, no flags, modification time 0.
  const Bytes header(gz->begin(), gz->begin() + 8);
  // A modification time of 0 keeps the clock out of the header. The comparison stops after 8
  // bytes, before the extra-flags and system bytes, which can vary with the compression library
  // and the platform.
  EXPECT_EQ(header, (Bytes{0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0}));
  auto raw = inflate_stream(*gz, 1024, true);
  ASSERT_TRUE(raw.has_value());
  // Unnamed compound, Int "x" = 7, end.
  EXPECT_EQ(*raw, (Bytes{0x0A, 0x00, 0x00, 0x03, 0x00, 0x01, 'x', 0, 0, 0, 7, 0x00}));
}

TEST(LevelDat, NbtWriteFailureWritesNothing) {
  test::TempDir dir;
  const ExportSink sink(dir.path());
  // NBT stores the length of a string in 16 bits, at most 65535 bytes, so a name of 70000 cannot
  // be encoded.
  const std::string long_name(70000, 'n');
  const Status st = write_level_dat(sink, {.world_name = long_name,
                                           .target = TargetVersion::V1_19,
                                           .spawn_x = 0,
                                           .spawn_y = 64,
                                           .spawn_z = 0,
                                           .seed = 1,
                                           .generator = {WorldGenerator::Vanilla{}},
                                           .sea_level = 62,
                                           .world_bottom = -64,
                                           .world_height = 384});
  ASSERT_FALSE(st.has_value());
  // The encoding error has to surface before level.dat is created, so that no empty or partial
  // file is left behind.
  EXPECT_FALSE(std::filesystem::exists(sink.path_of(kLevelDatPath)));
}

TEST(LevelDat, WorldGenSettingsFailureStopsBeforeLevelDat) {
  test::TempDir dir;
  // A plain file named data stands where the folder for the world-generation settings belongs, so
  // that write fails while level.dat itself could still be written.
  test::write_file(dir / "data", "a file where the folder should be");
  const ExportSink sink(dir.path());
  ASSERT_FALSE(write_sample(sink, TargetVersion::V26_1, {WorldGenerator::Vanilla{}}).has_value());
  // This fixes the order of the writes: the settings go first, and an error there ends the export,
  // so no level.dat appears without its settings file.
  EXPECT_FALSE(std::filesystem::exists(sink.path_of(kLevelDatPath)));
}

TEST(LevelDat, LevelDatFailureKeepsTheWorldGenSettingsFile) {
  test::TempDir dir;
  // A folder in the place of level.dat makes only that write fail.
  std::filesystem::create_directories(dir / "level.dat");
  const ExportSink sink(dir.path());
  ASSERT_FALSE(write_sample(sink, TargetVersion::V26_1, {WorldGenerator::Void{}}).has_value());
  // The settings file was written before the failure and is not removed again.
  EXPECT_TRUE(std::filesystem::is_regular_file(sink.path_of(kWorldGenSettingsPath)));
  // The same blocked folder with an older target, which has level.dat as its only file: the error
  // must be reported there too.
  ASSERT_FALSE(write_sample(sink, TargetVersion::V1_20_5, {WorldGenerator::Void{}}).has_value());
}

// ---- independent decoder ----

TEST(LevelDatIndependentDecode, PythonDecoderReadsTheGoldenFiles) {
  test::TempDir dir;
  const auto python = test::python_with("gzip", dir.path());
  // A machine without a suitable Python skips this test; the C++ reader has checked the same kinds
  // of files above.
  if (!python) GTEST_SKIP() << "no python3";
  const std::filesystem::path script =
      std::filesystem::path(QUARREND_TEST_DATA) / ".." / "io" / "anvil" / "decode_level_dat.py";
  ASSERT_TRUE(std::filesystem::exists(script)) << script;

  const std::vector<GeneratorCase> gens = generator_cases();
  // The numbers are indexes into generator_cases: 2 is the endless ocean, 4 the custom preset with
  // two layers and 3 the superflat world at 70. Each family is thus decoded with another
  // generator.
  const std::pair<TargetVersion, size_t> picks[] = {
      {TargetVersion::V1_19, 2}, {TargetVersion::V1_20_5, 4}, {TargetVersion::V26_1, 3}};
  for (const auto& [target, gen] : picks) {
    SCOPED_TRACE(std::string(target.version_name()));
    // One export folder per version, since all three share the temporary folder.
    const ExportSink sink(dir.path() / std::string(target.version_name()));
    const int64_t before = now_ms();
    ASSERT_TRUE(write_sample(sink, target, gens[gen].generator).has_value());
    const int64_t after = now_ms();
    const Expected want = expected_files(target, gens[gen].overworld);

    auto decode = [&](std::string_view rel) {
      // The length of the relative path tells the outputs of the two files apart without bringing
      // its slashes into a file name; level.dat, for example, gives a name ending in "_9.txt".
      const auto out = dir / (std::string(target.version_name()) + "_" + std::to_string(rel.size()) + ".txt");
      const auto status = test::run_process({*python, script.string(), sink.path_of(rel).string()}, out);
      EXPECT_TRUE(status.has_value());
      // If the process could not be run there is no exit code, and -1 stands in for it so that the
      // check fails instead of reading an empty result. The script's error output is attached to
      // the message.
      EXPECT_EQ(status.value_or(-1), 0) << test::read_file(out.string() + ".err");
      return test::read_file(out);
    };
    // The script prints the same dump form, so both readers are held to one expected text. A
    // mistake shared by the project's own NBT writer and reader would show up here.
    EXPECT_EQ(settle_last_played(decode(kLevelDatPath), before, after), want.level);
    if (target.dimension_folders()) {
      EXPECT_EQ(decode(kWorldGenSettingsPath), want.world_gen);
    }
  }
}

}  // namespace
}  // namespace quarrend::io::anvil
