#include "app/panels/nodes_panel/editing/geometry.hpp"

#include <gtest/gtest.h>

#include "core/nodes/kinds/node_kind_editor.hpp"
#include "core/nodes/node_graph.hpp"

namespace quarrend::app::nodes_panel {
namespace {

using K = core::NodeKindIndex;

core::Node node_of(core::NodeKind kind, uint32_t id = 1) {
  core::Node n;
  n.id = id;
  n.kind = std::move(kind);
  return n;
}

// Every kind as the catalogue creates it, on a graph without wires: body rows, size and the
// dominant port type.
TEST(NodeGeometry, DefaultSizesRowsAndDominantTypesOfAllKinds) {
  using P = core::PortType;
  struct Case {
    K kind;
    uint32_t rows;
    float width, height;
    P dominant;
  };
  const Case cases[] = {
      {K::Everywhere, 0, 184, 42, P::Mask},       {K::Altitude, 2, 184, 86, P::Mask},
      {K::Slope, 2, 184, 86, P::Mask},            {K::Water, 2, 184, 86, P::Mask},
      {K::Point, 2, 184, 86, P::Mask},            {K::MaterialZone, 1, 184, 60, P::Mask},
      {K::CoverZone, 1, 184, 60, P::Mask},        {K::BiomeZone, 1, 184, 60, P::Mask},
      {K::ObjectZone, 1, 184, 60, P::Mask},       {K::AnnotationZone, 1, 184, 60, P::Mask},
      {K::Selection, 1, 184, 60, P::Mask},        {K::NearLayer, 4, 184, 138, P::Mask},
      {K::LayerInput, 3, 184, 112, P::Mask},      {K::ConstraintSet, 1, 184, 60, P::Mask},
      {K::NoiseZone, 2, 184, 224, P::Mask},       {K::HeightInput, 0, 184, 42, P::Scalar},
      {K::SlopeField, 0, 184, 42, P::Scalar},     {K::MaskDistance, 1, 184, 60, P::Scalar},
      {K::NoiseField, 4, 184, 234, P::Scalar},    {K::Constant, 1, 184, 60, P::Scalar},
      {K::Combine, 1, 184, 60, P::Mask},          {K::Invert, 0, 184, 42, P::Mask},
      {K::Math, 3, 184, 112, P::Scalar},          {K::Preview, 0, 184, 126, P::Scalar},
      {K::Curve, 0, 184, 114, P::Scalar},         {K::Warp, 2, 184, 86, P::Scalar},
      {K::Blur, 1, 184, 60, P::Scalar},           {K::Erosion, 4, 184, 138, P::Scalar},
      {K::ApplyMaterial, 1, 184, 60, P::Mask},    {K::ApplyCover, 1, 184, 60, P::Mask},
      {K::ApplyBiome, 1, 184, 60, P::Mask},       {K::ApplyObject, 1, 184, 60, P::Mask},
      {K::ApplyResource, 1, 184, 60, P::Mask},    {K::ApplyFeature, 1, 184, 60, P::Mask},
      {K::ApplyCombined, 1, 184, 60, P::Mask},    {K::ApplyAnnotation, 1, 184, 60, P::Mask},
      {K::ApplyHeight, 1, 184, 60, P::Scalar},    {K::ApplyWater, 1, 184, 78, P::Mask},
      {K::ConstantColor, 1, 184, 60, P::Color},   {K::NearestBlockColor, 0, 184, 214, P::Material},
      {K::ExportHeightmap, 3, 184, 112, P::Scalar}, {K::ImageInput, 2, 184, 196.4f, P::Scalar},
      {K::Posterize, 1, 184, 170.4f, P::Mask},    {K::Remap, 2, 184, 114, P::Scalar},
      {K::Portal, 1, 184, 60, P::Scalar},         {K::Reroute, 0, 22, 18, P::Mask},
      {K::Clamp, 2, 184, 86, P::Scalar},          {K::Clip, 2, 184, 86, P::Scalar},
      {K::SplitRGB, 0, 184, 78, P::Scalar},       {K::Binarize, 1, 184, 60, P::Mask},
      {K::MergeRGB, 0, 184, 78, P::Image},        {K::Script, 4, 184, 138, P::Scalar},
      {K::ConstantMaterial, 1, 184, 60, P::Material}, {K::Remove, 1, 184, 60, P::Mask},
  };
  static_assert(std::size(cases) == core::kNodeKindCount);
  const core::NodeGraph empty;
  for (const Case& c : cases) {
    const core::Node n = node_of(core::new_node_kind(c.kind));
    const uint32_t e = math_extra_rows(empty, n);
    EXPECT_EQ(body_rows(n.kind, e), c.rows) << n.kind.name();
    const Vec2 size = node_size(n.kind, e, std::nullopt, std::nullopt);
    EXPECT_FLOAT_EQ(size[0], c.width) << n.kind.name();
    EXPECT_FLOAT_EQ(size[1], c.height) << n.kind.name();
    EXPECT_EQ(node_dominant_type(n.kind), c.dominant) << n.kind.name();
  }
}

TEST(NodeGeometry, OverridesOnlyEnlarge) {
  const core::NodeKind k = core::new_node_kind(K::Constant);
  struct Case {
    std::optional<float> w, h;
    Vec2 want;
  };
  const Case cases[] = {{100.0f, std::nullopt, {184, 60}},
                        {300.0f, 20.0f, {300, 60}},
                        {std::nullopt, 200.0f, {184, 200}},
                        {std::nanf(""), std::nanf(""), {184, 60}}};
  for (const Case& c : cases) {
    const Vec2 got = node_size(k, 0, c.w, c.h);
    EXPECT_FLOAT_EQ(got[0], c.want[0]);
    EXPECT_FLOAT_EQ(got[1], c.want[1]);
  }
  // Folded: title + 36 within [96, unfolded width].
  EXPECT_FLOAT_EQ(folded_node_size(10, std::nullopt)[0], 96);
  EXPECT_FLOAT_EQ(folded_node_size(400, std::nullopt)[0], 184);
  EXPECT_FLOAT_EQ(folded_node_size(400, 300.0f)[0], 300);
  EXPECT_FLOAT_EQ(folded_node_size(100, 100.0f)[1], 24);
}

TEST(NodeGeometry, ExtraRowsFollowTheWires) {
  core::NodeGraph g;
  core::kinds::Math math = std::get<core::kinds::Math>(core::new_node_kind(K::Math).params);
  math.ports = 3;
  math.rest = {0.0f};
  g.nodes.push_back(node_of(math, 1));
  EXPECT_EQ(body_rows(g.nodes[0].kind, math_extra_rows(g, g.nodes[0])), 4u);
  std::get<core::kinds::Math>(g.nodes[0].kind.params).op = core::MathOp::Average;
  EXPECT_EQ(body_rows(g.nodes[0].kind, math_extra_rows(g, g.nodes[0])), 1u);

  g.nodes.push_back(node_of(core::new_node_kind(K::Remap), 2));
  g.connections = {{9, 0, 2, 1}, {9, 0, 2, 2}};
  EXPECT_EQ(math_extra_rows(g, g.nodes[1]), 1u);
  g.connections.push_back({9, 0, 2, 3});
  EXPECT_EQ(math_extra_rows(g, g.nodes[1]), 1u);  // input 4 is still unwired
  g.connections.push_back({9, 0, 2, 4});
  EXPECT_EQ(math_extra_rows(g, g.nodes[1]), 0u);
}

TEST(NodeGeometry, SixInputsSetTheMinimumHeight) {
  core::kinds::Math math = std::get<core::kinds::Math>(core::new_node_kind(K::Math).params);
  math.op = core::MathOp::Average;
  math.ports = 6;
  math.rest = {0, 0, 0, 0};
  EXPECT_FLOAT_EQ(node_size(math, 0, std::nullopt, std::nullopt)[1], 6 * 18 + 24);
}

TEST(NodeGeometry, PortPoints) {
  const float s = 2.0f;
  // One output: the middle of the header band.
  const auto one = output_pos(0, core::new_node_kind(K::Constant), 10, 20, 368, 120, s);
  EXPECT_FLOAT_EQ(one[0], 378);
  EXPECT_FLOAT_EQ(one[1], 20 + 24);
  // Three outputs spread below the header: y0 + 48 + (h - 48)(k + 1)/4.
  const core::NodeKind split = core::new_node_kind(K::SplitRGB);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(output_pos(k, split, 0, 0, 368, 156, s)[1], 48 + 108 * (k + 1) / 4.0f);
  }
  // Two inputs on the left edge.
  const auto in1 = input_pos(1, core::new_node_kind(K::Combine), 4, 0, 368, 120, s);
  EXPECT_FLOAT_EQ(in1[0], 4);
  EXPECT_FLOAT_EQ(in1[1], 48 + 72 * 2 / 3.0f);
  // Reroute: equal slots over the whole height.
  EXPECT_FLOAT_EQ(output_pos(0, core::kinds::Reroute{1}, 0, 0, 44, 36, s)[1], 18);
  EXPECT_FLOAT_EQ(input_pos(0, core::kinds::Reroute{0}, 0, 0, 44, 36, s)[1], 18);
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
