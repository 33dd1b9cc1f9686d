#include "io/import/worldpainter/material.hpp"

#include <gtest/gtest.h>

#include "parsed.hpp"

namespace quarrend::io::worldpainter {
namespace {

using namespace test::wp;

JP material(std::string name, std::vector<std::pair<JP, JP>> props = {}, bool with_props = false) {
  std::vector<JField> f{{"name", str(std::move(name))}};
  if (!props.empty() || with_props) f.push_back({"properties", hashmap(props)});
  return obj("org.pepsoft.minecraft.Material", {{"identity", obj("org.pepsoft.minecraft.Identity", f)}});
}
JP row(JP m, int32_t occurrence) {
  return obj("org.pepsoft.worldpainter.MixedMaterial$Row", {{"material", std::move(m)}, {"occurrence", i32(occurrence)}});
}
JP mix(std::vector<JP> rows, std::vector<JField> more = {}) {
  more.push_back({"rows", objects("org.pepsoft.worldpainter.MixedMaterial$Row", std::move(rows))});
  return obj("org.pepsoft.worldpainter.MixedMaterial", more);
}

TEST(Material, BlockIdsCarryTheirTextPropertiesSorted) {
  struct Case {
    const char* what;
    JP material;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases{
      {"bare", material("minecraft:stone"), "minecraft:stone"},
      {"axis", material("minecraft:oak_log", {{str("axis"), str("y")}}), "minecraft:oak_log[axis=y]"},
      {"sorted", material("m:x", {{str("b"), str("1")}, {str("a"), str("2")}}), "m:x[a=2,b=1]"},
      {"no text pairs", material("m:x", {{str("a"), i32(1)}}), "m:x"},
      {"empty map", material("m:x", {}, true), "m:x"},
      {"no identity", obj("org.pepsoft.minecraft.Material", {{"identity", null()}}), std::nullopt},
      {"no name", obj("M", {{"identity", obj("I", {{"name", i32(3)}})}}), std::nullopt},
  };
  for (const Case& c : cases) {
    Parsed p({c.material});
    EXPECT_EQ(block_id(p.obj(0)), c.id) << c.what;
  }
}

TEST(Material, MixedMaterialsReadTheirRowsScaleModeAndColour) {
  struct Case {
    const char* what;
    JP mix;
    std::optional<WpMixedMaterial> want;
  };
  WpMixedMaterial two;
  two.name = "Path";
  two.rows = {{"a:1", 1.0f}, {"a:2", 1.0f}, {"a:3", 5.0f}};
  two.scale = 0.5f;
  two.mode = WpMixMode::Layered;
  two.colour = {18, 52, 86};
  WpMixedMaterial plain = WpMixedMaterial::single("Custom", "a:1", {160, 160, 160});
  const std::vector<Case> cases{
      {"full",
       mix({row(material("a:1"), 0), row(material("a:2"), 1), null(), row(material("a:3"), 5)},
           {{"name", str("Path")}, {"scale", f64(0.5)}, {"mode", enm("M$Mode", "LAYERED")}, {"colour", i32(0x00123456)}}),
       two},
      {"defaults", mix({row(material("a:1"), 1)}, {{"name", str("")}, {"scale", f32(0)}, {"mode", enm("M$Mode", "ODD")}}), plain},
      {"integer scale", mix({row(material("a:1"), 1)}, {{"scale", i32(2)}}), plain},
      {"no readable row", mix({row(null(), 3), row(obj("M", {}), 2)}), std::nullopt},
      {"rows not an array", obj("org.pepsoft.worldpainter.MixedMaterial", {{"rows", str("x")}}), std::nullopt},
  };
  for (const Case& c : cases) {
    Parsed p({c.mix});
    EXPECT_EQ(read_mixed_material(p.obj(0)), c.want) << c.what;
  }
}

TEST(Material, CustomTerrainsKeepTheirArrayPositions) {
  Parsed p({objects("org.pepsoft.worldpainter.MixedMaterial",
                    {mix({row(material("a:1"), 1)}), null(), mix({}), mix({row(material("a:2"), 1)})})});
  const auto terrains = read_custom_terrains(p.h, p.top(0));
  ASSERT_EQ(terrains.size(), 4u);
  EXPECT_TRUE(terrains[0] && terrains[3]);
  EXPECT_FALSE(terrains[1] || terrains[2]);
  EXPECT_EQ(terrains[3]->rows.at(0).block, "a:2");
  Parsed ints({prims('I', {1, 2})});
  EXPECT_TRUE(read_custom_terrains(ints.h, ints.top(0)).empty());
}

TEST(Material, BoxedValuesAndPoints) {
  Parsed p({obj("java.lang.Integer", {{"value", i32(-7)}}), obj("java.lang.Boolean", {{"value", boolean(false)}}),
            obj("java.lang.Short", {{"value", i16(-3)}}), obj("java.lang.Long", {{"value", i64(5)}}),
            obj("P", {{"x", i32(1)}, {"y", i8(-2)}, {"z", ch(65535)}}), obj("P", {{"x", i32(1)}, {"y", i32(2)}})});
  EXPECT_EQ(boxed_i32(p.h, p.top(0)), -7);
  EXPECT_EQ(boxed_bool(p.h, p.top(1)), false);
  EXPECT_EQ(boxed_i32(p.h, p.top(1)), std::nullopt);
  EXPECT_EQ(boxed_i32(p.h, p.top(2)), -3);
  EXPECT_EQ(boxed_i32(p.h, p.top(3)), std::nullopt) << "a long is no integer";
  EXPECT_EQ(point3i(p.obj(4)), (std::array<int32_t, 3>{1, -2, 65535}));
  EXPECT_EQ(point3i(p.obj(5)), std::nullopt);
}

}  // namespace
}  // namespace quarrend::io::worldpainter
