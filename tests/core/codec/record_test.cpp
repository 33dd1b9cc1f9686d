// The record mechanism on records made for the test: every member type, both JSON forms, the
// fixed-width form, the hash, positions and the text forms of node-kind readers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core::rec {
namespace {

// The enumerator values run from 0 without gaps, because they double as indices into the names
// below and as the stored number: Auto is 2 in the fixed-width bytes.
enum class Mode : uint8_t { Off, On, Auto };

}  // namespace

// An explicit specialization has to stand in a namespace that encloses the template, which is why
// the unnamed namespace is closed before it and opened again after it.
template <>
struct UnitEnum<Mode> {
  // Must follow the order of the enumerators. The JSON forms use the text, and the unknown variant
  // message lists the names in this order.
  static constexpr std::array<std::string_view, 3> names = {"Off", "On", "Auto"};
};

namespace {

// One member for each integer width and sign. They are all defaulted, so the range tests can pass
// an object with a single member and leave out the rest.
struct Ints {
  uint8_t a = 0;
  int8_t b = 0;
  uint16_t c = 0;
  int16_t d = 0;
  uint32_t e = 0;
  int32_t f = 0;
  uint64_t g = 0;
  int64_t h = 0;
  static constexpr std::string_view kRecordName = "Ints";
  template <class F>
  static void fields(F&& f) {
    // The visitor receives a name, a member pointer and a presence rule for each field. The order
    // of these calls is the order of the members in the written text and in the fixed-width bytes,
    // so moving a line changes both, and the hash with them.
    f("a", &Ints::a, defaulted);
    f("b", &Ints::b, defaulted);
    f("c", &Ints::c, defaulted);
    f("d", &Ints::d, defaulted);
    f("e", &Ints::e, defaulted);
    f("f", &Ints::f, defaulted);
    f("g", &Ints::g, defaulted);
    f("h", &Ints::h, defaulted);
  }
  friend bool operator==(const Ints&, const Ints&) = default;
};

struct Named {
  std::string text;
  // Holds the names of the enum and of the variant, which messages join as in Pick::Pair, and the
  // shape, which decides what payload JSON accepts.
  static constexpr VariantInfo kVariant{"Pick", "Named", Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("0", &Named::text, required);
  }
  friend bool operator==(const Named&, const Named&) = default;
};
struct Pair {
  Mode mode = Mode::Off;
  int32_t n = 0;
  static constexpr VariantInfo kVariant{"Pick", "Pair", Shape::Tuple};
  template <class F>
  static void fields(F&& f) {
    // The names of tuple fields do not show up in JSON: a Pair is written as {"Pair":["Off",-4]},
    // and the position in the array selects the field.
    f("0", &Pair::mode, required);
    f("1", &Pair::n, required);
  }
  friend bool operator==(const Pair&, const Pair&) = default;
};
struct Range {
  double lo = 0;
  // The initialiser counts: hi is defaulted, so a range read with lo alone gets 1 here.
  double hi = 1;
  static constexpr VariantInfo kVariant{"Pick", "Range", Shape::Struct};
  template <class F>
  static void fields(F&& f) {
    f("lo", &Range::lo, required);
    f("hi", &Range::hi, defaulted);
  }
  friend bool operator==(const Range&, const Range&) = default;
};
// A unit variant has no fields and is written as the bare string "Nothing". It is the first
// alternative of Pick, so a default-constructed Pick holds it and its stored index is 0.
struct Nothing {
  static constexpr VariantInfo kVariant{"Pick", "Nothing", Shape::Unit};
  friend bool operator==(const Nothing&, const Nothing&) = default;
};
using Pick = std::variant<Nothing, Named, Pair, Range>;

struct Sample {
  std::string name;
  float weight = 1.0f;
  double precise = 0.25;
  bool flag = false;
  std::array<uint8_t, 3> color{};
  std::optional<std::string> note;
  std::vector<Ints> ints;
  Mode mode = Mode::Auto;
  Pick pick;
  std::vector<std::string> tags;  // left out when empty
  int hidden = 0;                 // not declared: in no stored form
  static constexpr std::string_view kRecordName = "Sample";
  template <class F>
  static void fields(F&& f) {
    // Ten fields are declared, the number that the array form names in its length message. name
    // and color are required, tags disappears from the text when empty, and the others fall back
    // to their initialisers when missing.
    f("name", &Sample::name, required);
    f("weight", &Sample::weight, defaulted);
    f("precise", &Sample::precise, defaulted);
    f("flag", &Sample::flag, defaulted);
    f("color", &Sample::color, required);
    f("note", &Sample::note, defaulted);
    f("ints", &Sample::ints, defaulted);
    f("mode", &Sample::mode, defaulted);
    f("pick", &Sample::pick, defaulted);
    f("tags", &Sample::tags, omit_empty);
  }
  // Compares hidden too, although no stored form carries it; a round trip therefore compares equal
  // only while hidden keeps its initial 0.
  friend bool operator==(const Sample&, const Sample&) = default;
};

Sample full_sample() {
  // Each declared member gets a value other than its default, so a field that is dropped on the
  // way shows up as a difference.
  Sample s;
  s.name = "snow \"cap\"";
  s.weight = 0.6f;
  s.precise = 0.1;
  s.flag = true;
  s.color = {240, 244, 248};
  s.note = "n";
  // Each integer sits at an end of its range. The i32 minimum is written as a subtraction because
  // 2147483648 does not fit an int literal.
  s.ints.push_back(Ints{255, -128, 65535, -32768, 4294967295u, -2147483647 - 1, 18446744073709551615u,
                        std::numeric_limits<int64_t>::min()});
  s.mode = Mode::On;
  s.pick = Pair{Mode::Off, -4};
  s.tags = {"a", "b"};
  return s;
}

TEST(Record, CompactTextFollowsDeclarationOrderAndLeavesOutOnlyEmptyOmittables) {
  Sample s;
  s.name = "x";
  // Only tags is gone. The empty ints, the absent note and the members still at their defaults are
  // written, because their rules are defaulted or required and not omit_empty.
  EXPECT_EQ(to_json_text(s),
            R"({"name":"x","weight":1.0,"precise":0.25,"flag":false,"color":[0,0,0],"note":null,)"
            R"("ints":[],"mode":"Auto","pick":"Nothing"})");
  EXPECT_EQ(to_json_text(full_sample()),
            R"({"name":"snow \"cap\"","weight":0.6,"precise":0.1,"flag":true,"color":[240,244,248],)"
            R"("note":"n","ints":[{"a":255,"b":-128,"c":65535,"d":-32768,"e":4294967295,"f":-2147483648,)"
            R"("g":18446744073709551615,"h":-9223372036854775808}],"mode":"On","pick":{"Pair":["Off",-4]},)"
            R"("tags":["a","b"]})");
}

