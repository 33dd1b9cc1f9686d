#include "core/nodes/kinds/script_ports.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/codec/json_parser.hpp"
#include "core/codec/record_fixed.hpp"
#include "kind_samples.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

using namespace script_input;

Result<ScriptInput> input_from_text(std::string_view text) {
  json::Parser p(text, json::ParseOptions{.duplicates = json::Duplicates::Refuse});
  Result<json::Value> v = p.parse_value();
  if (!v) return v.error();
  return rec::from_json_value<ScriptInput>(std::move(v).value(), kScriptTextContext);
}

Result<ScriptInput> input_from_tree(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  if (!v) return v.error();
  return rec::from_json_value<ScriptInput>(std::move(v).value(), kScriptValueContext);
}

std::string error_of(const Result<ScriptInput>& r) { return r ? std::string("<ok>") : r.error().to_string(); }

TEST(ScriptPorts, PortIdsAreTheIdsOfTheFirstFiveKindsInOrder) {
  EXPECT_TRUE(script_port_ids({}).empty());
  EXPECT_TRUE(script_port_ids({{"a", "", Bool{}}, {"b", "", Text{}}, {"c", "", Choice{}}, {"d", "", Layer{}}}).empty());
  EXPECT_EQ(script_port_ids({{"a", "", Bool{}}, {"b", "", Float{}}, {"c", "", Text{}}, {"d", "", Color{}}}),
            (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(script_port_ids({{"x", "", Int{}}, {"x", "", Map2d{}}}), (std::vector<std::string>{"x", "x"}));
  EXPECT_EQ(script_port_ids(test::sample_script_inputs()), (std::vector<std::string>{"n", "f", "m", "c", "mat"}));
}

TEST(ScriptPorts, EveryInputKindRoundTripsThroughTextTreeAndRecord) {
  for (const ScriptInput& in : test::sample_script_inputs()) {
    SCOPED_TRACE(in.id);
    for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
      Result<ScriptInput> back = input_from_text(rec::to_json_text(in, style));
      ASSERT_THAT(back, test::IsOk());
      EXPECT_EQ(*back, in);
    }
    Result<ScriptInput> tree = rec::from_json_value<ScriptInput>(rec::to_json_value(in), kScriptValueContext);
    ASSERT_THAT(tree, test::IsOk());
    EXPECT_EQ(*tree, in);
    Result<ScriptInput> bytes = rec::decode_bytes<ScriptInput>(rec::encode_to_bytes(in));
    ASSERT_THAT(bytes, test::IsOk());
    EXPECT_EQ(*bytes, in);
  }
  const ScriptOutput out{"c", "Colour", ScriptOutputKind::Color};
  EXPECT_EQ(rec::to_json_text(out), R"({"id":"c","label":"Colour","kind":"Color"})");
  EXPECT_EQ(rec::decode_bytes<ScriptOutput>(rec::encode_to_bytes(out)).value(), out);
  EXPECT_EQ(rec::to_json_text(ScriptInput{"h", "H", Int{0, 10, true, 5}}),
            R"({"id":"h","label":"H","kind":{"Int":{"min":0,"max":10,"has_range":true,"value":5}}})");
  EXPECT_EQ(rec::to_json_text(ScriptInput{"m", "M", Map2d{}}), R"({"id":"m","label":"M","kind":"Map2d"})");
  EXPECT_EQ(rec::to_json_text(ScriptInput{"l", "L", Layer{LayerPick::Any, LayerPick::Cover, 1}}),
            R"({"id":"l","label":"L","kind":{"Layer":{"pick":"Any","chosen":"Cover","value":1}}})");
}

TEST(ScriptPorts, NonFiniteFloatInputSavesAndReopensAsNan) {
  const ScriptInput in{"f", "F", Float{NAN, INFINITY, true, NAN}};
  const std::string text = rec::to_json_text(in);
  EXPECT_EQ(text, R"({"id":"f","label":"F","kind":{"Float":{"min":null,"max":null,"has_range":true,"value":null}}})");
  EXPECT_NE(in, in);  // IEEE equality: every rebuild counts as a change
  for (Result<ScriptInput> back : {input_from_text(text), input_from_tree(text)}) {
    ASSERT_THAT(back, test::IsOk());
    const auto& f = std::get<Float>(back->kind);
    EXPECT_TRUE(std::isnan(f.min) && std::isnan(f.max) && std::isnan(f.value));
  }
}

TEST(ScriptPorts, AcceptedForms) {
  struct Case {
    const char* json;
    ScriptInput expected;
    bool tree_too;
  };
  const Case cases[] = {
      {R"({"id": "m", "label": "M", "kind": "Map2d"})", {"m", "M", Map2d{}}, true},
      {R"({"id": "m", "label": "M", "kind": {"Map2d": null}})", {"m", "M", Map2d{}}, true},
      {R"(["m", "M", "Map2d"])", {"m", "M", Map2d{}}, true},
      {R"({"id": "i", "label": "I", "kind": {"Int": {"min": 0, "max": 9, "has_range": true, "value": 2, "x": 1}}})",
       {"i", "I", Int{0, 9, true, 2}}, true},
      {R"({"id": "i", "label": "I", "kind": {"Int": [0, 9, true, 2]}})", {"i", "I", Int{0, 9, true, 2}}, false},
      {R"({"id": "f", "label": "F", "kind": {"Float": {"min": 0, "max": 1, "has_range": false, "value": 2}}})",
       {"f", "F", Float{0.0, 1.0, false, 2.0}}, true},
      {R"({"id": "l", "label": "L", "kind": {"Layer": {"pick": {"Cover": null}, "chosen": "Cover", "value": -1}}})",
       {"l", "L", Layer{LayerPick::Cover, LayerPick::Cover, -1}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<ScriptInput> text = input_from_text(c.json);
    ASSERT_THAT(text, test::IsOk());
    EXPECT_EQ(*text, c.expected);
    Result<ScriptInput> tree = input_from_tree(c.json);
    if (c.tree_too) {
      ASSERT_THAT(tree, test::IsOk());
      EXPECT_EQ(*tree, c.expected);
    } else {
      EXPECT_EQ(error_of(tree), "invalid type: sequence, expected struct variant");
    }
  }
}

TEST(ScriptPorts, RefusedForms) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id": "i", "label": "I", "kind": "Int"})", "invalid type: unit variant, expected struct variant"},
      {R"({"id": "i", "label": "I", "kind": {"Int": {"min": 0, "max": 9, "value": 2}}})", "missing field `has_range`"},
      {R"({"id": "i", "label": "I", "kind": {"Int": {"min": 0, "max": 9, "has_range": true, "value": 2.5}}})",
       "invalid type: floating point `2.5`, expected i64"},
      {R"({"id": "i", "label": "I", "kind": {"Material": {"value": 256}}})", "invalid value: integer `256`, expected u8"},
      {R"({"id": "i", "label": "I", "kind": {"Color": {"value": [1, 2]}}})",
       "invalid length 2, expected an array of length 3"},
      {R"({"id": "i", "label": "I", "kind": {"Color": {"value": [1, 2, 3, 4]}}})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"id": "i", "label": "I", "kind": {"Choice": {"options": [], "value": -1}}})",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id": "i", "label": "I", "kind": {"Layer": {"pick": "Sky", "chosen": "Any", "value": 0}}})",
       "unknown variant `Sky`, expected one of `Material`, `Cover`, `Biome`, `Object`, `Resource`, `Feature`, `Combined`, `Annotation`, `Any`"},
      {R"({"id": "i", "label": "I", "kind": {"Bool": {"value": null}}})",
       "invalid type: unit value, expected a boolean"},
      {R"({"id": "i", "kind": "Map2d"})", "missing field `label`"},
      {R"({"id": "i", "label": "I", "kind": "Vector"})",
       "unknown variant `Vector`, expected one of `Int`, `Float`, `Map2d`, `Color`, `Material`, `Bool`, `Text`, `Choice`, `Layer`"},
  };
  for (const auto& [json, message] : cases) {
    SCOPED_TRACE(json);
    EXPECT_EQ(error_of(input_from_tree(json)), message);
    EXPECT_THAT(input_from_text(json), test::HasMessage(message));
  }
  EXPECT_EQ(error_of(input_from_text(R"({"id": "a", "id": "b", "label": "", "kind": "Map2d"})")),
            "duplicate field `id` at line 1 column 16");
  // A kind object with two variant keys: the text reader stops at the second key.
  const char* two = R"({"id": "i", "label": "I", "kind": {"Bool": {"value": true}, "Text": {"value": ""}}})";
  EXPECT_EQ(error_of(input_from_tree(two)), "invalid value: map, expected map with a single key");
  EXPECT_EQ(error_of(input_from_text(two)), "expected value at line 1 column 82");
}

