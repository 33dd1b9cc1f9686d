// Resource and feature layers in their stored forms.
#include "core/layers/resources.hpp"

#include <gtest/gtest.h>

#include "core/layers/record_test_util.hpp"

namespace quarrend::core {
namespace {

using test::hex;
using test::json_error;

// Fills the property list and gives the profile three heights, including a negative one, so that
// the nested lists take part in the round trip.
ResourceBlock iron() {
  ResourceBlock b;
  b.block = "minecraft:iron_ore";
  b.properties = {{"lit", PropType::Boolean, false, false, "true", 0, 0}};
  b.air_exposure_removal = 0.5f;
  b.biome = "minecraft:plains";
  b.altitude_profile = {{-64, 0.0f}, {16, 1.0f}, {320, 0.25f}};
  b.veins_per_chunk = 10.0f;
  b.vein_size = 9.0f;
  return b;
}

// One batch of each feature kind. The second carries the largest seed and both ends of the signed
// 32-bit height range, and its exact bytes are checked below.
FeatureLayer caves() {
  FeatureLayer l;
  l.name = "Caves";
  l.color = {60, 60, 70};
  l.batches = {FeatureBatch{NoodleCave{0.08f, 0.5f, 0.0125f}, {60, 60, 70}, 7, -60, 64, true},
               FeatureBatch{CheeseCave{0.6f, 0.02f}, {1, 2, 3}, 4294967295u, -2147483647 - 1, 2147483647, false}};
  return l;
}

TEST(ResourceForms, DefaultsOfAResourceBlock) {
  auto b = rec::from_json_text<ResourceBlock>(
      R"({"block": "minecraft:coal_ore", "altitude_profile": [{"y": 0, "prob": 1}], "veins_per_chunk": 4, "vein_size": 8})");
  ASSERT_THAT(b, test::IsOk());
  // The default is a fixed name and is not derived from the block: a coal ore read without this
  // key still gets the iron twin. ResourceBlock::make, in contrast, builds the twin from the name
  // it is given.
  EXPECT_EQ(b->deepslate_block, "minecraft:deepslate_iron_ore");
  EXPECT_TRUE(b->properties.empty());
  EXPECT_EQ(b->biome, "");
  EXPECT_EQ(b->air_exposure_removal, 0.0f);
  EXPECT_EQ(b->altitude_profile, (std::vector<AltitudePoint>{{0, 1.0f}}));
  EXPECT_EQ(layers::default_deepslate_block(), "minecraft:deepslate_iron_ore");
}

TEST(ResourceForms, RefusedInputsGiveTheExactMessage) {
  EXPECT_EQ(json_error<ResourceBlock>(R"({"block": "a", "altitude_profile": [], "veins_per_chunk": 4})"),
            "missing field `vein_size`");
  // One element is present, yet the reported length is 5. The four fields after block have
  // defaults, so the first one that cannot be filled in is altitude_profile at index 5.
  EXPECT_EQ(json_error<ResourceBlock>(R"(["minecraft:coal_ore"])"),
            "invalid length 5, expected struct ResourceBlock with 8 elements");
  EXPECT_EQ(json_error<AltitudePoint>(R"({"y": 32768, "prob": 1})"), "invalid value: integer `32768`, expected i16");
  EXPECT_EQ(json_error<AltitudePoint>(R"({"y": 1})"), "missing field `prob`");
  EXPECT_EQ(json_error<ResourceLayer>(R"({"name": "R", "color": [1, 2, 3]})"), "missing field `blocks`");
  EXPECT_EQ(json_error<ResourceLayer>(R"(["R"])"), "invalid length 1, expected struct ResourceLayer with 3 elements");
}

// A kind is written as an object with the variant name as its single key. A bare string is first
// checked as a variant name, so "Cave" is unknown, while "NoodleCave" is known but lacks its
// fields. The fields of a variant must be an object: unlike records, they are not accepted as an
// array.
TEST(FeatureForms, KindsAreOneKeyObjectsOfTheirFields) {
  EXPECT_EQ(rec::to_json_text(FeatureKind{NoodleCave{0.08f, 0.5f, 0.0125f}}),
            R"({"NoodleCave":{"thickness":0.08,"frequency":0.5,"scale":0.0125}})");
  EXPECT_EQ(rec::to_json_text(FeatureKind{CheeseCave{0.6f, 0.02f}}), R"({"CheeseCave":{"threshold":0.6,"scale":0.02}})");
  EXPECT_EQ(json_error<FeatureKind>("\"Cave\""), "unknown variant `Cave`, expected `NoodleCave` or `CheeseCave`");
  EXPECT_EQ(json_error<FeatureKind>("\"NoodleCave\""), "invalid type: unit variant, expected struct variant");
  EXPECT_EQ(json_error<FeatureKind>(R"({"CheeseCave": {"threshold": 0.5}})"), "missing field `scale`");
  EXPECT_EQ(json_error<FeatureKind>(R"({"CheeseCave": [0.5, 0.1]})"), "invalid type: sequence, expected struct variant");
  // The variant index is a 4-byte little-endian number. There are two kinds, so 2 is the first
  // index refused.
  auto bad = rec::decode_bytes<FeatureKind>(hex("02 00 00 00"));
  ASSERT_THAT(bad, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(bad.error().message(), "invalid value: integer `2`, expected variant index 0 <= i < 2");
}

// A batch is a 4-byte kind index, the floats of that kind, 3 colour bytes, seed, min_y and max_y
// of 4 bytes each, and 1 byte for the flag. NoodleCave has three floats, which gives 4 + 12 + 3 +
// 12 + 1 = 32, and CheeseCave has two, which gives 28.
TEST(FeatureForms, BatchesAreThirtyTwoOrTwentyEightBytes) {
  const FeatureLayer l = caves();
  EXPECT_EQ(rec::encoded_size(l.batches[0]), 32u);
  EXPECT_EQ(rec::encoded_size(l.batches[1]), 28u);
  EXPECT_EQ(rec::encoded_size(AltitudePoint{}), 6u);
  // Floats are stored as little-endian IEEE 754 bits: 0.6f is 3F19999A and appears as 9A 99 19 3F.
  // The lowest 32-bit height, 80000000 in hex, appears as 00 00 00 80.
  EXPECT_EQ(rec::encode_to_bytes(l.batches[1]),
            test::cat({hex("01 00 00 00 9A 99 19 3F 0A D7 A3 3C"), hex("01 02 03"), hex("FF FF FF FF"),
                       hex("00 00 00 80"), hex("FF FF FF 7F"), hex("00")}));
}

TEST(FeatureForms, RefusedBatchInputs) {
  EXPECT_EQ(json_error<FeatureBatch>(
                R"({"kind": {"CheeseCave": {"threshold": 0.5, "scale": 1}}, "color": [1, 2, 3], "seed": -1, "min_y": 0, "max_y": 0, "seal_surface": true})"),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(json_error<FeatureBatch>(
                R"({"kind": {"CheeseCave": {"threshold": 0.5, "scale": 1}}, "color": [1, 2, 3], "seed": 1, "min_y": 0, "max_y": 0})"),
            "missing field `seal_surface`");
  // None of the six fields has a default, so here the reported length equals the number of
  // elements present.
  EXPECT_EQ(json_error<FeatureBatch>(R"([{"CheeseCave": {"threshold": 0.5, "scale": 1}}, [1, 2, 3], 1, 0, 0])"),
            "invalid length 5, expected struct FeatureBatch with 6 elements");
  // No range checks beyond the types: min_y above max_y reads.
  auto b = rec::from_json_text<FeatureBatch>(
      R"({"kind": {"NoodleCave": {"thickness": 1, "frequency": 2, "scale": 3}}, "color": [1, 2, 3], "seed": 1, "min_y": 90, "max_y": -90, "seal_surface": false})");
  ASSERT_THAT(b, test::IsOk());
  EXPECT_EQ(b->min_y, 90);
}

TEST(ResourceForms, EveryFormRoundTrips) {
  test::expect_all_forms_round_trip(iron());
  // A filled block followed by a default one shows that the reader finds where a block of varying
  // length ends and the next begins.
  test::expect_all_forms_round_trip(ResourceLayer{"Ores", {9, 8, 7}, {iron(), ResourceBlock{}}});
  test::expect_all_forms_round_trip(caves());
  test::expect_all_forms_round_trip(FeatureLayer{});
  // Covers both ends of the i16 height range. The probability of -1 shows that values outside 0 to
  // 1 are stored and read unchanged.
  test::expect_all_forms_round_trip(std::vector<AltitudePoint>{{-32768, 0.5f}, {32767, -1.0f}});
}

}  // namespace
}  // namespace quarrend::core