TEST(Record, ValueTreeSortsKeysAndWidensF32) {
  // Two things differ from the direct text: the keys are sorted, and 0.6f passes through a double
  // and prints as 0.6000000238418579. The payload of Pair is an array and keeps its order.
  const std::string text = json::to_text(to_json_value(full_sample()));
  EXPECT_EQ(text,
            R"({"color":[240,244,248],"flag":true,"ints":[{"a":255,"b":-128,"c":65535,"d":-32768,)"
            R"("e":4294967295,"f":-2147483648,"g":18446744073709551615,"h":-9223372036854775808}],)"
            R"("mode":"On","name":"snow \"cap\"","note":"n","pick":{"Pair":["Off",-4]},"precise":0.1,)"
            R"("tags":["a","b"],"weight":0.6000000238418579})");
}

TEST(Record, EveryFormRoundTrips) {
  Sample s = full_sample();
  // One value for each alternative of Pick, so the four shapes pass through each form. 2e300
  // exceeds the range of float and would be lost if Range were narrowed anywhere.
  for (const Pick& p : {Pick{Nothing{}}, Pick{Named{"é"}}, Pick{Pair{Mode::Auto, 7}}, Pick{Range{-1.5, 2e300}}}) {
    s.pick = p;
    auto from_text = from_json_text<Sample>(to_json_text(s));
    ASSERT_THAT(from_text, test::IsOk());
    EXPECT_EQ(*from_text, s);
    auto from_pretty = from_json_text<Sample>(to_json_text(s, json::Style::Pretty));
    ASSERT_THAT(from_pretty, test::IsOk());
    EXPECT_EQ(*from_pretty, s);
    auto from_tree = from_json_value<Sample>(to_json_value(s));
    ASSERT_THAT(from_tree, test::IsOk());
    EXPECT_EQ(*from_tree, s);
    const Bytes bytes = encode_to_bytes(s);
    // encoded_size has to agree with the bytes really written for each shape, including the
    // strings and lists of varying length.
    EXPECT_EQ(bytes.size(), encoded_size(s));
    auto from_bytes = decode_bytes<Sample>(bytes);
    ASSERT_THAT(from_bytes, test::IsOk());
    EXPECT_EQ(*from_bytes, s);
    // Reads the same bytes through a reader limited to exactly their length. Nothing may remain
    // afterwards, which shows that decoding consumes the whole encoding.
    fixed::Reader bounded = fixed::Reader::bounded(bytes, 0, bytes.size());
    auto from_bounded = decode<Sample>(bounded);
    ASSERT_THAT(from_bounded, test::IsOk());
    EXPECT_EQ(*from_bounded, s);
    EXPECT_EQ(bounded.remaining(), 0u);
  }
}

