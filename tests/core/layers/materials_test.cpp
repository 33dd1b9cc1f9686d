// Materials, ground covers and biomes in their JSON and fixed-width forms.
#include "core/layers/materials.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/layers/record_test_util.hpp"

namespace quarrend::core {
namespace {

using test::hex;
using test::json_error;

// Sets a name, a colour and a single block of weight 1 without properties. Every other field keeps
// Material's default, and the byte counts in FixedWidthSizesOfTheStartingRecords depend on that.
Material solid(std::string name, Rgb color, std::string block) {
  Material m;
  m.name = std::move(name);
  m.color = color;
  m.blocks = {BlockMix{std::move(block), 1.0f, {}}};
  return m;
}

// Builds on solid() and adds one smooth block, so it is the fixture with a non-empty smooth_blocks
// list. That entry costs 22 bytes in the fixed-width form: an 8-byte length and 14 characters.
Material snow() {
  Material m = solid("Snow", {240, 244, 248}, "minecraft:snow_block");
  m.smooth = true;
  m.smooth_blocks = {"minecraft:snow"};
  return m;
}

// Three weighted blocks that add up to 1. The NaN test overwrites the weight at index 1 and
// searches for the cobblestone entry, so the order of the blocks matters there.
Material gravel_mix() {
  Material m;
  m.name = "Gravel mix";
  m.color = {110, 106, 100};
  m.blocks = {{"minecraft:gravel", 0.6f, {}}, {"minecraft:cobblestone", 0.25f, {}}, {"minecraft:andesite", 0.15f, {}}};
  return m;
}

// Leaves offset, thickness, the two flags, the distribution and the smooth settings at their
// defaults. The exact JSON text and the 100-byte size expected further down are built on those
// defaults.
GroundCover short_grass() {
  GroundCover g;
  g.name = "Short grass";
  g.color = {144, 200, 80};
  g.blocks = {{"minecraft:short_grass", 1.0f, {}}};
  g.placement = 0.1f;
  return g;
}

// Only name, color and blocks are given, so the other five fields must come from the reader.
// Writing the result then shows that defaults are spelled out in the output and not left out.
TEST(MaterialForms, ThreeKeysReadWithEveryDefaultAndWriteAllEight) {
  auto m = rec::from_json_text<Material>(R"({"name": "Snow", "color": [255, 255, 255], "blocks": []})");
  ASSERT_THAT(m, test::IsOk());
  EXPECT_TRUE(std::holds_alternative<WhiteNoise>(m->distribution));
  EXPECT_FALSE(m->smooth);
  EXPECT_TRUE(m->smooth_blocks.empty());
  EXPECT_EQ(m->smooth_prop, "layers");
  EXPECT_EQ(m->smooth_steps, 8);
  EXPECT_EQ(rec::to_json_text(*m),
            R"({"name":"Snow","color":[255,255,255],"blocks":[],"distribution":"WhiteNoise","smooth":false,)"
            R"("smooth_blocks":[],"smooth_prop":"layers","smooth_steps":8})");
  // The array form maps elements to fields by position, so three elements fill name, color and
  // blocks and the missing tail takes the same defaults as missing keys.
  auto array = rec::from_json_text<Material>(R"(["Snow", [255, 255, 255], []])");
  ASSERT_THAT(array, test::IsOk());
  EXPECT_EQ(*array, *m);
}

// One refused JSON text and the whole message the reader must give for it.
struct Bad {
  const char* text;
  const char* message;
};

TEST(MaterialForms, RefusedInputsGiveTheExactMessage) {
  // A missing element is named by position and a missing key by its name. Numbers are checked by
  // kind before range: 8.0 fails as a floating point although its value is whole, while 300 and
  // 256 fail as integers too large for a u8. A colour of four values and one of two values give
  // different messages, because the first has elements left over and the second runs out. The bare
  // string "Simplex" is refused because that variant carries a field; a plain name suits only
  // variants such as WhiteNoise.
  const Bad cases[] = {
      {R"(["Snow", [255, 255, 255]])", "invalid length 2, expected struct Material with 8 elements"},
      {R"(["Snow", [1, 2, 3], [], "WhiteNoise", false, [], "layers", 8, null])",
       "invalid length 9, expected fewer elements in array"},
      {R"({"name": "Snow", "color": [1, 2, 3]})", "missing field `blocks`"},
      {R"({"name": "Snow", "color": 5, "blocks": 5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"name": "S", "color": [1, 2, 3], "blocks": [], "smooth": null})", "invalid type: null, expected a boolean"},
      {R"({"name": "S", "color": [1, 2, 3], "blocks": [], "smooth_steps": 8.0})",
       "invalid type: floating point `8.0`, expected u8"},
      {R"({"name": "S", "color": [1, 2, 3], "blocks": [], "smooth_steps": 300})",
       "invalid value: integer `300`, expected u8"},
      {R"({"name": "S", "color": [1, 2, 3], "blocks": [], "smooth_steps": 256})",
       "invalid value: integer `256`, expected u8"},
      {R"({"name": "S", "color": [1, 2, 3, 4], "blocks": []})", "invalid length 4, expected fewer elements in array"},
      {R"({"name": "S", "color": [255, 0], "blocks": []})", "invalid length 2, expected an array of length 3"},
      {R"({"name": "S", "color": [300, 0, 0], "blocks": []})", "invalid value: integer `300`, expected u8"},
      {R"({"name": "S", "color": [1, 2, 3], "blocks": [], "distribution": "Simplex"})",
       "invalid type: unit variant, expected struct variant"},
      {R"({"name": "S", "color": [1, 2, 3], "blocks": [{"block": "a"}]})", "missing field `weight`"},
      {R"(null)", "invalid type: null, expected struct Material"},
  };
  // EXPECT keeps the loop going after a mismatch, and the streamed text tells which row failed.
  for (const Bad& c : cases) EXPECT_EQ(json_error<Material>(c.text), c.message) << c.text;
}

// The unknown key holds a nested object with an array in it, so the reader has to skip a complete
// value and not just a single token.
TEST(MaterialForms, IntegerWeightReadsAsFloatAndUnknownKeysAreSkipped) {
  auto m = rec::from_json_text<Material>(
      R"({"name": "S", "color": [1, 2, 3], "blocks": [{"block": "a", "weight": 2}], "notes": {"x": [null]}})");
  ASSERT_THAT(m, test::IsOk());
  EXPECT_EQ(m->blocks[0].weight, 2.0f);
}

// JSON has no notation for NaN, so the writer puts null and the reader turns null in a float field
// back into NaN.
TEST(MaterialForms, NonFiniteWeightIsWrittenNullAndReadBackAsNaN) {
  Material m = gravel_mix();
  m.blocks[1].weight = std::numeric_limits<float>::quiet_NaN();
  const std::string text = rec::to_json_text(m);
  EXPECT_NE(text.find(R"({"block":"minecraft:cobblestone","weight":null,"properties":[]})"), std::string::npos);
  auto back = rec::from_json_text<Material>(text);
  ASSERT_THAT(back, test::IsOk());
  // NaN compares unequal to itself, so comparing the whole record with m would fail even after a
  // correct read. The test checks this weight with isnan and a neighbouring weight by value.
  EXPECT_TRUE(std::isnan(back->blocks[1].weight));
  EXPECT_EQ(back->blocks[0].weight, 0.6f);
}

// Strings and lists start with an 8-byte length or count, a colour takes 3 bytes, a float 4, a
// WhiteNoise tag 4, and a bool or u8 1. Grass: name 13, colour 3, block count 8, one block 41 (8 +
// 21 + 4 + 8), distribution 4, smooth 1, smooth_blocks count 8, smooth_prop 14, smooth_steps 1,
// which makes 93. A changed default for smooth_prop would shift all four sizes.
TEST(MaterialForms, FixedWidthSizesOfTheStartingRecords) {
  EXPECT_EQ(rec::encoded_size(solid("Grass", {96, 144, 64}, "minecraft:grass_block")), 93u);
  EXPECT_EQ(rec::encoded_size(snow()), 113u);
  EXPECT_EQ(rec::encoded_size(gravel_mix()), 172u);
  // Name 19, colour 3, block count 8, block 41, offset and thickness 4 together, two flags 2,
  // distribution 4, smooth_prop 14, smooth_steps 1 and placement 4 give 100.
  EXPECT_EQ(rec::encoded_size(short_grass()), 100u);
}

TEST(MaterialForms, EmptyMaterialStillWritesAllFields) {
  Material m;
  m.smooth_prop = "";
  // Nothing is left out when a list is empty: its 8-byte count of zero is still written. The one
  // non-zero byte is the last, the default smooth_steps of 8.
  const Bytes bytes = rec::encode_to_bytes(m);
  // name, colour, blocks, WhiteNoise, smooth, smooth_blocks, smooth_prop, smooth_steps.
  EXPECT_EQ(bytes, test::cat({hex("00 00 00 00 00 00 00 00 00 00 00"), hex("00 00 00 00 00 00 00 00"),
                              hex("00 00 00 00 00"), hex("00 00 00 00 00 00 00 00"),
                              hex("00 00 00 00 00 00 00 00 08")}));
  EXPECT_EQ(rec::decode_bytes<Material>(bytes).value(), m);
}

TEST(MaterialForms, EveryFormRoundTrips) {
  // Moves the fields away from their defaults so that a form that dropped or swapped one would not
  // compare equal. The properties list is filled, the distribution carries a value, and 255 is the
  // largest smooth_steps a u8 can hold.
  Material m = gravel_mix();
  m.distribution = Simplex{0.05f};
  m.blocks[0].properties = {{"layers", PropType::Number, true, true, "3", -2, 9}};
  m.smooth_blocks = {"", "minecraft:air"};
  // A non-ASCII letter takes more than one byte in UTF-8, so the byte length of this string
  // differs from its number of letters. A form that mixed up the two would not read it back.
  m.smooth_prop = "höhe";
  m.smooth_steps = 255;
  test::expect_all_forms_round_trip(m);
  test::expect_all_forms_round_trip(snow());
  test::expect_all_forms_round_trip(Material{});
}

TEST(GroundCoverForms, MissingKeysTakeTheirDefaults) {
  // The optional offset is given and the other optional keys are not, which shows that defaults
  // are applied field by field. The negative value also shows that offset is signed.
  auto g = rec::from_json_text<GroundCover>(R"({"name": "G", "color": [1, 2, 3], "blocks": [], "offset": -3})");
  ASSERT_THAT(g, test::IsOk());
  EXPECT_EQ(g->offset, -3);
  EXPECT_EQ(g->thickness, 1);
  EXPECT_FALSE(g->smooth);
  EXPECT_FALSE(g->tall);
  EXPECT_TRUE(std::holds_alternative<WhiteNoise>(g->distribution));
  EXPECT_EQ(g->smooth_prop, "layers");
  EXPECT_EQ(g->smooth_steps, 8);
  EXPECT_EQ(g->placement, 1.0f);
  EXPECT_EQ(json_error<GroundCover>(R"(["G", [1, 2, 3]])"), "invalid length 2, expected struct GroundCover with 11 elements");
  // 32767 is the largest i16, so 32768 is the first value refused.
  EXPECT_EQ(json_error<GroundCover>(R"({"name": "G", "color": [1, 2, 3], "blocks": [], "thickness": 32768})"),
            "invalid value: integer `32768`, expected i16");
}

TEST(GroundCoverForms, KeysInDeclarationOrderAndSimplexFourBytesLonger) {
  // The exact text fixes the key order as well as the values. The placement 0.1f is written as
  // 0.1, a short decimal that reads back to the same float, without the digits a widening to
  // double would show.
  GroundCover g = short_grass();
  EXPECT_EQ(rec::to_json_text(g),
            R"({"name":"Short grass","color":[144,200,80],"blocks":[{"block":"minecraft:short_grass","weight":1.0,)"
            R"("properties":[]}],"offset":0,"thickness":1,"smooth":false,"tall":false,"distribution":"WhiteNoise",)"
            R"("smooth_prop":"layers","smooth_steps":8,"placement":0.1})");
  // WhiteNoise is a 4-byte tag alone, while Simplex is a tag followed by one 4-byte float. The
  // record grows from 100 to 104 bytes.
  const uint64_t white = rec::encoded_size(g);
  g.distribution = Simplex{0.5f};
  EXPECT_EQ(rec::encoded_size(g), white + 4);
  g.offset = -7;
  g.thickness = 2;
  g.tall = true;
  test::expect_all_forms_round_trip(g);
}

TEST(BiomeDefForms, PlainsFixedWidthAndRequiredKeys) {
  const BiomeDef plains{"Plains", "minecraft:plains", {124, 189, 107}};
  // Two length-prefixed strings and three colour bytes: 8 + 6 + 8 + 16 + 3 = 41. Lengths are
  // little-endian, so 16 is written as 10 followed by seven zero bytes, and 124, 189, 107 become
  // 7C, BD, 6B.
  const Bytes want = test::cat({hex("06 00 00 00 00 00 00 00"), test::ascii("Plains"), hex("10 00 00 00 00 00 00 00"),
                                test::ascii("minecraft:plains"), hex("7C BD 6B")});
  EXPECT_EQ(want.size(), 41u);
  EXPECT_EQ(rec::encode_to_bytes(plains), want);
  // Each of the three inputs leaves out a different key, which shows that BiomeDef has no optional
  // field.
  EXPECT_EQ(json_error<BiomeDef>(R"({"name": "Plains", "color": [1, 2, 3]})"), "missing field `id`");
  EXPECT_EQ(json_error<BiomeDef>(R"({"id": "x", "color": [1, 2, 3]})"), "missing field `name`");
  EXPECT_EQ(json_error<BiomeDef>(R"({"name": "Plains", "id": "x"})"), "missing field `color`");
  test::expect_all_forms_round_trip(plains);
}

TEST(MaterialLists, ReadAndWriteAsArraysAndFailWhole) {
  const std::vector<Material> list = {snow(), gravel_mix()};
  const std::string text = rec::to_json_text(list);
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(rec::from_json_text<std::vector<Material>>(text).value(), list);
  EXPECT_EQ(rec::to_json_text(std::vector<Material>{}), "[]");
  EXPECT_TRUE(rec::from_json_text<std::vector<Material>>("[]").value().empty());
  // The first element is a valid Material, but the 7 after it makes the whole read fail. No
  // partial list is returned, and the message is that of the bad element.
  EXPECT_EQ(json_error<std::vector<Material>>(R"([{"name": "a", "color": [1,2,3], "blocks": []}, 7])"),
            "invalid type: integer `7`, expected struct Material");
  EXPECT_EQ(json_error<std::vector<Material>>(R"({})"), "invalid type: map, expected a sequence");
  test::expect_all_forms_round_trip(list);
}

}  // namespace
}  // namespace quarrend::core
