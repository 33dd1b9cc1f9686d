// decode_nbt (the anvil reader with the rules for outside files), block_state_string and
// palette_entry.
#include "io/import/schematic/schematic_nbt.hpp"

#include <gtest/gtest.h>

#include "io/import/schematic/schematic_fixtures.hpp"

namespace quarrend::io::schems {
namespace {

using namespace schems::test;

// A root compound (empty name) around the given entry bytes, then its End.
Bytes root_around(std::initializer_list<uint8_t> entries) {
  // Tag 10 is a compound, and the two zeros are the length of its empty name.
  Bytes b = {10, 0, 0};
  b.insert(b.end(), entries);
  b.push_back(0);
  return b;
}

struct RefusedCase {
  const char* what;
  Bytes input;
  const char* message;
};

TEST(DecodeNbt, RefusesWhatIsNotADocumentWithThePlainMessages) {
  // Each input breaks one rule. The string root is itself well formed, so only its tag is wrong.
  // The oversized counts must be checked against the bytes left before anything is reserved:
  // 0x77359400 is 2000000000 elements with three data bytes behind it, and 0x7FFFFFFF ints would
  // take 8589934588 bytes, more than 32 bits can count.
  const RefusedCase cases[] = {
      {"empty input", {}, "truncated NBT data"},
      {"a string root", {8, 0, 0, 0, 0}, "NBT root is not a compound (tag 8)"},
      {"an End root", {0}, "NBT root is not a compound (tag 0)"},
      {"a root name cut short", {10, 0, 5, 'a'}, "truncated NBT data"},
      {"no End", {10, 0, 0, 1, 0, 1, 'b', 7}, "truncated NBT data"},
      {"tag id 13", root_around({13, 0, 1, 'x'}), "unsupported NBT tag 13"},
      {"five End elements", root_around({9, 0, 1, 'l', 0, 0, 0, 0, 5}), "unsupported NBT tag 0"},
      {"a list of two billion bytes", root_around({9, 0, 1, 'l', 1, 0x77, 0x35, 0x94, 0x00, 1, 2, 3}),
       "truncated NBT data"},
      {"an int array past the end", root_around({11, 0, 1, 'a', 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}),
       "truncated NBT data"},
      {"a byte array past the end", root_around({7, 0, 1, 'a', 0, 0, 0, 9, 1, 2}), "truncated NBT data"},
  };
  for (const RefusedCase& c : cases) {
    const Result<Nbt> r = decode_nbt(c.input);
    ASSERT_FALSE(r.has_value()) << c.what;
    // Compares the whole text, so a prefix added by decode_nbt would fail here.
    EXPECT_EQ(r.error().to_string(), c.message) << c.what;
  }
}

TEST(DecodeNbt, NestingIsBoundedWithTheReadersOwnMessage) {
  // Compounds nested one level past the bound, each holding the next under the name "c".
  Bytes deep = {10, 0, 0};
  // Each round opens one more compound inside the root, so the depth ends at kMaxNbtDepth + 1.
  for (size_t i = 0; i < anvil::kMaxNbtDepth; ++i) deep.insert(deep.end(), {10, 0, 1, 'c'});
  // One End for each compound, the root included. The document is complete, which leaves its depth
  // as the only reason to refuse it.
  deep.insert(deep.end(), anvil::kMaxNbtDepth + 1, 0);
  EXPECT_THAT(decode_nbt(deep), HasMessage("nesting deeper than 512 levels"));
}

TEST(DecodeNbt, ReadsWhatOtherToolsWrite) {
  // A negative array count is an empty array, an empty list of End elements is an empty list, a
  // later name replaces an earlier one, invalid UTF-8 becomes U+FFFD, and bytes after the root
  // are ignored.
  Bytes b = root_around({
      7, 0, 1, 'a', 0xFF, 0xFF, 0xFF, 0xFF,        // ByteArray a, count -1
      9, 0, 1, 'l', 0, 0, 0, 0, 0,                 // List l of End, count 0
      3, 0, 1, 'n', 0, 0, 0, 1,                    // Int n = 1
      3, 0, 1, 'n', 0, 0, 0, 2,                    // Int n = 2 replaces it
      8, 0, 1, 's', 0, 3, 'o', 0xFF, 'k',          // String s with an invalid byte
  });
  // These bytes lie after the End of the root and must not cause an error.
  b.insert(b.end(), {1, 2, 3});
  const Result<Nbt> r = decode_nbt(b);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->find("a")->get<Nbt::ByteArray>()->size(), 0u);
  EXPECT_TRUE(r->find("l")->get<Nbt::List>()->items.empty());
  // Five tags were written, but the two named n share one entry.
  EXPECT_EQ(r->get<Nbt::Compound>()->entries.size(), 4u);
  EXPECT_EQ(r->find("n")->as_int(), 2);
  // The single byte 0xFF turns into the three bytes of U+FFFD, so the string grows from 3 bytes to
  // 5.
  EXPECT_EQ(*r->find("s")->get<std::string>(), "o\xEF\xBF\xBDk");
}

TEST(DecodeNbt, ReadsAStringOf40000Bytes) {
  // 0x9C40 is 40000. The length has to be read as unsigned: as a signed short it would be -25536.
  Bytes b = {10, 0, 0, 8, 0, 1, 's', 0x9C, 0x40};
  b.insert(b.end(), 40000, 'q');
  b.push_back(0);
  const Result<Nbt> r = decode_nbt(b);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->find("s")->get<std::string>()->size(), 40000u);
}

