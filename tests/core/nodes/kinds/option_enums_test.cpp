/*
 * Checks the small option types used as node parameters in each form they take: JSON text, JSON
 * value trees, binary records and the published lists of allowed names. Some are plain enums,
 * while RemoveTarget has alternatives that carry a payload, so it shows how a tag and its content
 * are stored together. The order of alternatives matters most, because records store the position
 * and not the name.
 */
#include "core/nodes/kinds/option_enums.hpp"

#include <gtest/gtest.h>

#include "core/codec/json_parser.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"
#include "core/nodes/kinds/node_kind.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

// Parses the text and reads it under the same context constant for every type, so these messages
// match those of node kinds read from a tree. Syntax errors pass through unchanged.
template <class E>
Result<E> tree(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  if (!v) return v.error();
  return rec::from_json_value<E>(std::move(v).value(), kNodeKindValueContext);
}

template <class E>
std::string error_of(const Result<E>& r) {
  return r ? std::string("<ok>") : r.error().to_string();
}

// An alternative without payload may be a bare name or a single-key object holding null, and any
// other content is refused. One with a payload needs the object form, so a bare "Category" is an
// error.
TEST(OptionEnums, ReadFromNameOrSingleKeyObject) {
  EXPECT_EQ(tree<NoiseType>(R"("Simplex")").value(), NoiseType::Simplex);
  EXPECT_EQ(tree<NoiseType>(R"({"Simplex": null})").value(), NoiseType::Simplex);
  EXPECT_EQ(error_of(tree<NoiseType>(R"({"Simplex": 1})")), "invalid type: integer `1`, expected unit");
  EXPECT_EQ(tree<RemoveTarget>(R"({"Category": "Cover"})").value(),
            RemoveTarget(remove_target::Category{LayerCat::Cover}));
  EXPECT_EQ(error_of(tree<RemoveTarget>(R"("Category")")), "invalid type: unit variant, expected newtype variant");
  EXPECT_EQ(tree<RemoveTarget>(R"({"All": null})").value(), RemoveTarget(remove_target::All{}));
  EXPECT_EQ(tree<RemoveTarget>(R"("All")").value(), RemoveTarget(remove_target::All{}));
  EXPECT_EQ(tree<RemoveTarget>(R"({"Layer": {"Object": 4}})").value(),
            RemoveTarget(remove_target::Layer{LayerRef::Object(4)}));
}

