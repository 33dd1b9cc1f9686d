#include "io/anvil/nbt.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarrend::io::anvil {
namespace {

Bytes payload(const NbtValue& v) {
  Bytes out;
  const Status s = write_tag_content(out, v);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().to_string());
  return out;
}

TEST(Nbt, PayloadsAreBigEndian) {
  struct Case {
    const char* what;
    NbtValue value;
    Bytes expected;
  };
  const Case cases[] = {
      {"byte", NbtValue::make_byte(-2), {0xFE}},
      {"short", NbtValue::make_short(300), {0x01, 0x2C}},
      {"int", NbtValue::make_int(-123456789), {0xF8, 0xA4, 0x32, 0xEB}},
      {"long", NbtValue::make_long(0x0102030405060708), {1, 2, 3, 4, 5, 6, 7, 8}},
      {"float", NbtValue::make_float(1.5f), {0x3F, 0xC0, 0x00, 0x00}},
      {"double", NbtValue::make_double(-2.0), {0xC0, 0, 0, 0, 0, 0, 0, 0}},
      {"string", NbtValue::make_string("abc"), {0, 3, 'a', 'b', 'c'}},
      {"byte array", NbtValue::make_byte_array({1, -1}), {0, 0, 0, 2, 0x01, 0xFF}},
      {"int array", NbtValue::make_int_array({7}), {0, 0, 0, 1, 0, 0, 0, 7}},
      {"long array", NbtValue::make_long_array({-1}), {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"list of ints",
       NbtValue::make_list(TagType::Int, {NbtValue::make_int(1), NbtValue::make_int(2)}),
       {3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}},
      {"empty list of compounds", NbtValue::make_list(TagType::Compound), {0, 0, 0, 0, 0}},
      {"empty compound", NbtValue::make_compound(), {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(payload(c.value), c.expected) << c.what;
}

TEST(Nbt, CompoundKeepsInsertionOrderAndEqualNames) {
  NbtValue c = NbtValue::make_compound();
  c.add("b", NbtValue::make_byte(1));
  c.add("a", NbtValue::make_byte(2));
  c.add("b", NbtValue::make_byte(3));
  const Bytes expected = {1, 0, 1, 'b', 1, 1, 0, 1, 'a', 2, 1, 0, 1, 'b', 3, 0};
  EXPECT_EQ(payload(c), expected);
  EXPECT_EQ(c.find("b")->as_integer(), 1);  // the first of equal names
  EXPECT_EQ(c.find("missing"), nullptr);
}

TEST(Nbt, AddAndPushOnTheWrongKindChangeNothing) {
  NbtValue v = NbtValue::make_int(5);
  v.add("x", NbtValue::make_byte(1));
  v.push(NbtValue::make_byte(1));
  EXPECT_EQ(v, NbtValue::make_int(5));
  NbtValue list = NbtValue::make_list(TagType::Byte);
  list.add("x", NbtValue::make_byte(1));
  EXPECT_TRUE(list.get<NbtValue::List>()->items.empty());
}

TEST(Nbt, NamedRootStartsWithTagIdAndName) {
  NbtValue root = NbtValue::make_compound();
  root.add("Data", NbtValue::make_compound());
  Bytes out;
  ASSERT_TRUE(write_named_tag(out, "", root));
  const Bytes expected = {0x0A, 0, 0, 0x0A, 0, 4, 'D', 'a', 't', 'a', 0, 0};
  EXPECT_EQ(out, expected);
}

TEST(Nbt, UnwritableValuesAreErrors) {
  struct Case {
    const char* what;
    NbtValue value;
  };
  NbtValue long_name = NbtValue::make_compound();
  long_name.add(std::string(70000, 'k'), NbtValue::make_byte(0));
  NbtValue deep = NbtValue::make_compound();
  for (size_t i = 0; i < kMaxNbtDepth; ++i) {
    NbtValue outer = NbtValue::make_compound();
    outer.add("x", std::move(deep));
    deep = std::move(outer);
  }
  const Case cases[] = {
      {"string past 65535 bytes", NbtValue::make_string(std::string(65536, 'a'))},
      {"name past 65535 bytes", long_name},
      {"element of another tag", NbtValue::make_list(TagType::Int, {NbtValue::make_byte(1)})},
      {"non-empty list of End", NbtValue::make_list(TagType::End, {NbtValue::make_byte(1)})},
      {"nesting past the bound", deep},
  };
  for (const Case& c : cases) {
    Bytes out;
    EXPECT_FALSE(write_tag_content(out, c.value).has_value()) << c.what;
  }
  Bytes out;
  EXPECT_TRUE(write_tag_content(out, NbtValue::make_string(std::string(65535, 'a'))).has_value());
}

TEST(Nbt, StringsAreWrittenInModifiedUtf8) {
  // NUL becomes C0 80; U+1F600 (F0 9F 98 80) becomes the surrogates D83D DE00 of three bytes each;
  // two-byte and three-byte characters are unchanged.
  const std::string text = std::string("a\0b", 3) + "\xC3\xA9" + "\xE2\x82\xAC" + "\xF0\x9F\x98\x80";
  const Bytes expected = {0, 15, 'a', 0xC0, 0x80, 'b', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80};
  EXPECT_EQ(payload(NbtValue::make_string(text)), expected);
  EXPECT_EQ(modified_utf8_size(text), 15u);
  EXPECT_EQ(from_modified_utf8(ByteSpan(expected).subspan(2)), text);
  // Bytes that are no well-formed character pass through unchanged both ways.
  const std::string odd = "\xF0\x9F\x98 \xFF\xED\xA0\xBD";
  EXPECT_EQ(modified_utf8_size(odd), odd.size());
  EXPECT_EQ(from_modified_utf8(as_bytes(odd)), odd);
}

TEST(Nbt, LongStringsCountTheirEncodedLength) {
  // 11,000 four-byte characters take 44,000 bytes as UTF-8 but 66,000 encoded: too long.
  std::string emoji;
  for (int i = 0; i < 11000; ++i) emoji += "\xF0\x9F\x98\x80";
  Bytes out;
  EXPECT_FALSE(write_tag_content(out, NbtValue::make_string(emoji)).has_value());
}

}  // namespace
}  // namespace quarrend::io::anvil