TEST(Record, UndeclaredMembersAreInNoForm) {
  Sample s = full_sample();
  s.hidden = 5;
  auto back = from_json_value<Sample>(to_json_value(s));
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(back->hidden, 0);
  // The hash ignores hidden as well, so two samples that differ only there share one hash although
  // == tells them apart.
  EXPECT_EQ(hash(s), hash(full_sample()));
}

struct IntCase {
  const char* text;
  const char* message;  // nullptr: reads
};

class RecordIntegers : public testing::TestWithParam<IntCase> {};

TEST_P(RecordIntegers, CheckTheExactRange) {
  // The other members of Ints are defaulted, so the one in the text is the only possible cause of
  // a failure.
  auto r = from_json_text<Ints>(GetParam().text);
  if (GetParam().message == nullptr) {
    EXPECT_THAT(r, test::IsOk()) << GetParam().text;
  } else {
    ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData)) << GetParam().text;
    EXPECT_EQ(r.error().message(), GetParam().message);
  }
}

// The first row puts members at their limits, and the integers after it lie just outside. An
// integer out of range is an invalid value; anything else is an invalid type. 18446744073709551616
// belongs to the second group, since the parser has already turned 2^64 into a float. 8.0 and 1e2
// are refused although they are whole numbers.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordIntegers,
    testing::Values(
        IntCase{R"({"a":255,"b":-128,"c":65535,"d":32767,"e":4294967295,"f":-2147483648,"g":18446744073709551615,"h":-9223372036854775808})", nullptr},
        IntCase{R"({"a":256})", "invalid value: integer `256`, expected u8"},
        IntCase{R"({"a":-1})", "invalid value: integer `-1`, expected u8"},
        IntCase{R"({"b":128})", "invalid value: integer `128`, expected i8"},
        IntCase{R"({"b":-129})", "invalid value: integer `-129`, expected i8"},
        IntCase{R"({"c":65536})", "invalid value: integer `65536`, expected u16"},
        IntCase{R"({"d":-32769})", "invalid value: integer `-32769`, expected i16"},
        IntCase{R"({"e":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        IntCase{R"({"f":2147483648})", "invalid value: integer `2147483648`, expected i32"},
        IntCase{R"({"g":-1})", "invalid value: integer `-1`, expected u64"},
        IntCase{R"({"g":18446744073709551616})", "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        IntCase{R"({"h":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
        IntCase{R"({"a":8.0})", "invalid type: floating point `8.0`, expected u8"},
        IntCase{R"({"a":1e2})", "invalid type: floating point `100.0`, expected u8"},
        IntCase{R"({"a":"8"})", "invalid type: string \"8\", expected u8"},
        IntCase{R"({"a":null})", "invalid type: null, expected u8"}));

struct BadCase {
  const char* text;
  const char* message;
};

class RecordErrors : public testing::TestWithParam<BadCase> {};

// The whole message is compared, so a change of wording breaks these rows. With default options
// there is no position at the end.
TEST_P(RecordErrors, GiveTheExactMessage) {
  auto r = from_json_text<Sample>(GetParam().text);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData)) << GetParam().text;
  EXPECT_EQ(r.error().message(), GetParam().message);
}

// For an array that is too short, the length in the message is the index of the first required
// field that is missing: ["x"] gives 4, because weight, precise and flag have defaults and color
// at index 4 does not. Elements are read before the length is judged, so [256,2] fails on 256. An
// empty array as the payload of Pair is reported as null.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordErrors,
    testing::Values(
        BadCase{R"(5)", "invalid type: integer `5`, expected struct Sample"},
        BadCase{R"("Sample")", "invalid type: string \"Sample\", expected struct Sample"},
        BadCase{R"({"color":[1,2,3]})", "missing field `name`"},
        BadCase{R"({"name":"x"})", "missing field `color`"},
        BadCase{R"(["x"])", "invalid length 4, expected struct Sample with 10 elements"},
        BadCase{R"(["x",1,1,true,[1,2,3],null,[],"On","Nothing",[],"extra"])",
                "invalid length 11, expected fewer elements in array"},
        BadCase{R"({"name":1,"color":true})", "invalid type: boolean `true`, expected an array of length 3"},
        BadCase{R"({"name":"x","color":[1,2]})", "invalid length 2, expected an array of length 3"},
        BadCase{R"({"name":"x","color":[1,2,3,4]})", "invalid length 4, expected fewer elements in array"},
        BadCase{R"({"name":"x","color":[256,2]})", "invalid value: integer `256`, expected u8"},
        BadCase{R"({"name":"x","color":[1,2,3],"flag":null})", "invalid type: null, expected a boolean"},
        BadCase{R"({"name":"x","color":[1,2,3],"flag":1})", "invalid type: integer `1`, expected a boolean"},
        BadCase{R"({"name":5,"color":[1,2,3]})", "invalid type: integer `5`, expected a string"},
        BadCase{R"({"name":"x","color":[1,2,3],"ints":{}})", "invalid type: map, expected a sequence"},
        BadCase{R"({"name":"x","color":[1,2,3],"weight":"1"})", "invalid type: string \"1\", expected f32"},
        BadCase{R"({"name":"x","color":[1,2,3],"precise":true})", "invalid type: boolean `true`, expected f64"},
        BadCase{R"({"name":"x","color":[1,2,3],"mode":"off"})",
                "unknown variant `off`, expected one of `Off`, `On`, `Auto`"},
        BadCase{R"({"name":"x","color":[1,2,3],"mode":{"On":1}})", "invalid type: integer `1`, expected unit"},
        BadCase{R"({"name":"x","color":[1,2,3],"mode":{}})", "invalid value: map, expected map with a single key"},
        BadCase{R"({"name":"x","color":[1,2,3],"mode":["On"]})", "invalid type: sequence, expected string or map"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":"Named"})",
                "invalid type: unit variant, expected newtype variant"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":"Pair"})", "invalid type: unit variant, expected tuple variant"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":{"Pair":{}}})", "invalid type: map, expected tuple variant"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":{"Pair":[]}})",
                "invalid type: null, expected tuple variant Pick::Pair"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":{"Pair":["On"]}})",
                "invalid length 1, expected tuple variant Pick::Pair with 2 elements"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":{"Pair":["On",1,2]}})",
                "invalid length 3, expected fewer elements in array"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":"Range"})", "invalid type: unit variant, expected struct variant"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":{"Range":[1]}})",
                "invalid type: sequence, expected struct variant"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":{"Range":{"hi":2}}})", "missing field `lo`"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":{"Nothing":0}})", "invalid type: integer `0`, expected unit"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":{"Nothing":null,"Pair":null}})",
                "invalid value: map, expected map with a single key"},
        BadCase{R"({"name":"x","color":[1,2,3],"pick":"Nope"})",
                "unknown variant `Nope`, expected one of `Nothing`, `Named`, `Pair`, `Range`"}));