TEST(OptionEnums, ReaderErrors) {
  // Exactly one key is required: two keys and none give the same message.
  EXPECT_EQ(error_of(tree<BoolOp>(R"({"Intersect": null, "Union": null})")),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(error_of(tree<BoolOp>("{}")), "invalid value: map, expected map with a single key");
  EXPECT_EQ(error_of(tree<WaterScope>("3")), "invalid type: integer `3`, expected string or map");
  EXPECT_EQ(error_of(tree<WaterScope>("null")), "invalid type: unit value, expected string or map");
  // Names match by exact case. With two alternatives the message joins them with "or"; from three
  // on it uses "one of" and a comma-separated list.
  EXPECT_EQ(error_of(tree<HeightMode>(R"("add")")), "unknown variant `add`, expected `Replace` or `Add`");
  EXPECT_EQ(error_of(tree<HeightMode>(R"("ADD")")), "unknown variant `ADD`, expected `Replace` or `Add`");
  EXPECT_EQ(error_of(tree<WaterScope>(R"({"Lake": null})")),
            "unknown variant `Lake`, expected one of `Any`, `Sea`, `Local`");
  EXPECT_EQ(error_of(tree<RemoveTarget>(R"("None")")),
            "unknown variant `None`, expected one of `All`, `Category`, `Layer`");
}

TEST(OptionEnums, JsonWriters) {
  EXPECT_EQ(rec::to_json_text(HeightMode::Add), R"("Add")");
  // The tree writer yields a plain string for an alternative without payload, not an object
  // holding null, although the reader takes both.
  EXPECT_EQ(rec::to_json_value(HeightMode::Add), json::Value("Add"));
  const RemoveTarget layer = remove_target::Layer{LayerRef::Object(4)};
  EXPECT_EQ(rec::to_json_text(layer), R"({"Layer":{"Object":4}})");
  EXPECT_EQ(json::to_text(rec::to_json_value(layer)), R"({"Layer":{"Object":4}})");
  EXPECT_EQ(rec::to_json_text(RemoveTarget(remove_target::Category{LayerCat::Cover})), R"({"Category":"Cover"})");
}

TEST(OptionEnums, RecordForm) {
  // A record starts with the alternative's index as four bytes, lowest byte first, so 3 selects
  // the fourth operation.
  const Bytes divide = {0x03, 0, 0, 0};
  EXPECT_EQ(rec::decode_bytes<MathOp>(divide).value(), MathOp::Divide);
  // The first index past the end must be refused, not cast to the enum. Seven operations make 6
  // the last valid index, and the types below are probed at their own limits in the same way.
  const Bytes seven = {0x07, 0, 0, 0};
  EXPECT_EQ(error_of(rec::decode_bytes<MathOp>(seven)), "invalid value: integer `7`, expected variant index 0 <= i < 7");
  const Bytes two = {0x02, 0, 0, 0};
  EXPECT_THAT(rec::decode_bytes<HeightMode>(two), test::HasMessage("variant index 0 <= i < 2"));
  const Bytes four = {0x04, 0, 0, 0};
  EXPECT_THAT(rec::decode_bytes<NoiseType>(four), test::HasMessage("variant index 0 <= i < 4"));
  const Bytes three = {0x03, 0, 0, 0};
  EXPECT_THAT(rec::decode_bytes<RemoveTarget>(three), test::HasMessage("variant index 0 <= i < 3"));
  EXPECT_THAT(rec::decode_bytes<BoolOp>(three), test::HasMessage("variant index 0 <= i < 3"));
  EXPECT_THAT(rec::decode_bytes<WaterScope>(three), test::HasMessage("variant index 0 <= i < 3"));
  // Three bytes cannot hold the four-byte index, so truncated input fails even though its first
  // byte is a valid one.
  EXPECT_THAT(rec::decode_bytes<MathOp>(Bytes{0x03, 0, 0}), test::FailsWith(ErrorKind::InvalidData));

  const RemoveTarget cover = remove_target::Category{LayerCat::Cover};
  // Index 1 for Category is followed by its payload, another four-byte index, here 2 for Cover.
  EXPECT_EQ(rec::encode_to_bytes(cover), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(rec::decode_bytes<RemoveTarget>(rec::encode_to_bytes(cover)).value(), cover);
  const RemoveTarget layer = remove_target::Layer{LayerRef::Object(4)};
  // Index 2 for Layer, then index 3 for Object, then the number 4 in a single byte: nine bytes in
  // total. The payload is not padded to four.
  EXPECT_EQ(rec::encode_to_bytes(layer), (Bytes{2, 0, 0, 0, 3, 0, 0, 0, 4}));
  // Without a payload the record ends after the index.
  EXPECT_EQ(rec::encode_to_bytes(RemoveTarget(remove_target::All{})), (Bytes{0, 0, 0, 0}));
}

TEST(OptionEnums, PublishedValueLists) {
  const auto lists = option_value_lists();
  // Stops here on a wrong count, since the checks below index the list directly.
  ASSERT_EQ(lists.size(), 5u);
  // Two kinds have a field called `op` with different values, so the kind's name in brackets is
  // what keeps the keys apart.
  EXPECT_EQ(lists[0].key, "op (Combine)");
  // The published order is the declaration order, the same one that numbers the alternatives in
  // records.
  EXPECT_EQ(json::to_text(option_values_json(lists[0].names)), R"(["Intersect","Union","Subtract"])");
  EXPECT_EQ(lists[1].key, "op (Math)");
  ASSERT_EQ(lists[1].names.size(), 7u);
  EXPECT_EQ(lists[1].names.front(), "Add");
  EXPECT_EQ(lists[1].names.back(), "Average");
  EXPECT_EQ(json::to_text(option_values_json(lists[2].names)), R"(["White","Simplex","Voronoi","Ridged"])");
  EXPECT_EQ(lists[3].key, "mode (ApplyHeight)");
  EXPECT_EQ(json::to_text(option_values_json(lists[3].names)), R"(["Replace","Add"])");
  EXPECT_EQ(lists[4].key, "scope (Water)");
  EXPECT_EQ(json::to_text(option_values_json(lists[4].names)), R"(["Any","Sea","Local"])");
}

}  // namespace
}  // namespace quarrend::core
