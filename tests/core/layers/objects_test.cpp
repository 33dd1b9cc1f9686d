// Object layers, schematic entries, trunk variation and placed objects in their stored forms.
#include "core/layers/objects.hpp"

#include <gtest/gtest.h>

#include "core/layers/record_test_util.hpp"
#include "core/schematic/schematic.hpp"

namespace quarrend::core {
namespace {

using test::hex;
using test::json_error;

// Oak has its own trunk variation and Birch keeps the default one, so both cases pass through each
// test that uses this layer. Neither entry has a loaded schematic.
ObjectLayer trees() {
  ObjectLayer l;
  l.name = "Trees";
  l.color = {20, 120, 30};
  l.density = 0.35f;
  l.random_rotation = true;
  l.schematics = {SchematicEntry{"Oak", "trees/oak.schem", 2.0f, {true, 5}, nullptr},
                  SchematicEntry{"Birch", "trees/birch.schem", 1.0f, {}, nullptr}};
  return l;
}

// Every input gives just the required keys, or fewer where a type requires none, so the values
// checked come from the defaults of the types.
TEST(ObjectLayerForms, MinimalObjectsTakeTheirDefaults) {
  auto l = rec::from_json_text<ObjectLayer>(R"({"name": "T", "color": [1, 2, 3], "density": 0.5, "schematics": []})");
  ASSERT_THAT(l, test::IsOk());
  EXPECT_FALSE(l->random_rotation);
  EXPECT_TRUE(l->schematics.empty());
  auto e = rec::from_json_text<SchematicEntry>(R"({"name": "Oak", "source_path": "oak.schem"})");
  ASSERT_THAT(e, test::IsOk());
  EXPECT_EQ(e->weight, 1.0f);
  EXPECT_EQ(e->trunk_variation, (TrunkVariation{false, 3}));
  // An empty trunk_variation object gives the same result as leaving the key out, because both of
  // its fields have defaults.
  auto empty_trunk = rec::from_json_text<SchematicEntry>(R"({"name": "a", "source_path": "b", "trunk_variation": {}})");
  ASSERT_THAT(empty_trunk, test::IsOk());
  EXPECT_EQ(empty_trunk->trunk_variation, (TrunkVariation{false, 3}));
  // An explicit zero is a value of its own and must not be replaced by the default of 3.
  auto zero = rec::from_json_text<SchematicEntry>(R"({"name": "a", "source_path": "b", "trunk_variation": {"max_extra": 0}})");
  ASSERT_THAT(zero, test::IsOk());
  EXPECT_EQ(zero->trunk_variation, (TrunkVariation{false, 0}));
  // Both fields are optional, so an array of one element or none still reads. ObjectLayer and
  // PlacedObject refuse short arrays that stop before a required field.
  EXPECT_EQ(rec::from_json_text<TrunkVariation>("[true]").value(), (TrunkVariation{true, 3}));
  EXPECT_EQ(rec::from_json_text<TrunkVariation>("[]").value(), (TrunkVariation{false, 3}));
  EXPECT_EQ(rec::from_json_text<PlacedObject>(R"({"schem_idx": 2, "x": -5, "z": 7, "y_offset": 1})").value(),
            (PlacedObject{2, -5, 7, 1, 0}));
}

TEST(ObjectLayerForms, RefusedInputsGiveTheExactMessage) {
  EXPECT_EQ(json_error<ObjectLayer>(R"({"name": "T", "color": [1, 2, 3], "schematics": []})"), "missing field `density`");
  // The reported length is 4 although the array holds three elements. The fourth field,
  // random_rotation, has a default and is filled in, so the read stops at schematics, the field at
  // index 4, which has none.
  EXPECT_EQ(json_error<ObjectLayer>(R"(["T", [1, 2, 3], 0.5])"), "invalid length 4, expected struct ObjectLayer with 5 elements");
  EXPECT_EQ(json_error<TrunkVariation>(R"({"max_extra": 256})"), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(json_error<TrunkVariation>("[true, 3, 1]"), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(json_error<TrunkVariation>("\"x\""), "invalid type: string \"x\", expected struct TrunkVariation");
  EXPECT_EQ(json_error<SchematicEntry>(R"({"name": "a"})"), "missing field `source_path`");
  EXPECT_EQ(json_error<SchematicEntry>(R"(["a"])"), "invalid length 1, expected struct SchematicEntry with 4 elements");
  EXPECT_EQ(json_error<PlacedObject>(R"({"schem_idx": 0, "x": 0, "z": 0, "y_offset": 0, "rotation": 256})"),
            "invalid value: integer `256`, expected u8");
  // schem_idx is unsigned, so a negative index is refused and does not wrap to a large number.
  EXPECT_EQ(json_error<PlacedObject>(R"({"schem_idx": -1, "x": 0, "z": 0, "y_offset": 0})"),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(json_error<PlacedObject>(R"({"schem_idx": 0, "x": 0, "z": 0})"), "missing field `y_offset`");
  EXPECT_EQ(json_error<PlacedObject>(R"([0, 0, 0])"), "invalid length 3, expected struct PlacedObject with 5 elements");
}

// Compares a layer holding a loaded Schematic with the same layer without one. Both writers must
// give identical output, and both readers must leave the pointer null, so a schematic has to be
// loaded again after reading.
TEST(ObjectLayerForms, LoadedSchematicsAreInNeitherForm) {
  ObjectLayer l = trees();
  l.schematics[0].schematic = std::make_shared<const Schematic>();
  const ObjectLayer stored = trees();
  EXPECT_EQ(rec::to_json_text(l), rec::to_json_text(stored));
  EXPECT_EQ(rec::encode_to_bytes(l), rec::encode_to_bytes(stored));
  auto from_json = rec::from_json_text<ObjectLayer>(rec::to_json_text(l));
  ASSERT_THAT(from_json, test::IsOk());
  EXPECT_EQ(*from_json, stored);
  EXPECT_EQ(from_json->schematics[0].schematic, nullptr);
  auto from_fixed = rec::decode_bytes<ObjectLayer>(rec::encode_to_bytes(l));
  ASSERT_THAT(from_fixed, test::IsOk());
  EXPECT_EQ(from_fixed->schematics[0].schematic, nullptr);
  // A copy shares the loaded volume.
  const ObjectLayer copy = l;
  // Comparing the pointers, not the contents, shows that copying a layer copies the shared pointer
  // and leaves a single Schematic in memory.
  EXPECT_EQ(copy.schematics[0].schematic, l.schematics[0].schematic);
}

TEST(ObjectLayerForms, FixedWidthSizesAndLayout) {
  // Four 4-byte little-endian integers and one byte for the rotation make 17 bytes. The x of -1 is
  // stored in two's complement as FF FF FF FF.
  EXPECT_EQ(rec::encode_to_bytes(PlacedObject{1, -1, 2, 3, 4}),
            hex("01 00 00 00 FF FF FF FF 02 00 00 00 03 00 00 00 04"));
  // Two empty strings of 8 bytes each, a 4-byte weight and the 2-byte trunk variation add up to
  // 22. The schematic pointer adds nothing.
  EXPECT_EQ(rec::encoded_size(SchematicEntry{}), 22u);
  EXPECT_EQ(rec::encoded_size(TrunkVariation{}), 2u);
  const ObjectLayer l = trees();
  // The terms follow the field order: name, colour, density, rotation flag and entry count take 29
  // bytes. Oak then takes 40 and Birch 44, where the closing 6 is the weight plus the trunk
  // variation. The total is 113.
  EXPECT_EQ(rec::encoded_size(l), 8 + 5 + 3 + 4 + 1 + 8 + (8 + 3 + 8 + 15 + 6) + (8 + 5 + 8 + 17 + 6));
  Bytes bad = rec::encode_to_bytes(l);
  // Name, colour and density take 13 + 3 + 4 = 20 bytes, so index 20 is the flag. The offset must
  // follow any change to the fields before it or to the layer's name.
  bad[8 + 5 + 3 + 4] = 2;  // random_rotation
  auto r = rec::decode_bytes<ObjectLayer>(bad);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(r.error().message(), "invalid u8 while decoding bool, expected 0 or 1, found 2");
}

// The text writer keeps the order in which the fields are declared and prints the float as 0.1.
// The value tree comes out with its keys in alphabetical order, so trunk_variation precedes
// weight, and its number is the float widened to double, 0.10000000149011612. Text from the two
// writers therefore can't be compared byte for byte.
TEST(ObjectLayerForms, KeysOfTheTwoWriters) {
  const SchematicEntry e{"Oak", "oak.schem", 0.1f, {true, 2}, nullptr};
  EXPECT_EQ(rec::to_json_text(e),
            R"({"name":"Oak","source_path":"oak.schem","weight":0.1,"trunk_variation":{"enabled":true,"max_extra":2}})");
  EXPECT_EQ(json::to_text(rec::to_json_value(e)),
            R"({"name":"Oak","source_path":"oak.schem","trunk_variation":{"enabled":true,"max_extra":2},)"
            R"("weight":0.10000000149011612})");
}

TEST(ObjectLayerForms, EveryFormRoundTrips) {
  test::expect_all_forms_round_trip(trees());
  test::expect_all_forms_round_trip(ObjectLayer{});
  // The largest u32 and both ends of the 32-bit signed range. The minimum is written as a
  // subtraction because C++ reads a minus sign apart from the literal, and 2147483648 alone does
  // not fit an int.
  test::expect_all_forms_round_trip(PlacedObject{4294967295u, -2147483647 - 1, 2147483647, -9, 3});
  // Lists of records are stored on their own too, without a layer around them.
  test::expect_all_forms_round_trip(std::vector<PlacedObject>{{1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}});
  test::expect_all_forms_round_trip(std::vector<SchematicEntry>{trees().schematics});
}

}  // namespace
}  // namespace quarrend::core
