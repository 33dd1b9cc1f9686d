#include "core/block_model/block_entry.hpp"

#include <gtest/gtest.h>

#include "core/codec/json_parser.hpp"

namespace quarrend::core::block_model {
namespace {

std::optional<BlockTextureEntry> read(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  if (!v) return std::nullopt;
  Result<BlockTextureEntry> e = read_block_entry(std::move(v).value());
  if (!e) return std::nullopt;
  return std::move(e).value();
}

TEST(BlockEntry, WritesPresentFieldsInOrderAndReadsBack) {
  BlockTextureEntry e;
  e.texture = "grass_block_side";
  e.color = std::array<double, 3>{50.5, -20.0, 30.25};
  e.full_cube = true;
  e.top = "grass_block_top-tint";
  e.shape = "df7598ac1eda8460";
  e.tex = {{"#top", "grass_block_top-tint"}, {"#side", "grass_block_side"}};
  const std::string text = write_block_entry(e);
  EXPECT_EQ(text, R"({"texture":"grass_block_side","color":[50.5,-20.0,30.25],"full_cube":true,)"
                  R"("top":"grass_block_top-tint","shape":"df7598ac1eda8460",)"
                  R"("tex":{"#side":"grass_block_side","#top":"grass_block_top-tint"}})");
  EXPECT_EQ(read(text), e);
  EXPECT_EQ(write_block_entry(BlockTextureEntry{}), R"({"texture":""})");
}

TEST(BlockEntry, ReadingCases) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"texture":"stone"})", true},
      {R"({"texture":"stone","color":null,"parent":null,"full_cube":null,"top":null,"shape":null,"other":[1]})", true},
      {R"({"texture":5})", false},
      {R"({})", false},
      {R"({"texture":"a","texture":"b"})", false},
      {R"({"texture":"a","color":[1,2]})", false},
      {R"({"texture":"a","color":[1,2,3,4]})", false},
      {R"({"texture":"a","full_cube":"yes"})", false},
      {R"({"texture":"a","tex":{"#all":3}})", false},
      {R"({"texture":"a","tex":{"#all":"x","#all":"y"}})", true},
      {R"(["a",null,null,null,null,null])", true},
      {R"(["a",[1,2,3],"p",true,"t","k",{"#all":"a"}])", true},
      {R"(["a",null,null,null,null])", false},
      {R"("a")", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text).has_value(), c.ok) << c.text;
  EXPECT_EQ(read(R"(["a",[1,2,3],"p",true,"t","k",{"#all":"a"}])")->tex.at("#all"), "a");
}

TEST(BlockEntry, AFileKeepsItsValidRecordsInKeyOrder) {
  Result<json::Value> v = json::parse(
      R"({"minecraft:b":{"texture":"b"},"minecraft:a":{"texture":"a"},"minecraft:bad":{"texture":1},"x":[]})");
  ASSERT_TRUE(v);
  const auto pairs = parse_block_file(std::move(v).value());
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, "minecraft:a");
  EXPECT_EQ(pairs[1].first, "minecraft:b");
  EXPECT_TRUE(parse_block_file(*json::parse("[]")).empty());
  EXPECT_TRUE(parse_block_file(json::Value("text")).empty());
}

TEST(BlockEntry, AFileIsWrittenPrettyAndReadsBack) {
  std::map<std::string, BlockTextureEntry> entries;
  entries["minecraft:b"].texture = "b";
  entries["minecraft:a"].texture = "a";
  entries["minecraft:a"].color = std::array<double, 3>{1.0, 0.1, 2.0};
  const std::string text = write_block_file(entries);
  EXPECT_EQ(text,
            "{\n  \"minecraft:a\": {\n    \"texture\": \"a\",\n    \"color\": [\n      1.0,\n      0.1,\n      2.0\n    ]\n  },\n"
            "  \"minecraft:b\": {\n    \"texture\": \"b\"\n  }\n}");
  const auto back = parse_block_file(*json::parse(text));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].second, entries["minecraft:a"]);
}

TEST(BlockEntry, IdsGiveTheirRecordKeyAndNamespace) {
  struct Case {
    std::string_view id, key, ns;
  };
  for (const Case& c : {Case{"minecraft:oak_log[axis=x]", "minecraft:oak_log", "minecraft"},
                        Case{"stone", "stone", "minecraft"}, Case{"mod:a:b[x=1]", "mod:a:b", "mod"},
                        Case{"[x]", "", "minecraft"}, Case{"odd[a:b]", "odd", "minecraft"}}) {
    EXPECT_EQ(record_key(c.id), c.key) << c.id;
    EXPECT_EQ(key_namespace(record_key(c.id)), c.ns) << c.id;
  }
}

}  // namespace
}  // namespace quarrend::core::block_model