// The parsed object keeps its members sorted, and the record is read from that object; the order
// in the text has no influence on which failure is reported.
TEST(Record, ObjectMembersFailInKeyOrder) {
  // "color" sorts before "name": its failure is the one reported.
  auto r = from_json_text<Sample>(R"({"name": 1, "color": "red"})");
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(r.error().message(), "invalid type: string \"red\", expected an array of length 3");
}

TEST(Record, ObjectFormSkipsUnknownKeysAndTakesDefaults) {
  // Keys match by exact case: "Name" is an unknown key, so its wrong type does no harm and name
  // keeps "x". The nested value under "extra" is skipped whole.
  auto r = from_json_text<Sample>(R"({"name":"x","color":[1,2,3],"extra":{"deep":[1,{"x":null}]},"Name":5})");
  ASSERT_THAT(r, test::IsOk());
  Sample want;
  want.name = "x";
  want.color = {1, 2, 3};
  EXPECT_EQ(*r, want);
}

TEST(Record, ArrayFormTakesDefaultsForTrailingFields) {
  // Five elements reach just as far as color, the last required field. The five fields behind it
  // keep their initialisers.
  auto r = from_json_text<Sample>(R"(["x", 2, 0.5, true, [1,2,3]])");
  ASSERT_THAT(r, test::IsOk());
  EXPECT_EQ(r->weight, 2.0f);
  EXPECT_EQ(r->mode, Mode::Auto);
  EXPECT_FALSE(r->note);
}

