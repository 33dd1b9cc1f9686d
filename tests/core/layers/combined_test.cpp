// Combined layers, index and name references, and export steps in their stored forms.
#include "core/layers/combined.hpp"

#include <gtest/gtest.h>

#include "core/layers/record_test_util.hpp"

namespace quarrend::core {
namespace {

using test::hex;
using test::json_error;

// Sample shared by the JSON test and the round-trip test. It covers the three reference variants,
// uses Stack with two different kinds, and includes 255, the largest index a u8 can hold. The JSON
// test spells this layer out as literal text, so a changed value or order here must be matched
// there.
CombinedLayer forest_mix() {
  return CombinedLayer{"Forest mix",
                       {30, 90, 30},
                       {combined_ref::Material{3}, combined_ref::Biome{1}, combined_ref::Stack{LayerKind::Object, 4},
                        combined_ref::Stack{LayerKind::GroundCover, 255}}};
}

TEST(CombinedRefForms, JsonOfTheThreeVariants) {
  // A Material or Biome reference carries one bare number, while Stack carries two values and so
  // becomes an array of kind name and index.
  EXPECT_EQ(rec::to_json_text(forest_mix()),
            R"({"name":"Forest mix","color":[30,90,30],"components":[{"Material":3},{"Biome":1},)"
            R"({"Stack":["Object",4]},{"Stack":["GroundCover",255]}]})");
  EXPECT_EQ(rec::from_json_text<CombinedRef>(R"({"Stack": ["Feature", 3]})").value(),
            CombinedRef(combined_ref::Stack{LayerKind::Feature, 3}));
  // Nine bytes: variant ordinal 2 (Stack) and kind ordinal 3 (Feature), each four bytes with the
  // low byte first, then the index 3 in one byte.
  EXPECT_EQ(rec::decode_bytes<CombinedRef>(hex("02 00 00 00 03 00 00 00 03")).value(),
            CombinedRef(combined_ref::Stack{LayerKind::Feature, 3}));
  EXPECT_EQ(rec::encode_to_bytes(CombinedRef{combined_ref::Stack{LayerKind::Object, 4}}),
            hex("02 00 00 00 01 00 00 00 04"));
  // Without a kind the form shrinks to five bytes: the four-byte ordinal and the index.
  EXPECT_EQ(rec::encode_to_bytes(CombinedRef{combined_ref::Biome{7}}), hex("01 00 00 00 07"));
}

TEST(CombinedRefForms, RefusedInputsGiveTheExactMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The array length decides how a Stack is refused: one element and three elements are reported
  // as lengths, but an empty array is reported as null. 256 is the first integer past the u8
  // range.
  const Case cases[] = {
      {R"({"Material": 1, "Biome": 2})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"Stack": ["Object"]})", "invalid length 1, expected tuple variant CombinedRef::Stack with 2 elements"},
      {R"({"Stack": []})", "invalid type: null, expected tuple variant CombinedRef::Stack"},
      {R"({"Stack": ["Object", 1, 2]})", "invalid length 3, expected fewer elements in array"},
      {R"({"Stack": {"kind": "Object"}})", "invalid type: map, expected tuple variant"},
      {R"({"Stack": ["object", 1]})",
       "unknown variant `object`, expected one of `GroundCover`, `Object`, `Resource`, `Feature`, `Combined`, `Annotation`"},
      {R"("Stack")", "invalid type: unit variant, expected tuple variant"},
      {R"("Material")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Material": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"Material": null})", "invalid type: null, expected u8"},
      {R"({"Layer": 1})", "unknown variant `Layer`, expected one of `Material`, `Biome`, `Stack`"},
      {R"(3)", "invalid type: integer `3`, expected string or map"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_error<CombinedRef>(c.text), c.message) << c.text;
  // The color is required even when the component list is empty; the name and components are given
  // here so that color is the one field left to report.
  EXPECT_EQ(json_error<CombinedLayer>(R"({"name": "C", "components": []})"), "missing field `color`");
}

TEST(CombinedRefForms, FixedWidthVariantErrors) {
  // The outer ordinal 2 is valid, so the reader gets as far as the kind, where 6 is the first
  // value past the six layer kinds.
  auto kind = rec::decode_bytes<CombinedRef>(hex("02 00 00 00 06 00 00 00 01"));
  // The assertion leaves the test if decoding succeeds, so error() below is reached only when
  // there is an error.
  ASSERT_THAT(kind, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(kind.error().message(), "invalid value: integer `6`, expected variant index 0 <= i < 6");
  auto variant = rec::decode_bytes<CombinedRef>(hex("03 00 00 00 00"));
  ASSERT_THAT(variant, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(variant.error().message(), "invalid value: integer `3`, expected variant index 0 <= i < 3");
  // Just an ordinal with no payload after it: the message is about the ordinal, which shows that
  // it is checked before a name is read.
  auto named = rec::decode_bytes<NamedLayerRef>(hex("05 00 00 00"));
  ASSERT_THAT(named, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(named.error().message(), "invalid value: integer `5`, expected variant index 0 <= i < 3");
}

TEST(NamedLayerRefForms, NamesInPlaceOfIndices) {
  const NamedLayerRef stack = named_ref::Stack{LayerKind::Resource, "Vanilla Ores"};
  // Stack and Resource are both ordinal 2 in their own enumerations. The name follows as an
  // eight-byte length, 0C for the 12 characters of "Vanilla Ores", and then its characters with no
  // terminator.
  EXPECT_EQ(rec::encode_to_bytes(stack),
            test::cat({hex("02 00 00 00 02 00 00 00 0C 00 00 00 00 00 00 00"), test::ascii("Vanilla Ores")}));
  EXPECT_EQ(rec::to_json_text(stack), R"({"Stack":["Resource","Vanilla Ores"]})");
  test::expect_all_forms_round_trip(stack);
  test::expect_all_forms_round_trip(NamedLayerRef{named_ref::Material{"Snow"}});
  // Names vary in length, so in a list the second reference can be read only if the first consumed
  // exactly its own bytes.
  test::expect_all_forms_round_trip(std::vector<NamedLayerRef>{named_ref::Biome{"Plains"}, stack});
}

TEST(ExportStepsForms, EveryFieldDefaults) {
  EXPECT_EQ(rec::from_json_text<ExportSteps>("{}").value(), ExportSteps{});
  ExportSteps caves_only;
  caves_only.vanilla_caves = true;
  // The array form fills fields by position: one element sets vanilla_caves, the first field, and
  // the other eight keep their defaults.
  EXPECT_EQ(rec::from_json_text<ExportSteps>("[true]").value(), caves_only);
  ExportSteps cactus;
  cactus.cactus = true;
  // An unknown key is skipped and does not fail the read.
  EXPECT_EQ(rec::from_json_text<ExportSteps>(R"({"cactus": true, "llamas": true})").value(), cactus);
  // The record has nine fields, seven flags and two lists, so a tenth element is one too many.
  EXPECT_EQ(json_error<ExportSteps>("[false, false, false, false, false, false, false, [], [], 1]"),
            "invalid length 10, expected fewer elements in array");
  // Defaults stand in for absent fields; a field that is present must still have the right type.
  EXPECT_EQ(json_error<ExportSteps>(R"({"feature_layers": "Caves"})"), "invalid type: string \"Caves\", expected a sequence");
  // The writer leaves nothing out: fields at their defaults are written too.
  EXPECT_EQ(rec::to_json_text(ExportSteps{}),
            R"({"vanilla_caves":false,"vanilla_ores":false,"cactus":false,"grass_patches":false,"flowers":false,)"
            R"("sugar_cane":false,"animals":false,"feature_layers":[],"resource_layers":[]})");
}

TEST(ExportStepsForms, OptionalStepsAreNullOrATaggedRecord) {
  EXPECT_EQ(rec::to_json_text(std::optional<ExportSteps>()), "null");
  // This tests the inner optional: the read succeeds and yields a value that holds no steps.
  EXPECT_FALSE(rec::from_json_text<std::optional<ExportSteps>>("null").value());
  EXPECT_EQ(rec::encode_to_bytes(std::optional<ExportSteps>()), hex("00"));
  ExportSteps s;
  s.flowers = true;
  s.animals = true;
  s.feature_layers = {"Caves"};
  s.resource_layers = {"Vanilla Ores", "Vanilla Geo"};
  // Tag 01 marks a present value. Seven flag bytes follow, with the fifth (flowers) and seventh
  // (animals) set. Each list is then an eight-byte count followed by length-prefixed names: one
  // name of 5 characters, then two of 12 and 11.
  EXPECT_EQ(rec::encode_to_bytes(std::optional<ExportSteps>(s)),
            test::cat({hex("01 00 00 00 00 01 00 01"), hex("01 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00"),
                       test::ascii("Caves"), hex("02 00 00 00 00 00 00 00 0C 00 00 00 00 00 00 00"),
                       test::ascii("Vanilla Ores"), hex("0B 00 00 00 00 00 00 00"), test::ascii("Vanilla Geo")}));
  test::expect_all_forms_round_trip(std::optional<ExportSteps>(s));
  test::expect_all_forms_round_trip(s);
}

TEST(CombinedLayerForms, EveryFormRoundTrips) {
  test::expect_all_forms_round_trip(forest_mix());
  test::expect_all_forms_round_trip(CombinedLayer{});
  // The default layer follows a filled one here, so any value carried over from the first element
  // would show up in the second.
  test::expect_all_forms_round_trip(std::vector<CombinedLayer>{forest_mix(), CombinedLayer{}});
}

}  // namespace
}  // namespace quarrend::core
