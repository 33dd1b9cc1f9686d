/*
 * Checks how node kinds are saved as JSON and read back, along two routes: straight between text
 * and a kind, and through a parsed value tree in between. The routes are compared side by side
 * because they differ in places: text errors end in a line and column, the array form of a kind's
 * fields reads from text only, and the two writers order fields and print floats differently.
 * Shared samples supply one value per kind for the round trips, while tables of literals fix the
 * exact output, messages and defaults. A success check precedes most dereferences of a result, so
 * a failed read ends the test with its message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/codec/json_parser.hpp"
#include "core/nodes/kinds/node_kind.hpp"
#include "kind_samples.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

// Takes the tree route from raw text. A syntax error comes back through the same Result as a
// reader error, so callers can compare either with one expected message.
Result<NodeKind> from_tree_text(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  if (!v) return v.error();
  return node_kind_from_value(std::move(v).value());
}

// Turns both outcomes into a string, so an input that was expected to fail but reads successfully
// shows up as a plain mismatch against "<ok>" and error() is not called on a success.
std::string error_of(const Result<NodeKind>& r) { return r ? std::string("<ok>") : r.error().to_string(); }

TEST(NodeKindJson, EveryKindRoundTripsThroughBothTextStylesAndAValueTree) {
  const std::vector<NodeKind> kinds = test::sample_kinds();
  // Together with the index check in the loop, this proves that the samples hold one entry per
  // kind in index order. A kind added without a sample stops the test here and cannot slip through
  // uncovered.
  ASSERT_EQ(kinds.size(), kNodeKindCount);
  for (size_t i = 0; i < kinds.size(); ++i) {
    const NodeKind& k = kinds[i];
    ASSERT_EQ(k.index(), i);
    SCOPED_TRACE(std::string(k.name()));
    // Style affects layout only, so the compact and the indented text must both read back to an
    // equal kind.
    for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
      Result<NodeKind> back = node_kind_from_text(node_kind_to_text(k, style));
      ASSERT_THAT(back, test::IsOk());
      EXPECT_EQ(*back, k);
    }
    // The tree route has its own writer and reader, so a field handled correctly in text could
    // still be lost here.
    Result<NodeKind> from_tree = node_kind_from_value(node_kind_to_value(k));
    ASSERT_THAT(from_tree, test::IsOk());
    EXPECT_EQ(*from_tree, k);
    // A printed value tree is text as well.
    Result<NodeKind> printed = node_kind_from_text(json::to_text(node_kind_to_value(k)));
    ASSERT_THAT(printed, test::IsOk());
    EXPECT_EQ(*printed, k);
  }
}

TEST(NodeKindJson, NonFiniteParametersSaveAsNullAndReadBackAsNan) {
  // Copies each sample, since the next step overwrites the float fields in place. Kinds without
  // floats go through unchanged and simply round trip.
  for (NodeKind k : test::sample_kinds()) {
    SCOPED_TRACE(std::string(k.name()));
    test::set_floats_to_nan(k);
    const std::string text = node_kind_to_text(k);
    Result<NodeKind> back = node_kind_from_text(text);
    ASSERT_THAT(back, test::IsOk());
    EXPECT_EQ(node_kind_to_text(*back), text);  // NaN != NaN: compare the stored forms
    // The tree must carry the same nulls as the text. Printing the kind read from it has to give
    // the identical string, which also shows that the other fields survived.
    Result<NodeKind> tree = node_kind_from_value(node_kind_to_value(k));
    ASSERT_THAT(tree, test::IsOk());
    EXPECT_EQ(node_kind_to_text(*tree), text);
  }
  // Infinity is stored as null just as NaN is, so the distinction is lost: an infinite value comes
  // back as NaN.
  NodeKind c = kinds::Constant{std::numeric_limits<float>::infinity()};
  EXPECT_EQ(node_kind_to_text(c), R"({"Constant":{"value":null}})");
  Result<NodeKind> back = node_kind_from_text(node_kind_to_text(c));
  ASSERT_THAT(back, test::IsOk());
  EXPECT_TRUE(std::isnan(back->get<kinds::Constant>()->value));
}

TEST(NodeKindJson, TextListsFieldsInDeclarationOrderAndTreesInKeyOrder) {
  // 0.1f has no exact binary form, which makes the two writers distinguishable. Text prints the
  // shortest digits that identify the float, 0.1, while the tree holds the value widened to a
  // double and prints 0.10000000149011612.
  const NodeKind k = kinds::NoiseZone{NoiseType::Simplex, 0.1f, {0.5f}, 1.0f, 2, 3};
  EXPECT_EQ(node_kind_to_text(k),
            R"({"NoiseZone":{"noise_type":"Simplex","scale":0.1,"thresholds":[0.5],"jitter":1.0,"octaves":2,"seed":3}})");
  // Keys come out sorted by name here, so `jitter` leads although `noise_type` is declared first.
  // Stored text therefore depends on which writer produced it.
  EXPECT_EQ(json::to_text(node_kind_to_value(k)),
            R"({"NoiseZone":{"jitter":1.0,"noise_type":"Simplex","octaves":2,"scale":0.10000000149011612,"seed":3,"thresholds":[0.5]}})");
  EXPECT_EQ(node_kind_to_text(kinds::Slope{0.2f, 0.8f}, json::Style::Pretty),
            "{\n  \"Slope\": {\n    \"min\": 0.2,\n    \"max\": 0.8\n  }\n}");
  // A kind without parameters is written as a bare string, not as an object with an empty body.
  EXPECT_EQ(node_kind_to_text(kinds::Invert{}), R"("Invert")");
  // The largest 64-bit unsigned value. A writer that passed through a double would print
  // 18446744073709551616 or an exponent form.
  EXPECT_EQ(node_kind_to_text(kinds::Posterize{4, 18446744073709551615u}),
            R"({"Posterize":{"n_colors":4,"seed":18446744073709551615}})");
  // 5000000000 is above the 32-bit limit of 4294967295, so this fails if the tree narrows the seed
  // or turns it into a float.
  EXPECT_EQ(json::to_text(node_kind_to_value(kinds::Posterize{4, 5000000000u})),
            R"({"Posterize":{"n_colors":4,"seed":5000000000}})");
  EXPECT_EQ(node_kind_to_text(kinds::NearestBlockColor{}), R"({"NearestBlockColor":{"pick":null}})");
  // Tagged values nest: the kind, the target and the layer reference each add one single-key
  // object.
  EXPECT_EQ(node_kind_to_text(kinds::Remove{remove_target::Layer{LayerRef::Cover(2)}}),
            R"({"Remove":{"target":{"Layer":{"Cover":2}}}})");
}

TEST(NodeKindJson, FloatsAreReadFromTheNumbersTextAndIntegersKeepAllDigits) {
  // Read through a double, this text would round twice and land on 1.0.
  const char* text = R"({"Constant": {"value": 1.00000005960464477550}})";
  // The text lies just above 1 + 2^-24, the midpoint between 1.0f and the next float, so a single
  // correct rounding must go up. The nearest double is that midpoint itself, and rounding it again
  // would go to the even neighbour, 1.0. The tree must keep the number's digits for the second
  // check to hold.
  const float expected = std::nextafter(1.0f, 2.0f);
  EXPECT_EQ(node_kind_from_text(text).value().get<kinds::Constant>()->value, expected);
  EXPECT_EQ(from_tree_text(text).value().get<kinds::Constant>()->value, expected);
  // Out-of-range magnitudes are not errors. 1e39 exceeds the largest float, about 3.4e38, and
  // becomes infinity.
  EXPECT_EQ(node_kind_from_text(R"({"Constant": {"value": 1e39}})").value().get<kinds::Constant>()->value,
            std::numeric_limits<float>::infinity());
  // -1e-50 is below the smallest subnormal float and reads as zero. The comparison accepts either
  // sign of zero.
  EXPECT_EQ(node_kind_from_text(R"({"Constant": {"value": -1e-50}})").value().get<kinds::Constant>()->value, 0.0f);
  const NodeKind seed = node_kind_from_text(R"({"Posterize": {"n_colors": 2, "seed": 18446744073709551615}})").value();
  EXPECT_EQ(seed.get<kinds::Posterize>()->seed, std::numeric_limits<uint64_t>::max());
  // One above the 64-bit maximum no longer fits an integer, so the number is treated as floating
  // point and refused by type instead of wrapping to 0. Column 58 is its last digit.
  EXPECT_EQ(error_of(node_kind_from_text(R"({"Posterize": {"n_colors": 2, "seed": 18446744073709551616}})")),
            "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 58");
}

// Reading a kind from a parser must not demand the end of input, or a kind could not be one
// element among others in a larger document.
TEST(NodeKindJson, ReaderLeavesTheParserJustAfterTheKind) {
  json::Parser p(R"( {"Blur": {"radius": 3}} , "Invert")");
  Result<NodeKind> k = read_node_kind(p);
  ASSERT_THAT(k, test::IsOk());
  EXPECT_EQ(*k, NodeKind(kinds::Blur{3}));
  // One leading space plus the 23 characters of the object give 24. The space and comma that
  // follow are still unread, left for the caller.
  EXPECT_EQ(p.offset(), 24u);
}

// Where text and value-tree readers agree, one row checks both; otherwise `tree` differs.
struct ErrorCase {
  const char* json;
  const char* text;  // message from text, with its position suffix
  const char* tree;  // message from a value tree
};

// Runs one table over both routes. Beyond the position suffix, the messages differ mainly where
// the outer form is wrong, where text also names the kind, and where fields are given as an array.
TEST(NodeKindJson, KindFormErrorsCarryTheReadersMessages) {
  // When the outer shape is wrong, text reports the end of the input: `[1]` fails at column 3, its
  // closing bracket. Number rows separate two failures: 10.5 for an i16 is a wrong type, while
  // 40000 is an integer above 32767 and so a wrong value. Field names match by case, which is why
  // `Min` leaves `min` missing. `{"Preview": {}}` is refused although null is accepted for the
  // same kind.
  const ErrorCase cases[] = {
      {R"("Slope")", "invalid type: unit variant, expected struct variant at line 1 column 7",
       "invalid type: unit variant, expected struct variant"},
      {R"({"Preview": {}})", "invalid type: map, expected unit at line 1 column 14", "invalid type: map, expected unit"},
      {R"({"Preview": {"x": 1}})", "invalid type: map, expected unit at line 1 column 20",
       "invalid type: map, expected unit"},
      {R"({"Slope": {"min": 0.2, "max": 0.8}, "Clip": {"min": 0, "max": 1}})", "expected value at line 1 column 65",
       "invalid value: map, expected map with a single key"},
      {"{}", "expected value at line 1 column 2", "invalid value: map, expected map with a single key"},
      {R"({"Slope": 5})", "invalid type: integer `5`, expected struct variant NodeKind::Slope at line 1 column 11",
       "invalid type: integer `5`, expected struct variant"},
      {R"({"Slope": null})", "invalid type: unit value, expected struct variant NodeKind::Slope at line 1 column 14",
       "invalid type: unit value, expected struct variant"},
      {"5", "expected value at line 1 column 1", "invalid type: integer `5`, expected string or map"},
      {"null", "expected value at line 1 column 4", "invalid type: unit value, expected string or map"},
      {"[1]", "expected value at line 1 column 3", "invalid type: sequence, expected string or map"},
      {R"({"Altitude": {}})", "missing field `min` at line 1 column 15", "missing field `min`"},
      {R"({"Altitude": [10]})", "invalid length 1, expected struct variant NodeKind::Altitude with 2 elements at line 1 column 17",
       "invalid type: sequence, expected struct variant"},
      {R"({"Altitude": [10, 20, 30]})", "invalid length 3, expected fewer elements in array at line 1 column 25",
       "invalid type: sequence, expected struct variant"},
      {R"({"Altitude": {"min": 10.5, "max": 20}})", "invalid type: floating point `10.5`, expected i16 at line 1 column 25",
       "invalid type: floating point `10.5`, expected i16"},
      {R"({"Altitude": {"min": -64, "max": 40000}})", "invalid value: integer `40000`, expected i16 at line 1 column 38",
       "invalid value: integer `40000`, expected i16"},
      {R"({"MaterialZone": {"id": 3.0}})", "invalid type: floating point `3.0`, expected u8 at line 1 column 27",
       "invalid type: floating point `3.0`, expected u8"},
      {R"({"MaterialZone": {"id": 256}})", "invalid value: integer `256`, expected u8 at line 1 column 27",
       "invalid value: integer `256`, expected u8"},
      {R"({"MaterialZone": {"id": null}})", "invalid type: unit value, expected u8 at line 1 column 28",
       "invalid type: unit value, expected u8"},
      {R"({"Altitude": {"Min": 1, "max": 2}})", "missing field `min` at line 1 column 33", "missing field `min`"},
      {R"({"NoiseField": {"noise_type": "White", "scale": 1, "jitter": 0}})",
       "missing field `octaves` at line 1 column 63", "missing field `octaves`"},
      {R"({"NearLayer": {"target": {"Cover": 1}, "dist": 4}})", "missing field `beyond` at line 1 column 49",
       "missing field `beyond`"},
      {R"({"ConstantColor": {"rgb": [1, 2]}})", "invalid length 2, expected an array of length 3 at line 1 column 32",
       "invalid length 2, expected an array of length 3"},
      {R"({"ConstantColor": {"rgb": [1, 2, 3, 4]}})", "invalid length 4, expected fewer elements in array at line 1 column 38",
       "invalid length 4, expected fewer elements in array"},
      {R"({"Curve": {"points": [[0, 0, 0]]}})", "invalid length 3, expected fewer elements in array at line 1 column 31",
       "invalid length 3, expected fewer elements in array"},
      {R"({"Water": {"exclude": 1}})", "invalid type: integer `1`, expected a boolean at line 1 column 23",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"Math": {"op": "average"}})",
       "unknown variant `average`, expected one of `Add`, `Subtract`, `Multiply`, `Divide`, `Min`, `Max`, `Average` at line 1 column 25",
       "unknown variant `average`, expected one of `Add`, `Subtract`, `Multiply`, `Divide`, `Min`, `Max`, `Average`"},
      {R"({"ApplyHeight": {"mode": "add"}})", "unknown variant `add`, expected `Replace` or `Add` at line 1 column 30",
       "unknown variant `add`, expected `Replace` or `Add`"},
      {R"({"Remove": {"target": "Category"}})", "invalid type: unit variant, expected newtype variant at line 1 column 32",
       "invalid type: unit variant, expected newtype variant"},
      {R"({"NearLayer": {"target": "Material", "dist": 4, "beyond": false}})",
       "invalid type: unit variant, expected newtype variant at line 1 column 35",
       "invalid type: unit variant, expected newtype variant"},
  };
  for (const ErrorCase& c : cases) {
    // Names the input in a failure report, since both checks below share one source line for the
    // whole table.
    SCOPED_TRACE(c.json);
    EXPECT_EQ(error_of(node_kind_from_text(c.json)), c.text);
    EXPECT_EQ(error_of(from_tree_text(c.json)), c.tree);
  }
}

// The expected list is built from the name table, so it follows any change there. The literal
// fragments at the end pin both ends of the order independently of that table.
TEST(NodeKindJson, UnknownNameListsAllFiftyFourKindsInIndexOrder) {
  std::string expected = "unknown variant `slope`, expected one of ";
  for (size_t i = 0; i < kNodeKindCount; ++i) {
    if (i > 0) expected += ", ";
    expected += "`" + std::string(node_kind_names()[i]) + "`";
  }
  EXPECT_EQ(error_of(from_tree_text(R"("slope")")), expected);
  EXPECT_EQ(error_of(node_kind_from_text(R"("slope")")), expected + " at line 1 column 7");
  // Names are not trimmed, so a leading space makes the name unknown. 35 characters cover the
  // message up to the start of the list.
  EXPECT_EQ(error_of(from_tree_text(R"({" Slope": {"min": 0, "max": 1}})")).substr(0, 35),
            "unknown variant ` Slope`, expected ");
  EXPECT_NE(expected.find("`Everywhere`, `Altitude`, `Slope`"), std::string::npos);
  // 28 is the length of the two quoted names with their separator, which proves that nothing
  // follows `Remove`.
  EXPECT_EQ(expected.substr(expected.size() - 28), "`ConstantMaterial`, `Remove`");
}

TEST(NodeKindJson, TextOnlyErrorsOfSyntax) {
  // These go through the text reader alone. The duplicate `min` is reported at column 30, the
  // closing quote of the second key, so it is refused before its value is read. A missing final
  // brace is reported at the last character present, and empty input at column 0.
  const std::pair<const char*, const char*> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"Altitude": {"min": 10, "min": 11, "max": 20}})", "duplicate field `min` at line 1 column 30"},
      {R"({"Slope" 5})", "expected `:` at line 1 column 10"},
      {R"({5: null})", "key must be a string at line 1 column 2"},
      {R"({"Slope": {"min": 1, "max": 2})", "EOF while parsing an object at line 1 column 30"},
      {R"("Invert" x)", "trailing characters at line 1 column 10"},
  };
  for (const auto& [json, message] : cases) {
    SCOPED_TRACE(json);
    EXPECT_EQ(error_of(node_kind_from_text(json)), message);
  }
}

TEST(NodeKindJson, AcceptedFormsAndDefaults) {
  struct Case {
    const char* json;
    NodeKind expected;
    bool tree_too;  // the array form reads from text only
  };
  using namespace kinds;
  // Omitted fields take defaults in both forms: `{"Math": ["Multiply"]}` fills in zero constants,
  // two ports and an empty list. That works only for fields that have a default, so `{"Altitude":
  // [10]}` is an error in the table above. Unknown keys such as `note` are skipped, whatever they
  // contain. Port counts of 0 and 200 are kept as written, because limits apply when ports are
  // counted, not when a kind is read.
  const Case cases[] = {
      {R"("Preview")", Preview{}, true},
      {R"({"Preview": null})", Preview{}, true},
      {R"({"Slope": [0.2, 0.8]})", Slope{0.2f, 0.8f}, false},
      {R"({"Slope": {"min": 1, "max": 2}})", Slope{1.0f, 2.0f}, true},
      {R"({"Altitude": {"max": 20, "min": 10, "note": [1, {"x": 2}]}})", Altitude{10, 20}, true},
      {R"({"Portal": {}})", Portal{"", 1}, true},
      {R"({"Portal": []})", Portal{"", 1}, false},
      {R"({"Reroute": {}})", Reroute{1}, true},
      {R"({"ApplyWater": {"note": 1}})", ApplyWater{2.0f}, true},
      {R"({"ExportHeightmap": []})", ExportHeightmap{true}, false},
      {R"({"MaskDistance": {}})", MaskDistance{false}, true},
      {R"({"NearestBlockColor": {"pick": null}})", NearestBlockColor{}, true},
      {R"({"Math": {"op": "Add"}})", Math{MathOp::Add, 0.0f, 0.0f, 2, {}}, true},
      {R"({"Math": ["Multiply"]})", Math{MathOp::Multiply, 0.0f, 0.0f, 2, {}}, false},
      {R"({"Combine": {"op": "Union"}})", Combine{BoolOp::Union, 2}, true},
      {R"({"Combine": {"op": "Intersect", "ports": 0}})", Combine{BoolOp::Intersect, 0}, true},
      {R"({"Math": {"op": {"Min": null}, "ports": 200}})", Math{MathOp::Min, 0.0f, 0.0f, 200, {}}, true},
      {R"({"Posterize": {"n_colors": 255, "seed": 0}})", Posterize{255, 0}, true},
      {R"({"NoiseZone": {"noise_type": "White", "scale": 1, "thresholds": [], "jitter": 0}})",
       NoiseZone{NoiseType::White, 1.0f, {}, 0.0f, 1, 0}, true},
      {R"({"NoiseZone": ["Ridged", 1, [0.5], 0, 4]})", NoiseZone{NoiseType::Ridged, 1.0f, {0.5f}, 0.0f, 4, 0}, false},
      {R"({"NoiseField": {"noise_type": "Simplex", "scale": 1, "octaves": 2, "jitter": 0}})",
       NoiseField{NoiseType::Simplex, 1.0f, 2, 0.0f, 0}, true},
      {R"({"Script": {"file": "cyclic.rhai", "name": "cyclic", "inputs": []}})", Script{"cyclic.rhai", "cyclic", {}, {}, 1},
       true},
      {R"({"Script": ["cyclic.rhai", "cyclic", [], [], 2]})", Script{"cyclic.rhai", "cyclic", {}, {}, 2}, false},
      {R"({"Water": {"exclude": true}})", Water{true, WaterScope::Any}, true},
      {R"({"Water": [true]})", Water{true, WaterScope::Any}, false},
      {R"({"NearLayer": [{"Biome": 3}, 10, true]})", NearLayer{LayerRef::Biome(3), 10, true, false, false}, false},
      {R"({"Remove": {"target": {"Category": "Biome"}}})", Remove{remove_target::Category{LayerCat::Biome}}, true},
      {R"({"Remove": {"target": {"All": null}}})", Remove{remove_target::All{}}, true},
      {R"({"Constant": {"value": null}})", Constant{std::numeric_limits<float>::quiet_NaN()}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<NodeKind> text = node_kind_from_text(c.json);
    ASSERT_THAT(text, test::IsOk());
    // Stored forms are compared because the last row expects NaN, which would not equal itself.
    EXPECT_EQ(node_kind_to_text(*text), node_kind_to_text(c.expected));
    Result<NodeKind> tree = from_tree_text(c.json);
    if (c.tree_too) {
      ASSERT_THAT(tree, test::IsOk());
      EXPECT_EQ(node_kind_to_text(*tree), node_kind_to_text(c.expected));
    } else {
      // Pins the refusal as well, so letting trees accept arrays has to be a deliberate change to
      // this table.
      EXPECT_THAT(tree, test::HasMessage("invalid type: sequence, expected struct variant"));
    }
  }
}

TEST(NodeKindJson, InputBeyondTheJsonLayersBoundsFailsCleanly) {
  // The nesting sits under an unknown key, which shows that the depth limit also holds while a
  // value is being skipped. The brackets are balanced, so depth is the only thing wrong with the
  // text.
  std::string deep = R"({"Blur": {"radius": 1, "note": )";
  for (int i = 0; i < 200; ++i) deep += '[';
  for (int i = 0; i < 200; ++i) deep += ']';
  deep += "}}";
  EXPECT_THAT(node_kind_from_text(deep), test::HasMessage("recursion limit exceeded"));

  const std::string big = R"({"ConstraintSet": {"name": ")" + std::string(64, 'x') + "\"}}";
  // The limit is set on the parser, so this test builds its own and reads from it directly. The 64
  // filler characters alone exceed 32 bytes.
  json::Parser p(big, json::ParseOptions{.max_bytes = 32});
  EXPECT_THAT(read_node_kind(p), test::HasMessage("exceeds the limit of 32 bytes"));
}

}  // namespace
}  // namespace quarrend::core