TEST(Record, OptionalsReadNullAndMissingAsAbsent) {
  auto a = from_json_text<Sample>(R"({"name":"x","color":[1,2,3],"note":null})");
  auto b = from_json_text<Sample>(R"({"name":"x","color":[1,2,3]})");
  auto c = from_json_text<Sample>(R"({"name":"x","color":[1,2,3],"note":"yes"})");
  ASSERT_THAT(a, test::IsOk());
  ASSERT_THAT(b, test::IsOk());
  ASSERT_THAT(c, test::IsOk());
  EXPECT_FALSE(a->note);
  EXPECT_FALSE(b->note);
  // Comparing the optional with a string also fails when it is empty, so no separate check for a
  // value is needed.
  EXPECT_EQ(c->note, "yes");
}

struct Lit {
  // The initialiser decides what omit_default leaves out: true is dropped here and false is
  // written, the opposite of what a zero test would do.
  bool on = true;
  int32_t turn = 0;
  std::map<std::string, int32_t> marks;

  static constexpr std::string_view kRecordName = "Lit";
  template <class F>
  static void fields(F&& f) {
    f("on", &Lit::on, omit_default);
    f("turn", &Lit::turn, omit_default);
    // Defaulted concerns reading only, so an empty map is still written as {}.
    f("marks", &Lit::marks, defaulted);
  }
  friend bool operator==(const Lit&, const Lit&) = default;
};

TEST(Record, OmitDefaultLeavesOutTheInitialiserValueOnly) {
  EXPECT_EQ(to_json_text(Lit{}), R"({"marks":{}})");
  // The map sorts its keys, so a comes before b in the text even though b is listed first here.
  EXPECT_EQ(to_json_text(Lit{false, 90, {{"b", 2}, {"a", 1}}}), R"({"on":false,"turn":90,"marks":{"a":1,"b":2}})");
  EXPECT_EQ(to_json_value(Lit{true, 0, {}}), *json::parse(R"({"marks":{}})"));
}