TEST(ScriptPorts, RecordFormLayoutAndRefusals) {
  const Bytes b = script_inputs_bytes({{"h", "H", Int{0, 10, true, 5}}});
  ASSERT_EQ(b.size(), 8u + 47u);
  const Bytes record(b.begin() + 8, b.end());
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 9), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 'h'}));
  EXPECT_EQ(Bytes(record.begin() + 18, record.begin() + 22), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(rec::encoded_size(test::sample_script_inputs()), script_inputs_bytes(test::sample_script_inputs()).size());

  Bytes bad_bool = record;
  bad_bool[22 + 16] = 2;  // has_range
  EXPECT_THAT(rec::decode_bytes<ScriptInput>(bad_bool), test::FailsWith(ErrorKind::InvalidData));
  Bytes bad_tag = record;
  bad_tag[18] = 9;
  EXPECT_THAT(rec::decode_bytes<ScriptInput>(bad_tag), test::HasMessage("variant index 0 <= i < 9"));
  const Bytes layer = rec::encode_to_bytes(ScriptInput{"", "", Layer{LayerPick::Combined, LayerPick::Combined, 0}});
  EXPECT_EQ(Bytes(layer.begin() + 20, layer.begin() + 24), (Bytes{6, 0, 0, 0}));
  Bytes bad_pick = layer;
  bad_pick[20] = 9;
  EXPECT_THAT(rec::decode_bytes<ScriptInput>(bad_pick), test::HasMessage("variant index 0 <= i < 9"));
  Bytes bad_output = rec::encode_to_bytes(ScriptOutput{"", "", ScriptOutputKind::Material});
  bad_output[16] = 3;
  EXPECT_THAT(rec::decode_bytes<ScriptOutput>(bad_output), test::HasMessage("variant index 0 <= i < 3"));
  const Bytes text = rec::encode_to_bytes(ScriptInput{"", "", Text{"\xC3\xA9"}});
  Bytes bad_utf8 = text;
  bad_utf8.back() = 0x28;
  EXPECT_THAT(rec::decode_bytes<ScriptInput>(bad_utf8), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_THAT(rec::decode_bytes<ScriptInput>(Bytes(record.begin(), record.end() - 1)),
              test::FailsWith(ErrorKind::InvalidData));
}

}  // namespace
}  // namespace quarrend::core
