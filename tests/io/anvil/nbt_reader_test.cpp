#include "io/anvil/nbt_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quarrend::io::anvil {
namespace {

NbtValue sample_tree() {
  NbtValue root = NbtValue::make_compound();
  root.add("b", NbtValue::make_byte(-5));
  root.add("s", NbtValue::make_short(-300));
  root.add("i", NbtValue::make_int(123456));
  root.add("l", NbtValue::make_long(-9000000000LL));
  root.add("f", NbtValue::make_float(NAN));
  root.add("d", NbtValue::make_double(0.1));
  root.add("ba", NbtValue::make_byte_array({1, -2, 3}));
  root.add("str", NbtValue::make_string(std::string("nul\0and \xF0\x9F\x98\x80", 12)));
  NbtValue inner = NbtValue::make_compound();
  inner.add("x", NbtValue::make_int(1));
  inner.add("x", NbtValue::make_int(2));
  root.add("list", NbtValue::make_list(TagType::Compound, {inner, NbtValue::make_compound()}));
  root.add("empty", NbtValue::make_list(TagType::End));
  root.add("ia", NbtValue::make_int_array({-1, 0, 1}));
  root.add("la", NbtValue::make_long_array({INT64_MIN, INT64_MAX}));
  return root;
}

Bytes named(const NbtValue& v, std::string_view name = "") {
  Bytes out;
  EXPECT_TRUE(write_named_tag(out, name, v).has_value());
  return out;
}

TEST(NbtReader, ReadsBackEveryTagTheWriterWrites) {
  const NbtValue tree = sample_tree();
  const Bytes bytes = named(tree, "root");
  auto r = read_nbt(bytes);
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r->name, "root");
  EXPECT_EQ(r->value, tree);
  EXPECT_EQ(named(r->value, "root"), bytes);
}

// Builds raw NBT: a compound root with an empty name around `body`, closed by End.
Bytes root_around(std::initializer_list<uint8_t> body) {
  Bytes b = {0x0A, 0, 0};
  b.insert(b.end(), body);
  b.push_back(0);
  return b;
}

TEST(NbtReader, RefusesMalformedInput) {
  struct Case {
    const char* what;
    Bytes input;
    const char* message_part;
  };
  const Case cases[] = {
      {"empty input", {}, "input ends"},
      {"End as root", {0}, "End tag as the root"},
      {"unknown tag id", {13, 0, 0}, "unknown tag id 13"},
      {"name cut short", {0x0A, 0, 5, 'a'}, "input ends"},
      {"missing End of root", {0x0A, 0, 0, 1, 0, 1, 'x', 5}, "input ends"},
      {"int cut short", root_around({3, 0, 1, 'i', 0, 0}), "input ends"},
      {"negative array count", root_around({7, 0, 1, 'a', 0xFF, 0xFF, 0xFF, 0xFF}), "negative count -1"},
      {"array count past input", root_around({11, 0, 1, 'a', 0x7F, 0xFF, 0xFF, 0xFF}), "count 2147483647"},
      {"list count past input", root_around({9, 0, 1, 'l', 10, 0x10, 0, 0, 0}), "count 268435456"},
      {"non-empty list of End", root_around({9, 0, 1, 'l', 0, 0, 0, 0, 2}), "list of End elements"},
      {"unknown list type", root_around({9, 0, 1, 'l', 99, 0, 0, 0, 0}), "unknown tag id 99"},
      {"trailing bytes", {0x01, 0, 0, 5, 0xAA}, "1 bytes after the root tag"},
  };
  for (const Case& c : cases) {
    auto r = read_nbt(c.input);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData) << c.what;
    EXPECT_NE(r.error().message().find(c.message_part), std::string::npos) << c.what << ": " << r.error().message();
  }
}

// `levels` compounds nested inside each other, the outermost as the root.
Bytes nested(size_t levels) {
  Bytes b = {0x0A, 0, 0};
  for (size_t i = 1; i < levels; ++i) b.insert(b.end(), {0x0A, 0, 0});
  b.insert(b.end(), levels, 0);
  return b;
}

TEST(NbtReader, BoundsNesting) {
  EXPECT_TRUE(read_nbt(nested(kMaxNbtDepth)).has_value());
  auto deep = read_nbt(nested(kMaxNbtDepth + 1));
  ASSERT_FALSE(deep.has_value());
  EXPECT_NE(deep.error().message().find("nesting deeper than 512"), std::string::npos);
  // Lists count as levels too, and a tighter limit can be asked for.
  const Bytes lists = {0x09, 0, 0, 9, 0, 0, 0, 1, 9, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_TRUE(read_nbt(lists).has_value());
  EXPECT_FALSE(read_nbt(lists, NbtReadLimits{2, 100}).has_value());
}

TEST(NbtReader, BoundsTheNumberOfValues) {
  // A list of 1000 bytes: 1001 values with the root list.
  Bytes b = {0x09, 0, 0, 1, 0, 0, 0x03, 0xE8};
  b.insert(b.end(), 1000, 7);
  EXPECT_TRUE(read_nbt(b, NbtReadLimits{16, 1001}).has_value());
  auto r = read_nbt(b, NbtReadLimits{16, 1000});
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find("more than 1000 values"), std::string::npos);
}

TEST(NbtReader, EmptyListOfAnyTypeReadsAndWritesAsEnd) {
  auto r = read_nbt(root_around({9, 0, 1, 'l', 10, 0, 0, 0, 0}));
  ASSERT_TRUE(r.has_value());
  const auto* list = r->value.find("l")->get<NbtValue::List>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->type, TagType::Compound);
  EXPECT_TRUE(list->items.empty());
  EXPECT_EQ(named(r->value), root_around({9, 0, 1, 'l', 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace quarrend::io::anvil
