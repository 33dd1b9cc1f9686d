// Layer categories and layer references in their JSON and fixed-width forms, with the readers'
// exact messages.
#include "core/layers/layer_ref.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "core/layers/record_test_util.hpp"

namespace quarrend::core {
namespace {

using test::hex;
using test::json_error;

// Tail of the unknown-variant message, shared by the category and reference tests because both
// readers accept the same eight names. The names stand in ordinal order.
constexpr const char* kEightNames =
    "expected one of `Material`, `Biome`, `Cover`, `Object`, `Annotation`, `Resource`, `Feature`, `Combined`";

TEST(LayerRefForms, EveryVariantRoundTripsInEveryForm) {
  using Make = LayerRef (*)(uint8_t);
  // Listed in ordinal order: the loop expects the maker at position i to give the category with
  // index i, so a new category must take the same place here as in the enumeration.
  const Make makers[] = {&LayerRef::Material, &LayerRef::Biome,    &LayerRef::Cover,   &LayerRef::Object,
                         &LayerRef::Annotation, &LayerRef::Resource, &LayerRef::Feature, &LayerRef::Combined};
  for (size_t i = 0; i < kLayerCatCount; ++i) {
    // Both ends of the u8 range and one ordinary index.
    for (uint8_t index : {0, 1, 255}) {
      const LayerRef r = makers[i](index);
      EXPECT_EQ(index_of(r.category()), i);
      test::expect_all_forms_round_trip(r);
    }
    test::expect_all_forms_round_trip(kLayerCats[i]);
  }
}

TEST(LayerRefForms, WrittenAsOneKeyHoldingTheIndex) {
  EXPECT_EQ(rec::to_json_text(LayerRef::Material(3)), R"({"Material":3})");
  EXPECT_EQ(rec::to_json_text(LayerRef::Combined(1), json::Style::Pretty), "{\n  \"Combined\": 1\n}");
  // Goes through the value tree instead of the direct writer and must give the same compact text.
  EXPECT_EQ(json::to_text(rec::to_json_value(LayerRef::Cover(0))), R"({"Cover":0})");
  // A category alone has no payload, so it is a plain string and not a one-key object.
  EXPECT_EQ(rec::to_json_text(LayerCat::Cover), R"("Cover")");
  // Index 0 of a stack category names no layer and survives the round trip unchanged.
  auto none = rec::from_json_text<LayerRef>(R"({"Cover": 0})");
  ASSERT_THAT(none, test::IsOk());
  EXPECT_EQ(*none, LayerRef::Cover(0));
  EXPECT_EQ(rec::to_json_text(*none), R"({"Cover":0})");
}

TEST(LayerRefForms, FixedWidthBytes) {
  // The ordinal takes four bytes, low byte first, and the index one byte, which makes five in
  // total; a bare category is just the four.
  EXPECT_EQ(rec::encode_to_bytes(LayerRef::Annotation(7)), hex("04 00 00 00 07"));
  EXPECT_EQ(rec::encode_to_bytes(LayerCat::Combined), hex("07 00 00 00"));
  EXPECT_EQ(rec::encoded_size(LayerRef::Biome(1)), 5u);
}

TEST(LayerRefForms, CategoryReaderTakesANameOrANameWithNull) {
  struct Case {
    const char* text;
    const char* message;  // "(read)" when it reads
  };
  // Kept in a named string because a row of the table holds its c_str() pointer, which would
  // dangle if the string were a temporary.
  const std::string unknown_water = std::string("unknown variant `Water`, ") + kEightNames;
  const Case cases[] = {
      {R"("Material")", "(read)"},
      {R"({"Material": null})", "(read)"},
      {R"("material")", nullptr},
      {R"({"Material": 1})", "invalid type: integer `1`, expected unit"},
      {R"({"Biome": null, "Cover": null})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"(3)", "invalid type: integer `3`, expected string or map"},
      {R"(["Material"])", "invalid type: sequence, expected string or map"},
      {R"("Water")", unknown_water.c_str()},
  };
  for (const Case& c : cases) {
    // The one row without a message is the lower-case "material". Its text is built here, and it
    // shows that names are matched case-sensitively.
    const std::string expected = c.message ? c.message : std::string("unknown variant `material`, ") + kEightNames;
    EXPECT_EQ(json_error<LayerCat>(c.text), expected) << c.text;
  }
  // The wrapped form gives the same category as the bare name.
  EXPECT_EQ(rec::from_json_text<LayerCat>(R"({"Material": null})").value(), LayerCat::Material);
}

TEST(LayerRefForms, ReferenceReaderRefusals) {
  struct Case {
    const char* text;
    std::string message;
  };
  // The payload rules are the reverse of the category reader's: a bare name or a null is refused
  // and a number is required. 2.0 is refused although it is whole, because it is written as a
  // floating-point number, and the quoted "3" is not converted.
  const Case cases[] = {
      {R"("Material")", "invalid type: unit variant, expected newtype variant"},
      {R"({"Material": null})", "invalid type: null, expected u8"},
      {R"({"Biome": 1, "Cover": 2})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"Water": 1})", std::string("unknown variant `Water`, ") + kEightNames},
      {R"({"Material": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"Material": -1})", "invalid value: integer `-1`, expected u8"},
      {R"({"Material": 1.5})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"Material": 2.0})", "invalid type: floating point `2.0`, expected u8"},
      {R"({"Material": "3"})", "invalid type: string \"3\", expected u8"},
      {R"(true)", "invalid type: boolean `true`, expected string or map"},
      {R"([0, 1])", "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_error<LayerRef>(c.text), c.message) << c.text;
}

TEST(LayerRefForms, ValueTreeReaderGivesTheSameAnswers) {
  auto tree = json::parse(R"({"Feature": 9})");
  ASSERT_THAT(tree, test::IsOk());
  EXPECT_EQ(rec::from_json_value<LayerRef>(std::move(*tree)).value(), LayerRef::Feature(9));
  // 300 is a valid JSON number, so parsing succeeds and the u8 range is checked only when the tree
  // is converted.
  auto bad = json::parse(R"({"Feature": 300})");
  ASSERT_THAT(bad, test::IsOk());
  auto r = rec::from_json_value<LayerRef>(std::move(*bad));
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(r.error().message(), "invalid value: integer `300`, expected u8");
}

TEST(LayerRefForms, FixedWidthReaderRefusals) {
  struct Case {
    const char* name;
    Bytes input;
    uint64_t budget;
    const char* message;
  };
  // The budget limits how many bytes may be read, apart from how many there are. With a budget of
  // 4 the ordinal uses it up and the index byte is refused, though it is present. A budget of 100
  // is larger than the input, so the input runs out first and gives the other message. Ordinal 8
  // is the first past the eight categories.
  const Case cases[] = {
      {"ordinal 8", hex("08 00 00 00 01"), 5, "invalid value: integer `8`, expected variant index 0 <= i < 8"},
      {"budget used up", hex("01 00 00 00 01"), 4, "the size limit has been reached"},
      {"no index byte", hex("01 00 00 00"), 100, "failed to fill whole buffer"},
      {"short ordinal", hex("01 00"), 100, "failed to fill whole buffer"},
  };
  for (const Case& c : cases) {
    fixed::Reader r = fixed::Reader::bounded(c.input, 0, c.budget);
    auto got = rec::decode<LayerRef>(r);
    // The assertion ends the whole test at the first row that decodes, so the rows after it are
    // not tried.
    ASSERT_THAT(got, test::FailsWith(ErrorKind::InvalidData)) << c.name;
    EXPECT_EQ(got.error().message(), c.message) << c.name;
  }
  const Bytes combined = hex("07 00 00 00 FF");
  // A budget of exactly five bytes is enough for one reference: the limit may be reached but not
  // passed.
  fixed::Reader ok = fixed::Reader::bounded(combined, 0, 5);
  EXPECT_EQ(rec::decode<LayerRef>(ok).value(), LayerRef::Combined(255));
}

TEST(LayerRefForms, EqualityAndHashFollowThePair) {
  EXPECT_NE(LayerRef::Cover(1), LayerRef::Object(1));
  EXPECT_NE(LayerRef::Cover(1), LayerRef::Cover(2));
  std::unordered_set<LayerRef> set;
  for (LayerCat c : kLayerCats) {
    // The counter is an int because a uint8_t wraps from 255 to 0 and would never reach 256.
    for (int i = 0; i < 256; ++i) set.insert(LayerRef{c, static_cast<uint8_t>(i)});
  }
  // 2048 distinct entries mean that no two pairs of category and index compare equal.
  EXPECT_EQ(set.size(), 8u * 256u);
  EXPECT_EQ(rec::hash(LayerRef::Cover(1)), rec::hash(LayerRef::Cover(1)));
  // The same index under two categories: the hash has to take in the category too.
  EXPECT_NE(rec::hash(LayerRef::Cover(1)), rec::hash(LayerRef::Object(1)));
}

TEST(LayerCatTable, StackGridsAndLabels) {
  // Material and Biome belong to no stack kind, so callers must handle an empty result.
  EXPECT_EQ(stack_kind(LayerCat::Material), std::nullopt);
  EXPECT_EQ(stack_kind(LayerCat::Biome), std::nullopt);
  // The two enumerations differ in naming here: the category Cover corresponds to the kind
  // GroundCover.
  EXPECT_EQ(stack_kind(LayerCat::Cover), LayerKind::GroundCover);
  EXPECT_EQ(stack_kind(LayerCat::Annotation), LayerKind::Annotation);
  EXPECT_EQ(stack_kind(LayerCat::Combined), LayerKind::Combined);
  EXPECT_EQ(label_key(LayerCat::Object), "layer.objects");
  // Category and index take one byte each in memory, although the fixed-width form spends four
  // bytes on the category.
  EXPECT_EQ(sizeof(LayerRef), 2u);
}

}  // namespace
}  // namespace quarrend::core