TEST(Record, RepeatedKeysFailRecordsOnlyWhenTheContextRefusesThem) {
  // Contains a repeat at both levels: turn in the record and a in the map.
  const char* text = R"({"turn": 1, "turn": 2, "marks": {"a": 1, "a": 5}})";
  Result<Lit> lenient = from_json_text<Lit>(text);
  ASSERT_THAT(lenient, test::IsOk());
  EXPECT_EQ(lenient->turn, 2);
  // The parse options stay at their defaults, which let repeated keys through; the refusal comes
  // from the read context. Positions are off, so the message ends after the field name.
  Result<Lit> strict = from_json_text<Lit>(text, {}, json::ReadContext{.refuse_repeated_keys = true});
  ASSERT_THAT(strict, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(strict.error().message(), "duplicate field `turn`");
  // The keys of a map are data and not declared fields, so the same strict context accepts the
  // repeat.
  Result<Lit> map_only = from_json_text<Lit>(R"({"marks": {"a": 1, "a": 5}})", {}, json::ReadContext{.refuse_repeated_keys = true});
  ASSERT_THAT(map_only, test::IsOk());
  EXPECT_EQ(map_only->marks.at("a"), 5) << "a map keeps the later value";
}

TEST(Record, NonFiniteFloatsAreWrittenAsNullAndReadBackAsNaN) {
  Sample s = full_sample();
  // JSON cannot tell infinity from NaN once both are null, so the infinite weight comes back as
  // NaN. isnan is used below because NaN does not compare equal to itself.
  s.weight = std::numeric_limits<float>::infinity();
  s.precise = std::nan("");
  const std::string text = to_json_text(s);
  EXPECT_NE(text.find(R"("weight":null,"precise":null)"), std::string::npos) << text;
  EXPECT_TRUE(to_json_value(s).as_object().find("weight")->is_null());
  auto back = from_json_text<Sample>(text);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_TRUE(std::isnan(back->weight));
  EXPECT_TRUE(std::isnan(back->precise));
  auto tree = from_json_value<Sample>(to_json_value(s));
  ASSERT_THAT(tree, test::IsOk());
  EXPECT_TRUE(std::isnan(tree->weight));
  // The fixed-width form keeps the bits.
  auto bytes = decode_bytes<Sample>(encode_to_bytes(s));
  ASSERT_THAT(bytes, test::IsOk());
  // Still infinite and not NaN, in contrast to the two JSON forms above.
  EXPECT_TRUE(std::isinf(bytes->weight));
}

TEST(Record, F32ReadsTheNearestSingleAndSaturatesToInfinity) {
  // A whole number is accepted for a float member, though the integer members refuse a float such
  // as 8.0.
  auto r = from_json_text<Sample>(R"({"name":"x","color":[1,2,3],"weight":2})");
  ASSERT_THAT(r, test::IsOk());
  EXPECT_EQ(r->weight, 2.0f);
  r = from_json_text<Sample>(R"({"name":"x","color":[1,2,3],"weight":0.6})");
  ASSERT_THAT(r, test::IsOk());
  EXPECT_EQ(r->weight, 0.6f);
  r = from_json_text<Sample>(R"({"name":"x","color":[1,2,3],"weight":1e300})");
  ASSERT_THAT(r, test::IsOk());
  // 1e300 is a finite double, so the parser accepts it; narrowing it to single precision gives
  // infinity instead of an error.
  EXPECT_TRUE(std::isinf(r->weight));
  // As a double, this text is slightly larger in magnitude than the largest float, 3.40282347e38,
  // but the nearest float is still that maximum. A plain comparison against the limit would
  // wrongly turn it into infinity.
  r = from_json_text<Sample>(R"({"name":"x","color":[1,2,3],"weight":-3.4028235e38})");
  ASSERT_THAT(r, test::IsOk());
  EXPECT_EQ(r->weight, -std::numeric_limits<float>::max());
}

TEST(Record, PositionsNameTheEndOfTheOffendingValue) {
  json::ParseOptions strict;
  // Repeats are refused by the parser here, not by the read context, so the third case below fails
  // before any record is read and the missing color goes unmentioned.
  strict.duplicates = json::Duplicates::Refuse;
  ReadContext ctx;
  ctx.positions = true;
  auto r = from_json_text<Sample>("{\"name\": \"x\",\n \"color\": [1, 2, 300]}", strict, ctx);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData));
  // Column 20 is the last digit of 300, the end of the value.
  EXPECT_EQ(r.error().message(), "invalid value: integer `300`, expected u8 at line 2 column 20");
  r = from_json_text<Sample>("{\"name\": \"x\"\n}", strict, ctx);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData));
  // A missing field has no value of its own, so the end of the object that lacks it, the closing
  // brace, is named.
  EXPECT_EQ(r.error().message(), "missing field `color` at line 2 column 1");
  r = from_json_text<Sample>(R"({"name": "x", "name": "y"})", strict, ctx);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(r.error().message(), "duplicate field `name` at line 1 column 20");
}

TEST(Record, TextFormsAcceptStructVariantArraysAndNameTheVariant) {
  ReadContext ctx;
  // Without this flag the error table above refuses an array for Range as an invalid type. With it
  // the array fills lo and hi in order, and hi may be left out because it is defaulted.
  ctx.text_forms = true;
  auto r = from_json_text<Pick>(R"({"Range": [2]})", {}, ctx);
  ASSERT_THAT(r, test::IsOk());
  EXPECT_EQ(*r, Pick(Range{2.0, 1.0}));
  r = from_json_text<Pick>(R"({"Range": []})", {}, ctx);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData));
  // lo at index 0 is required, so the empty array fails with length 0.
  EXPECT_EQ(r.error().message(), "invalid length 0, expected struct variant Pick::Range with 2 elements");
  r = from_json_text<Pick>(R"({"Range": 5})", {}, ctx);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(r.error().message(), "invalid type: integer `5`, expected struct variant Pick::Range");
  r = from_json_text<Pick>(R"({"Range": {"lo": 1}, "Pair": 2})", {}, ctx);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData));
  // A second key next to the variant gets another message here than without text_forms, where a
  // map with a single key is asked for.
  EXPECT_EQ(r.error().message(), "expected value");
}

