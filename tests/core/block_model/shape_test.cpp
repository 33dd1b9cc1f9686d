#include "core/block_model/shape.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/codec/json_parser.hpp"

namespace quarrend::core::block_model {
namespace {

using V3 = std::array<float, 3>;
using Uv = std::array<float, 2>;

Element box(V3 from, V3 to, std::initializer_list<std::pair<const char*, const char*>> faces) {
  Element e;
  e.from = from;
  e.to = to;
  for (const auto& [name, texture] : faces) e.faces[name].texture = texture;
  return e;
}

Element full_cube() {
  return box({0, 0, 0}, {16, 16, 16},
             {{"down", "#d"}, {"up", "#u"}, {"north", "#n"}, {"south", "#s"}, {"west", "#w"}, {"east", "#e"}});
}

void expect_near(const V3& a, const V3& b, float eps = 1e-5f) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

TEST(ShapeBake, FullCubeGivesSixQuadsInNameOrderWithOutwardNormalsAndWholeTexture) {
  const Element e = full_cube();
  const Shape s = bake(std::span(&e, 1));
  ASSERT_EQ(s.quads.size(), 6u);
  EXPECT_EQ(s.textures, (std::vector<std::string>{"#d", "#e", "#n", "#s", "#u", "#w"}));
  const std::array<V3, 6> normals{{{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
  for (size_t i = 0; i < 6; ++i) {
    expect_near(s.quads[i].normal, normals[i]);
    EXPECT_EQ(s.quads[i].texture, i);
    EXPECT_EQ(s.quads[i].uvs, (std::array<Uv, 4>{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}})) << i;
    EXPECT_TRUE(s.quads[i].shade);
    EXPECT_FALSE(s.quads[i].tint);
  }
  // "down": (lo.x, lo.y, hi.z) first, in block units.
  EXPECT_EQ(s.quads[0].positions[0], (V3{0, 0, 1}));
  EXPECT_EQ(s.quads[1].positions[2], (V3{1, 0, 0}));
}

TEST(ShapeBake, SwappedCornersBakeLikeTheOrderedBox) {
  Element ordered = box({2, 0, 4}, {14, 8, 12}, {{"up", "#t"}, {"north", "#s"}, {"west", "#s"}});
  Element swapped = ordered;
  std::swap(swapped.from, swapped.to);
  EXPECT_EQ(bake(std::span(&swapped, 1)), bake(std::span(&ordered, 1)));
}

TEST(ShapeBake, FlatElementKeepsOnlyItsTwoFacesAndTheirTextures) {
  const Element flat = box({8, 0, 0}, {8, 16, 16},
                           {{"west", "#cross"}, {"east", "#cross"}, {"up", "#top"}, {"north", "#n"}, {"top", "#x"}});
  const Shape s = bake(std::span(&flat, 1));
  ASSERT_EQ(s.quads.size(), 2u);
  EXPECT_EQ(s.textures, std::vector<std::string>{"#cross"});
  expect_near(s.quads[0].normal, {1, 0, 0});
  expect_near(s.quads[1].normal, {-1, 0, 0});
}

TEST(ShapeBake, TexturesAreListedInOrderOfFirstUse) {
  const Element e = box({0, 0, 0}, {16, 16, 16}, {{"down", "#side"}, {"east", "#side"}, {"up", "#top"}});
  const Shape s = bake(std::span(&e, 1));
  EXPECT_EQ(s.textures, (std::vector<std::string>{"#side", "#top"}));
  EXPECT_EQ(s.quads[2].texture, 1);
}

TEST(ShapeBake, FaceRotationTurnsTheTextureCorners) {
  struct Case {
    int32_t rotation;
    Uv corner0;
  };
  // uv (ua, va, ub, vb) = (0, 4, 8, 16) in pixels.
  for (const Case c : {Case{0, {0, 0.25f}}, Case{90, {0, 1}}, Case{-90, {0.5f, 0.25f}}, Case{270, {0.5f, 0.25f}},
                       Case{45, {0, 0.25f}}, Case{180, {0.5f, 1}}}) {
    Element e = box({0, 0, 0}, {16, 16, 16}, {{"up", "#t"}});
    e.faces["up"].uv = std::array<float, 4>{0, 4, 8, 16};
    e.faces["up"].rotation = c.rotation;
    const Shape s = bake(std::span(&e, 1));
    EXPECT_EQ(s.quads[0].uvs[0], c.corner0) << "rotation " << c.rotation;
  }
}

TEST(ShapeBake, ElementRotationTurnsAboutItsAxisAndRescales) {
  struct Case {
    std::string axis;
    float angle;
    bool rescale;
    V3 normal;  // of the "south" face after turning
    float scale;  // the south face's bottom edge, in blocks
  };
  const float r2 = std::sqrt(0.5f);
  for (const Case& c : {Case{"y", 90, false, {1, 0, 0}, 1}, Case{"X", 90, false, {1, 0, 0}, 1},
                        Case{"", 90, false, {1, 0, 0}, 1}, Case{"x", 90, false, {0, -1, 0}, 1},
                        Case{"z", 45, true, {0, 0, 1}, 1.41421f}, Case{"y", 45, false, {r2, 0, r2}, 1}}) {
    Element e = box({0, 0, 0}, {16, 16, 16}, {{"south", "#s"}});
    e.rotation = ElementRotation{{8, 8, 8}, c.axis, c.angle, c.rescale};
    const Shape s = bake(std::span(&e, 1));
    ASSERT_EQ(s.quads.size(), 1u);
    expect_near(s.quads[0].normal, c.normal);
    const V3& a = s.quads[0].positions[1];
    const V3& b = s.quads[0].positions[2];
    const float width = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]));
    if (c.axis == "z") {
      EXPECT_NEAR(width, c.scale, 1e-4f) << "a block-wide edge rescaled by 1/cos 45°";
    }
  }
}

TEST(ShapeBake, RescaleAtNinetyDegreesUsesTheFloorOfTheCosine) {
  Element e = box({8, 0, 8}, {9, 1, 9}, {{"up", "#t"}});
  e.rotation = ElementRotation{{8, 0, 8}, "y", 90, true};
  const Shape s = bake(std::span(&e, 1));
  ASSERT_EQ(s.quads.size(), 1u);
  float largest = 0;
  for (const V3& p : s.quads[0].positions) largest = std::max({largest, std::abs(p[0] - 0.5f), std::abs(p[2] - 0.5f)});
  EXPECT_NEAR(largest, 1e6f / 16.0f, 1.0f) << "a factor of 1,000,000 on the turned axes";
}

TEST(ShapeBake, TintAndShadeComeFromTheFaceAndTheElement) {
  Element e = box({0, 0, 0}, {16, 16, 16}, {{"up", "#t"}});
  e.shade = false;
  e.faces["up"].tintindex = 0;
  const Shape s = bake(std::span(&e, 1));
  EXPECT_TRUE(s.quads[0].tint);
  EXPECT_FALSE(s.quads[0].shade);
}

// ---- the document -------------------------------------------------------------------------

TEST(ShapeDocument, WritesCompactlyWithDefaultsLeftOutAndReadsBack) {
  Element e = box({0, 0, 0}, {16, -22.5f, 0.0125f}, {{"up", "#top"}});
  e.faces["up"].rotation = 0;
  Element turned = box({1e-9f, 3.4e38f, 0}, {16, 16, 16}, {{"down", "#side"}});
  turned.shade = false;
  turned.rotation = ElementRotation{{8, 8, 8}, "y", 45, true};
  turned.faces["down"].tintindex = 0;
  turned.faces["down"].rotation = 90;
  turned.faces["down"].uv = std::array<float, 4>{0, 0, 16, 16};
  ShapeTable table;
  table.shapes["b"] = {e};
  table.shapes["a"] = {turned};
  const std::string text = write_shape_table(table);
  EXPECT_EQ(text,
            R"({"shapes":{"a":[{"from":[1e-9,3.4e38,0.0],"to":[16.0,16.0,16.0],)"
            R"("rotation":{"origin":[8.0,8.0,8.0],"axis":"y","angle":45.0,"rescale":true},"shade":false,)"
            R"("faces":{"down":{"uv":[0.0,0.0,16.0,16.0],"texture":"#side","tintindex":0,"rotation":90}}}],)"
            R"("b":[{"from":[0.0,0.0,0.0],"to":[16.0,-22.5,0.0125],"faces":{"up":{"texture":"#top"}}}]}})");
  Result<ShapeTable> back = read_shape_table(text);
  ASSERT_TRUE(back) << back.error().to_string();
  EXPECT_EQ(*back, table);
  EXPECT_TRUE(back->shapes["b"][0].shade);
}

TEST(ShapeDocument, TheCubeListIsWrittenAsItsKeyWasHashedFrom) {
  const Element e = box({0, 0, 0}, {16, 16, 16},
                        {{"down", "#down"}, {"up", "#up"}, {"north", "#north"}, {"south", "#south"}, {"west", "#west"},
                         {"east", "#east"}});
  EXPECT_EQ(write_elements(std::span(&e, 1)),
            R"([{"from":[0.0,0.0,0.0],"to":[16.0,16.0,16.0],"faces":{"down":{"texture":"#down"},)"
            R"("east":{"texture":"#east"},"north":{"texture":"#north"},"south":{"texture":"#south"},)"
            R"("up":{"texture":"#up"},"west":{"texture":"#west"}}}])");
}

TEST(ShapeDocument, ReadingCases) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"shapes":{}})", true},
      {R"({"shapes":{},"extra":1})", true},
      {R"({})", false},
      {R"({"shapes":{"k":[{"from":[0,0,0]}]}})", false},
      {R"({"shapes":{"k":[{"from":[0,0,0],"to":[1,1]}]}})", false},
      {R"({"shapes":{"k":[{"from":[0,0,0],"to":[1,1,1],"from":[0,0,0]}]}})", false},
      {R"({"shapes":{"k":[{"from":[0,0,0],"to":[1,1,1],"faces":{"up":{"texture":"#a","texture":"#b"}}}]}})", false},
      {R"({"shapes":{"k":[],"k":[]}})", true},
      {R"({"shapes":{"k":[{"from":[0,0,0],"to":[1,1,1],"faces":{"up":{"texture":"#a"},"up":{"texture":"#b"}}}]}})", true},
      {R"({"shapes":{}} x)", false},
      {R"({"shapes":{"k":[{"from":[0,0,0],"to":[1,1,1],"faces":{"up":{"tintindex":1.5}}}]}})", false},
      {R"({"shapes":{"k":[{"from":[0,0,0],"to":[1,1,1],"faces":{"up":{"rotation":90.0}}}]}})", false},
      {R"({"shapes":{"k":[{"from":[0,0,0],"to":[1,1,1],"rotation":null,"faces":{"up":{"uv":null,"tintindex":null}}}]}})", true},
      {R"({"shapes":{"k":[[[0,0,0],[1,1,1]]]}})", true},
      {R"({"shapes":{"k":[[[0,0,0],[1,1,1],[[8,8,8],"y",22.5],false]]}})", true},
      {R"({"shapes":{"k":[[[0,0,0]]]}})", false},
      {R"({"shapes":{"k":[{"from":[0,0,0],"to":[1,1,1],"rotation":{"origin":[8,8,8],"axis":"y"}}]}})", false},
      {R"({"shapes":{"k":[{"from":[0,0,0],"to":[1,1,1],"shade":"no"}]}})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_shape_table(c.text).has_value(), c.ok) << c.text;
}

TEST(ShapeDocument, RepeatedShapeKeysAndFaceNamesKeepTheLaterValue) {
  Result<ShapeTable> t = read_shape_table(
      R"({"shapes":{"k":[],"k":[{"from":[0,0,0],"to":[1,1,1],"faces":{"up":{"texture":"#a"},"up":{"texture":"#b"}}}]}})");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->shapes["k"].size(), 1u);
  EXPECT_EQ(t->shapes["k"][0].faces["up"].texture, "#b");
}

TEST(ShapeDocument, OneElementReadsFromAParsedValue) {
  Result<json::Value> v = json::parse(R"({"from":[0,0,0],"to":[16,8,16],"faces":{"up":{"texture":"#top","tintindex":0}}})");
  ASSERT_TRUE(v);
  Result<Element> e = read_element(std::move(v).value());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->to, (V3{16, 8, 16}));
  EXPECT_EQ(e->faces["up"].tintindex, 0);
  Result<json::Value> twice = json::parse(R"({"from":[0,0,0],"to":[16,8,16],"to":[1,1,1]})");
  ASSERT_TRUE(twice);
  EXPECT_FALSE(read_element(std::move(twice).value()));
}

}  // namespace
}  // namespace quarrend::core::block_model
