// Layer kinds, property types, block properties, block mixes and dispositions in their JSON and
// fixed-width forms.
#include "core/layers/block.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"
#include "core/layers/layer_kind.hpp"
#include "core/layers/record_test_util.hpp"

namespace quarrend::core {
namespace {

using test::cat;
using test::hex;
using test::json_error;

TEST(LayerKindForms, CombinedIsIndexFourAndItsName) {
  EXPECT_EQ(rec::encode_to_bytes(LayerKind::Combined), hex("04 00 00 00"));
  EXPECT_EQ(rec::to_json_text(LayerKind::Combined), "\"Combined\"");
  EXPECT_EQ(rec::from_json_text<LayerKind>("\"Annotation\"").value(), LayerKind::Annotation);
  EXPECT_EQ(rec::decode_bytes<LayerKind>(hex("05 00 00 00")).value(), LayerKind::Annotation);
  EXPECT_EQ(json_error<LayerKind>("\"combined\""),
            "unknown variant `combined`, expected one of `GroundCover`, `Object`, `Resource`, `Feature`, "
            "`Combined`, `Annotation`");
  auto bad = rec::decode_bytes<LayerKind>(hex("06 00 00 00"));
  ASSERT_THAT(bad, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(bad.error().message(), "invalid value: integer `6`, expected variant index 0 <= i < 6");
}

TEST(LayerKindForms, UnitVariantObjectsWithNullRead) {
  EXPECT_EQ(rec::from_json_text<LayerKind>(R"({"GroundCover": null})").value(), LayerKind::GroundCover);
  EXPECT_EQ(json_error<LayerKind>(R"({"GroundCover": 1})"), "invalid type: integer `1`, expected unit");
  EXPECT_EQ(json_error<LayerKind>(R"({"Object": null, "Resource": null})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(json_error<LayerKind>("3"), "invalid type: integer `3`, expected string or map");
}

TEST(PropTypeForms, NamesAndIndices) {
  EXPECT_EQ(rec::to_json_text(PropType::Number), "\"Number\"");
  EXPECT_EQ(rec::encode_to_bytes(PropType::String), hex("01 00 00 00"));
  EXPECT_EQ(json_error<PropType>("\"number\""),
            "unknown variant `number`, expected one of `Boolean`, `String`, `Number`");
  auto bad = rec::decode_bytes<PropType>(hex("03 00 00 00"));
  ASSERT_THAT(bad, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(bad.error().message(), "invalid value: integer `3`, expected variant index 0 <= i < 3");
}

TEST(DispositionForms, JsonFormsOfTheThreeVariants) {
  EXPECT_EQ(rec::to_json_text(Disposition{WhiteNoise{}}), "\"WhiteNoise\"");
  EXPECT_EQ(rec::to_json_text(Disposition{Layered{}}), "\"Layered\"");
  EXPECT_EQ(rec::to_json_text(Disposition{Simplex{0.05f}}), R"({"Simplex":{"scale":0.05}})");
  EXPECT_EQ(rec::from_json_text<Disposition>(R"({"WhiteNoise": null})").value(), Disposition{WhiteNoise{}});
  EXPECT_EQ(rec::from_json_text<Disposition>(R"({"Simplex": {"scale": 2, "other": [1]}})").value(),
            Disposition{Simplex{2.0f}});
  EXPECT_EQ(json_error<Disposition>("\"Simplex\""), "invalid type: unit variant, expected struct variant");
  EXPECT_EQ(json_error<Disposition>(R"({"Simplex": {}})"), "missing field `scale`");
  EXPECT_EQ(json_error<Disposition>(R"({"Simplex": [0.5]})"), "invalid type: sequence, expected struct variant");
  EXPECT_EQ(json_error<Disposition>("\"Blobs\""),
            "unknown variant `Blobs`, expected one of `WhiteNoise`, `Simplex`, `Layered`");
}

TEST(DispositionForms, FixedWidthSimplexCarriesItsScale) {
  EXPECT_EQ(rec::encode_to_bytes(Disposition{Simplex{0.05f}}), hex("01 00 00 00 CD CC 4C 3D"));
  EXPECT_EQ(rec::encode_to_bytes(Disposition{WhiteNoise{}}), hex("00 00 00 00"));
  EXPECT_EQ(rec::encode_to_bytes(Disposition{Layered{}}), hex("02 00 00 00"));
  EXPECT_EQ(rec::decode_bytes<Disposition>(hex("01 00 00 00 CD CC 4C 3D")).value(), Disposition{Simplex{0.05f}});
  auto bad = rec::decode_bytes<Disposition>(hex("03 00 00 00"));
  ASSERT_THAT(bad, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(bad.error().message(), "invalid value: integer `3`, expected variant index 0 <= i < 3");
}

TEST(DispositionForms, TextNamesTheVariantAndTheScale) {
  EXPECT_EQ(disposition_text(WhiteNoise{}), "WhiteNoise");
  EXPECT_EQ(disposition_text(Layered{}), "Layered");
  EXPECT_EQ(disposition_text(Simplex{0.05f}), "Simplex(0.05)");
  EXPECT_NE(disposition_text(Simplex{0.5f}), disposition_text(Simplex{0.05f}));
}

TEST(BlockPropertyForms, OnlyNameAndKindTakeTheDefaults) {
  auto p = rec::from_json_text<BlockProperty>(R"({"name": "layers", "kind": "Number"})");
  ASSERT_THAT(p, test::IsOk());
  EXPECT_EQ(*p, (BlockProperty{"layers", PropType::Number, false, false, "", 0, 0}));
  EXPECT_EQ(json_error<BlockProperty>(R"({"name": "layers"})"), "missing field `kind`");
  EXPECT_EQ(json_error<BlockProperty>("[\"layers\"]"), "invalid length 1, expected struct BlockProperty with 7 elements");
  EXPECT_EQ(json_error<BlockProperty>("true"), "invalid type: boolean `true`, expected struct BlockProperty");
}

TEST(BlockPropertyForms, WorkedFixedWidthExample) {
  const BlockProperty p{"layers", PropType::Number, false, true, "", 1, 8};
  const Bytes want = cat({hex("06 00 00 00 00 00 00 00"), test::ascii("layers"), hex("02 00 00 00 00 01"),
                          hex("00 00 00 00 00 00 00 00"), hex("01 00 00 00 00 00 00 00"),
                          hex("08 00 00 00 00 00 00 00")});
  EXPECT_EQ(want.size(), 44u);
  EXPECT_EQ(rec::encode_to_bytes(p), want);
  EXPECT_EQ(rec::encoded_size(p), 44u);
  EXPECT_EQ(rec::decode_bytes<BlockProperty>(want).value(), p);
}

TEST(BlockMixForms, WorkedFixedWidthExample) {
  const BlockMix m{"minecraft:stone", 1.0f, {}};
  const Bytes want = cat({hex("0F 00 00 00 00 00 00 00"), test::ascii("minecraft:stone"), hex("00 00 80 3F"),
                          hex("00 00 00 00 00 00 00 00")});
  EXPECT_EQ(want.size(), 35u);
  EXPECT_EQ(rec::encode_to_bytes(m), want);
  EXPECT_EQ(rec::decode_bytes<BlockMix>(want).value(), m);
}

TEST(BlockMixForms, JsonDefaultsLengthsAndRepeatedKeys) {
  EXPECT_EQ(rec::from_json_text<BlockMix>(R"({"block": "minecraft:stone", "weight": 1.0, "weight": 2.0})")->weight,
            2.0f);
  EXPECT_EQ(json_error<BlockMix>(R"({"block": "minecraft:stone"})"), "missing field `weight`");
  auto no_props = rec::from_json_text<BlockMix>(R"({"block": "minecraft:stone", "weight": 1})");
  ASSERT_THAT(no_props, test::IsOk());
  EXPECT_TRUE(no_props->properties.empty());
  auto array = rec::from_json_text<BlockMix>(R"(["minecraft:stone", 1.0])");
  ASSERT_THAT(array, test::IsOk());
  EXPECT_EQ(*array, (BlockMix{"minecraft:stone", 1.0f, {}}));
  EXPECT_EQ(json_error<BlockMix>(R"(["minecraft:stone"])"), "invalid length 1, expected struct BlockMix with 3 elements");
}

TEST(BlockMixForms, F32WeightRoundTripsAndWidensInTheValueForm) {
  const BlockMix m{"minecraft:gravel", 0.6f, {BlockProperty{"snowy", PropType::Boolean, true, false, "x", -1, 1}}};
  const std::string text = rec::to_json_text(m);
  EXPECT_EQ(text,
            R"({"block":"minecraft:gravel","weight":0.6,"properties":[{"name":"snowy","kind":"Boolean",)"
            R"("random":true,"height":false,"value":"x","min":-1,"max":1}]})");
  EXPECT_EQ(rec::from_json_text<BlockMix>(text).value(), m);
  const json::Value tree = rec::to_json_value(m);
  EXPECT_EQ(tree.as_object().find("weight")->as_float(), static_cast<double>(0.6f));
  EXPECT_NE(tree.as_object().find("weight")->as_float(), 0.6);
  EXPECT_EQ(json::to_text(tree),
            R"({"block":"minecraft:gravel","properties":[{"height":false,"kind":"Boolean","max":1,"min":-1,)"
            R"("name":"snowy","random":true,"value":"x"}],"weight":0.6000000238418579})");
  EXPECT_EQ(rec::from_json_value<BlockMix>(json::Value(tree)).value(), m);
}

TEST(BlockMixForms, FixedWidthDecodeFailures) {
  const Bytes good = rec::encode_to_bytes(BlockMix{"a", 1.0f, {BlockProperty{"p", PropType::Number, true, false, "", 0, 0}}});
  Bytes bad_bool = good;
  bad_bool[8 + 1 + 4 + 8 + 8 + 1 + 4] = 2;  // `random` of the property
  EXPECT_EQ(rec::decode_bytes<BlockMix>(bad_bool).error().message(), "invalid u8 while decoding bool, expected 0 or 1, found 2");
  Bytes long_text = good;
  long_text[0] = 0xFF;
  EXPECT_EQ(rec::decode_bytes<BlockMix>(long_text).error().message(), "");
  fixed::Reader bounded = fixed::Reader::bounded(long_text, 0, long_text.size());
  EXPECT_EQ(rec::decode<BlockMix>(bounded).error().message(), "the size limit has been reached");
  Bytes not_utf8 = good;
  not_utf8[8] = 0xFF;
  EXPECT_EQ(rec::decode_bytes<BlockMix>(not_utf8).error().message(), "string is not valid utf8");
  Bytes trailing = good;
  trailing.push_back(0xAB);
  EXPECT_THAT(rec::decode_bytes<BlockMix>(trailing), test::IsOk());
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_THAT(rec::decode_bytes<BlockMix>(ByteSpan(good.data(), n)), test::FailsWith(ErrorKind::InvalidData))
        << n;
  }
}

TEST(BlockDefaults, SmoothPropIsLayers) { EXPECT_EQ(layers::default_smooth_prop(), "layers"); }

}  // namespace
}  // namespace quarrend::core
