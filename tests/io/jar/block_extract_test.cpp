#include "io/jar/block_extract.hpp"

#include <gtest/gtest.h>

#include "core/codec/json_parser.hpp"
#include "io/jar/zip_fixture.hpp"

namespace quarrend::io::block_extract {
namespace {

using Strings = std::vector<std::string>;
using Vars = std::map<std::string, std::string>;

jar::Archive archive_of(const std::vector<test_zip::Entry>& entries) {
  return *jar::Archive::open(jar::ReadSeek::memory(test_zip::make_zip(entries)));
}

std::string cube_faces(std::string_view extra_up = "") {
  return R"({"down":{"texture":"#down"},"east":{"texture":"#east"},"north":{"texture":"#north"},)"
         R"("south":{"texture":"#south"},"up":{"texture":"#up")" +
         std::string(extra_up) + R"(},"west":{"texture":"#west"}})";
}

TEST(BlockExtract, BlockstatesListTheirModelsOnceInVariantKeyOrderThenParts) {
  const std::pair<const char*, Strings> cases[] = {
      {R"({"variants":{"facing=north":{"model":"n"},"facing=east":{"model":"e"}}})", {"e", "n"}},
      {R"({"variants":{"":[{"model":"a","weight":3},{"model":"b"},{"model":"c"}]}})", {"a"}},
      {R"({"multipart":[{"apply":{"model":"p"}},{"when":{},"apply":[{"model":"q"},{"model":"r"}]},
          {"apply":{"model":"v"}}],"variants":{"x":{"model":"v"},"a":{"model":"w"}}})",
       {"w", "v", "p", "q"}},
      {R"({"variants":{"a":[],"b":7,"c":{"model":5},"d":{"model":"d"}},"multipart":[3,{"apply":[]},{"x":1}]})", {"d"}},
      {R"([{"":{"model":"a"}},[{"apply":{"model":"b"}}]])", {"a", "b"}},
      {R"({"variants":null,"multipart":[{"apply":{"model":"m"}}],"other":1})", {"m"}},
      {R"({"variants":{"":{"model":"a"}},"variants":{"":{"model":"b"}}})", {}},  // a key given twice
      {R"({"variants":{"":{"model":"a"}}} x)", {}},                            // trailing text
      {R"({"variants":[{"model":"a"}]})", {}},                                 // wrong type
      {R"([{"":{"model":"a"}},null,3])", {}},                                  // too many values
      {R"("text")", {}},
  };
  for (const auto& [text, expected] : cases) {
    const std::optional<BlockstateJson> blockstate = read_blockstate(text);
    EXPECT_EQ(blockstate ? model_list(*blockstate) : Strings{}, expected) << text;
  }
  // A variant map keeps the later of a repeated variant key.
  EXPECT_EQ(model_list(*read_blockstate(R"({"variants":{"":{"model":"a"},"":{"model":"b"}}})")), Strings{"b"});
}

TEST(BlockExtract, ModelDocumentsAreReadStrictlyInBothForms) {
  const std::optional<ModelJson> object = read_model(R"({"parent":"block/cube","textures":{"a":"x","b":3,"c":null},
      "elements":{"not":"an array"},"gui_light":"side"})");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->parent, "block/cube");
  EXPECT_EQ(object->textures, (Vars{{"a", "x"}}));
  EXPECT_TRUE(object->elements && object->elements->is_object());
  const std::optional<ModelJson> array = read_model(R"(["p",{"all":"block/stone"}])");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->parent, "p");
  EXPECT_FALSE(array->elements);
  for (const char* bad : {R"({"parent":3})", R"({"textures":[]})", R"({"parent":"a","parent":"b"})", R"({} {})",
                          R"(["a",{},null,1])", "[1"}) {
    EXPECT_FALSE(read_model(bad)) << bad;
  }
}

TEST(BlockExtract, TextureVariablesResolveWithinFiveLookups) {
  const Vars vars = {{"a", "#a"},   {"h1", "#h2"}, {"h2", "#h3"}, {"h3", "#h4"}, {"h4", "#h5"},
                     {"h5", "block/end"}, {"h0", "#h1"}, {"e", ""}, {"p", "#nowhere"}};
  const std::tuple<const char*, std::optional<std::string>> cases[] = {
      {"#a", std::nullopt},          {"#h1", "block/end"},  // five lookups
      {"#h0", std::nullopt},                                 // six
      {"block/stone", "block/stone"}, {"", ""}, {"#e", ""}, {"#p", std::nullopt}, {"#", std::nullopt},
  };
  for (const auto& [reference, expected] : cases) EXPECT_EQ(deref_texture(vars, reference, 0), expected) << reference;
  EXPECT_EQ(deref_texture(vars, "block/stone", 6), std::nullopt);
  EXPECT_EQ(deref_texture(vars, "#h5", 5), std::nullopt);
}

