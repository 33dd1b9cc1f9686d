#include "core/worldgen/world_generator.hpp"

#include <gtest/gtest.h>

namespace quarrend::core::worldgen {
namespace {

namespace rec = core::rec;
namespace json = core::json;

Result<WorldGenerator> read(std::string_view text) {
  json::ParseOptions parse;
  parse.duplicates = json::Duplicates::Refuse;
  json::ReadContext ctx;
  ctx.positions = true;
  return rec::from_json_text<WorldGenerator>(text, parse, ctx);
}

TEST(WorldGenerator, WritesTheExternallyTaggedForms) {
  struct Case {
    WorldGenerator g;
    const char* text;
  };
  const Case cases[] = {
      {{WorldGenerator::Void{}}, R"("void")"},
      {{WorldGenerator::Vanilla{}}, R"("vanilla")"},
      {{WorldGenerator::EndlessOcean{}}, R"("endless_ocean")"},
      {{WorldGenerator::Superflat{-60}}, R"({"superflat":{"height":-60}})"},
      {{WorldGenerator::Custom{"minecraft:bedrock,2*minecraft:dirt;minecraft:plains"}},
       R"({"custom":{"layers":"minecraft:bedrock,2*minecraft:dirt;minecraft:plains"}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rec::to_json_text(c.g), c.text);
    EXPECT_EQ(rec::to_json_value(c.g), json::parse(c.text).value());
    auto back = read(c.text);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(*back, c.g) << c.text;
  }
  EXPECT_EQ(WorldGenerator{WorldGenerator::EndlessOcean{}}.name(), "endless_ocean");
  EXPECT_EQ(WorldGenerator{WorldGenerator::Custom{}}.index(), 4u);
}

TEST(WorldGenerator, ReadsTheOtherAcceptedForms) {
  struct Case {
    const char* text;
    WorldGenerator want;
  };
  const Case cases[] = {
      {R"({"void": null})", {WorldGenerator::Void{}}},
      {R"({"endless_ocean": null})", {WorldGenerator::EndlessOcean{}}},
      {"0", {WorldGenerator::Void{}}},
      {"1", {WorldGenerator::Vanilla{}}},
      {"2", {WorldGenerator::EndlessOcean{}}},
      {R"({"superflat": [70]})", {WorldGenerator::Superflat{70}}},
      {R"({"custom": ["2*minecraft:stone"]})", {WorldGenerator::Custom{"2*minecraft:stone"}}},
      {R"({"superflat": {"height": 5, "note": [1, {"x": 2}]}})", {WorldGenerator::Superflat{5}}},
  };
  for (const Case& c : cases) {
    auto g = read(c.text);
    ASSERT_TRUE(g) << c.text << ": " << g.error().to_string();
    EXPECT_EQ(*g, c.want) << c.text;
  }
}

TEST(WorldGenerator, RefusesWithTheReaderMessages) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"("flat")",
       "unknown variant `flat`, expected one of `void`, `vanilla`, `endless_ocean`, `superflat`, `custom` at line 1 "
       "column 6"},
      {"5", "invalid value: integer `5`, expected variant index 0 <= i < 5 at line 1 column 1"},
      {"-1", "invalid value: integer `-1`, expected variant index 0 <= i < 5 at line 1 column 2"},
      {"3", "invalid type: unit variant, expected struct variant at line 1 column 1"},
      {R"({"superflat": {}})", "missing field `height` at line 1 column 16"},
      {R"({"superflat": {"height": 1, "height": 2}})", "duplicate field `height` at line 1 column 36"},
      {R"({"superflat": {"height": 1.5}})", "invalid type: floating point `1.5`, expected i32 at line 1 column 28"},
      {R"({"custom": {"layers": 7}})", "invalid type: integer `7`, expected a string at line 1 column 23"},
      {R"({"void": 1})", "invalid type: integer `1`, expected unit at line 1 column 10"},
      {"true", "invalid type: boolean `true`, expected string or map at line 1 column 4"},
      {R"({"superflat": [1, 2]})", "invalid length 2, expected fewer elements in array at line 1 column 20"},
  };
  for (const Case& c : cases) {
    auto g = read(c.text);
    ASSERT_FALSE(g) << c.text;
    EXPECT_EQ(g.error().to_string(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace quarrend::core::worldgen
