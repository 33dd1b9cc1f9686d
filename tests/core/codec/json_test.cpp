// The JSON text layer: writers, shortest float printing, the parser's values, messages, positions,
// duplicate policies and bounds.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "core/codec/json_errors.hpp"
#include "core/codec/json_number.hpp"
#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core::json {
namespace {

// ---- numbers --------------------------------------------------------------------------------

struct F32Case {
  float v;
  const char* text;
};

// Single precision switches from positional digits to an exponent between 1e12 and 1e13 at the top
// and between 1e-6 and 1e-7 at the bottom. 123456789.0f is stored as 123456792; eight digits,
// 12345679, are enough to identify it, so the ninth place is filled with a zero and the text is
// "123456790.0", neither the literal nor the stored value.
TEST(JsonNumber, F32PrintsShortestWithRyuLayout) {
  const F32Case cases[] = {
      {0.6f, "0.6"},          {0.1f, "0.1"},         {100.0f, "100.0"},      {225.0f, "225.0"},
      {0.5f, "0.5"},          {0.0f, "0.0"},         {-0.0f, "-0.0"},        {1.0f, "1.0"},
      {0.05f, "0.05"},        {-2.5f, "-2.5"},       {0.0125f, "0.0125"},    {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},        {1.5e-7f, "1.5e-7"},   {123456789.0f, "123456790.0"},
      {1e13f, "1e13"},        {1e12f, "1000000000000.0"}, {3.4028235e38f, "3.4028235e38"},
  };
  for (const F32Case& c : cases) EXPECT_EQ(format_f32(c.v), c.text) << c.text;
}

struct F64Case {
  double v;
  const char* text;
};

TEST(JsonNumber, F64PrintsShortestWithRyuLayout) {
  // Doubles change to an exponent at other sizes than floats: 1e15 is positional and 1e16 is not,
  // 1e-5 is positional and 1e-6 is not. A float widened to double needs more digits, because "0.1"
  // would read back as a different double than 0.1f widened.
  const F64Case cases[] = {
      {0.1, "0.1"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {static_cast<double>(0.6f), "0.6000000238418579"},
      {8.0, "8.0"},
      {1e20, "1e20"},
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {1.5e-7, "1.5e-7"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {-1234.5678, "-1234.5678"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const F64Case& c : cases) EXPECT_EQ(format_f64(c.v), c.text) << c.text;
}

TEST(JsonNumber, RandomFloatsReadBackBitForBit) {
  // A fixed seed gives the same sequence on every run, so a failing value can be reproduced.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns, rather than random values, reach negative numbers, subnormals and the
    // whole exponent range. NaNs and infinities turn up as well and are skipped below, since
    // from_chars has to read a finite number back.
    const auto bits32 = static_cast<uint32_t>(rng());
    const float f = std::bit_cast<float>(bits32);
    if (std::isfinite(f)) {
      const std::string s = format_f32(f);
      float back = 0;
      ASSERT_EQ(std::from_chars(s.data(), s.data() + s.size(), back).ec, std::errc()) << s;
      // Bits are compared instead of values because 0.0 == -0.0 would hide a lost sign.
      EXPECT_EQ(std::bit_cast<uint32_t>(back), bits32) << s;
      // It always reads back as a float: a fraction or an exponent is there.
      EXPECT_NE(s.find_first_of(".e"), std::string::npos) << s;
    }
    const double d = std::bit_cast<double>(rng());
    if (std::isfinite(d)) {
      const std::string s = format_f64(d);
      double back = 0;
      ASSERT_EQ(std::from_chars(s.data(), s.data() + s.size(), back).ec, std::errc()) << s;
      EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(d)) << s;
    }
  }
}

// ---- writer ---------------------------------------------------------------------------------

void write_sample(Writer& w) {
  // The same calls feed the compact and the pretty test, so the two expected texts differ in white
  // space only. Inside an object a key comes before its value or container, and the containers
  // close in the reverse order of opening.
  w.begin_object();
  w.key("name");
  w.string("Sn\"ow\n\x01 é");
  w.key("steps");
  w.u64(8);
  w.key("offset");
  w.i64(-3);
  w.key("weight");
  w.f32(0.6f);
  w.key("nan");
  // JSON has no spelling for NaN or infinity; both are expected as null, for f32 and f64 alike.
  w.f32(std::numeric_limits<float>::quiet_NaN());
  w.key("inf");
  w.f64(-std::numeric_limits<double>::infinity());
  w.key("list");
  w.begin_array();
  w.boolean(true);
  w.null();
  // Empty containers as list elements: the pretty style must keep {} and [] on one line instead of
  // breaking between the brackets.
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.end_array();
  w.key("empty");
  w.begin_array();
  w.end_array();
  w.end_object();
}

TEST(JsonWriter, CompactWritesNoWhiteSpaceInDeclarationOrder) {
  std::string out;
  Writer w(out);
  write_sample(w);
  // The writer is still alive here, so the text has to be complete in out as soon as the last
  // end_object returns.
  EXPECT_EQ(out,
            "{\"name\":\"Sn\\\"ow\\n\\u0001 é\",\"steps\":8,\"offset\":-3,\"weight\":0.6,\"nan\":null,"
            "\"inf\":null,\"list\":[true,null,{},[]],\"empty\":[]}");
}

TEST(JsonWriter, PrettyIndentsTwoBlanksPerLevel) {
  std::string out;
  Writer w(out, Style::Pretty);
  write_sample(w);
  // The pretty text ends at the closing brace, with no line break after it.
  EXPECT_EQ(out,
            "{\n"
            "  \"name\": \"Sn\\\"ow\\n\\u0001 é\",\n"
            "  \"steps\": 8,\n"
            "  \"offset\": -3,\n"
            "  \"weight\": 0.6,\n"
            "  \"nan\": null,\n"
            "  \"inf\": null,\n"
            "  \"list\": [\n"
            "    true,\n"
            "    null,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"empty\": []\n"
            "}");
}

TEST(JsonWriter, EscapesControlCharactersQuoteAndBackslashOnly) {
  std::string out;
  append_escaped(out, std::string("a\\b/\b\f\n\r\t\x1f\x7f\xe2\x82\xac", 14));
  EXPECT_EQ(out, "\"a\\\\b/\\b\\f\\n\\r\\t\\u001f\x7f\xe2\x82\xac\"");
}

TEST(JsonWriter, ValueTreeWritesSortedKeysAndWidenedFloats) {
  // Keys are inserted out of order on purpose, to show that the object sorts them. The tree holds
  // floating point as double, so 0.1f prints with its widened digits here, unlike the writer's
  // f32, which prints the short single-precision form.
  Object o;
  o.insert("weight", Value(static_cast<double>(0.1f)));
  o.insert("block", Value("minecraft:stone"));
  o.insert("count", Value(uint64_t{18446744073709551615u}));
  o.insert("bad", Value(std::nan("")));
  EXPECT_EQ(to_text(Value(std::move(o))),
            R"({"bad":null,"block":"minecraft:stone","count":18446744073709551615,"weight":0.10000000149011612})");
}

// ---- parser: values -------------------------------------------------------------------------

TEST(JsonParser, IntegersAndFloatsStayDistinct) {
  // A fraction or an exponent makes a number a float even when it is whole, as with 8.0 and 1e2.
  // Integers stay integers while they fit i64 or u64; 2^64 and -2^63 - 1 fit neither and fall back
  // to float. Underflow is no error: 1e-400 reads as 0.0, whereas 1e400 is refused in the error
  // table below.
  auto v = parse(R"([0, -5, 8.0, 1e2, 9223372036854775807, 9223372036854775808,
                     18446744073709551615, 18446744073709551616, -9223372036854775808,
                     -9223372036854775809, 1e-400, -0.0])");
  ASSERT_THAT(v, test::IsOk());
  const Array& a = v->as_array();
  EXPECT_TRUE(a[0].is_integer());
  EXPECT_EQ(a[1].as_i64(), -5);
  EXPECT_TRUE(a[2].is_float());
  EXPECT_TRUE(a[3].is_float());
  EXPECT_EQ(a[4].as_i64(), std::numeric_limits<int64_t>::max());
  // 2^63 is one past the largest i64, so the unsigned view has a value and the signed view is
  // empty.
  EXPECT_EQ(a[5].as_u64(), uint64_t{9223372036854775808u});
  EXPECT_FALSE(a[5].as_i64());
  EXPECT_EQ(a[6].as_u64(), std::numeric_limits<uint64_t>::max());
  EXPECT_TRUE(a[7].is_float());
  EXPECT_EQ(a[7].as_float(), 18446744073709551616.0);
  EXPECT_EQ(a[8].as_i64(), std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(a[9].is_float());
  EXPECT_EQ(a[10].as_float(), 0.0);
  // The sign needs its own check, because -0.0 compares equal to 0.0.
  EXPECT_TRUE(std::signbit(a[11].as_float()));
}

TEST(JsonParser, StringsDecodeEscapesAndSurrogatePairs) {
  auto v = parse(R"(["a\"\\\/\b\f\n\r\t", "\u00e9\u20AC", "\ud83d\ude00", "é€😀"])");
  ASSERT_THAT(v, test::IsOk());
  const Array& a = v->as_array();
  EXPECT_EQ(a[0].as_string(), "a\"\\/\b\f\n\r\t");
  EXPECT_EQ(a[1].as_string(), "é€");
  EXPECT_EQ(a[2].as_string(), "😀");
  EXPECT_EQ(a[3].as_string(), "é€😀");
}

TEST(JsonParser, ObjectsKeepKeysSortedAndTheLastOfARepeatedKey) {
  auto v = parse(R"({"weight": 1.0, "block": "minecraft:stone", "weight": 2.0, "Z": null})");
  ASSERT_THAT(v, test::IsOk());
  const Object& o = v->as_object();
  ASSERT_EQ(o.size(), 3u);
  // Sorting is by character code, so the capital "Z" (0x5A) comes before "b" (0x62). Four members
  // were written and three remain, with the later weight.
  EXPECT_EQ(o.members()[0].key, "Z");
  EXPECT_EQ(o.members()[1].key, "block");
  EXPECT_EQ(o.members()[2].key, "weight");
  EXPECT_EQ(o.find("weight")->as_float(), 2.0);
}

TEST(JsonParser, RefusePolicyNamesTheRepeatedKeyWithItsPosition) {
  ParseOptions strict;
  strict.duplicates = Duplicates::Refuse;
  auto v = parse("{\"a\": 1,\n \"b\": 2, \"a\": 3}", strict);
  ASSERT_THAT(v, test::FailsWith(ErrorKind::InvalidData));
  // Column 12 is the closing quote of the second "a": the failure belongs to the key, not to its
  // value.
  EXPECT_EQ(v.error().message(), "duplicate field `a` at line 2 column 12");
  // Repeated keys in different objects are no duplicates.
  EXPECT_THAT(parse(R"({"a": {"a": 1}, "b": {"a": 2}})", strict), test::IsOk());
}

TEST(JsonParser, EachObjectRemembersItsOwnRepeatedKey) {
  // Inside "m" the key b is repeated earlier in the text than a, yet a is reported, since the
  // answer goes by key order. The outer object reports nothing: a repeat stays with the object
  // that holds it.
  auto v = parse(R"({"m": {"b": 1, "a": 2, "b": 3, "a": 4}, "n": {"a": 1}, "o": {}})");
  ASSERT_THAT(v, test::IsOk());
  EXPECT_FALSE(v->as_object().repeated_key());
  EXPECT_EQ(v->as_object().find("m")->as_object().repeated_key(), std::optional<std::string>("a")) << "first in key order";
  EXPECT_FALSE(v->as_object().find("n")->as_object().repeated_key());
  EXPECT_FALSE(v->as_object().find("o")->as_object().repeated_key());
  // The two texts also put their values at different columns, so equality must ignore positions as
  // well as the remembered key.
  EXPECT_EQ(*v, *parse(R"({"m": {"a": 4, "b": 3}, "n": {"a": 1}, "o": {}})")) << "not part of the value";
}

TEST(JsonParser, ValuesRememberWhereTheyEnd) {
  auto v = parse("{\"a\": true,\n  \"b\": [1, 22]\n}");
  ASSERT_THAT(v, test::IsOk());
  // Lines and columns count from 1 and name the last character of a value: the closing brace for
  // the object, the e of true at column 10, the second digit of 22 at column 13.
  EXPECT_EQ(v->pos(), (Pos{3, 1}));
  EXPECT_EQ(v->as_object().find("a")->pos(), (Pos{1, 10}));
  const Value& b = *v->as_object().find("b");
  EXPECT_EQ(b.pos(), (Pos{2, 14}));
  EXPECT_EQ(b.as_array()[1].pos(), (Pos{2, 13}));
}

// ---- parser: errors -------------------------------------------------------------------------

struct BadText {
  const char* text;
  const char* message;
};

// Carries the parameter type; each row of the table runs as a test of its own.
class JsonParserErrors : public testing::TestWithParam<BadText> {};

TEST_P(JsonParserErrors, GiveTheMessageAndPosition) {
  auto v = parse(GetParam().text);
  ASSERT_THAT(v, test::FailsWith(ErrorKind::InvalidData)) << GetParam().text;
  EXPECT_EQ(v.error().message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonParserErrors,
    testing::Values(
        BadText{"", "EOF while parsing a value at line 1 column 0"},
        BadText{"   \n  ", "EOF while parsing a value at line 2 column 2"},
        BadText{"[1,", "EOF while parsing a value at line 1 column 3"},
        BadText{"[1", "EOF while parsing a list at line 1 column 2"},
        BadText{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        BadText{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        BadText{"\"abc", "EOF while parsing a string at line 1 column 4"},
        BadText{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        BadText{"{1: 2}", "key must be a string at line 1 column 2"},
        BadText{"{\"a\": 1 \"b\": 2}", "expected `,` or `}` at line 1 column 9"},
        BadText{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        BadText{"[1,]", "trailing comma at line 1 column 4"},
        BadText{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        BadText{"{} x", "trailing characters at line 1 column 4"},
        BadText{"[1]\n\n  ]", "trailing characters at line 3 column 3"},
        BadText{"tru", "EOF while parsing a value at line 1 column 3"},
        BadText{"trux", "expected ident at line 1 column 4"},
        BadText{"nul1", "expected ident at line 1 column 4"},
        BadText{"x", "expected value at line 1 column 1"},
        BadText{"[}", "expected value at line 1 column 2"},
        BadText{"01", "invalid number at line 1 column 2"},
        BadText{"-x", "invalid number at line 1 column 2"},
        BadText{"1.x", "invalid number at line 1 column 3"},
        BadText{"1e+", "EOF while parsing a value at line 1 column 3"},
        BadText{"1e400", "number out of range at line 1 column 5"},
        BadText{"+1", "expected value at line 1 column 1"},
        BadText{"\"a\\x\"", "invalid escape at line 1 column 4"},
        BadText{"\"\\u12g4\"", "invalid escape at line 1 column 6"},
        BadText{"\"\\udc00\"", "invalid unicode code point at line 1 column 7"},
        BadText{"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
        BadText{"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        BadText{"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        BadText{"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        BadText{"\"\xc3\"", "invalid unicode code point at line 1 column 2"}));

TEST(JsonParser, NestingBeyondTheLimitFailsWithoutRecursingDeeper) {
  // With the default options 128 open brackets are the deepest text accepted; the 129th bracket is
  // itself the error position.
  const std::string ok_text = std::string(128, '[') + std::string(128, ']');
  EXPECT_THAT(parse(ok_text), test::IsOk());
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  auto v = parse(deep);
  ASSERT_THAT(v, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(v.error().message(), "recursion limit exceeded at line 1 column 129");
  // A hostile depth far beyond the limit costs nothing more.
  EXPECT_THAT(parse(std::string(1 << 20, '[')), test::FailsWith(ErrorKind::InvalidData));
  ParseOptions shallow;
  // Arrays and objects count alike: "[{}]" is two levels deep, and the inner [] of the second text
  // would be the third.
  shallow.max_depth = 2;
  EXPECT_THAT(parse("[{}]", shallow), test::IsOk());
  EXPECT_THAT(parse("[{\"a\":[]}]", shallow), test::FailsWith(ErrorKind::InvalidData));
}

TEST(JsonParser, TextsLongerThanTheLimitAreRefused) {
  ParseOptions small;
  small.max_bytes = 8;
  EXPECT_THAT(parse("[1,2,3]", small), test::IsOk());
  // This text is valid JSON of nine bytes, so only its length can make it fail. The message gives
  // sizes and no line or column.
  auto v = parse("[1,2,3,4]", small);
  ASSERT_THAT(v, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(v.error().message(), "JSON text of 9 bytes exceeds the limit of 8 bytes");
}

TEST(JsonParser, StepwiseParseLeavesThePositionAfterTheValue) {
  Parser p("  {\"a\": [1]}  , 5");
  auto v = p.parse_value();
  ASSERT_THAT(v, test::IsOk());
  // The two leading blanks and the ten characters of the object make 12; the blanks behind the
  // object are not consumed yet. finish() skips them and stops at the comma, offset 14, which is
  // column 15.
  EXPECT_EQ(p.offset(), 12u);
  auto end = p.finish();
  ASSERT_THAT(end, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(end.error().message(), "trailing characters at line 1 column 15");
}

TEST(JsonParser, WrittenTextParsesBackToTheSameTree) {
  auto v = parse(R"({"b": [1, -2, 0.5, "x\u0001", {"k": null}], "a": true, "c": 1e300})");
  ASSERT_THAT(v, test::IsOk());
  // Comparing trees instead of texts leaves out white space and key order, but still catches a
  // float that comes back as an integer or a control character that was not escaped.
  for (Style style : {Style::Compact, Style::Pretty}) {
    auto again = parse(to_text(*v, style));
    ASSERT_THAT(again, test::IsOk());
    EXPECT_EQ(*again, *v);
  }
}

// ---- messages -------------------------------------------------------------------------------

TEST(JsonErrors, DescribeFoundValues) {
  EXPECT_EQ(describe(Value()), "null");
  EXPECT_EQ(describe(Value(true)), "boolean `true`");
  EXPECT_EQ(describe(Value(-5)), "integer `-5`");
  EXPECT_EQ(describe(Value(uint64_t{18446744073709551615u})), "integer `18446744073709551615`");
  // The ".0" is what tells a float from an integer in a message, so 8.0 must not be shortened to
  // 8.
  EXPECT_EQ(describe(Value(8.0)), "floating point `8.0`");
  EXPECT_EQ(describe(Value(1e20)), "floating point `1e20`");
  EXPECT_EQ(describe(Value("a\"b\n")), "string \"a\\\"b\\n\"");
  EXPECT_EQ(describe(Value(Array{})), "sequence");
  EXPECT_EQ(describe(Value(Object{})), "map");
}

TEST(JsonErrors, UnknownVariantListsTheNames) {
  // The wording depends on the number of names: none, one, two joined by "or", and from three on a
  // list after "one of".
  const std::string_view two[] = {"NoodleCave", "CheeseCave"};
  const std::string_view three[] = {"Boolean", "String", "Number"};
  const std::string_view one[] = {"Only"};
  EXPECT_EQ(unknown_variant_message("Cave", two), "unknown variant `Cave`, expected `NoodleCave` or `CheeseCave`");
  EXPECT_EQ(unknown_variant_message("x", three),
            "unknown variant `x`, expected one of `Boolean`, `String`, `Number`");
  EXPECT_EQ(unknown_variant_message("x", one), "unknown variant `x`, expected `Only`");
  EXPECT_EQ(unknown_variant_message("x", {}), "unknown variant `x`, there are no variants");
}

}  // namespace
}  // namespace quarrend::core::json