TEST(BlockExtract, TheParticleTextureWinsWhenItResolves) {
  const std::pair<Vars, std::optional<std::string>> cases[] = {
      {{{"particle", "#all"}, {"all", "block/stone"}, {"a", "block/a"}}, "block/stone"},
      {{{"particle", "#gone"}, {"b", "#gone"}, {"c", "block/c"}}, "block/c"},
      {{{"particle", ""}, {"a", "block/a"}}, ""},
      {{{"x", "#y"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& [vars, expected] : cases) EXPECT_EQ(pick_texture(vars), expected);
}

TEST(BlockExtract, ModelChainsMergeVariablesAndStopAtTheirLimits) {
  std::vector<test_zip::Entry> entries = {
      {"assets/minecraft/models/block/b.json", R"({"parent":"block/p","textures":{"particle":"#all","side":"mine"}})"},
      {"assets/minecraft/models/block/p.json", R"({"parent":"block/g","textures":{"all":"block/stone","side":"theirs"}})"},
      {"assets/minecraft/models/block/g.json", R"({"elements":[{"from":[0,0,0],"to":[16,16,16]}]})"},
      {"assets/minecraft/models/block/o.json", R"({"parent":"block/g","elements":{"a":1}})"},
      {"assets/minecraft/models/block/bad.json", R"({"parent":"block/g",)"},
      {"assets/m/models/block/lost.json", R"({"parent":"minecraft:block/cube_all"})"},
  };
  for (int i = 0; i < 17; ++i) {
    entries.push_back({"assets/minecraft/models/c" + std::to_string(i) + ".json",
                       R"({"parent":"c)" + std::to_string(i + 1) + R"(","textures":{"t)" + std::to_string(i) + R"(":"x"}})"});
  }
  const jar::Archive archive = archive_of(entries);

  const Walk chain = walk_model(archive, "block/b");
  EXPECT_EQ(chain.first_parent, "block/p");
  EXPECT_EQ(chain.textures, (Vars{{"all", "block/stone"}, {"particle", "#all"}, {"side", "mine"}}));
  ASSERT_TRUE(chain.elements);
  EXPECT_EQ(chain.elements->size(), 1u);
  EXPECT_FALSE(chain.missing);
  EXPECT_EQ(pick_texture(chain.textures), "block/stone");

  const Walk object = walk_model(archive, "minecraft:block/o");
  ASSERT_TRUE(object.elements);
  EXPECT_TRUE(object.elements->empty());

  EXPECT_FALSE(walk_model(archive, "block/bad").missing);
  const Walk lost = walk_model(archive, "m:block/lost");
  EXPECT_EQ(lost.missing, "minecraft:block/cube_all");
  EXPECT_FALSE(lost.elements);

  const Walk long_chain = walk_model(archive, "c0");
  EXPECT_EQ(long_chain.textures.size(), 16u);  // c0..c15, never c16
  EXPECT_FALSE(long_chain.textures.contains("t16"));
  EXPECT_FALSE(long_chain.missing);
}

TEST(BlockExtract, CubeAndNameTests) {
  const std::pair<const char*, bool> names[] = {
      {"minecraft:block/cube_all", true}, {"cube_all", true},  {"minecraft:cube_all", false}, {"block/cube", true},
      {"block/cub", false},               {"block/leaves", true}, {"x:a/orientable_vertical", true},
      {"block/slab", false},              {"", false},
  };
  for (const auto& [name, expected] : names) EXPECT_EQ(is_cube_model_name(name), expected) << name;
}

struct BlockCase {
  const char* what;
  std::string model;  // the JSON of assets/minecraft/models/block/m.json
  std::optional<bool> full_cube;
  std::optional<std::string> top;
  bool top_tinted = false;
  bool has_shape = false;
};

TEST(BlockExtract, BlocksResolveIntoTheirFindings) {
  const std::string vars = R"("textures":{"particle":"block/dirt","up":"block/grass_top","down":"d","east":"e",)"
                           R"("north":"n","south":"s","west":"w"})";
  const std::string cube = R"({"from":[0,0,0],"to":[16,16,16],"faces":)" + cube_faces() + "}";
  const BlockCase cases[] = {
      {"full cube", "{" + vars + R"(,"elements":[)" + cube + "]}", true, "block/grass_top", false, true},
      {"tinted top", "{" + vars + R"(,"elements":[{"from":[0,0,0],"to":[16,16,16],"faces":)" +
                         cube_faces(R"(,"tintindex":0)") + "}]}",
       true, "block/grass_top", true, true},
      {"rotation of 0 degrees", "{" + vars + R"(,"elements":[{"from":[0,0,0],"to":[16,16,16],)"
                                              R"("rotation":{"origin":[8,8,8],"axis":"y","angle":0},"faces":)" +
                                    cube_faces() + "}]}",
       false, "block/grass_top", false, true},
      {"five faces", "{" + vars + R"(,"elements":[{"from":[0,0,0],"to":[16,16,16.005],"faces":{"up":{"texture":"#up"},)"
                                  R"("down":{},"east":{},"north":{},"south":{}}}]})",
       false, "block/grass_top", false, true},
      {"up face only on a later element", "{" + vars + R"(,"elements":[{"from":[0,0,0],"to":[16,8,16],)"
                                                       R"("faces":{"down":{"texture":"#down"}}},)" + cube + "]}",
       true, std::nullopt, false, true},
      {"unresolved top", R"({"textures":{"particle":"p"},"elements":[{"from":[0,0,0],"to":[1,1,1],)"
                         R"("faces":{"up":{"texture":"#missing","tintindex":2}}}]})",
       false, std::nullopt, true, true},
      {"elements not an array", "{" + vars + R"(,"elements":{"from":[0,0,0]}})", false, std::nullopt, false, false},
      {"missing cube parent", "{" + vars + R"(,"parent":"minecraft:block/cube_all"})", true, std::nullopt, false, false},
      {"missing slab parent", "{" + vars + R"(,"parent":"minecraft:block/slab"})", false, std::nullopt, false, false},
  };
  for (const BlockCase& c : cases) {
    const jar::Archive archive = archive_of({{"assets/mymod/blockstates/lamp.json", R"({"variants":{"":{"model":"block/m"}}})"},
                                             {"assets/minecraft/models/block/m.json", c.model}});
    const BlockFindings f = resolve_block(archive, "mymod", "lamp");
    EXPECT_EQ(f.full_cube, c.full_cube) << c.what;
    EXPECT_EQ(f.top, c.top) << c.what;
    EXPECT_EQ(f.top_tinted, c.top_tinted) << c.what;
    EXPECT_EQ(f.shape.has_value(), c.has_shape) << c.what;
    EXPECT_TRUE(f.texture) << c.what;
  }
}

TEST(BlockExtract, TheFirstModelDecidesAndLaterOnesOnlyLendATexture) {
  const jar::Archive archive = archive_of({
      {"assets/minecraft/blockstates/b.json", R"({"variants":{"a":{"model":"block/bare"},"b":{"model":"block/t"}}})"},
      {"assets/minecraft/models/block/bare.json", R"({"parent":"block/block"})"},
      {"assets/minecraft/models/block/block.json", R"({"textures":{"x":"#y"}})"},
      {"assets/minecraft/models/block/t.json", R"({"parent":"minecraft:block/cube_all","textures":{"all":"block/t"}})"},
      {"assets/minecraft/blockstates/none.json", R"({"variants":{}})"},
  });
  const BlockFindings f = resolve_block(archive, "minecraft", "b");
  EXPECT_EQ(f.texture, "block/t");
  EXPECT_EQ(f.parent, "block/block");
  EXPECT_EQ(f.full_cube, false);
  const BlockFindings none = resolve_block(archive, "minecraft", "none");
  EXPECT_FALSE(none.full_cube);
  EXPECT_FALSE(none.texture);
  EXPECT_FALSE(resolve_block(archive, "minecraft", "absent").full_cube);
}

TEST(BlockExtract, ShapeKeysHashTheWrittenElementsAndTexMapsFaceReferences) {
  const jar::Archive archive = archive_of({
      {"assets/minecraft/blockstates/cube.json", R"({"variants":{"":{"model":"block/cube"}}})"},
      {"assets/minecraft/models/block/cube.json",
       R"({"textures":{"down":"block/d","up":"#down","east":"block/e","north":"block/n","south":"#gone","west":""},)"
       R"("elements":[{"from":[0,0,0],"to":[16,16,16],"faces":)" + cube_faces() + "}]}"},
      {"assets/minecraft/blockstates/other.json", R"({"variants":{"":{"model":"block/other"}}})"},
      {"assets/minecraft/models/block/other.json",
       R"({"textures":{"down":"x"},"elements":[{"from":[0.0,0,0],"to":[16,16,16],"faces":)" + cube_faces() + "}]}"},
  });
  const BlockFindings f = resolve_block(archive, "minecraft", "cube");
  ASSERT_TRUE(f.shape);
  EXPECT_EQ(f.shape->key, "df7598ac1eda8460");
  EXPECT_EQ(f.shape->tex, (Vars{{"#down", "block/d"}, {"#east", "block/e"}, {"#north", "block/n"},
                                {"#up", "block/d"}, {"#west", ""}}));
  // Equal geometry, other textures: the same key.
  EXPECT_EQ(resolve_block(archive, "minecraft", "other").shape->key, f.shape->key);
  std::array<uint8_t, 32> digest{};
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(i * 17);
  EXPECT_EQ(shape_key(digest), "0011223344556677");
}

TEST(BlockExtract, ElementsThatCannotBeReadAreDropped) {
  const core::json::Value list = *core::json::parse(
      R"([{"from":[0,0,0],"to":[1,1,1]},{"from":[0,0]},7,{"from":[1,1,1],"to":[2,2,2],"faces":{"up":{"texture":"#a"}}}])");
  const std::vector<Element> elements = parse_elements(list.as_array());
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[1].from[0], 1.0f);
}

}  // namespace
}  // namespace quarrend::io::block_extract