// ---- fixed-width -----------------------------------------------------------------------------------

TEST(Record, FixedWidthLayoutIsTheFieldsInOrder) {
  // The values are chosen to show the byte order: 0x0203 is stored as 03 02, low byte first, and
  // negative numbers in two's complement. There are no names and no padding, so the eight members
  // take 1+1+2+2+4+4+8+8 = 30 bytes.
  Ints v{1, -1, 0x0203, -2, 0x04050607, -3, 8, -4};
  const Bytes want = {0x01, 0xFF, 0x03, 0x02, 0xFE, 0xFF, 0x07, 0x06, 0x05, 0x04, 0xFD, 0xFF, 0xFF, 0xFF,
                      0x08, 0,    0,    0,    0,    0,    0,    0,    0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(encode_to_bytes(v), want);
  Pick p = Pair{Mode::Auto, 1};
  // Four bytes of variant index (Pair is 2), four bytes for the enum although Mode is one byte
  // wide in memory, then n.
  EXPECT_EQ(encode_to_bytes(p), (Bytes{2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
  std::optional<uint8_t> some = 7;
  // A present optional is a tag byte 1 followed by the value; an absent one is the single byte 0.
  EXPECT_EQ(encode_to_bytes(some), (Bytes{1, 7}));
  EXPECT_EQ(encode_to_bytes(std::optional<uint8_t>()), (Bytes{0}));
}

struct FixedBad {
  Bytes bytes;
  const char* message;
};

TEST(Record, FixedWidthDecodeFailures) {
  // The first two rows hold an index one past the end, for Pick with 4 alternatives and for Mode
  // with 3 names. The third is one byte short for n. The fourth selects Named with an eight-byte
  // length of 2; 0xC3 starts a two-byte sequence, but 0x28 cannot continue it.
  const FixedBad cases[] = {
      {{4, 0, 0, 0}, "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {{2, 0, 0, 0, 3, 0, 0, 0}, "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {{2, 0, 0, 0, 1, 0, 0}, "unexpected end of file"},
      {{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0x28}, "string is not valid utf8"},
  };
  for (const FixedBad& c : cases) {
    auto r = decode_bytes<Pick>(c.bytes);
    ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData)) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  // Only 0 and 1 are tags of an optional, so 2 is refused before the byte behind it matters.
  auto tag = decode_bytes<std::optional<uint8_t>>(Bytes{2, 0});
  ASSERT_THAT(tag, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(tag.error().message(), "tag for enum is not valid, found 2");
}

TEST(Record, AHugeListCountFailsAtTheEndOfTheInput) {
  // A count of 2^60, then three one-byte elements: the read fails after the third.
  Bytes bytes = {0, 0, 0, 0, 0, 0, 0, 0x10, 1, 2, 3};
  // The count must not be trusted for a reservation: 2^60 elements could not be allocated, and the
  // test would end in an exception instead of the expected error.
  auto r = decode_bytes<std::vector<uint8_t>>(bytes);
  ASSERT_THAT(r, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(r.error().message(), "unexpected end of file");
  fixed::Reader bounded = fixed::Reader::bounded(bytes, 0, bytes.size());
  auto b = decode<std::vector<uint8_t>>(bounded);
  ASSERT_THAT(b, test::FailsWith(ErrorKind::InvalidData));
  // A bounded reader that runs out reports its limit and not the end of the file, though both stop
  // at the same byte. The position shows that the eight bytes of the count and the three elements
  // were consumed.
  EXPECT_EQ(b.error().message(), "the size limit has been reached");
  EXPECT_EQ(bounded.position(), bytes.size());
}

TEST(Record, HashIsFnv1aOfTheFixedWidthBytes) {
  const Sample s = full_sample();
  // Starts from the FNV-1a offset basis; for each byte the xor comes first and the multiplication
  // by the prime second. The product wraps modulo 2^64, which unsigned arithmetic guarantees.
  uint64_t naive = 0xcbf29ce484222325ull;
  for (uint8_t b : encode_to_bytes(s)) naive = (naive ^ b) * 0x100000001b3ull;
  EXPECT_EQ(hash(s), naive);
  Sample other = s;
  other.weight = 0.7f;
  EXPECT_NE(hash(other), hash(s));
  // A stable constant: the same on every run and platform.
  EXPECT_EQ(hash(Ints{}), 300106270653721117ull);
}

}  // namespace
}  // namespace quarrend::core::rec