TEST(DecodeNbt, ARepeatedNameInALargeCompoundKeepsTheLaterValue) {
  NbtValue big = NbtValue::make_compound();
  for (int i = 0; i < 100; ++i) big.add("k" + std::to_string(i), int_(i));
  // add keeps both entries, so the document carries 101 names, and the reader has to reduce them
  // to 100 with the later value winning.
  big.add("k42", int_(-1));  // written twice on purpose
  const Result<Nbt> r = decode_nbt(document(compound({{"p", big}})));
  ASSERT_THAT(r, IsOk());
  // Refers into r, which must stay alive while p is used.
  const Nbt& p = *r->find("p");
  EXPECT_EQ(p.get<Nbt::Compound>()->entries.size(), 100u);
  EXPECT_EQ(p.find("k42")->as_int(), -1);
}

TEST(BlockStateString, SortsPropertiesAndRefusesEntriesWithoutName) {
  struct Case {
    NbtValue entry;
    const char* expected;  // null: refused
  };
  NbtValue number_prop = block("minecraft:chest");
  // Built by hand because block() writes string properties only. The names are also out of order,
  // to show the sorting.
  NbtValue props = compound({{"waterlogged", NbtValue::make_byte(1)}, {"facing", str("east")}});
  number_prop.add("Properties", props);
  // A property that is not a string keeps its name with an empty value. Properties that are empty
  // or not a compound give no brackets at all. The entry is refused when Name is missing or not a
  // string, or when the entry is not a compound.
  const Case cases[] = {
      {block("minecraft:stone"), "minecraft:stone"},
      {block("minecraft:oak_stairs", {{"half", "bottom"}, {"facing", "north"}}),
       "minecraft:oak_stairs[facing=north,half=bottom]"},
      {number_prop, "minecraft:chest[facing=east,waterlogged=]"},
      {compound({{"Name", str("minecraft:dirt")}, {"Properties", NbtValue::make_compound()}}), "minecraft:dirt"},
      {compound({{"Name", str("minecraft:dirt")}, {"Properties", int_(3)}}), "minecraft:dirt"},
      {NbtValue::make_compound(), nullptr},
      {compound({{"Name", int_(1)}}), nullptr},
      {str("minecraft:stone"), nullptr},
  };
  for (const Case& c : cases) {
    const Result<std::string> r = block_state_string(c.entry);
    if (c.expected) {
      // A refusal shows up as "(refused)" in the failure text, where value() would have no string
      // to return.
      EXPECT_EQ(r.value_or("(refused)"), c.expected);
    } else {
      EXPECT_THAT(r, HasMessage("palette entry without Name"));
    }
  }
}

TEST(PaletteEntry, SplitsTheBracketedListIntoStringProperties) {
  struct Case {
    const char* text;
    NbtValue expected;
  };
  // Inside the brackets, spaces around names and values are dropped, empty items are skipped, and
  // an item without "=" gets an empty value. Only the first "=" splits, so "k=v=w" is k with the
  // value "v=w". Text that does not end in "]" is all name, as in "a]b[c", and spaces in the name
  // itself are kept.
  const Case cases[] = {
      {"minecraft:stone", compound({{"Name", str("minecraft:stone")}})},
      {"minecraft:oak_log[axis=y]", block("minecraft:oak_log", {{"axis", "y"}})},
      {"minecraft:chest[ facing = north ,, waterlogged ]",
       block("minecraft:chest", {{"facing", "north"}, {"waterlogged", ""}})},
      {"minecraft:stone[]", compound({{"Name", str("minecraft:stone")}})},
      {"a]b[c", compound({{"Name", str("a]b[c")}})},
      {" minecraft:x [k=v=w]", block(" minecraft:x ", {{"k", "v=w"}})},
  };
  for (const Case& c : cases) EXPECT_EQ(palette_entry(c.text), c.expected) << c.text;
}

TEST(PaletteEntry, ReadsBackAsTheSameBlockState) {
  // The properties are already in sorted order. block_state_string sorts them, so
  // "[half=bottom,facing=north]" would come back with facing first and not match.
  const char* states[] = {"minecraft:stone", "minecraft:oak_stairs[facing=north,half=bottom,shape=straight]"};
  for (const char* s : states) EXPECT_EQ(block_state_string(palette_entry(s)).value_or(""), s);
}

}  // namespace
}  // namespace quarrend::io::schems
